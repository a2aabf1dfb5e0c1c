#include "platform/foreground.h"
#include "platform/owndisplay.h"
#include "platform/xwindowquery.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSaveFile>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <mutex>

namespace glim::platform {

namespace {

std::mutex g_lock;
std::function<WindowHandle()> g_provider;
Display* g_display = nullptr;
bool g_displayTried = false;

QString xidPath(WindowHandle h)
{
    const std::string dir = windowsDir();
    if (dir.empty() || h == 0)
        return {};
    return QString::fromStdString(dir) + QLatin1Char('/') + QString::number(h) + QStringLiteral(".xid");
}

// Our own connection for the foreground queries (the GUI's may not be X at all). Caller holds g_lock.
Display* display()
{
    if (!g_displayTried) {
        g_displayTried = true;
        const char* name = std::getenv("DISPLAY");
        if (name && *name)
            g_display = openOwnDisplay();
    }
    return displayLost(g_display) ? nullptr : g_display;
}

} // namespace

bool recordWindowXid(WindowHandle h, quint64 xid)
{
    const QString path = xidPath(h);
    if (path.isEmpty())
        return false;
    if (xid == 0)
        return QFile::remove(path) || !QFile::exists(path);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(QByteArray::number(xid));
    return f.commit();
}

quint64 windowXid(WindowHandle h)
{
    QFile f(xidPath(h));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const quint64 v = f.read(32).trimmed().toULongLong(&ok);
    return ok ? v : 0;
}

quint64 focusedXWindow()
{
    std::lock_guard lock(g_lock);
    Display* d = display();
    if (!d)
        return 0;
    return xwindows::focusedWindow(d);
}

WindowHandle windowForXid(quint64 xid)
{
    if (xid == 0)
        return 0;
    // Every live registered window with a recorded X window (stale ones are skipped by enumWindows).
    QHash<quint64, WindowHandle> byXid;
    for (const WindowInfo& info : enumWindows()) {
        if (const quint64 x = windowXid(info.handle))
            byXid.insert(x, info.handle);
    }
    std::lock_guard lock(g_lock);
    Display* d = display();
    Window w = Window(xid);
    // Up through the parents: the focus may sit on a child, and a window manager's frame holds the client.
    for (int depth = 0; w && depth < 32; ++depth) {
        if (const auto it = byXid.constFind(w); it != byXid.constEnd())
            return *it;
        unsigned long root = 0, parent = 0;
        if (!d || !xwindows::parentOf(d, w, &root, &parent) || parent == root)
            break;
        w = parent;
    }
    // A program that records no X windows: its last activated visible message window stands for it.
    WindowHandle byPid = 0;
    if (const pid_t pid = d ? pid_t(xwindows::windowPid(d, xid)) : 0) {
        for (const WindowInfo& info : enumWindows()) {
            if (info.pid == pid && info.visible && !windowXid(info.handle)) {
                byPid = info.handle;
                break;
            }
        }
    }
    return byPid;
}

WindowHandle foregroundWindow()
{
    std::function<WindowHandle()> provider;
    {
        std::lock_guard lock(g_lock);
        provider = g_provider;
    }
    if (provider)
        return provider();
    return windowForXid(focusedXWindow());
}

bool setForegroundWindow(WindowHandle h)
{
    const quint64 xid = windowXid(h);
    if (!xid)
        return false;
    return activateXWindow(xid);
}

quint64 topOtherXWindow(const QString& ownClassPrefix)
{
    std::lock_guard lock(g_lock);
    Display* d = display();
    if (!d)
        return 0;
    const Atom wmState = XInternAtom(d, "WM_STATE", False);
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    auto hasProperty = [d](Window w, Atom prop, Atom type) {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool ok =
            XGetWindowProperty(d, w, prop, 0, 1, False, type, &actual, &format, &count, &after, &data) == Success &&
            actual != None && (count > 0 || after > 0);
        if (data)
            XFree(data);
        return ok;
    };
    // A window manager's frame holds the client (the window with WM_STATE) one or two levels down.
    auto clientOf = [&](Window w) -> Window {
        if (hasProperty(w, wmState, AnyPropertyType))
            return w;
        Window queue[2] = {w, 0};
        for (int level = 0; level < 2 && queue[0]; ++level) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(d, queue[0], &root, &parent, &children, &n))
                return 0;
            Window next = 0;
            for (unsigned int i = 0; i < n; ++i) {
                if (hasProperty(children[i], wmState, AnyPropertyType)) {
                    const Window found = children[i];
                    XFree(children);
                    return found;
                }
                if (!next)
                    next = children[i];
            }
            if (children)
                XFree(children);
            queue[0] = next;
        }
        return hasProperty(w, XA_WM_NAME, AnyPropertyType) ? w : 0;
    };
    const pid_t self = pid_t(QCoreApplication::applicationPid());
    const QByteArray prefix = ownClassPrefix.toUtf8();
    quint64 found = 0;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        // Children come bottom to top.
        for (int i = int(n) - 1; i >= 0 && !found; --i) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable ||
                attributes.c_class != InputOutput)
                continue;
            const Window client = clientOf(children[i]);
            if (!client)
                continue;
            if (!hasProperty(client, netName, utf8) && !hasProperty(client, XA_WM_NAME, AnyPropertyType))
                continue;
            XClassHint hint{};
            bool ownClass = false;
            if (XGetClassHint(d, client, &hint)) {
                ownClass = !prefix.isEmpty() && ((hint.res_class && QByteArray(hint.res_class).startsWith(prefix)) ||
                                                 (hint.res_name && QByteArray(hint.res_name).startsWith(prefix)));
                if (hint.res_name)
                    XFree(hint.res_name);
                if (hint.res_class)
                    XFree(hint.res_class);
            }
            if (ownClass || xwindows::windowPid(d, client) == self)
                continue;
            found = client;
        }
        if (children)
            XFree(children);
    }
    return found;
}

