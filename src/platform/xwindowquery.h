#pragma once
// What the layer asks the X server about the windows on screen, on a connection of its own (openOwnDisplay): the
// window in front and the process behind a window. Errors (a window gone meanwhile) are dropped by the layer's one
// error handler; a caller that needs to see them holds an XErrorTrap.

#include <string>

// Xlib's own type, declared rather than included (see owndisplay.h).
typedef struct _XDisplay Display;

namespace glim::platform::xwindows {

// The window the window manager calls active (_NET_ACTIVE_WINDOW); 0 when none says so.
unsigned long activeWindow(Display* display);
// That window, else the X input focus; 0 for none (or the focus on the root).
unsigned long focusedWindow(Display* display);
// The parent and root of `window`; false when the window can't be asked (gone, or a bad id).
bool parentOf(Display* display, unsigned long window, unsigned long* root, unsigned long* parent);
// The process that owns `window`: _NET_WM_PID (which Qt and most toolkits set on their top-level windows) of the
// window or of the nearest of its parents that has it, 32 levels at most. 0 when none tells.
int windowPid(Display* display, unsigned long window);
// An 8-bit text property of `window` (at most 4 KiB of it); empty when it has none of that type.
std::string textProperty(Display* display, unsigned long window, const char* property, const char* type);

} // namespace glim::platform::xwindows
