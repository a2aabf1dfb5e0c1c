#include "platform/triggergrab_x11.h"
#include "platform/owndisplay.h"
#include "platform/platformlog.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>

namespace glim::platform {

namespace {

// Caps Lock and Num Lock in any state.
constexpr unsigned int kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// Pop-ups counted at once, whatever a program maps.
constexpr size_t kMaxPopups = 256;

unsigned int modifierMaskOf(Display* d, KeySym sym)
{
    const KeyCode code = XKeysymToKeycode(d, sym);
    XModifierKeymap* map = XGetModifierMapping(d);
    unsigned int mask = 0;
    if (map && code) {
        for (int m = 0; m < 8 && !mask; ++m) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                if (map->modifiermap[m * map->max_keypermod + k] == code) {
                    mask = 1u << m;
                    break;
                }
            }
        }
    }
    if (map)
        XFreeModifiermap(map);
    return mask ? mask : Mod1Mask;
}

} // namespace

X11TriggerGrab::X11TriggerGrab(Display* display) : m_display(display)
{
    m_keycode = XKeysymToKeycode(m_display, XK_space);
    m_altMask = modifierMaskOf(m_display, XK_Alt_L);
    m_activeAtom = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    m_typeAtom = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False);
    m_tooltipAtom = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
    m_pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
    const Window root = DefaultRootWindow(m_display);
    XSelectInput(m_display, root, PropertyChangeMask | SubstructureNotifyMask);
    readActive();
    Window r = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    const XErrorTrap trap(m_display);
    if (XQueryTree(m_display, root, &r, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i)
            notePopup(children[i]);
        if (children)
            XFree(children);
    }
}

X11TriggerGrab::~X11TriggerGrab()
{
    if (!displayLost(m_display))
        ungrab();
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
    if (tooltip || trap.error() || m_popups.size() >= kMaxPopups)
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
    if (m_request.chords.empty() || !m_request.take || (m_activeKnown && m_active != want) || popupShown())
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
    for (const TriggerGrab::Chord& c : m_request.chords) {
        const unsigned int mods = (c.ctrl ? ControlMask : 0u) | (c.shift ? ShiftMask : 0u) | (c.alt ? m_altMask : 0u);
        for (const unsigned int lock : kLockVariants)
            XGrabKey(m_display, int(m_keycode), mods | lock, Window(window), False, GrabModeAsync, GrabModeSync);
    }
    XSync(m_display, False);
    m_grabbed = window;
    m_grabbedChords = m_request.chords;
    qCDebug(lcPlatform) << "trigger key grabbed on window" << Qt::hex << window << (trap.error() ? "(refused)" : "");
    // Another client holds the key there, or the window went: nothing is taken from it.
    if (trap.error())
        ungrab();
}

void X11TriggerGrab::ungrab()
{
    if (!m_grabbed)
        return;
    const XErrorTrap trap(m_display);
    for (const TriggerGrab::Chord& c : m_grabbedChords) {
        const unsigned int mods = (c.ctrl ? ControlMask : 0u) | (c.shift ? ShiftMask : 0u) | (c.alt ? m_altMask : 0u);
        for (const unsigned int lock : kLockVariants)
            XUngrabKey(m_display, int(m_keycode), mods | lock, Window(m_grabbed));
    }
    XSync(m_display, False);
    m_grabbed = 0;
    m_grabbedChords.clear();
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
        update();
        return true;
    case UnmapNotify:
    case DestroyNotify: {
        const Window w = e.type == UnmapNotify ? e.xunmap.window : e.xdestroywindow.window;
        if (m_popups.erase(w))
            update();
        if (w == m_grabbed && e.type == DestroyNotify)
            m_grabbed = 0; // its grabs went with it
        return true;
    }
    case KeyPress:
    case KeyRelease: {
        // Only a grab brings this connection key events, and each one holds the keyboard until it is answered.
        const bool space = e.xkey.keycode == m_keycode;
        int mode = ReplayKeyboard;
        if (m_holding) {
            // The taken press's release ends the grab by itself; any other key goes on to the window, and the grab
            // with it.
            if (space && e.type == KeyRelease) {
                mode = AsyncKeyboard;
                m_holding = false;
            } else if (space) {
                mode = SyncKeyboard; // the key's own repeat
            } else {
                m_holding = false;
            }
        } else if (e.type == KeyPress && space && e.xkey.window == m_grabbed && m_request.take &&
                   m_request.take(m_lastPressInjected)) {
            mode = SyncKeyboard;
            m_holding = true;
            ++m_counts.taken;
            qCDebug(lcPlatform) << "trigger key taken from window" << Qt::hex << e.xkey.window;
        } else if (e.type == KeyPress) {
            ++m_counts.handedOn;
            qCDebug(lcPlatform) << "key handed on to window" << Qt::hex << e.xkey.window << "keycode" << Qt::dec
                                << e.xkey.keycode;
        } else {
            // A release outside a hold: the keyboard goes free.
            XAllowEvents(m_display, AsyncKeyboard, e.xkey.time);
            XUngrabKeyboard(m_display, e.xkey.time);
            XFlush(m_display);
            return true;
        }
        XAllowEvents(m_display, mode, e.xkey.time);
        XFlush(m_display);
        return true;
    }
    default:
        return false;
    }
}

} // namespace glim::platform
