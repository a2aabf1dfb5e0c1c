#include "platform/triggergrab_x11.h"
#include "platform/owndisplay.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>

namespace glim::platform {

namespace {

// More mapped pop-ups than any desktop shows at once: the table missed some unmaps and is read again.
constexpr size_t kPopupRescan = 1024;

} // namespace

X11TriggerGrab::X11TriggerGrab(Display* display, Events events) : m_display(display), m_events(std::move(events))
{
    m_keycode = XKeysymToKeycode(m_display, XK_space);
    m_activeAtom = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    m_typeAtom = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False);
    m_tooltipAtom = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
    m_pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
    readLockVariants();
    XSelectInput(m_display, DefaultRootWindow(m_display), PropertyChangeMask | SubstructureNotifyMask);
    readActive();
    readPopups();
}

X11TriggerGrab::~X11TriggerGrab()
{
    if (!displayLost(m_display)) {
        // A key given back still down on the XTest device would stay down there.
        for (unsigned int kc = 0; kc < m_owed.size(); ++kc) {
            if (m_owed.test(kc))
                fake(kc, false);
        }
        ungrab();
    }
}

void X11TriggerGrab::readLockVariants()
{
    m_locks = x11LockVariants(m_display, ControlMask | ShiftMask);
}

void X11TriggerGrab::set(const TriggerGrab& grab)
{
    const bool otherWindow = grab.window != m_request.window;
    m_request = grab;
    if (otherWindow)
        m_requestPid = grab.window ? pidOf(grab.window) : 0;
    update();
}

