#include "platform/xwindowquery.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace glim::platform::xwindows {

namespace {

// One 32-bit item of a property: a window or a cardinal. False when the window has none of that type.
bool cardinalProperty(Display* d, Window w, Atom prop, Atom type, unsigned long* value)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(d, w, prop, 0, 1, False, type, &actual, &format, &count, &after, &data) == Success && data) {
        if (actual == type && format == 32 && count == 1) {
            *value = *reinterpret_cast<unsigned long*>(data);
            found = true;
        }
        XFree(data);
    }
    return found;
}

} // namespace

unsigned long activeWindow(Display* d)
{
    const Atom prop = XInternAtom(d, "_NET_ACTIVE_WINDOW", True);
    unsigned long w = 0;
    if (prop == None || !cardinalProperty(d, DefaultRootWindow(d), prop, XA_WINDOW, &w))
        return 0;
    return w;
}

unsigned long focusedWindow(Display* d)
{
    if (const unsigned long w = activeWindow(d))
        return w;
    Window w = 0;
    int revert = 0;
    XGetInputFocus(d, &w, &revert);
    return (w == PointerRoot || w == None) ? 0 : w;
}

bool parentOf(Display* d, unsigned long w, unsigned long* root, unsigned long* parent)
{
    Window r = 0, p = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, Window(w), &r, &p, &children, &n))
        return false;
    if (children)
        XFree(children);
    *root = r;
    *parent = p;
    return true;
}

int windowPid(Display* d, unsigned long w)
{
    const Atom prop = XInternAtom(d, "_NET_WM_PID", True);
    if (prop == None)
        return 0;
    for (int depth = 0; w && depth < 32; ++depth) {
        unsigned long pid = 0;
        if (cardinalProperty(d, Window(w), prop, XA_CARDINAL, &pid) && pid > 0 && pid <= 0x7fffffff)
            return int(pid);
        unsigned long root = 0, parent = 0;
        if (!parentOf(d, w, &root, &parent) || parent == root)
            break;
        w = parent;
    }
    return 0;
}

std::string textProperty(Display* d, unsigned long w, const char* property, const char* type)
{
    const Atom prop = XInternAtom(d, property, True);
    const Atom wanted = XInternAtom(d, type, True);
    if (prop == None || wanted == None)
        return {};
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, Window(w), prop, 0, 1024, False, wanted, &actual, &format, &count, &after, &data) ==
            Success &&
        data) {
        if (format == 8)
            out.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return out;
}

} // namespace glim::platform::xwindows
