#pragma once
// The trigger grab of the X key source (keysource_x11.h): a passive grab of Space on the active window in synchronous
// keyboard mode, so that each press stops there until this side says where it goes. Taken, it and its release go to
// nobody else; a key pressed meanwhile is handed on, and so is a press not taken (XAllowEvents with ReplayKeyboard:
// the window gets it as if no grab were there). The grab is held only while the window asked for is the active one
// and its program shows no pop-up: a menu or a type-ahead search takes the keys its own way, and the focus changes
// that a grab's activation announces would close it. Everything runs on the key source's thread, on its connection.

#include "platform/keysource_x11.h"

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
    // The events of the grab and of what it watches; false for any other event.
    bool handle(const XEvent& event);
    // The last raw press of Space came from a synthesising device.
    void notePressInjected(bool injected) { m_lastPressInjected = injected; }
    KeySource::GrabCounts counts() const { return m_counts; }
    // The window grabbed now; 0 when none.
    unsigned long grabbedWindow() const { return m_grabbed; }

private:
    void update();
    void grab(unsigned long window);
    void ungrab();
    void readActive();
    void notePopup(unsigned long window);
    bool popupShown() const;
    int pidOf(unsigned long window);

    Display* m_display;
    TriggerGrab m_request;
    int m_requestPid = 0;
    unsigned long m_grabbed = 0;
    std::vector<TriggerGrab::Chord> m_grabbedChords;
    unsigned int m_keycode = 0;
    unsigned int m_altMask = 0;
    unsigned long m_activeAtom = 0, m_typeAtom = 0, m_tooltipAtom = 0, m_pidAtom = 0;
    bool m_activeKnown = false; // a window manager names the active window
    unsigned long m_active = 0;
    // Mapped override-redirect windows (tooltips aside) and their processes.
    std::map<unsigned long, int> m_popups;
    // A taken press holds the keyboard until its release; other keys meanwhile are handed on.
    bool m_holding = false;
    bool m_lastPressInjected = false;
    KeySource::GrabCounts m_counts;
};

} // namespace glim::platform
