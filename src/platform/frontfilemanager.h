#pragma once
// The file manager in front, for programs that speak no request of ours: Thunar, PCManFM, Dolphin and the others
// are read through their accessibility tree (AT-SPI) and, where a program publishes its windows' folders over
// D-Bus, through that. The window in front is X's (_NET_ACTIVE_WINDOW); its _NET_WM_PID names the accessible
// application. A worker thread owns every call to the other program; a query waits for it at most
// kFrontFileManagerWaitMs and gets nothing when it did not answer by then.

#include <QString>
#include <QStringList>

#include <cstdint>

#include <functional>
#include <optional>

class QObject;

namespace glim::platform {

struct FileManagerSelection {
    QString folder;       // the folder the window shows
    QStringList items;    // its selected items that exist, the focused one first; empty when none is selected
    bool editing = false; // a text field of the window (location, search, a name being edited) has the focus
    // The reading ran out of its time or bounds before it met a selected item, or out of its time before it met the
    // focused one: which item is meant is not known, which is no answer rather than "nothing selected" or another
    // selected item.
    bool readInPart = false;
};

// How long a query waits for the worker. A window already walked answers in a few milliseconds; the first query
// after a window came to the front may have to wait for its walk.
inline constexpr int kFrontFileManagerWaitMs = 100;

// What the layer above says of each program (its executable's name). Called on the reader's thread: they must not
// block. Empty: no program is.
struct FrontFileManagerRules {
    // Its view may change its selection on the trigger itself before the key comes up: until the next press, the
    // trigger is answered with what its window showed before the trigger went down (selectionbeforekey.h).
    std::function<bool(const QString& program)> changesSelectionOnKey;
    // Its Space reaches a previewer through its own call: its windows are left to that call and not read.
    std::function<bool(const QString& program)> leftToOwnCall;
};

// Starts the worker: it connects to the accessibility bus and walks each window that comes to the front. Without a
// display or a session bus of the user's own it stays off and every query answers nothing. Safe to call twice; the
// rules of the last call hold.
void startFrontFileManagerReader(FrontFileManagerRules rules = {});
// Ends the worker (at exit).
void stopFrontFileManagerReader();

// The front window's folder and selection; nothing when the window in front is no file manager the reader can read,
// belongs to this process, or did not answer in time. Starts the worker on first use. It waits: not for the
// user-interface thread, which asks readFrontFileManager.
std::optional<FileManagerSelection> frontFileManagerSelection(int waitMs = kFrontFileManagerWaitMs);
// The same reading without waiting for it: `done` gets the answer on the worker once it is read, or on this thread
// before the call returns when the reader is off. A reading already running is shared.
// `done` must not block; a caller that stops waiting for it tells noteFrontFileManagerAnswer.
void readFrontFileManager(std::function<void(const std::optional<FileManagerSelection>&)> done);
// An answer that came within `waitMs` (answered), or a caller that stopped waiting after `waitMs`: a file manager
// late to answer is logged once, until one answers in time again.
void noteFrontFileManagerAnswer(bool answered, int waitMs);

// Keys going down, told from the key source's thread as they come: every press (the held trigger's repeats not), then,
// for the trigger's press, the hold (FrontFileManagerRules::changesSelectionOnKey). `movesFocus`: a key that may have
// put the focus into a text field of the window (F2, a letter, Ctrl+L): the window's focus is read again once the
// program has had the key (frontFocus).
void noteFrontFileManagerKeyPress(bool movesFocus = false);
void holdFrontFileManagerSelection();
// The trigger's press never reached the window (the trigger grab took it): whatever the selection did meanwhile was not
// the key's doing, and no reading from before it stands in for the selection.
void releaseFrontFileManagerHold();
// The presses counted so far.
std::uint64_t frontFileManagerKeyPresses();

// What the reader knows now of the window in front, without asking it: learned from its readings, and from where the
// accessibility bus says its program's keyboard focus went. Nothing while the reader is off.
struct FrontFocus {
    enum class Kind : std::uint8_t {
        Unknown,   // not read yet, or not a window the reader can read
        View,      // its item view (or an item in it) has the keyboard focus
        TextField, // a text field of it has: a location bar, a name edited in place, a type-ahead search
        Other,     // something else has (a button, a tab)
    };
    quint64 xid = 0;
    int pid = 0;
    QString program; // its executable's name
    Kind kind = Kind::Unknown;
    bool readable = false; // its last reading showed a folder
    // The presses counted when this was learned: what a key pressed later did to the focus is not in it. While the
    // person types (kFrontTypingMs after a key that may move the focus) nothing learned is newer than that key.
    std::uint64_t presses = 0;
    // For a program whose selection is kept current from the accessibility bus's announcements (Dolphin, PCManFM-Qt):
    // its selection was read whole after `selectionPresses` presses and no change was announced since; the trigger is
    // then answered from that reading at once (frontSelectionAtHand).
    bool selectionKept = false;
    std::uint64_t selectionPresses = 0;
};
// Without the reader's lock: the key thread asks it as the grab is looked at again.
FrontFocus frontFocus();
// Whether the trigger pressed now is answered from the selection kept for `focus`'s window, with no reading of its
// own: kept, and no key since its reading but the trigger's presses before this one. `counted`: this press went
// through noteFrontFileManagerKeyPress already (the key source may answer a press before it counts it, or after).
// Lock-free, for the key thread.
bool frontSelectionAtHand(const FrontFocus& focus, bool counted);
// A key that may move the focus was typed (a letter typed into a type-ahead search or a filter bar, F2, Ctrl+L: let go
// before the next key went down): until the person has stopped typing for kFrontTypingMs, what the reader learns of
// the focus counts as older than the key, so that a space typed among letters reaches the field. From the key
// source's thread, as the key comes up; it posts to the reader as noteFrontFileManagerKeyPress does.
void noteFrontFileManagerTyping();
// The trigger went down, after its noteFrontFileManagerKeyPress: frontSelectionAtHand passes over its press (and
// over the trigger's press before it, for the press that follows). Lock-free, from the key source's thread.
void noteFrontTriggerPress();
inline constexpr int kFrontTypingMs = 1000;
// Whether the person is typing into the window in front now (a key that may move the focus went down there less than
// kFrontTypingMs ago): a Space among the letters is text, not a trigger. Lock-free.
bool frontFileManagerTyping();
// Runs on the reader's thread whenever frontFocus() may have changed; it must not block. Empty: nobody listens.
// `followed` names the programs whose focus moves are followed as the accessibility bus announces them (each costs a
// question to the program); others are known from their readings alone.
void setFrontFocusListener(std::function<void()> changed, std::function<bool(const QString& program)> followed = {});

// A file manager whose previewer call says nothing when its selection moves (Nemo): its connection on the session
// bus, the X window its call named (0 where it named none, as a Wayland window does), and the folder of the item the
// call asked for.
struct PreviewerCaller {
    QString busName;
    quint64 xid = 0;
    QString folder;
};

// From now on readPreviewerCaller() reads that caller's window: it is walked on the worker now, so that the readings
// that follow only read, and the first reading that answers keeps the window's title as it shows the folder. A
// reading under another title (the window went to another folder) answers nothing. Replaces the caller followed
// before.
void followPreviewerCaller(const PreviewerCaller& caller);
void stopFollowingPreviewerCaller();
// The followed caller's selection in the call's folder, read on the worker; `done` runs on `context`'s thread with the
// answer, and not at all once `context` has gone. Nothing when no caller is followed, it left the bus, its window shows
// another folder, or its tree answers nothing; items are only those that exist in the folder.
void readPreviewerCaller(QObject* context, std::function<void(std::optional<FileManagerSelection>)> done);

// What the last query cost the worker (tests and the benchmark).
struct FrontReaderStats {
    int walks = 0;        // walks of a window so far
    int walkNodes = 0;    // objects the last walk looked at
    bool walkCut = false; // the last walk met a bound
    QString walkBound;    // the last bound it met: "depth", "children", "objects" or "time"; empty when none
    int scanned = 0;      // items the last reading looked at
    bool readCut = false; // the last reading stopped at a bound
    int unanswered = 0;   // calls of the last reading the program did not answer in time
    int readingMs = 0;    // the last reading on the worker, a walk included
};
FrontReaderStats frontReaderStats();

// Switches accessibility on for the desktop session (org.a11y.Status.IsEnabled on the session bus), so that
// toolkits started from now on publish their trees. Only on a session bus run by this user; never starts a bus.
// True when it is on.
bool enableDesktopAccessibility();

} // namespace glim::platform
