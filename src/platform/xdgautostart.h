#pragma once
// Start with the session on a freedesktop desktop: one desktop entry per start-up item in the user's autostart
// folder ($XDG_CONFIG_HOME/autostart), which the session starts at login. The Run entry and the logon task each give
// one, so the emulated stores do something at the next login. The folder is the user's too: only an entry carrying
// Glim's mark is changed or removed.

#include "platform/sharedplaces.h"

#include <QString>
#include <QStringList>

namespace glim::platform {

// The entry's file, <id>.desktop in the autostart folder.
QString autostartEntryPath(const QString& id);
// The id of the entry a logon task gives ("glim-task-" and the task name, lower case, other characters than letters,
// digits, '-' and '_' as '_').
QString logonTaskAutostartId(const QString& taskName);

// Writes, as <id>.desktop, the entry that starts `program` with `arguments` (in `workingDirectory` when not empty);
// its mark names the program's folder.
PlaceOutcome writeAutostartEntry(const QString& id, const QString& name, const QString& program,
                                 const QStringList& arguments, const QString& workingDirectory = QString());
// Removes Glim's entry of that id; done when none of Glim's is left (a file of the user's stays and is reported).
PlaceOutcome removeAutostartEntry(const QString& id);
// The program Glim's entry starts; empty when there is none, the file there isn't Glim's, or the session would skip
// it (Hidden, X-GNOME-Autostart-enabled=false).
QString autostartEntryProgram(const QString& id);
// The same for the entry file at `path`.
QString autostartEntryProgramAt(const QString& path);

} // namespace glim::platform
