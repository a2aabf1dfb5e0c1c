#pragma once
// The command line of a Run value: how it is written and read back. No settings are touched here, so the settings
// migrations can use it below the settings object.

#include <QString>

// The Run key below HKEY_CURRENT_USER.
QString runKeyPath();
// The program path with native separators in double quotes, then a blank and the arguments when there are any.
QString quotedCommandLine(const QString& program, const QString& arguments);
// The program path a command line starts, with native separators; empty when none.
QString exePathFromCommandLine(const QString& commandLine);
// Whether two program paths name the same program, compared as the platform compares paths.
bool samePath(const QString& a, const QString& b);

// The id of the Run value's desktop entry in the session's autostart folder: "glim" for the application "Glim".
QString runAutostartEntryId(const QString& valueName);
