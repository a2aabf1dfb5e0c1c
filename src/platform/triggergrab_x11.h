#pragma once
// The trigger grab of the X key source (keysource_x11.h): a passive grab of Space on the active window in asynchronous
// mode. The server never waits for this side: a grabbed press goes to this connection alone, and the grab ends at the
// key's release whether or not anybody here reads it, so a stopped or stuck Glim can miss a preview but holds no key.
// A press not taken, and any other key that reaches the grab while Space is held, is given back to the window through
// XTest (the passive grab lifted until the key comes up, so that the copy is not grabbed again). The grab is held only
// while the window asked for is the active one and its program shows no pop-up: a menu or a type-ahead search takes
// the keys its own way. It runs in the holder (triggergrabholder.h), a process of its own that Glim's being stopped
// does not stop, on that process's connection.

#include "platform/keysource_x11.h"
#include "platform/x11input.h"
#include "platform/x11lockmasks.h"

#include <bitset>
#include <functional>
#include <map>

// Xlib's own types, declared rather than included (see owndisplay.h).
typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

namespace glim::platform {

class X11TriggerGrab {
public:
    // What the grab does that its owner tells on: a key about to be typed through XTest (before the request leaves,
    // so that whoever reads the raw events can know its echo), and a press given back to the window.
    struct Events {
        // `after`: the server's time of the last key event this side had read.
        std::function<void(unsigned int keycode, bool down, unsigned long after)> typing;
        std::function<void()> handedOn;
        std::function<void(unsigned long window)> grabbed; // the window Space is grabbed on now; 0 for none
    };
    // Watches the root window's active window and its pop-ups on `display` from now on.
    X11TriggerGrab(Display* display, Events events);
    ~X11TriggerGrab();
    X11TriggerGrab(const X11TriggerGrab&) = delete;
    X11TriggerGrab& operator=(const X11TriggerGrab&) = delete;

    void set(const TriggerGrab& grab);
    // A core key event: only the grab brings them to this connection. Answered at once; no lock, log or allocation
    // comes before the answer.
    void handleKey(const XEvent& event);
    // The events of what the grab watches; false for any other event.
    bool handle(const XEvent& event);
    // A raw key event (XInput 2) as it comes, before the core event it may bring: true when it is the echo of a key
    // this side gave back.
    bool noteRawKey(unsigned int keycode, bool down, bool injected, unsigned long time);
    // A key stamped `time` came so long ago that this side was not reading then (it was stopped): a press of it is
    // missed rather than acted on late.
    bool isStale(unsigned long time) { return m_clock.ageMs(time) > kStaleMs; }
    static constexpr long kStaleMs = 500;
    KeySource::GrabCounts counts() const { return m_counts; }
    // The window grabbed now; 0 when none.
    unsigned long grabbedWindow() const { return m_grabbed; }

private:
    void update();
    void grab(unsigned long window);
    void ungrab();
    void setGrabbed(unsigned long window);
    void readActive();
    void readLockVariants();
    void readPopups();
    void notePopup(unsigned long window);
    bool popupShown() const;
    int pidOf(unsigned long window);
    // Gives a key the grab brought here to the window that has the focus, as if no grab had been there.
    void giveBack(unsigned int keycode, bool down, unsigned long time);
    void fake(unsigned int keycode, bool down);

    Display* m_display;
    Events m_events;
    TriggerGrab m_request;
    int m_requestPid = 0;
    unsigned long m_grabbed = 0;
    std::vector<TriggerGrab::Chord> m_grabbedChords;
    unsigned int m_keycode = 0;
    // Caps Lock, Num Lock and Scroll Lock in every state, with the modifier bits this keyboard gives them, and Alt's.
    X11LockVariants m_locks;
    unsigned long m_activeAtom = 0, m_typeAtom = 0, m_tooltipAtom = 0, m_pidAtom = 0;
    bool m_activeKnown = false; // a window manager names the active window
    unsigned long m_active = 0;
    // Mapped override-redirect windows (tooltips aside) and their processes: an entry goes when its window is unmapped
    // or destroyed, and the table is read again from the server should it ever grow past what a desktop maps.
    std::map<unsigned long, int> m_popups;
    // A taken press holds the keyboard until its release.
    bool m_holding = false;
    // A press given back: the grab stays off until the key is up again.
    bool m_lifted = false;
    // Keys given back as pressed whose release this side still owes the XTest device.
    std::bitset<256> m_owed;
    // The raw events the keys given back bring, in order.
    X11KeyEchoes m_echoes;
    bool m_lastPressInjected = false;
    unsigned long m_lastKeyTime = 0;
    X11ServerClock m_clock;
    KeySource::GrabCounts m_counts;
};

} // namespace glim::platform
