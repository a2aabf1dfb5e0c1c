#pragma once
// Commands 4 to 9: restarting Glim (plainly, elevated, as the desktop's user), the screen list and the logon task.

#include <QStringList>

namespace glim_helper {

// Command 4: after a second, starts Glim from the helper's folder, detached. 1 when started, else 0.
int restartGlim();
// Command 5: one line "name,width,height,mmWidth,mmHeight,ratio;" per screen on standard output. Always 0.
int listScreens();
// Command 6: after a second, asks for Glim to be started elevated. 1 when the request was accepted, else 0.
int restartGlimElevated();
// Command 7: after a second, starts Glim without elevation. 1 when started, else 0.
int restartGlimAsUser();
// Command 8 for the arguments after the program name: registers the logon task for Glim. 0 registered, 7 not
// registered, 3 arguments missing or the program path empty.
int registerLogonTask(const QStringList& args);
// Command 9: deletes the logon task. 0 deleted or absent, 9 not deleted.
int deleteLogonTask();

// The Glim program beside the helper.
QString glimProgramPath();

} // namespace glim_helper
