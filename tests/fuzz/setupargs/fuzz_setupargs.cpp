// Fuzz target of GlimSetup's command line: the bytes cut at NUL into the program path and its arguments. Rewriting
// is stable, a run never holds both update and uninstall, an uninstall has no folder and a silent run no update;
// and a folder given after "--dir" is taken as given (cleaned), whatever it looks like.
#include "setup/setupargs.h"

#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList args;
    for (const QByteArray& piece : bytes.split('\0'))
        args << QString::fromUtf8(piece);
    const QStringList rewritten = rewriteSetupArgs(args);
    if (rewritten.size() != args.size() || (!args.isEmpty() && rewritten.first() != args.first()) ||
        rewriteSetupArgs(rewritten) != rewritten)
        std::abort();
    const SetupArgs read = readSetupArgs(args);
    if (read.outcome == SetupArgs::Outcome::Run) {
        const AppContext& c = read.context;
        if (read.exitCode != 0 || (c.update_mode && c.uninstall) || (c.uninstall && !c.dir_app.isEmpty()) ||
            (c.silent && c.update_mode))
            std::abort();
    } else if (read.text.isEmpty() || (read.outcome == SetupArgs::Outcome::Error) != (read.exitCode == 1)) {
        std::abort();
    }
    // The whole input as the folder after a bare "--dir".
    const QString folder = QString::fromUtf8(bytes);
    if (folder.isEmpty() || folder.contains(QChar(0)))
        return 0;
    const SetupArgs withDir = readSetupArgs({QStringLiteral("/opt/GlimSetup"), QStringLiteral("--dir"), folder});
    if (withDir.outcome != SetupArgs::Outcome::Run ||
        withDir.context.dir_app != QDir::cleanPath(QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/'))))
        std::abort();
    return 0;
}
