// Glim: from main to the event loop and back.
#include "app/coordinator/appcoordinator.h"
#include "app/families/builtinfamilies.h"
#include "app/glimapp.h"
#include "platform/core/windowregistry.h"
#include "platform/processheap.h"
#include "platform/terminationsignals.h"
#include "services/buildinfo.h"
#include "services/crashreporter.h"
#include "settings/settingshelper.h"
#include "utilities/utilitieslog.h"
#include "utilities/utilitiesprj.h"
#include "windows/borderless/borderlessclass.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Closes the crash reporter on every return path of main.
struct CrashReporterGuard {
    ~CrashReporterGuard() { closeCrashReporter(); }
};

} // namespace

int main(int argc, char** argv)
{
    // A name no text can hold would reach the window as another, missing, name: it is left out, and the caller
    // learns why. The application object keeps a reference to the count, which lives as long as main.
    std::vector<char*> kept;
    if (argc > 0 && argv[0]) {
        kept.push_back(argv[0]);
        for (int i = 1; i < argc && argv[i]; ++i) {
            if (isDecodableArgument(argv[i]))
                kept.push_back(argv[i]);
            else
                std::fprintf(stderr, "Glim: %s: %s\n", QFile::decodeName(argv[i]).toLocal8Bit().constData(),
                             undecodableNameReason().toLocal8Bit().constData());
        }
        kept.push_back(nullptr);
        argc = int(kept.size()) - 1;
        argv = kept.data();
    }

    glim::platform::prepareProcessHeap();
    preInitApplication();
    const bool crashReporterStarted =
        initCrashReporter(getDataDirPath(), QStringLiteral("Glim"), glim_core::buildinfo::version());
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
            const bool admin = settings->getIni(QStringLiteral("Others/run_as_admin")).toBool();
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
