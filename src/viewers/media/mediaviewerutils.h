#pragma once
// The media viewer's pure rules, kept apart from its widgets: time texts, the subtitle files beside a media file, the
// remembered positions, the speed step, the decoder list, the kit options handed in from outside, digit seeks and
// chapter marks.

#include "viewers/media/qmdkplayer.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace glim_media {

inline constexpr int kMaxRecentPositions = 64;

// "mm:ss" under one hour, "hh:mm:ss" from one hour on (time of day: 24 hours wrap around).
QString formatMediaTime(qint64 ms);
// ms added to 00:00:00.000, written with the pattern ("hh:mm:ss", "hh:mm:ss.z").
QString formatClock(qint64 ms, const QString& pattern);

// The subtitle files (*.srt, *.ass, *.ssa, *.vtt) beside mediaPath whose base name is the media's or starts with it
// and a dot, sorted case-insensitively. Returns an empty list as soon as the calling thread is asked to stop.
QStringList scanSubtitleFiles(const QString& mediaPath);

// The position remembered for path in a "Media/media_recents" list, 0 when none.
qint64 recentPositionIn(const QVariantList& recents, const QString& path);
// The list with [path, ms] at the front, an older entry of the path removed, at most kMaxRecentPositions entries.
QVariantList withRecentPosition(QVariantList recents, const QString& path, qint64 ms);

// "Media/playback_speed_step": 0.2 when not above 0 (or not a number), then bounded to 0.1 ... 16.
double speedStepFromSetting(const QVariant& value);

// The decoders handed to the kit: FFmpeg and dav1d without GPU decoding, else the configured list; then the plug-in
// decoders the kit's "plugins" option names.
QStringList decoderList(bool disableGpu, const QStringList& configured, const QString& pluginsOption);

// The name=value pairs of an option text ("a=1;;b=;c;d=e=f" gives a=1 and b=): parts without exactly one "=" are
// skipped. At most 64 pairs are read.
QList<QPair<QString, QString>> parseKitOptions(const QString& text);

// The target of digit d (0-9): d tenths of the duration; -1 when the duration is too short to seek in.
qint64 digitSeekTarget(qint64 durationMs, int digit);

// The slider marks: key the chapter's end as a fraction of the duration, label "title  [start-end]".
QMap<double, QString> chapterMarks(const QMap<qint64, MediaChapter>& chapters, qint64 durationMs);

// The tooltip text of a hovered slider position: the time, and " | " with the chapter title cut before " (".
QString hoverText(qint64 ms, const QString& chapterTitle);

// Stored view mode and visual style, bounded.
int boundedViewMode(const QVariant& stored, bool framesSupported);
int boundedVisualStyle(const QVariant& stored);

// Labels that repeat an earlier one (case-insensitively) get the suffix made by `suffix` from their index.
QStringList disambiguatedLabels(const QStringList& labels, const std::function<QString(int)>& suffix);

} // namespace glim_media
