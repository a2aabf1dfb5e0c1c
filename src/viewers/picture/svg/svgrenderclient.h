#pragma once
// Every check, parse and rendering of a drawing goes to glimsvghelper, a process of its own under a memory, a
// processor-time and a clock limit: no renderer is bounded on every input (a filter's matrix that crashes it, a text
// that takes gigabytes, a turbulence that never ends, a reference to a pipe it waits on), and a crash, a runaway or a
// blow-up must end that process, not the program showing the drawing. The calling thread waits for the answer, so never
// the user-interface thread; *cancel kills the helper. From the first rendering on, a spare helper waits with its
// libraries loaded and the renderer and fonts set up, so that a drawing shows about as soon as one rendered in the
// process; each rendering gets a helper of its own all the same, and the spare ends after a minute unused.

#include "viewers/picture/svg/svgrenderwire.h"

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <atomic>

struct SvgRenderOutcome {
    enum class Status {
        Rendered,  // parsed, and the pixels asked for (null when none were asked for or the drawing has no extent)
        Unparsed,  // the parser refused it: `error` says why
        Refused,   // the bounds refused it (too many elements, entities, a reference to a pipe): `error` says why
        Failed,    // the helper crashed, ran out of memory or time, or answered nonsense: `error` says which
        Cancelled, // *cancel was set, or the application is ending
    };
    Status status = Status::Failed;
    QSizeF size;
    QImage image;
    QString error;
    QMap<QString, QString> properties; // when asked for and parsed
    qint64 helperPid = 0; // the helper that rendered it; 0 when none ran
};

SvgRenderOutcome renderSvgInHelper(const QByteArray& data, const QString& resourcesDir, const SvgRenderRequest& request,
                                   const std::atomic_bool* cancel = nullptr);
// The same for a drawing the helper reads from its file itself (this process never holds its bytes); one that no
// longer is what `file` says is refused with svgFileChangedErrorText's reason.
SvgRenderOutcome renderSvgInHelper(const SvgFile& file, const QString& resourcesDir, const SvgRenderRequest& request,
                                   const std::atomic_bool* cancel = nullptr);

class ReadOnlyFile;
// The drawing `opened` holds, as the helper is to find it; null when the file can't be queried.
SvgFile svgFileOf(const ReadOnlyFile& opened);

// The spare helper waiting for the next rendering; 0 while there is none.
qint64 svgSpareHelperPid();

// "The drawing could not be rendered: <why>."
QString svgRenderFailureText(const QString& why);

// Limits of one rendering: a drawing needing more than this is not one to show.
constexpr qint64 kSvgHelperAddressSpace = 512ll * 1024 * 1024;
constexpr int kSvgHelperCpuSeconds = 5;
// On the clock, for a helper that waits without working (on a file the drawing names) or gets little of the processor.
constexpr int kSvgHelperWallSeconds = 15;
