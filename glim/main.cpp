// Glim: from main to the event loop and back.
#include "app/glimapp.h"
#include "app/coordinator/appcoordinator.h"
#include "platform/core/windowregistry.h"
#include "platform/processheap.h"
#include "platform/terminationsignals.h"
#include "services/buildinfo.h"
#include "services/crashreporter.h"
#include "settings/settingshelper.h"
#include "windows/borderless/borderlessclass.h"
#include "utilities/utilitieslog.h"
#include "utilities/utilitiesprj.h"
#include "app/families/builtinfamilies.h"

#include <QDebug>
#include <QElapsedTimer>

#include <memory>

namespace {

// Closes the crash reporter on every return path of main.
struct CrashReporterGuard {
    ~CrashReporterGuard() { closeCrashReporter(); }
};

} // namespace

int main(int argc, char** argv)
{
    glim::platform::prepareProcessHeap();
    preInitApplication();
    const bool crashReporterStarted = initCrashReporter(getDataDirPath(), QStringLiteral("Glim"), buildinfo::version());
    CrashReporterGuard crashGuard;

    QElapsedTimer timer;
    timer.start();

    int result = 0;
    {
        auto app = std::make_unique<GlimApp>(argc, argv);
        qCDebug(lcApp) << "[app]"
                       << "ins" << timer.restart() << "ms";

        BorderlessClass::setClassName(QStringLiteral("GlimWindowClass"));
        if (!checkDuplicateInstance(QCoreApplication::arguments())) {
            app.reset();
            return -1;
        }
        // Before the settings: the font list and the image formats only (the colour scheme is asked for in place).
        prefetchStartupQueries({readBuiltInViewerSuffixSources});

        app->initApp(argc, argv);
        // Ending on a termination signal runs the clean-up below; what a killed run left goes now.
        glim::platform::quitEventLoopOnTermination();
        glim::platform::enumWindows();
        getAutoDelDirPath();
        qCDebug(lcApp) << "[app]"
                       << "app init" << timer.restart() << "ms";

        initRemarksEngine();

        const CrashReporterStatus& crash = crashReporterStatus();
        qCDebug(lcApp) << "[app]"
                       << "sentry" << (crashReporterStarted ? "ok" : "failed") << "sdk" << crash.sdk << "release"
                       << crash.release << "dir" << crash.databasePath << "handler" << crash.handlerPath << "result"
                       << crash.initResult;

        if (!isPrivilegeMatched()) {
            const SettingsHelper* settings = SettingsHelper::instance();
            const bool admin = settings && settings->getIni(QStringLiteral("Others/run_as_admin")).toBool();
            const bool started = restartWithPrivilege(admin);
            qCDebug(lcApp) << "[app]"
                           << "return -2" << started;
            app.reset();
            return -2;
        }

        app->setupApp();
        qCDebug(lcApp) << "[app]"
                       << "app setup" << timer.restart() << "ms";

        installBuiltInViewerFamilies();

        auto coordinator = std::make_unique<AppCoordinator>();
        qCDebug(lcMain) << "[main]"
                        << "ins" << timer.restart() << "ms";

        result = app->exec();

        if (app->restartOnExit())
            qCDebug(lcApp) << "+++++++++++++++++++++++"
                           << "restart" << restartViaHelper();
        else
            app->cleanTempFiles();

        coordinator.reset();
        app.reset();
    }
    qCDebug(lcApp) << "[app]"
                   << "return" << result;
    return result;
}
