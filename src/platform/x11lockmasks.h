#pragma once
// The lock modifiers (Caps, Num and Scroll Lock) on the bits this keyboard's modifier map gives them, for key grabs:
// X matches a grab's modifiers exactly, so a grab is made once for each combination of the locks that may be on.

// Xlib's own types, declared rather than included (see owndisplay.h).
typedef struct _XDisplay Display;

namespace glim::platform {

struct X11LockVariants {
    unsigned int masks[8] = {}; // the combinations of the locks, 0 (none on) first
    int count = 1;
    unsigned int altMask = 0; // the bit Alt is on (Mod1 where the map puts it on none)
};

// Read from the display's modifier map (read again after a MappingNotify). A lock on one of `chordBits` or on Alt's
// bit is left out: it would make another chord of the grab.
X11LockVariants x11LockVariants(Display* display, unsigned int chordBits);

} // namespace glim::platform
