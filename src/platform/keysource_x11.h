#pragma once
// The keyboard as a low-level hook sees it: every key going down or up anywhere in the session, with Windows
// virtual-key codes. KeySource is the seam; X11KeySource reads XInput2 raw key events of the X display, and tests feed
// their own source. A source is installed and read on one thread (the hook thread), which polls fd().
//
// One key can be taken from one window: the trigger grab (setTriggerGrab). Every other key, and that key everywhere
// else, reaches its window unchanged.

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace glim::platform {

// Windows virtual-key codes used by the trigger side.
enum VirtualKey : quint32 {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_DELETE = 0x2E,
    VK_LWIN = 0x5B,
    VK_RWIN = 0x5C,
    VK_F1 = 0x70,
    VK_LSHIFT = 0xA0,
    VK_RSHIFT = 0xA1,
    VK_LCONTROL = 0xA2,
    VK_RCONTROL = 0xA3,
    VK_LMENU = 0xA4,
    VK_RMENU = 0xA5,
};

struct KeyEvent {
    quint32 vk = 0; // 0: a key with no virtual key of its own here (a letter of another script, a punctuation key)
    bool down = false;
    bool injected = false; // synthesised by another program (XTEST), what LLKHF_INJECTED marks on Windows
    bool sysKey = false;   // WM_SYSKEYDOWN/UP: the key while Alt is held
    qint64 time = -1;      // when it happened: the server's 32-bit millisecond clock (it wraps); -1 unknown
    // A key that only moves within what has the focus or modifies another (the arrows, Home, End, Page Up and Down,
    // Shift, Ctrl, Alt, the logo keys): it can't put the focus into a text field.
    bool navigation = false;
};

// The trigger key with its modifiers taken from one window (X11: a passive grab of the key in asynchronous mode on the
// window that has the focus inside it, held by the holder process of triggergrabholder.h). While `window` is the active window and no pop-up of its program is shown (a
// menu, a type-ahead search; tooltips don't count), each press of Space with exactly one of `chords` (the lock keys
// aside) comes here first, and `take` says at once, on the source's thread, whether it goes to this program alone
// (its release too). Otherwise the window gets it back. `take` must answer from what is at hand, with no lock, log or
// allocation: the press waits for it. `taken` runs after the answer for a press taken, for what may wait.
struct TriggerGrab {
    struct Chord {
        bool ctrl = false, shift = false, alt = false;
        bool operator==(const Chord&) const = default;
    };
    quint64 window = 0; // 0: nothing is grabbed
    std::vector<Chord> chords;
    // `injected`: the press was synthesised (XTEST). `untold`: the presses the source read that the hook was not given
    // yet, this one included when it is among them (0: the hook has had this press already).
    std::function<bool(bool injected, int untold)> take;
    std::function<void()> taken;
};

class KeySource {
public:
    virtual ~KeySource() = default;

    // Starts watching; false with a reason in *error (and a nonzero *code) when the keyboard can't be watched.
    // Installing again replaces the earlier watch.
    virtual bool install(quint32* code, QString* error) = 0;
    virtual void uninstall() = 0;
    // Readable when events are waiting; -1 while nothing can arrive.
    virtual int fd() const = 0;
    // Hands every waiting event to sink, in order, on the calling thread. Never blocks. The descriptor is readable
    // again whenever events wait, also those read in passing by another call (setTriggerGrab).
    virtual void processPending(const std::function<void(const KeyEvent&)>& sink) = 0;
    // Whether the key is held now, as this source saw the keyboard (GetAsyncKeyState's high bit). The generic
    // VK_CONTROL, VK_SHIFT and VK_MENU are down when either side is.
    virtual bool isKeyDown(quint32 vk) const = 0;

    // Replaces the trigger grab (window 0: none). A source that can't grab takes no key from anyone.
    virtual void setTriggerGrab(const TriggerGrab& grab) { (void)grab; }
    // What became of the presses that stopped at the grab: taken by this program, handed on to the window; and the
    // window the trigger is grabbed on now (0: none), as far as this side has heard.
    struct GrabCounts {
        int taken = 0;
        int handedOn = 0;
        quint64 grabbedWindow = 0;
    };
    virtual GrabCounts grabCounts() const { return {}; }
};

// The Windows virtual key of an X key symbol; 0 for symbols with no counterpart.
quint32 virtualKeyFromKeysym(unsigned long keysym);

// A key-state table that sources share: tracks down/up and answers the generic modifier keys.
class KeyStateTable {
public:
    void set(quint32 vk, bool down);
    bool isDown(quint32 vk) const;
    void clear();

private:
    bool m_down[256] = {};
};

// The keys of this program's own windows, as the toolkit delivers them to them: all a program can see of the keyboard
// on a native Wayland platform, where no key pressed in a Wayland window reaches anyone else. Space, Delete and Escape
// in a preview window then act as the hook makes them act under X11, where it sees those keys too. Made on the
// user-interface thread, after the application object; it never takes a key from a window.
std::unique_ptr<KeySource> createOwnWindowsKeySource();

// The session's keyboard: XInput2 raw key events when the GUI runs on an X display; the program's own windows' keys on
// a Wayland platform; a source that watches nothing (and so never fails) otherwise, as under a headless Qt platform.
std::unique_ptr<KeySource> createSystemKeySource();

} // namespace glim::platform
