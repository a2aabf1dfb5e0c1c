#pragma once
// Crash reporting: our own handler (external/utils/crashhandler) writes a report of a fatal signal under the data
// folder. Started first thing in main, closed by a guard when main returns.

#include <QString>

struct CrashReporterStatus {
    QString sdk;          // name and version of the handler
    QString databasePath; // data folder + "sentry"
    QString release;      // "<app>@<version>"
    QString handlerPath;  // the program that handles a crash (the handler runs in-process)
    int initResult = -1;  // -1 until the handler was asked, then its result (0: success)
    bool handlerPathSet = false;
    bool initialized = false;
};

bool initCrashReporter(const QString& dataDir, const QString& appName, const QString& version);
CrashReporterStatus& crashReporterStatus();
bool closeCrashReporter();
