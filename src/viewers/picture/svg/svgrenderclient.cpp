/*
 * Turns a rendering request into one run of the helper process, and the helper's answer into an
 * SvgRenderOutcome. Both renderSvgInHelper overloads end in renderInHelper, which encodes the
 * request, hands it to the shared spare together with the drawing's bytes or its file's identity,
 * and waits for the run to end. How the run ended is judged first, and an answer is used only once
 * it decodes in full. The spare is the one state the calls share, and svgSpareHelperPid looks at
 * the same one.
 */
#include "viewers/picture/svg/svgrenderclient.h"

#include "viewers/picture/svg/svgrenderwire.h"

#include "platform/boundedchild.h"
#include "platform/core/files.h"
#include "utilities/sharedreadfile.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>

namespace {

// Sets no output bound: that depends on the pixels asked for, so renderInHelper adds it for each
// run, while the spare is created with the limits here.
glim::platform::BoundedChildLimits helperLimits()
{
    glim::platform::BoundedChildLimits limits;
    limits.maxAddressSpace = kSvgHelperAddressSpace;
    limits.cpuSeconds = kSvgHelperCpuSeconds;
    limits.wallMs = kSvgHelperWallSeconds * 1000;
    return limits;
}

// Made on the first rendering and kept to the end: the application's end stops its spare.
glim::platform::BoundedChildSpare& helpers()
{
    // The static is initialised once even if several threads arrive together, and it is never
    // deleted, so no destructor runs for it at exit.
    static auto* spare = new glim::platform::BoundedChildSpare(
        QCoreApplication::applicationDirPath() + QStringLiteral("/glimsvghelper"), {}, helperLimits());
    return *spare;
}

// Each text is a clause without capital or full stop, since svgRenderFailureText sets it into its
// sentence. renderInHelper sorts out a cancelled run and a whole answer before it asks for a
// reason, so these two just share the general text at the end.
QString failureReason(const glim::platform::BoundedChildResult& run)
{
    using End = glim::platform::BoundedChildResult::End;
    switch (run.end) {
    case End::CpuLimit:
        return QStringLiteral("it needs more than %1 seconds of processor time").arg(kSvgHelperCpuSeconds);
    case End::OutputLimit:
        return QStringLiteral("the renderer answered more than was asked for");
    case End::TimedOut:
        return QStringLiteral("it took more than %1 seconds").arg(kSvgHelperWallSeconds);
    case End::NotStarted:
        return QStringLiteral("the renderer glimsvghelper could not be started");
    case End::Signalled:
        // An allocation the memory limit refuses ends librsvg with an abort.
        if (run.signal == SIGABRT)
            return QStringLiteral("the renderer stopped, out of memory or on an internal fault");
        // GLib ends the process this way when an allocation fails (its fatal errors stop at a breakpoint): a text or
        // a layer the renderer's libraries can't lay out in the memory the helper may take.
        if (run.signal == SIGTRAP)
            return QStringLiteral("it is too large or complex for the renderer, which ran out of memory");
        return QStringLiteral("the renderer crashed (signal %1)").arg(run.signal);
    case End::Exited:
        return QStringLiteral("the renderer ended with code %1").arg(run.exitCode);
    case End::Failed:
        return QStringLiteral("the renderer could not be watched");
    case End::Cancelled:
    case End::WholeAnswer:
        break;
    }
    return QStringLiteral("the renderer was stopped");
}

} // namespace

QString svgRenderFailureText(const QString& why)
{
    return QStringLiteral("The drawing could not be rendered: %1.").arg(why);
}

qint64 svgSpareHelperPid()
{
    return helpers().sparePid();
}

// Asks about the open handle, not the path, so the identity is that of the file already opened,
// even if the path has come to name another. A null result makes renderSvgInHelper report a
// failure.
SvgFile svgFileOf(const ReadOnlyFile& opened)
{
    glim::platform::FileIdentity identity;
    if (!opened.isOpen() || !glim::platform::identifyFile(opened.handle(), &identity))
        return {};
    SvgFile file;
    // Whatever folder the helper starts in.
    file.path = QFileInfo(opened.path()).absoluteFilePath();
    file.device = identity.device;
    file.inode = identity.inode;
    file.size = identity.size;
    file.modifiedNs = identity.modifiedNs;
    return file;
}

