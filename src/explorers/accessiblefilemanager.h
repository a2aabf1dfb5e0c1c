#pragma once
// File managers that speak no request of ours (Thunar, PCManFM, Nautilus, ...): the platform reads the window in
// front through its accessibility tree. Asked when the window in front is no registered message window.

#include <QString>

#include <future>

namespace explorers {

// The selected item of the file manager in front (its focused one when several are selected); empty when none.
QString GetPathAccessibleFileManager();
// Whether the window in front is a file manager the platform can read.
bool IsAccessibleFileManagerInFront();
// Whether a text field of that file manager (its location, its search, a name being edited) has the focus: the
// trigger key is then typed text, not a request.
bool IsAccessibleFileManagerEditing();

// Every key the keyboard hook sees, from its thread; `trigger` for the key whose handling asks for the selection
// (the trigger key going up, Delete or Escape going down). The handling of one such key asks twice (may it fire?
// what does it preview?): the second question takes the first one's answer while no other key came in between.
// `pressed` for a key going down (not the held Space's repeats).
void NoteAccessibleFileManagerKey(bool trigger, bool pressed = false);
// Called from the hook thread as the trigger key goes down, after its NoteAccessibleFileManagerKey: reads the file
// manager on a thread of its own while the key is held, and keeps the answer for the key's release when no other key
// comes in between, so that the release does not wait for the file manager. Ready when the reading has ended. A file
// manager that changes its selection on the key itself is answered with what it had selected before
// (frontfilemanager.h).
std::shared_future<void> ReadAccessibleFileManagerAhead();

// Started with the keyboard hook, ended at exit.
void StartAccessibleFileManagerReader();
void StopAccessibleFileManagerReader();

} // namespace explorers
