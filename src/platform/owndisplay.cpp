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
    // Set again each time: the toolkit may have put its own in place since.
    const XIOErrorHandler previous = XSetIOErrorHandler(onIOError);
    if (previous != onIOError)
        g_previous = previous;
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
