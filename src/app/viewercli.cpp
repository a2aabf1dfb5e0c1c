#include "app/viewercli.h"
#include "utilities/utilitieslog.h"

#include <QDebug>

void normalizeViewerPath(QString& path)
{
    if (path.endsWith(QLatin1Char('"')))
        path.chop(1);
}

QString viewerUsage(const QString& program)
{
    return QStringLiteral("usage: %1 [--seek-ms=N] [--fullscreen] [--readonly] [--wait-file] [--wait-timeout=<ms>] "
                          "[--] <path>")
        .arg(program);
}

bool parseViewerArgs(const QStringList& args, ViewerCli& cli)
{
    bool positionalOnly = false;
    const auto refuse = [&cli](const QString& reason) {
        cli.error = reason;
        GLIM_ERROR(lcApp) << glim_log::noquote << reason;
        return false;
    };
    const auto takePath = [&cli, &refuse](const QString& arg) {
        if (!cli.path.isEmpty()) {
            return refuse(QStringLiteral("unexpected extra argument '%1'").arg(arg));
        }
        cli.path = arg;
        return true;
    };
    for (const QString& arg : args) {
        if (!positionalOnly && arg == QLatin1String("--")) {
            positionalOnly = true;
            continue;
        }
        if (positionalOnly) {
            if (!takePath(arg))
                return false;
            continue;
        }
        if (arg.startsWith(QLatin1String("--seek-ms="))) {
            bool ok = false;
            const qint64 v = arg.mid(10).toLongLong(&ok, 10);
            if (!ok)
                return refuse(QStringLiteral("bad --seek-ms '%1'").arg(arg));
            cli.seekMs = v;
        } else if (arg == QLatin1String("--wait-file")) {
            cli.waitFile = true;
        } else if (arg.startsWith(QLatin1String("--wait-timeout="))) {
            bool ok = false;
            const int v = arg.mid(15).toInt(&ok, 10);
            if (ok && v >= kMinWaitTimeoutMs && v <= kMaxWaitTimeoutMs)
                cli.waitTimeoutMs = v;
            else
                GLIM_ERROR(lcApp) << glim_log::noquote
                                  << QStringLiteral("bad or out-of-range --wait-timeout (allowed %1-%2), using default")
                                         .arg(kMinWaitTimeoutMs)
                                         .arg(kMaxWaitTimeoutMs)
                                  << arg;
        } else if (arg == QLatin1String("--fullscreen")) {
            cli.fullscreen = true;
        } else if (arg == QLatin1String("--readonly")) {
            cli.readonly = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h") || arg == QLatin1String("-?")) {
            cli.help = true;
            return false;
        } else if (arg.startsWith(QLatin1Char('-'))) {
            return refuse(QStringLiteral("unknown option '%1'").arg(arg));
        } else if (!takePath(arg)) {
            return false;
        }
    }
    normalizeViewerPath(cli.path);
    if (cli.path.isEmpty())
        return refuse(QStringLiteral("no path given"));
    return true;
}
