#include "setupmain.h"

#include "payload.h"
#include "restartdeletions.h"
#include "setupargs.h"
#include "setuplog.h"
#include "setupprofile.h"
#include "setuprun.h"
#include "setuputilities.h"
#include "setupwindowmain.h"
#include "setupworker.h"
#include "uninstallstaging.h"

#include "external/utils/winadminaccess.h"
#include "platform/core/namedmutex.h"
#include "platform/core/programnames.h"
#include "services/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <cstdio>

#include <memory>

namespace {

// A window can be shown: the session names an X or Wayland display, or the toolkit's platform is chosen.
bool sessionHasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    }
    return false;
}

} // namespace

int setupMain(int argc, char** argv)
{
    // Help, version and a wrong option are answered before any window system is needed, and without elevation.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const SetupArgs parsed = readSetupArgs(arguments);
    if (parsed.outcome != SetupArgs::Outcome::Run) {
        logSetupArgs(parsed);
        return printSetupArgsOutcome(parsed);
    }
    // A silent run shows no window and needs no display; a windowed one says why it can't start without one.
    if (!parsed.context.silent && !sessionHasDisplay()) {
        std::fputs(qPrintable(QStringLiteral("%1: no display to show the window on. Run \"%1 /S\" to install (or "
                                             "\"%1 /S /U\" to uninstall) without one.\n")
                                  .arg(QLatin1String(glim_setup::profile::kSetupName))),
                   stderr);
        return 1;
    }

    // Until the log file is set up (and with the console log), the log lines go to the standard error stream.
    qDebug() << "[main]"
             << "args:" << arguments;
    if (!hasAdminRights()) {
        // This process only starts its elevated copy and waits for it: no window system, no fonts.
        qDebug() << "[main]"
                 << "not elevated, relaunching as admin";
        QCoreApplication core(argc, argv);
        int code = 0;
        const QString self = QString::fromStdString(glim::platform::programPath());
        if (runWithAdminAndWait(self, QCoreApplication::arguments().mid(1), code)) {
            qDebug() << "[main]"
                     << "relaunch succeeded, exiting with code:" << code;
            return code;
        }
        qDebug() << "[main]"
                 << "relaunch failed or user cancelled UAC, exiting";
        std::fputs(qPrintable(QStringLiteral("%1: administrator rights were not granted; nothing was changed.\n")
                                  .arg(QLatin1String(glim_setup::profile::kSetupName))),
                   stderr);
        return 1;
    }
    logSetupArgs(parsed);
    // A digest begun and never checked ends before main does, whichever way the run ends.
    const auto digestEnds = qScopeGuard([] { Payload::endStartedDigest(); });
    // A silent install goes straight on to check the archive: its digest is read while the rest starts up, and so
    // is the log's queue made.
    if (parsed.context.silent && !parsed.context.uninstall)
        Payload::startDigest(SetupWorker::installerDir() + QLatin1String(glim_setup::profile::kArchiveName));
    if (!parsed.context.log_console)
        prepareLogQueue();

    // A silent run needs the toolkit's core alone: no window system, fonts or widgets are loaded for it.
    const SetupWindowEntry* window = nullptr;
    if (!parsed.context.silent) {
        QString error;
        window = setupWindowEntry(&error);
        if (!window) {
            std::fputs(qPrintable(QStringLiteral("%1: the window cannot be shown: %2\n")
                                      .arg(QLatin1String(glim_setup::profile::kSetupName), error)),
                       stderr);
            return 1;
        }
    }
    const std::unique_ptr<QCoreApplication> app(window ? window->makeApplication(argc, argv)
                                                       : new QCoreApplication(argc, argv));
    QCoreApplication::setApplicationName(QLatin1String(glim_setup::profile::kSetupName));
    QCoreApplication::setOrganizationName(QLatin1String(glim_setup::profile::kCompanyName));
    QCoreApplication::setOrganizationDomain(QLatin1String(glim_setup::profile::kHomepageUrl));
    QCoreApplication::setApplicationVersion(glim_setup::profile::version());

    // Elevated from here on. The work folder and the log's folder are made private before anything is written.
    const QString work = glim_setup::utils::workDir();
    AppContext context = parsed.context;

    if (context.dir_work.isEmpty())
        context.dir_work = work;
    if (!context.log_console && !work.isEmpty()) {
        const QString logDir = QFileInfo(QDir::cleanPath(work)).path();
        setupLogger(logDir + QStringLiteral("/setup.log"));
    }
    qDebug() << "[main]"
             << "parsed: uninstall=" << context.uninstall << "updateMode=" << context.update_mode
             << "silent=" << context.silent << "installDir=" << context.dir_app << "dir_work=" << context.dir_work;

    // Deletions an earlier run could not make ("at the next restart") happen now.
    const int applied = glim_setup::restart::applyOwnDeletions();
    if (applied > 0)
        qDebug() << "[main]"
                 << "applied pending deletions:" << applied;

    int helperCode = 0;
    switch (launchUninstallHelperIfNeeded(context, context.dir_work, &helperCode)) {
    case HelperLaunchResult::Launched:
        qDebug() << "[main]"
                 << "launched uninstall helper, exiting with code" << helperCode;
        shutdownLogger();
        return helperCode;
    case HelperLaunchResult::Failed:
        SETUP_ERROR() << "failed to launch uninstall helper, aborting to prevent corrupted state";
        shutdownLogger();
        return 1;
    case HelperLaunchResult::NotNeeded:
        break;
    }
    // The window guard is taken by the process that shows the window: the one that only stages a copy of itself
    // must not hold it while that copy starts.
    std::unique_ptr<glim::platform::NamedMutex> guard;
    if (context.uninstall) {
        const std::string name =
            (QLatin1String(glim_setup::profile::kMutexName) + QStringLiteral("_Uninstall_UI")).toStdString();
        guard = std::make_unique<glim::platform::NamedMutex>(name);
        if (!guard->tryLock() && guard->error().empty()) {
            qDebug() << "[main]"
                     << "Another uninstall UI instance is already running, exiting:" << QString::fromStdString(name);
            if (window)
                window->warnAlreadyRunning();
            shutdownLogger();
            return 0;
        }
    }
    if (context.dir_app.isEmpty()) {
        context.dir_app = glim_setup::utils::resolveAppDir(context.uninstall);
        qDebug() << "[main]"
                 << "resolved dir_app:" << context.dir_app;
    }

    int code = 0;
    if (context.silent) {
        SetupRun run(context, nullptr);
        if (context.uninstall) {
            qDebug() << "[main]"
                     << "mode: uninstall"
                     << "silent";
            QTimer::singleShot(0, &run, &SetupRun::uninstallSilent);
        } else {
            qDebug() << "[main]"
                     << "mode: silent install";
            QTimer::singleShot(0, &run, &SetupRun::installSilent);
        }
        const int loop = QCoreApplication::exec();
        code = loop != 0 ? loop : run.exitCode();
    } else {
        code = window->runWindow(context);
        if (code < 0) {
            shutdownLogger();
            return 1;
        }
    }
    qDebug() << "[main]"
             << "exit:" << code;
    shutdownLogger();
    return code;
}
