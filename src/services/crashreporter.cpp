/*
 * Starts and stops the crash handler, noting each step in one process-wide status object. A start
 * that ends early leaves the fields filled so far, so the status shows how far it came; closing
 * depends on the initialized flag set here last.
 */
#include "services/crashreporter.h"
#include "services/serviceslog.h"

#include "external/utils/crashhandler.h"
#include "platform/core/programnames.h"

#include <QDebug>

CrashReporterStatus& crashReporterStatus()
{
    static CrashReporterStatus status;
    return status;
}

bool initCrashReporter(const QString& dataDir, const QString& appName, const QString& version)
{
    CrashReporterStatus& st = crashReporterStatus();
    // A repeated start must not show results of the previous one.
    st = CrashReporterStatus();
    st.sdk = QString::fromLatin1(glim_crash::kSdkName);
    // Joined without a separator, so dataDir has to end in one: "/tmp/glim/" gives
    // "/tmp/glim/sentry".
    st.databasePath = dataDir + QStringLiteral("sentry");
    st.release = appName + QLatin1Char('@') + version;
    st.initResult = -1;
    st.initialized = false;

    // This version never asks the handler, so initResult stays -1.
    if (version == QLatin1String("0.0.1")) {
        qCDebug(lcSentry) << "[sentry]"
                          << "pass";
        return false;
    }
    // No Qt path services here: the application object may not exist yet.
    const std::string exe = glim::platform::programPath();
    if (exe.empty()) {
        qCDebug(lcSentry) << "[sentry]"
                          << "GetModuleFileName failed";
        return false;
    }
    st.handlerPath = QString::fromStdString(exe);
    st.handlerPathSet = true;

    glim_crash::Options options;
    options.databasePath = st.databasePath.toStdString();
    options.release = st.release.toStdString();
    options.debug = false;
    options.handlerPath = exe;
    st.initResult = glim_crash::init(options);
    if (st.initResult != 0) {
        qCDebug(lcSentry) << "[sentry]"
                          << "init error:" << st.initResult;
        return false;
    }
    st.initialized = true;
    qCDebug(lcSentry) << "[sentry]"
                      << "init done" << st.sdk;
    return true;
}

bool closeCrashReporter()
{
    CrashReporterStatus& st = crashReporterStatus();
    if (!st.initialized)
        return false;
    qCDebug(lcSentry) << "[sentry]"
                      << "close" << glim_crash::close();
    // Cleared so that a second close returns false.
    st.initialized = false;
    return true;
}
