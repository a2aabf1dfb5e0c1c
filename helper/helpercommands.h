#pragma once
// glimhelper's commands. The command line is a window index ("0": no preview window), a command number and the
// command's arguments.

#include <QStringList>

namespace helper {

enum Command {
    RestartGlim = 4,         // wait one second, start Glim again without arguments
    RestartGlimElevated = 6, // wait one second, start Glim elevated
    RestartGlimAsUser = 7,   // wait one second, start Glim as the signed-in user
};

// The exit code of glimhelper for args (without the program path).
int runCommand(const QStringList& args);

} // namespace helper
