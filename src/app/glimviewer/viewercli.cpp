#include "app/glimviewer/viewercli.h"

#include <QDebug>

#define CLI_WARN qWarning().noquote() << "ERROR" << __LINE__ << "src/app/viewermain" << Q_FUNC_INFO

void normalizeViewerPath(QString& path)
{
    if (path.endsWith(QLatin1Char('"')))
        path.chop(1);
}

bool parseViewerArgs(const QStringList& args, ViewerCli& cli)
{
    bool positionalOnly = false;
    const auto takePath = [&cli](const QString& arg) {
        if (!cli.path.isEmpty()) {
            CLI_WARN << "unexpected extra argument" << arg;
            return false;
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
            if (!ok) {
                CLI_WARN << "bad --seek-ms" << arg;
                return false;
            }
            cli.seekMs = v;
        } else if (arg == QLatin1String("--wait-file")) {
            cli.waitFile = true;
        } else if (arg.startsWith(QLatin1String("--wait-timeout="))) {
            bool ok = false;
            const int v = arg.mid(15).toInt(&ok, 10);
            if (ok && v >= kMinWaitTimeoutMs && v <= kMaxWaitTimeoutMs)
                cli.waitTimeoutMs = v;
            else
                CLI_WARN << QStringLiteral("bad or out-of-range --wait-timeout (allowed %1-%2), using default")
                                .arg(kMinWaitTimeoutMs)
                                .arg(kMaxWaitTimeoutMs)
                         << arg;
        } else if (arg == QLatin1String("--fullscreen")) {
            cli.fullscreen = true;
        } else if (arg == QLatin1String("--readonly")) {
            cli.readonly = true;
        } else if (arg.startsWith(QLatin1Char('-'))) {
            CLI_WARN << "unknown option" << arg;
            return false;
        } else if (!takePath(arg)) {
            return false;
        }
    }
    normalizeViewerPath(cli.path);
    return !cli.path.isEmpty();
}
