#pragma once
// Connections of the platform layer's own to the X display (the user-interface toolkit keeps its own).

// Xlib's own type, declared rather than included: its macros (None, KeyPress…) would break any Qt header after it.
typedef struct _XDisplay Display;

namespace glim::platform {

// XOpenDisplay, with the X server's going away only marking the connection lost: Xlib would end the process from
// whichever thread met it first, while the others (and the user-interface thread) still run. The program ends once,
// on its own thread, when the toolkit's connection fails.
Display* openOwnDisplay();
// True once the X server went away under the connection: nothing more is asked of it.
bool displayLost(Display* display);
// XCloseDisplay, except on a lost connection (Xlib has nothing left to close there).
void closeOwnDisplay(Display* display);

// True when a window can be shown: the session names an X or Wayland display, or the toolkit's platform is chosen
// (QT_QPA_PLATFORM). Without one, creating the toolkit's application ends the process.
bool sessionHasDisplay();
// For a program that shows no window: with no display in the session, the toolkit's window-less platform.
void useWindowlessPlatformWithoutDisplay();

} // namespace glim::platform
