/*
 * Takes one key combination from the X server over a connection of its own and turns its presses
 * into a Qt signal. setShortcut() drops the old grab, translates key and modifiers, then ends with
 * either all lock variants grabbed or none; the key code, mask and variants it stores are what
 * release() needs to undo the grab. A socket notifier runs onReadable(), which drains the events
 * and calls setShortcut() again when the keyboard mapping changes.
 */
#include "platform/hotkey_x11.h"
#include "platform/owndisplay.h"
#include "platform/x11lockmasks.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>

namespace glim::platform {

unsigned long keysymFromQtKey(int key)
{
    // Letters, digits and function keys are consecutive in both numberings, so an offset is
    // enough: Qt::Key_C is 2 past Key_A and gives XK_a + 2, the lower-case XK_c.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return XK_0 + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return XK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Space:
        return XK_space;
    case Qt::Key_Escape:
        return XK_Escape;
    case Qt::Key_Tab:
        return XK_Tab;
    case Qt::Key_Return:
        return XK_Return;
    case Qt::Key_Enter:
        return XK_KP_Enter;
    case Qt::Key_Insert:
        return XK_Insert;
    case Qt::Key_Delete:
        return XK_Delete;
    case Qt::Key_Home:
        return XK_Home;
    case Qt::Key_End:
        return XK_End;
    case Qt::Key_PageUp:
        return XK_Prior;
    case Qt::Key_PageDown:
        return XK_Next;
    case Qt::Key_Left:
        return XK_Left;
    case Qt::Key_Right:
        return XK_Right;
    case Qt::Key_Up:
        return XK_Up;
    case Qt::Key_Down:
        return XK_Down;
    case Qt::Key_Minus:
        return XK_minus;
    case Qt::Key_Equal:
        return XK_equal;
    case Qt::Key_Comma:
        return XK_comma;
    case Qt::Key_Period:
        return XK_period;
    case Qt::Key_Slash:
        return XK_slash;
    default:
        return 0;
    }
}

unsigned int x11ModifiersFromQt(Qt::KeyboardModifiers m)
{
    unsigned int x = 0;
    // Ctrl+Alt gives ControlMask | Mod1Mask, 4 | 8 = 12; Qt modifiers not tested here, such as the
    // keypad's, are dropped.
    if (m & Qt::ShiftModifier)
        x |= ShiftMask;
    if (m & Qt::ControlModifier)
        x |= ControlMask;
    if (m & Qt::AltModifier)
        x |= Mod1Mask;
    if (m & Qt::MetaModifier)
        x |= Mod4Mask;
    return x;
}

struct GlobalHotKey::Private {
    Display* display = nullptr;
    KeyCode keycode = 0;
    unsigned int modifiers = 0;
    // The lock variants the key is grabbed in, as the keyboard's modifier map gave them then.
    X11LockVariants locks;
    std::unique_ptr<QSocketNotifier> notifier;
};

GlobalHotKey::GlobalHotKey(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {}

GlobalHotKey::~GlobalHotKey()
{
    release();
    closeOwnDisplay(d->display);
}

bool GlobalHotKey::setShortcut(const QKeySequence& sequence)
{
    // Comes first because release() ungrabs with the stored key code, mask and variants, which are
    // overwritten below.
    release();
    m_sequence = sequence;
    if (sequence.isEmpty())
        return true;
    const QKeyCombination combo = sequence[0];
    const unsigned long ks = keysymFromQtKey(int(combo.key()));
    if (!ks)
        return false;
    if (!d->display) {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name || !(d->display = openOwnDisplay()))
            return false;
        d->notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(d->display), QSocketNotifier::Read);
        connect(d->notifier.get(), &QSocketNotifier::activated, this, &GlobalHotKey::onReadable);
    }
    d->keycode = XKeysymToKeycode(d->display, ks);
    d->modifiers = x11ModifiersFromQt(combo.keyboardModifiers());
    if (!d->keycode)
        return false;
    d->locks = x11LockVariants(d->display, ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
    // Errors from earlier requests arrive before the trap is set, so they aren't taken for a
    // refused grab.
    XSync(d->display, False);
    XErrorTrap trap(d->display);
    for (int v = 0; v < d->locks.count; ++v)
        XGrabKey(d->display, d->keycode, d->modifiers | d->locks.masks[v], DefaultRootWindow(d->display), True,
                 GrabModeAsync, GrabModeAsync);
    // XGrabKey has no reply; this round trip brings a refusal back in time for the test below.
    XSync(d->display, False);
    if (trap.error() != 0) {
        // BadAccess: another client holds the combination; undo the variants we did get.
        m_grabbed = true;
        // release() does nothing while m_grabbed is false, hence the flag raised just above.
        release();
        return false;
    }
    m_grabbed = true;
    return true;
}

void GlobalHotKey::release()
{
    if (!m_grabbed || !d->display)
        return;
    // Cleared before the connection is tested, so that isRegistered() turns false even when the
    // server is gone.
    m_grabbed = false;
    if (displayLost(d->display))
        return;
    for (int v = 0; v < d->locks.count; ++v)
        XUngrabKey(d->display, d->keycode, d->modifiers | d->locks.masks[v], DefaultRootWindow(d->display));
    XSync(d->display, False);
}

void GlobalHotKey::onReadable()
{
    // The X server went away: its socket stays readable, and nothing more comes.
    if (displayLost(d->display)) {
        d->notifier->setEnabled(false);
        return;
    }
    // Runs until the queue is empty: events Xlib has already read no longer make the socket
    // readable, so one left here could wait for the next traffic.
    while (d->display && XPending(d->display) > 0) {
        XEvent e;
        XNextEvent(d->display, &e);
        if (e.type == KeyPress && m_grabbed && e.xkey.keycode == d->keycode)
            emit activated();
        else if (e.type == MappingNotify) {
            // Xlib's cached mapping must be fresh before setShortcut() looks the key code up in
            // it.
            XRefreshKeyboardMapping(&e.xmapping);
            // Grabbed again with the keyboard's new lock bits and key code.
            if (m_grabbed && (e.xmapping.request == MappingModifier || e.xmapping.request == MappingKeyboard))
                setShortcut(m_sequence);
        }
    }
}

} // namespace glim::platform
