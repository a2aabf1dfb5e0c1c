#pragma once
// The two size settings of the text viewer, read defensively: which files go to the fully loaded view, and how many
// characters of one line are decoded.

#include <QVariant>
#include <QtGlobal>

namespace glim_text {

// "Text/view_threshold": files up to this many bytes are loaded whole into the featured view, larger ones shown by
// the chunked view. A missing, unreadable or small value means the default, and the value never exceeds 64 MiB, so no
// setting sends a file of gigabytes into a view that reads it whole.
constexpr qint64 kDefaultViewThreshold = 3145728;
constexpr qint64 kMaxViewThreshold = qint64(64) << 20;
qint64 viewThresholdFrom(const QVariant& setting);
bool useChunkedView(qint64 fileSize, qint64 threshold);

// "Text/line_threshold": at least 10000 characters, at most 1000000, so that one line can never make a layout pass
// decode and lay out hundreds of megabytes.
constexpr int kMinLineLimit = 10000;
constexpr int kMaxLineLimit = 1000000;
int lineLimitFrom(const QVariant& setting);
// The fully loaded view holds the whole file anyway: there a line is cut only past a quarter of a million characters
// (laid out in about 0.2 s), so a minified file of one long line can be read whole and formatted.
constexpr int kFeaturedLineLimit = 262144;

// Called by the text views after they painted lines: the first call of the process logs "first text painted" once
// the frame has gone out (start-up is measured up to there).
void noteTextPainted();

} // namespace glim_text
