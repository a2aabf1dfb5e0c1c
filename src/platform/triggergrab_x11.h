#pragma once
// The trigger grab of the X key source (keysource_x11.h): a passive grab of Space on the active window in asynchronous
// mode. The server never waits for this side: a grabbed press goes to this connection alone, and the grab ends at the
// key's release whether or not anybody here reads it, so a stopped or stuck Glim can miss a preview but holds no key.
// A press not taken, and any other key that reaches the grab while Space is held, is given back to the window through
// XTest (the passive grab lifted until the key comes up, so that the copy is not grabbed again). The grab is held only
// while the window asked for is the active one and its program shows no pop-up: a menu or a type-ahead search takes
// the keys its own way. Everything runs on the key source's thread, on its connection.

#include "platform/keysource_x11.h"
#include "platform/x11lockmasks.h"

#include <bitset>
#include <map>

// Xlib's own types, declared rather than included (see owndisplay.h).
typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

namespace glim::platform {

class X11TriggerGrab {
public:
    // Watches the root window's active window and its pop-ups on `display` from now on.
    explicit X11TriggerGrab(Display* display);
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
    // this side gave back, which nobody else should count as a key of the user's.
    bool noteRawKey(unsigned int keycode, bool down, bool injected, unsigned long time);
    // The raw events read so far were given to the hook.
    void keysTold() { m_untoldPresses = 0; }
    // A key stamped `time` came so long ago that this side was not reading then (it was stopped): a press of it is
    // missed rather than acted on late.
    bool isStale(unsigned long time) { return ageMs(time) > kStaleMs; }
    static constexpr long kStaleMs = 500;
    KeySource::GrabCounts counts() const { return m_counts; }
    // The window grabbed now; 0 when none.
    unsigned long grabbedWindow() const { return m_grabbed; }

private:
    void update();
    void grab(unsigned long window);
    void ungrab();
    void readActive();
    void readLockVariants();
    void readPopups();
    void notePopup(unsigned long window);
    bool popupShown() const;
    int pidOf(unsigned long window);
    // Gives a key the grab brought here to the window that has the focus, as if no grab had been there.
    void giveBack(unsigned int keycode, bool down, unsigned long time);
    void expectEcho(unsigned int keycode, bool down);
    void logAnswer(const XEvent& event, bool taken);
    // How long ago the server stamped `time`, on this side's clock: the server's clock runs apart from ours, by the
    // least difference seen between an event's stamp and its arrival.
    long ageMs(unsigned long time);

    Display* m_display;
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
    struct Echo {
        unsigned char keycode = 0;
        bool down = false;
    };
    Echo m_echoes[16];
    int m_echoCount = 0;
    bool m_lastPressInjected = false;
    // Raw presses read and not yet given to the hook (keysTold).
    int m_untoldPresses = 0;
    bool m_clockKnown = false;
    unsigned int m_clockOffset = 0;
    KeySource::GrabCounts m_counts;
};

} // namespace glim::platform
