#include "app/clihandler.h"
#include "utilities/utilitieslog.h"

#include "framework/resolvers/pathrequest.h"
#include "platform/core/files.h"
#include "services/taskscheduler.h"
#include "settings/autorun.h"
#include "settings/settingshelper.h"
#include "utilities/utilitiesprj.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

const QStringList startupMarkers{QStringLiteral("startup-task"), QStringLiteral("startup-run"),
                                 QStringLiteral("startup-shortcut")};

CLIHandler::CLIHandler(QObject* parent) : QObject(parent) {}

void CLIHandler::parse(const QStringList& args, bool ownStart)
{
    qCDebug(lcApp) << "[app]"
                   << "[cli]"
                   << "parse" << args;

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("You know what it is."));
    parser.addPositionalArgument(QStringLiteral("path"), QStringLiteral("File to preview, optionally."),
                                 QStringLiteral("[path]"));
    const QCommandLineOption help({QStringLiteral("?")}, QStringLiteral("Show this help."));
    const QCommandLineOption version({QStringLiteral("v")}, QStringLiteral("Show version information."));
    const QCommandLineOption tray({QStringLiteral("t"), QStringLiteral("ticn")}, QStringLiteral("Show tray icon"));
    const QCommandLineOption hide({QStringLiteral("c"), QStringLiteral("cya")},
                                  QStringLiteral("Hide the preview window."));
    const QCommandLineOption shake({QStringLiteral("s"), QStringLiteral("shake")},
                                   QStringLiteral("Shake the preview window."));
    const QCommandLineOption log({QStringLiteral("l"), QStringLiteral("log")}, QStringLiteral("Disable log output."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(tray);
    parser.addOption(hide);
    parser.addOption(shake);
    parser.addOption(log);
    for (const QString& marker : startupMarkers)
        parser.addOption(QCommandLineOption({marker}, QStringLiteral("Autostart source marker.")));

    if (!parser.parse(args)) {
        qCDebug(lcApp) << "[app]"
                       << "[cli]" << parser.errorText();
        return;
    }
    if (parser.isSet(version)) {
        if (ownStart)
            parser.showVersion();
        qCDebug(lcApp) << "[app]"
                       << "[cli]"
                       << "ignored: -v.\tExit Glim and try again.\t[END]";
        return;
    }
    if (parser.isSet(help)) {
        if (ownStart)
            parser.showHelp(0);
        qCDebug(lcApp) << "[app]"
                       << "[cli]"
                       << "ignored: -?.\tExit Glim and try again.\t[END]";
        return;
    }
    if (ownStart) {
        const QString source = detectStartupSource(parser);
        SettingsHelper::instance()->setIni(
            QLatin1String("Others/last_startup_source"),
            QStringLiteral("%1|%2").arg(source, QDateTime::currentDateTime().toString(Qt::ISODate)));
        qCDebug(lcApp) << "[app]"
                       << "[cli]"
                       << "startup source:" << source;
        selfHealStartupTask();
    }
    if (parser.isSet(tray)) {
        emit sigShowTrayIcon();
        qCDebug(lcApp) << "[app]"
                       << "[cli]"
                       << "accepted: -t.  [END]";
        return;
    }
    if (parser.isSet(hide)) {
        emit sigHideWnd();
        qCDebug(lcApp) << "[app]"
                       << "[cli]"
                       << "accepted: -c.  [END]";
        return;
    }
    if (parser.isSet(shake)) {
        emit sigShakeWnd();
        qCDebug(lcApp) << "[app]"
                       << "[cli]"
                       << "accepted: -s.  [END]";
        return;
    }
    if (parser.isSet(log))
        qCDebug(lcApp) << "[app]"
                       << "[cli]"
                       << "accepted: -l.";

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        qCDebug(lcApp) << "[app]"
                       << "[cli]"
                       << "[path] argument not found.  [END]";
        return;
    }
    const QString text = positional.first();
    const PathRequest request = makePathRequest(text);
    if (request.scheme != QLatin1String("file")) {
        qCDebug(lcApp) << "[app]"
                       << "[cli]"
                       << "virtual uri:" << text;
        emit sigPreviewAFile(request);
        return;
    }
    const QString absolute = QFileInfo(request.naturalPath.isEmpty() ? text : request.naturalPath).absoluteFilePath();
    if (QFileInfo::exists(absolute)) {
        emit sigPreviewAFile(makeFileRequest(absolute));
        return;
    }
    qCDebug(lcApp) << "[app]"
                   << "[cli]" << QStringLiteral("error: %1 not found.  [END]").arg(absolute);
    // The user asked for it and waits: the reason goes to the screen, not only to the log.
    QString reason = QString::fromLocal8Bit(glim::platform::entryErrorText(QFile::encodeName(absolute).toStdString()));
    if (reason.isEmpty())
        reason = QStringLiteral("No such file or directory");
    emit sigPathNotShown(absolute, reason);
}

