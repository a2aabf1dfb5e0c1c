#pragma once
// Building the command of a plug-in Control action for the current file: program, arguments (each one argv
// element, placeholders expanded inside it), working folder and environment. Nothing is started here and nothing
// passes through a shell.

#include "plugins/extensionrecord.h"
#include "plugins/manifestrules.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ControlCommand {
    QString program;
    QStringList arguments;
    QString workingDirectory;
    QProcessEnvironment environment;
};

struct ControlLaunch {
    QString program;
    QStringList arguments;
};

struct ControlCommandResult {
    bool ok = false;
    ControlCommand command;
    QStringList errors;
    QStringList warnings;
};

struct ControlLaunchResult {
    bool ok = false;
    ControlLaunch launch;
    QStringList errors;
    QStringList warnings;
};

ControlCommandResult prepareControlCommand(const ExtensionRecord& record, const QString& inputFile,
                                           const QString& screenshotPath);
ControlLaunchResult buildControlCommand(const QString& command, const ExtensionRecord& record);
QString resolveInternalCommand(const QString& command, QString* error);
bool isExistingExecutable(const QString& path);
QString resolveEntryPath(const QString& entry, const ExtensionRecord& record);
QString controlWorkingDirectory(const ExtensionRecord& record, const QString& inputFile);
bool isBatchScript(const QString& program);
QString trimCommandQuotes(const QString& command);