namespace {

// The server's time now: a property appended to a window of this connection comes back with it. Under the lock.
Time serverTime(Display* d)
{
    static Window stamp = 0;
    static Display* stampDisplay = nullptr;
    if (!stamp || stampDisplay != d) {
        XSetWindowAttributes a{};
        a.event_mask = PropertyChangeMask;
        stamp =
            XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask, &a);
        stampDisplay = d;
    }
    const Atom prop = XInternAtom(d, "_GLIM_TIME_STAMP", False);
    XChangeProperty(d, stamp, prop, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent e{};
    XWindowEvent(d, stamp, PropertyChangeMask, &e);
    return e.xproperty.time;
}

// A window manager runs: it publishes its check window.
bool windowManagerRuns(Display* d)
{
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool runs = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                         &after, &data) == Success &&
                      type == XA_WINDOW && count == 1;
    if (data)
        XFree(data);
    return runs;
}

} // namespace

bool activateXWindow(quint64 xid)
{
    if (!xid)
        return false;
    std::lock_guard lock(g_lock);
    Display* d = display();
    if (!d)
        return false;
    if (!windowManagerRuns(d)) {
        // Nobody would answer the request: raise and focus directly.
        XRaiseWindow(d, Window(xid));
        XSetInputFocus(d, Window(xid), RevertToParent, CurrentTime);
        XSync(d, False);
        return true;
    }
    const Atom prop = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = Window(xid);
    e.xclient.message_type = prop;
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2; // from a pager: the user's own request
    // A request without a time (or an old one) is one a compositor that guards the focus may refuse.
    e.xclient.data.l[1] = long(serverTime(d));
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(d, False);
    return true;
}

namespace {

// Where the server has w on the root now; with its border or without. Under the display lock.
std::optional<QRect> rectOnRoot(Display* d, Window w, bool withBorder)
{
    Window root = 0, child = 0;
    int x = 0, y = 0, rootX = 0, rootY = 0;
    unsigned int width = 0, height = 0, border = 0, depthBits = 0;
    if (!XGetGeometry(d, w, &root, &x, &y, &width, &height, &border, &depthBits) || width == 0 || height == 0 ||
        width > 65535 || height > 65535 || !XTranslateCoordinates(d, w, root, 0, 0, &rootX, &rootY, &child))
        return std::nullopt;
    if (!withBorder)
        return QRect(rootX, rootY, int(width), int(height));
    return QRect(rootX - int(border), rootY - int(border), int(width + 2 * border), int(height + 2 * border));
}

// Where the server has window `w` on the root, only while it is shown; `withBorder` counts its border in.
std::optional<QRect> shownRectOnRoot(Display* d, Window w, bool withBorder)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, w, &attributes) || attributes.map_state != IsViewable)
        return std::nullopt;
    return rectOnRoot(d, w, withBorder);
}

// Runs `read` on the display for a plausible X id, under the lock.
template <typename Read> std::optional<QRect> readWindowRect(quint64 xid, Read read)
{
    if (xid == 0 || xid > 0x1fffffff) // X ids have 29 bits
        return std::nullopt;
    std::lock_guard lock(g_lock);
    Display* d = display();
    if (!d)
        return std::nullopt;
    return read(d, Window(xid));
}

} // namespace

std::optional<QRect> xWindowFrameRect(quint64 xid)
{
    return readWindowRect(xid, [](Display* d, Window w) -> std::optional<QRect> {
        // Up to the root's child: the window manager's frame, or the window itself without one.
        const Window rootWindow = DefaultRootWindow(d);
        for (int depth = 0; w && w != rootWindow && depth < 32; ++depth) {
            unsigned long root = 0, parent = 0;
            if (!xwindows::parentOf(d, w, &root, &parent))
                return std::nullopt;
            if (parent == root || parent == 0)
                return shownRectOnRoot(d, w, true);
            w = parent;
        }
        return std::nullopt;
    });
}

std::optional<QRect> xWindowRect(quint64 xid)
{
    // Once shown, the window manager is done framing it: a place read before that can still be the frame's corner.
    return readWindowRect(xid, [](Display* d, Window w) { return shownRectOnRoot(d, w, false); });
}

std::optional<QRect> parentWindowRect(const QString& windowHandle)
{
    if (windowHandle.size() > 64)
        return std::nullopt;
    bool ok = false;
    quint64 xid = 0;
    if (windowHandle.startsWith(QLatin1String("x11:"))) {
        QStringView id = QStringView(windowHandle).mid(4);
        if (id.startsWith(QLatin1String("0x")) || id.startsWith(QLatin1String("0X")))
            id = id.mid(2);
        if (!id.isEmpty() && id.size() <= 8)
            xid = id.toULongLong(&ok, 16);
    } else if (!windowHandle.isEmpty() && windowHandle.size() <= 10 && windowHandle.front().isDigit()) {
        xid = windowHandle.toULongLong(&ok, 10);
    }
    if (!ok || xid == 0)
        return std::nullopt;
    return xWindowFrameRect(xid);
}

void setForegroundProvider(std::function<WindowHandle()> provider)
{
    std::lock_guard lock(g_lock);
    g_provider = std::move(provider);
}

} // namespace glim::platform
