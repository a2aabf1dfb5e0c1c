#pragma once
// File managers that speak no request of ours (Thunar, PCManFM, Nautilus, ...): the platform reads the window in
// front through its accessibility tree. Asked when the window in front is no registered message window.

#include <QString>

namespace explorers {

// The selected item of the file manager in front (its focused one when several are selected); empty when none.
QString GetPathAccessibleFileManager();
// Whether the window in front is a file manager the platform can read.
bool IsAccessibleFileManagerInFront();
// Whether a text field of that file manager (its location, its search, a name being edited) has the focus: the
// trigger key is then typed text, not a request.
bool IsAccessibleFileManagerEditing();

// Started with the keyboard hook, ended at exit.
void StartAccessibleFileManagerReader();
void StopAccessibleFileManagerReader();

} // namespace explorers
