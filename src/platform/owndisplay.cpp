#include "platform/owndisplay.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace glim::platform {

namespace {

std::mutex g_lock;
std::vector<Display*> g_own;  // open connections of ours
std::vector<Display*> g_lost; // of those, the ones whose server went away
XIOErrorHandler g_previous = nullptr;
XErrorHandler g_previousError = nullptr;
// The innermost trap of this thread.
thread_local XErrorTrap* t_trap = nullptr;

bool contains(const std::vector<Display*>& list, Display* display)
{
    return std::find(list.begin(), list.end(), display) != list.end();
}

// Xlib's handler is the process's, not the connection's: the toolkit's connections keep the one they had.
int onIOError(Display* display)
{
    XIOErrorHandler previous = nullptr;
    {
        std::lock_guard lock(g_lock);
        if (contains(g_own, display)) {
            if (!contains(g_lost, display))
                g_lost.push_back(display);
            return 0; // on to the connection's exit handler, which returns as well
        }
        previous = g_previous;
    }
    if (previous)
        return previous(display);
    std::fprintf(stderr, "X connection to %s broken (explicit kill or server shutdown).\n", DisplayString(display));
    std::exit(1);
}

} // namespace

struct XErrorTrapAccess {
    // One handler for every thread: nothing is swapped in and out around a request.
    static int onError(Display* display, XErrorEvent* event)
    {
        XErrorHandler previous = nullptr;
        {
            std::lock_guard lock(g_lock);
            if (!contains(g_own, display))
                previous = g_previousError;
        }
        if (previous)
            return previous(display, event);
        for (XErrorTrap* trap = t_trap; trap; trap = trap->m_outer) {
            if (trap->m_display == display) {
                if (trap->m_error == 0) {
                    trap->m_error = event->error_code;
                    trap->m_request = event->request_code;
                }
                break;
            }
        }
        return 0;
    }
};

namespace {

void markLost(Display* display, void*)
{
    std::lock_guard lock(g_lock);
    if (!contains(g_lost, display))
        g_lost.push_back(display);
}

} // namespace

Display* openOwnDisplay()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    std::lock_guard lock(g_lock);
    g_own.push_back(display);
    // Set again each time: the toolkit may have put its own in place since. Both stay in place from then on.
    const XIOErrorHandler previous = XSetIOErrorHandler(onIOError);
    if (previous != onIOError)
        g_previous = previous;
    const XErrorHandler previousError = XSetErrorHandler(&XErrorTrapAccess::onError);
    if (previousError != &XErrorTrapAccess::onError)
        g_previousError = previousError;
    XSetIOErrorExitHandler(display, markLost, nullptr);
    return display;
}

bool displayLost(Display* display)
{
    std::lock_guard lock(g_lock);
    return display && contains(g_lost, display);
}

void closeOwnDisplay(Display* display)
{
    if (!display)
        return;
    {
        std::lock_guard lock(g_lock);
        g_own.erase(std::remove(g_own.begin(), g_own.end(), display), g_own.end());
        if (contains(g_lost, display)) {
            // Nothing is left to close; the address may come back from a later XOpenDisplay.
            g_lost.erase(std::remove(g_lost.begin(), g_lost.end(), display), g_lost.end());
            return;
        }
    }
    XCloseDisplay(display);
}

XErrorTrap::XErrorTrap(Display* display) : m_display(display), m_outer(t_trap)
{
    t_trap = this;
}

XErrorTrap::~XErrorTrap()
{
    t_trap = m_outer;
}

bool sessionHasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

void useWindowlessPlatformWithoutDisplay()
{
    if (!sessionHasDisplay())
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

} // namespace glim::platform
