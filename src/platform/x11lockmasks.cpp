#include "platform/x11lockmasks.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>

namespace glim::platform {

namespace {

// The modifier bit `sym` is on in this keyboard's modifier map; 0 when it is on none.
unsigned int modifierMaskOf(Display* d, const XModifierKeymap* map, KeySym sym)
{
    const KeyCode code = XKeysymToKeycode(d, sym);
    if (!map || !code)
        return 0;
    for (int m = 0; m < 8; ++m) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[m * map->max_keypermod + k] == code)
                return 1u << m;
        }
    }
    return 0;
}

} // namespace

X11LockVariants x11LockVariants(Display* display, unsigned int chordBits)
{
    X11LockVariants out;
    XModifierKeymap* map = XGetModifierMapping(display);
    const unsigned int alt = modifierMaskOf(display, map, XK_Alt_L);
    out.altMask = alt ? alt : Mod1Mask;
    unsigned int locks[3] = {LockMask, modifierMaskOf(display, map, XK_Num_Lock),
                             modifierMaskOf(display, map, XK_Scroll_Lock)};
    if (map)
        XFreeModifiermap(map);
    // A lock on the bit of a modifier the chords use would make a chord of it.
    const unsigned int chords = chordBits | out.altMask;
    unsigned int distinct[3] = {};
    int n = 0;
    for (const unsigned int lock : locks) {
        if (lock && !(lock & chords) && std::find(distinct, distinct + n, lock) == distinct + n)
            distinct[n++] = lock;
    }
    out.count = 1 << n;
    for (int v = 0; v < out.count; ++v) {
        unsigned int mask = 0;
        for (int i = 0; i < n; ++i)
            mask |= (v & (1 << i)) ? distinct[i] : 0u;
        out.masks[v] = mask;
    }
    return out;
}

} // namespace glim::platform