namespace {

SvgRenderOutcome renderInHelper(const QByteArray& data, const SvgFile& file, const QString& resourcesDir,
                                const SvgRenderRequest& request, const std::atomic_bool* cancel)
{
    // Rebuilt so that its fields can't conflict: a fit wins over a size, and a region counts only
    // with a size. `expected` follows the same choice and is the largest picture accepted back: a
    // size of 800 by 600 with a region of 100 by 50 expects 100 by 50.
    SvgRenderRequest asked;
    asked.properties = request.properties;
    QSize expected;
    if (!request.fit.isEmpty()) {
        asked.fit = request.fit;
        expected = request.fit;
    } else if (!request.size.isEmpty()) {
        asked.size = request.size;
        expected = request.size;
        if (!request.region.isEmpty()) {
            asked.region = request.region;
            expected = request.region.size();
        }
    }
    // For 100 by 50 pixels the output bound comes to 20000 + 33 * 4100 + 64 = 155364 bytes. The 33
    // texts are the reason and 16 names with their values, each behind a 4-byte length; the 64
    // covers the fixed fields, which take 36.
    glim::platform::BoundedChildLimits limits = helperLimits();
    // The pixels asked for and the most the rest can take: the reason and the properties, each text within its bound.
    limits.maxOutputBytes =
        qint64(expected.width()) * expected.height() * 4 +
        (2 * glim_image::svg::kMaxAnswerProperties + 1) * (glim_image::svg::kMaxAnswerTextBytes + 4) + 64;
    // A whole answer is the rendering: the helper's process need not be torn down before it is shown.
    const glim::platform::BoundedChildResult run = helpers().run(
        glim_image::svg::encodeSvgRequest(resourcesDir, asked, file) + data, limits, cancel,
        [expected](const QByteArray& output) { return glim_image::svg::isWholeSvgAnswer(output, expected); });
    SvgRenderOutcome outcome;
    // Set before any return, so that cancelled and failed outcomes carry it too.
    outcome.helperPid = run.pid;
    using End = glim::platform::BoundedChildResult::End;
    if (run.end == End::Cancelled) {
        outcome.status = SvgRenderOutcome::Status::Cancelled;
        return outcome;
    }
    glim_image::svg::SvgRenderAnswer answer;
    // A run that ended on its whole answer is not asked for an exit code. One that exited needs
    // code 0, and even then the decoding below decides whether its answer is complete. The status
    // is Failed from the start, so these returns only add the reason.
    if (run.end != End::WholeAnswer && (run.end != End::Exited || run.exitCode != 0)) {
        outcome.error = svgRenderFailureText(failureReason(run));
        return outcome;
    }
    if (!glim_image::svg::decodeSvgAnswer(run.output, expected, &answer)) {
        outcome.error = svgRenderFailureText(QStringLiteral("the renderer's answer was incomplete"));
        return outcome;
    }
    outcome.size = answer.size;
    // Here the helper did its work and the drawing was turned down, so the reason is passed on as
    // it came, without svgRenderFailureText's sentence around it.
    if (!answer.parsed) {
        outcome.status = answer.refused ? SvgRenderOutcome::Status::Refused : SvgRenderOutcome::Status::Unparsed;
        outcome.error = answer.error;
        return outcome;
    }
    outcome.status = SvgRenderOutcome::Status::Rendered;
    outcome.image = std::move(answer.image);
    outcome.properties = std::move(answer.properties);
    return outcome;
}

} // namespace

SvgRenderOutcome renderSvgInHelper(const QByteArray& data, const QString& resourcesDir, const SvgRenderRequest& request,
                                   const std::atomic_bool* cancel)
{
    return renderInHelper(data, {}, resourcesDir, request, cancel);
}

SvgRenderOutcome renderSvgInHelper(const SvgFile& file, const QString& resourcesDir, const SvgRenderRequest& request,
                                   const std::atomic_bool* cancel)
{
    // A null file would be encoded as a request that the drawing's bytes follow, and the helper
    // would get an empty drawing.
    if (file.isNull()) {
        SvgRenderOutcome outcome;
        outcome.error = svgRenderFailureText(QStringLiteral("its file could not be read"));
        return outcome;
    }
    return renderInHelper({}, file, resourcesDir, request, cancel);
}