void CLIHandler::onNewInsActivated(QStringList args)
{
    qCDebug(lcApp) << "+++++++++++++++++++++++"
                   << "onNewInsActivated" << args;
    if (args.size() == 1) {
        emit sigDuplicatedIns();
        return;
    }
    parse(args, false);
}

QStringList absoluteArguments(const QStringList& args, const QString& workingDir)
{
    QStringList out;
    out.reserve(args.size());
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (i == 0 || arg.isEmpty()) {
            out << arg;
            continue;
        }
        if (!optionsEnded && arg.startsWith(QLatin1Char('-'))) {
            optionsEnded = arg == QLatin1String("--");
            out << arg;
            continue;
        }
        const PathRequest request = makePathRequest(arg);
        // File URLs and other schemes carry no folder of their own to resolve against.
        if (request.scheme != QLatin1String("file") || !QFileInfo(arg).isRelative() ||
            arg.contains(QLatin1String("://"))) {
            out << arg;
            continue;
        }
        out << QDir::cleanPath(QDir(workingDir).absoluteFilePath(arg));
    }
    return out;
}

QString detectStartupSource(const QCommandLineParser& parser)
{
    static const char* const sources[] = {"task", "run", "shortcut"};
    for (int i = 0; i < startupMarkers.size() && i < 3; ++i) {
        if (parser.isSet(startupMarkers.at(i)))
            return QLatin1String(sources[i]);
    }
    return QStringLiteral("manual");
}

void selfHealStartupTask()
{
    if (isPortableMode())
        return;
    const QString name = SettingsHelper::instance()->getIni("Others/autostart_task_name").toString();
    if (name.isEmpty())
        return;
    const QString expected = startupTaskName();
    if (name.compare(expected, Qt::CaseInsensitive) != 0) {
        if (taskSchedulerDeleteByName(name)) {
            qCDebug(lcApp) << "[app]"
                           << "[cli]"
                           << "self-heal: removed alien startup task" << name;
            clearAutostartTaskRecord();
        }
        return;
    }
    if (!SettingsHelper::instance()->getIni("Others/autostart_use_task").toBool()) {
        if (taskSchedulerDeleteByName(expected)) {
            qCDebug(lcApp) << "[app]"
                           << "[cli]"
                           << "self-heal: removed stale startup task" << expected;
            clearAutostartTaskRecord();
        }
        return;
    }
    const QString registered =
        QDir::toNativeSeparators(SettingsHelper::instance()->getIni("Others/autostart_registered_path").toString());
    const QString current = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    if (registered.isEmpty() || samePath(registered, current))
        return;
    if (isAutostartTaskElevated()) {
        qCDebug(lcApp) << "[app]"
                       << "[cli]"
                       << "self-heal: elevated task path drift, skipped to avoid boot UAC";
        return;
    }
    if (taskSchedulerRegister(current, 0)) {
        saveAutostartTaskRecord(expected, current, 0);
        qCDebug(lcApp) << "[app]"
                       << "[cli]"
                       << "self-heal: repaired LUA startup task path" << current;
    }
}
