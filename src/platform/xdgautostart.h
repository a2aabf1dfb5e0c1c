#pragma once
// Start with the session on a freedesktop desktop: one desktop entry per start-up item in the user's autostart
// folder ($XDG_CONFIG_HOME/autostart, ~/.config/autostart when unset), which the session starts at login. The Run
// entry and the logon task each give one, so the emulated stores do something at the next login.

#include <QString>
#include <QStringList>

namespace glim::platform {

QString autostartFolder();
// The entry's file, <id>.desktop in the autostart folder.
QString autostartEntryPath(const QString& id);
// The id of the entry a logon task gives ("glim-task-" and the task name, lower case, other characters than letters,
// digits, '-' and '_' as '_').
QString logonTaskAutostartId(const QString& taskName);

// Writes the entry atomically: it starts `program` with `arguments` (in `workingDirectory` when not empty).
bool writeAutostartEntry(const QString& id, const QString& name, const QString& program, const QStringList& arguments,
                         const QString& workingDirectory = QString());
// True when no entry of that id is left.
bool removeAutostartEntry(const QString& id);
// The program the entry starts (the first word of its Exec), empty when there is no entry, it isn't ours to read
// (not a regular file, too large) or the session would skip it (Hidden, X-GNOME-Autostart-enabled=false).
QString autostartEntryProgram(const QString& id);

// The Exec value of a desktop entry for the argument vector: each word quoted, '%' doubled.
QString desktopExecLine(const QString& program, const QStringList& arguments);

} // namespace glim::platform
