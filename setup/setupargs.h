#pragma once
// The installer's command line: every option in its "--", "-" or "/" form, any case, with or without "=", is first
// rewritten into one canonical long form and then read by QCommandLineParser.

#include "appcontext.h"

#include <QString>
#include <QStringList>

struct SetupArgs {
    enum class Outcome { Run, Help, Version, Error };
    Outcome outcome = Outcome::Run;
    int exitCode = 0;   // for every outcome but Run: the code the process ends with
    QString text;       // help, version or error text to show
    AppContext context; // for Run
    QStringList log;    // what the reading found, each a "[cli]" line of the run's log (logSetupArgs)
};

// The canonical form of every argument (the first, the program, unchanged). The value after a bare "--dir" form
// and the arguments after "--" are left as they are.
QStringList rewriteSetupArgs(const QStringList& arguments);

// Reads the arguments (the first is the program path: its base name "uninst" means uninstall mode).
SetupArgs readSetupArgs(const QStringList& arguments);

// The help text: every accepted form of every option.
QString setupHelpText();

// Writes the reading's "[cli]" lines as debug messages.
void logSetupArgs(const SetupArgs& args);

// Prints the text of a Help, Version or Error outcome (errors to the error stream); returns its exit code.
int printSetupArgsOutcome(const SetupArgs& args);