int X11TriggerGrab::pidOf(unsigned long window)
{
    const XErrorTrap trap(m_display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int pid = 0;
    if (XGetWindowProperty(m_display, Window(window), m_pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (type == XA_CARDINAL && format == 32 && count == 1)
            pid = int(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

void X11TriggerGrab::readActive()
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    m_activeKnown = false;
    m_active = 0;
    if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), m_activeAtom, 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
        if (type == XA_WINDOW && format == 32 && count == 1) {
            m_activeKnown = true;
            m_active = *reinterpret_cast<unsigned long*>(data);
        }
        XFree(data);
    }
}

void X11TriggerGrab::readPopups()
{
    m_popups.clear();
    Window r = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    const XErrorTrap trap(m_display);
    if (XQueryTree(m_display, DefaultRootWindow(m_display), &r, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i)
            notePopup(children[i]);
        if (children)
            XFree(children);
    }
}

void X11TriggerGrab::notePopup(unsigned long window)
{
    const XErrorTrap trap(m_display);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(m_display, Window(window), &a) || !a.override_redirect || a.map_state != IsViewable)
        return;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool tooltip = false;
    if (XGetWindowProperty(m_display, Window(window), m_typeAtom, 0, 8, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        tooltip = type == XA_ATOM && format == 32 && count > 0 && atoms[0] == m_tooltipAtom;
        XFree(data);
    }
    if (tooltip || trap.error())
        return;
    m_popups[window] = pidOf(window);
}

bool X11TriggerGrab::popupShown() const
{
    if (m_requestPid <= 0)
        return false;
    return std::any_of(m_popups.begin(), m_popups.end(), [this](const auto& p) { return p.second == m_requestPid; });
}

void X11TriggerGrab::update()
{
    unsigned long want = m_request.window;
    if (m_request.chords.empty() || !m_request.take || (m_activeKnown && m_active != want) || popupShown() || m_lifted)
        want = 0;
    if (want == m_grabbed && m_request.chords == m_grabbedChords)
        return;
    ungrab();
    if (want)
        grab(want);
}

void X11TriggerGrab::grab(unsigned long window)
{
    if (!m_keycode)
        return;
    const XErrorTrap trap(m_display);
    // Its unmapping and its end, which end a press held there.
    XWindowAttributes a{};
    if (XGetWindowAttributes(m_display, Window(window), &a))
        XSelectInput(m_display, Window(window), a.your_event_mask | StructureNotifyMask);
    for (const TriggerGrab::Chord& c : m_request.chords) {
        const unsigned int mods =
            (c.ctrl ? ControlMask : 0u) | (c.shift ? ShiftMask : 0u) | (c.alt ? m_locks.altMask : 0u);
        for (int v = 0; v < m_locks.count; ++v)
            XGrabKey(m_display, int(m_keycode), mods | m_locks.masks[v], Window(window), False, GrabModeAsync,
                     GrabModeAsync);
    }
    XSync(m_display, False);
    m_grabbed = window;
    m_grabbedChords = m_request.chords;
    // Another client holds the key there, or the window went: nothing is taken from it.
    if (trap.error())
        ungrab();
    else
        setGrabbed(window);
}

void X11TriggerGrab::setGrabbed(unsigned long window)
{
    if (m_events.grabbed)
        m_events.grabbed(window);
}

void X11TriggerGrab::ungrab()
{
    if (!m_grabbed)
        return;
    const XErrorTrap trap(m_display);
    // Every combination of modifiers this client grabbed there, whatever the keyboard's locks were then.
    XUngrabKey(m_display, int(m_keycode), AnyModifier, Window(m_grabbed));
    XSync(m_display, False);
    m_grabbed = 0;
    m_grabbedChords.clear();
    setGrabbed(0);
}

void X11TriggerGrab::fake(unsigned int keycode, bool down)
{
    // Told first: the request may leave with the next flush.
    if (m_events.typing)
        m_events.typing(keycode, down, m_lastKeyTime);
    m_echoes.expect(keycode, down, m_lastKeyTime);
    XTestFakeKeyEvent(m_display, keycode, down ? True : False, 0);
}

void X11TriggerGrab::giveBack(unsigned int keycode, bool down, unsigned long time)
{
    // The keys from now on go where they go without a grab; this one follows them.
    XUngrabKeyboard(m_display, Time(time));
    m_holding = false;
    if (keycode >= m_owed.size())
        return;
    if (down) {
        if (keycode == m_keycode && m_grabbed) {
            // Its copy would be grabbed again.
            XUngrabKey(m_display, int(m_keycode), AnyModifier, Window(m_grabbed));
            m_grabbed = 0;
            m_grabbedChords.clear();
            m_lifted = true;
            setGrabbed(0);
        }
        // The key is down on the keyboard already, where a second press of it is dropped: up first, then down.
        fake(keycode, false);
        fake(keycode, true);
        m_owed.set(keycode);
    } else {
        fake(keycode, false);
        m_owed.reset(keycode);
    }
    XFlush(m_display);
}

bool X11TriggerGrab::noteRawKey(unsigned int keycode, bool down, bool injected, unsigned long time)
{
    m_clock.ageMs(time);
    m_lastKeyTime = time;
    if (m_echoes.take(keycode, down, injected, time))
        return true;
    if (down) {
        if (keycode == m_keycode)
            m_lastPressInjected = injected;
        return false;
    }
    if (keycode < m_owed.size() && m_owed.test(keycode)) {
        // The key given back is up: so is its copy.
        m_owed.reset(keycode);
        fake(keycode, false);
        XFlush(m_display);
    }
    if (keycode == m_keycode) {
        m_holding = false;
        if (std::exchange(m_lifted, false))
            update();
    }
    return false;
}

void X11TriggerGrab::handleKey(const XEvent& e)
{
    const unsigned int keycode = e.xkey.keycode;
    const bool down = e.type == KeyPress;
    m_lastKeyTime = e.xkey.time;
    const bool space = keycode == m_keycode;
    if (m_holding && space) {
        // The taken press's own repeats, and its release, which ended the grab.
        if (!down)
            m_holding = false;
        return;
    }
    // A press this side read long after it came (the process was stopped) is missed, not typed late.
    if (down && isStale(e.xkey.time)) {
        XUngrabKeyboard(m_display, e.xkey.time);
        return;
    }
    if (down && space && e.xkey.window == m_grabbed && m_request.take &&
        m_request.take(m_lastPressInjected, 0)) {
        m_holding = true;
        ++m_counts.taken;
        if (m_request.taken)
            m_request.taken();
        return;
    }
    giveBack(keycode, down, e.xkey.time);
    if (down) {
        ++m_counts.handedOn;
        if (m_events.handedOn)
            m_events.handedOn();
    }
}

bool X11TriggerGrab::handle(const XEvent& e)
{
    switch (e.type) {
    case PropertyNotify:
        if (e.xproperty.window != DefaultRootWindow(m_display) || e.xproperty.atom != m_activeAtom)
            return false;
        readActive();
        update();
        return true;
    case MapNotify:
        if (!e.xmap.override_redirect)
            return false;
        notePopup(e.xmap.window);
        if (m_popups.size() >= kPopupRescan)
            readPopups();
        update();
        return true;
    case MappingNotify:
        if (e.xmapping.request != MappingModifier && e.xmapping.request != MappingKeyboard)
            return false;
        XRefreshKeyboardMapping(const_cast<XMappingEvent*>(&e.xmapping));
        readLockVariants();
        m_keycode = XKeysymToKeycode(m_display, XK_space);
        // Grabbed again with this keyboard's lock bits.
        ungrab();
        update();
        return true;
    case UnmapNotify:
    case DestroyNotify: {
        const Window w = e.type == UnmapNotify ? e.xunmap.window : e.xdestroywindow.window;
        if (w && (w == m_grabbed || w == m_request.window)) {
            // The server ended a grab held there; the next press is asked about again.
            m_holding = false;
            m_lifted = false;
            if (e.type == DestroyNotify && w == m_grabbed) {
                m_grabbed = 0; // its grabs went with it
                setGrabbed(0);
            }
        }
        m_popups.erase(w);
        update();
        return true;
    }
    default:
        return false;
    }
}

} // namespace glim::platform
