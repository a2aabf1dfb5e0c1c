#pragma once
// Connections of the platform layer's own to the X display (the user-interface toolkit keeps its own).

// Xlib's own types, declared rather than included: its macros (None, KeyPress…) would break any Qt header after it.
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

// The protocol errors of the requests this thread makes on one of our connections while the trap lives. Xlib has one
// error handler for the whole process, and its default ends the process (a window id another program sent that is
// gone by now gives BadWindow): the layer's own handler is put in place with the first connection and never taken
// out. It hands an error on our connections to the trap of the thread that met it (Xlib reports an error on the
// thread that reads its reply) and drops it without one; errors on other connections go where they went before.
// Read error() after a request that waits for its reply, or after XSync.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // The first error met so far (Xlib's error code, BadWindow = 3 …), 0 for none.
    int error() const { return m_error; }
    // The major opcode of the request that met it.
    int failedRequest() const { return m_request; }

private:
    friend struct XErrorTrapAccess;
    Display* m_display;
    XErrorTrap* m_outer;
    int m_error = 0;
    int m_request = 0;
};

// True when a window can be shown: the session names an X or Wayland display, or the toolkit's platform is chosen
// (QT_QPA_PLATFORM). Without one, creating the toolkit's application ends the process.
bool sessionHasDisplay();
// For a program that shows no window: with no display in the session, the toolkit's window-less platform.
void useWindowlessPlatformWithoutDisplay();

} // namespace glim::platform
