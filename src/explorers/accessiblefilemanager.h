#pragma once
// File managers that speak no request of ours (Thunar, PCManFM, Dolphin, ...): the platform reads the window in front
// through its accessibility tree. Asked when the window in front is no registered message window.

#include "platform/frontfilemanager.h"

#include <QString>

#include <functional>
#include <future>
#include <memory>
#include <optional>

class QObject;

namespace explorers {

// How the file manager in front is read.
struct FrontReading {
    // The answer, waited for at most kFrontFileManagerWaitMs.
    std::function<std::optional<glim::platform::FileManagerSelection>()> wait;
    // The answer to `done`, on any thread, or on this one before it returns.
    std::function<void(std::function<void(const std::optional<glim::platform::FileManagerSelection>&)> done)> read;
};
// The platform's reader (frontfilemanager.h).
FrontReading platformFrontReading();

// The questions of the trigger's keys to a reading: one reading per key, the answer read while the trigger is held
// kept for its release.
class AccessibleFileManager {
public:
    explicit AccessibleFileManager(FrontReading reading);
    ~AccessibleFileManager();
    AccessibleFileManager(const AccessibleFileManager&) = delete;
    AccessibleFileManager& operator=(const AccessibleFileManager&) = delete;
    // The program's, on the platform's reader: the one the functions below ask.
    static AccessibleFileManager& program();

    void readPath(QObject* context, std::function<void(const QString& path)> done); // ReadPathAccessibleFileManager
    void noteKey(bool trigger, bool pressed = false, bool movesFocus = false);      // NoteAccessibleFileManagerKey
    std::shared_future<void> readAhead(bool ctrl = false, bool taken = false);      // ReadAccessibleFileManagerAhead

private:
    struct State;
    std::shared_ptr<State> m_state; // shared with the readings still running
};

// The selected item of the file manager in front (its focused one when several are selected), read on the reader's
// thread: `done` runs on this thread with the path (empty when none is selected), once the answer is in, or with
// nothing when none came within the reader's wait (kFrontFileManagerWaitMs); not at all once `context` is gone. It
// runs before this returns when the answer is at hand (the key's reading ahead, a reader that is off). Only the
// user-interface thread asks.
void ReadPathAccessibleFileManager(QObject* context, std::function<void(const QString& path)> done);
// Whether the window in front is a file manager the platform can read.
bool IsAccessibleFileManagerInFront();
// Whether a text field of that file manager (its location, its search, a name being edited) has the focus, or the
// person is typing into its window (a type-ahead search, a filter bar): the trigger key is then typed text, not a
// request. From what the reader knows already: it asks nobody.
bool IsAccessibleFileManagerEditing();
// Whether a file manager of that program acts on the trigger key itself (it opens the item on Space) while its view
// has the focus: the trigger is taken from its window, so that it never sees a press Glim acts on.
bool TakesTriggerFrom(const QString& program);
// Whether a trigger pressed now in the window `focus` tells of has its answer at hand, so that a press taken from the
// window previews something: one without goes to the window. `untold`: the presses the hook was not given yet, this
// one included when it is among them. Lock-free, for the key thread.
bool HasTriggerAnswerAtHand(const glim::platform::FrontFocus& focus, int untold = 0);

// Every key the keyboard hook sees, from its thread; `trigger` for the key whose handling asks for the selection
// (the trigger key going up, Delete or Escape going down): its question takes the answer read while the key was held.
// `pressed` for a key going down (not the held Space's repeats); `movesFocus` for one that may have put the focus
// into a text field of the file manager.
void NoteAccessibleFileManagerKey(bool trigger, bool pressed = false, bool movesFocus = false);
// Called from the hook thread as the trigger key goes down, after its NoteAccessibleFileManagerKey: reads the file
// manager on a thread of its own while the key is held, and keeps the answer for the key's release when no other key
// comes in between, so that the release does not wait for the file manager. Ready when the reading has ended. A file
// manager that changes its selection on the key itself is answered with what it had selected before
// (frontfilemanager.h), where that chord (`ctrl`: with Ctrl) changes it; `taken`: the press was taken from the window
// already, which never saw it.
std::shared_future<void> ReadAccessibleFileManagerAhead(bool ctrl = false, bool taken = false);

// Started with the keyboard hook, ended at exit.
void StartAccessibleFileManagerReader();
void StopAccessibleFileManagerReader();

} // namespace explorers
