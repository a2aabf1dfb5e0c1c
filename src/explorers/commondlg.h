#pragma once
// The hook-library binding: loads libglimhookhelper64 once, reads the foreground file dialog's selection through it
// (starting the hook host first), and ends the hook host when Glim shuts down.

#include "platform/core/windowregistry.h"

#include <QString>

class QLibrary;

namespace explorers {

// The loaded library, or null when it could not be loaded (tried once per process).
QLibrary* GetHookLib();
QString GetPathByHook();
void ShutdownHookHelper();

// Processes of this user started from the program folder whose executable file name equals `name` (case ignored).
bool IsProcessRunning(const QString& name);
void TerminateProcessesByName(const QString& name);

// Whether the session is ending (the hook host is then terminated instead of asked to quit).
void setSessionEnding(bool ending);
bool isSessionEnding();

// How long ShutdownHookHelper waits for the "-kill" instance before it gives up.
inline constexpr int kHookHostKillTimeoutMs = 5000;

} // namespace explorers
