#include "platform/keysource_x11.h"
#include "platform/owndisplay.h"
#include "platform/triggergrab_x11.h"

#include <QGuiApplication>
#include <QHash>
#include <QString>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <mutex>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace glim::platform {

quint32 virtualKeyFromKeysym(unsigned long ks)
{
    if (ks >= XK_a && ks <= XK_z)
        return quint32(ks - XK_a + 'A');
    if (ks >= XK_A && ks <= XK_Z)
        return quint32(ks - XK_A + 'A');
    if (ks >= XK_0 && ks <= XK_9)
        return quint32(ks - XK_0 + '0');
    if (ks >= XK_F1 && ks <= XK_F24)
        return quint32(VK_F1 + (ks - XK_F1));
    switch (ks) {
    case XK_space:
        return VK_SPACE;
    case XK_Delete:
    case XK_KP_Delete:
        return VK_DELETE;
    case XK_Escape:
        return VK_ESCAPE;
    case XK_Return:
    case XK_KP_Enter:
        return VK_RETURN;
    case XK_Tab:
    case XK_ISO_Left_Tab:
        return VK_TAB;
    case XK_BackSpace:
        return VK_BACK;
    case XK_Left:
        return VK_LEFT;
    case XK_Up:
        return VK_UP;
    case XK_Right:
        return VK_RIGHT;
    case XK_Down:
        return VK_DOWN;
    case XK_Shift_L:
        return VK_LSHIFT;
    case XK_Shift_R:
        return VK_RSHIFT;
    case XK_Control_L:
        return VK_LCONTROL;
    case XK_Control_R:
        return VK_RCONTROL;
    case XK_Alt_L:
    case XK_Meta_L:
        return VK_LMENU;
    case XK_Alt_R:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift:
        return VK_RMENU;
    case XK_Super_L:
    case XK_Hyper_L:
        return VK_LWIN;
    case XK_Super_R:
    case XK_Hyper_R:
        return VK_RWIN;
    default:
        return 0;
    }
}

namespace {

// Keys that move within the focused view, or only modify others.
bool isNavigationKeysym(KeySym ks)
{
    switch (ks) {
    case XK_Left:
    case XK_Right:
    case XK_Up:
    case XK_Down:
    case XK_Home:
    case XK_End:
    case XK_Prior:
    case XK_Next:
    case XK_KP_Left:
    case XK_KP_Right:
    case XK_KP_Up:
    case XK_KP_Down:
    case XK_KP_Home:
    case XK_KP_End:
    case XK_KP_Prior:
    case XK_KP_Next:
        return true;
    default:
        return IsModifierKey(ks);
    }
}

} // namespace

void KeyStateTable::set(quint32 vk, bool down)
{
    if (vk < 256)
        m_down[vk] = down;
}

bool KeyStateTable::isDown(quint32 vk) const
{
    switch (vk) {
    case VK_CONTROL:
        return m_down[VK_LCONTROL] || m_down[VK_RCONTROL] || m_down[VK_CONTROL];
    case VK_SHIFT:
        return m_down[VK_LSHIFT] || m_down[VK_RSHIFT] || m_down[VK_SHIFT];
    case VK_MENU:
        return m_down[VK_LMENU] || m_down[VK_RMENU] || m_down[VK_MENU];
    default:
        return vk < 256 && m_down[vk];
    }
}

void KeyStateTable::clear()
{
    std::memset(m_down, 0, sizeof m_down);
}

namespace {

// Watches nothing: a program without an X keyboard has no keys to see.
class IdleKeySource : public KeySource {
public:
    bool install(quint32* code, QString*) override
    {
        if (code)
            *code = 0;
        return true;
    }
    void uninstall() override {}
    int fd() const override { return -1; }
    void processPending(const std::function<void(const KeyEvent&)>&) override {}
    bool isKeyDown(quint32) const override { return false; }
};

// The X Input library is loaded by the first key source, not by every program that links this layer: the viewers
// never listen to the keyboard, and mapping the library and its dependency costs each of their starts.
struct XiFunctions {
    decltype(&XIQueryVersion) queryVersion = nullptr;
    decltype(&XISelectEvents) selectEvents = nullptr;
    decltype(&XIQueryDevice) queryDevice = nullptr;
    decltype(&XIFreeDeviceInfo) freeDeviceInfo = nullptr;
};

// Null when the library or one of its functions can't be found; the reason is kept for the caller.
const XiFunctions* xiFunctions(QString* why)
{
    static QString failure;
    static const XiFunctions* loaded = []() -> const XiFunctions* {
        void* lib = dlopen("libXi.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* reason = dlerror();
            failure = QStringLiteral("cannot load the X Input library (%1)")
                          .arg(QString::fromLocal8Bit(reason ? reason : "libXi.so.6"));
            return nullptr;
        }
        static XiFunctions f;
        f.queryVersion = reinterpret_cast<decltype(f.queryVersion)>(dlsym(lib, "XIQueryVersion"));
        f.selectEvents = reinterpret_cast<decltype(f.selectEvents)>(dlsym(lib, "XISelectEvents"));
        f.queryDevice = reinterpret_cast<decltype(f.queryDevice)>(dlsym(lib, "XIQueryDevice"));
        f.freeDeviceInfo = reinterpret_cast<decltype(f.freeDeviceInfo)>(dlsym(lib, "XIFreeDeviceInfo"));
        if (!f.queryVersion || !f.selectEvents || !f.queryDevice || !f.freeDeviceInfo) {
            failure = QStringLiteral("the X Input library lacks the XInput 2 functions");
            return nullptr;
        }
        return &f;
    }();
    if (!loaded && why)
        *why = failure;
    return loaded;
}

class X11KeySource : public KeySource {
public:
    ~X11KeySource() override { uninstall(); }

    bool install(quint32* code, QString* error) override
    {
        uninstall();
        QString why;
        m_xi = xiFunctions(&why);
        if (!m_xi)
            return fail(code, error, 4, why);
        m_display = openOwnDisplay();
        if (!m_display)
            return fail(code, error, 2, QStringLiteral("cannot open the X display"));
        int event = 0, err = 0;
        if (!XQueryExtension(m_display, "XInputExtension", &m_xiOpcode, &event, &err))
            return fail(code, error, 3, QStringLiteral("the X server has no XInput extension"));
        int major = 2, minor = 2; // 2.1+ names the source device of raw events
        if (m_xi->queryVersion(m_display, &major, &minor) != Success)
            return fail(code, error, 4, QStringLiteral("the X server has no XInput 2"));
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XIEventMask mask;
        mask.deviceid = XIAllMasterDevices;
        mask.mask_len = sizeof bits;
        mask.mask = bits;
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        // Raw events go to every client that asks; nothing is grabbed, every key still reaches its window.
        if (m_xi->selectEvents(m_display, DefaultRootWindow(m_display), &mask, 1) != Success)
            return fail(code, error, 5, QStringLiteral("XISelectEvents failed"));
        XSync(m_display, False);
        seedState();
        if (!openPollFd())
            return fail(code, error, 6, QStringLiteral("cannot make the key source's descriptors"));
        m_grab = std::make_unique<X11TriggerGrab>(m_display);
        m_grab->set(m_grabRequest);
        wakeForQueued();
        if (code)
            *code = 0;
        return true;
    }

    void uninstall() override
    {
        m_grab.reset();
        closePollFd();
        closeOwnDisplay(m_display);
        m_display = nullptr;
        m_state.clear();
        m_injectedDevices.clear();
    }

    // None once the X server went away: its socket would stay readable with nothing more to read. The connection
    // and the wake-up for events Xlib read in passing, as one descriptor.
    int fd() const override { return m_display && !displayLost(m_display) ? m_pollFd : -1; }

    void processPending(const std::function<void(const KeyEvent&)>& sink) override
    {
        if (m_wakeFd >= 0) {
            quint64 count = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
        }
        if (!m_display || displayLost(m_display))
            return;
        // In batches: the grab's key events are answered first, everything else (the raw events with what the hook
        // does for them) after the answers.
        while (XPending(m_display) > 0) {
            int n = 0;
            while (n < kBatch && XPending(m_display) > 0) {
                Pending& p = m_batch[n++];
                XNextEvent(m_display, &p.event);
                p.echo = false;
                p.stale = false;
                p.hasData = false;
                if (p.event.type == KeyPress || p.event.type == KeyRelease) {
                    if (m_grab)
                        m_grab->handleKey(p.event);
                    p.done = true;
                    continue;
                }
                p.done = false;
                XGenericEventCookie* cookie = &p.event.xcookie;
                if (cookie->type != GenericEvent || cookie->extension != m_xiOpcode)
                    continue;
                p.hasData = XGetEventData(m_display, cookie);
                if (p.hasData && (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) && m_grab) {
                    const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
                    p.echo = m_grab->noteRawKey(unsigned(raw->detail), cookie->evtype == XI_RawKeyPress,
                                                isInjectedDevice(raw->sourceid), raw->time);
                    p.stale = cookie->evtype == XI_RawKeyPress && m_grab->isStale(raw->time);
                }
            }
            for (int i = 0; i < n; ++i) {
                Pending& p = m_batch[i];
                if (!p.done)
                    handleOther(p, sink);
                if (p.hasData)
                    XFreeEventData(m_display, &p.event.xcookie);
            }
            if (m_grab)
                m_grab->keysTold();
        }
    }

    bool isKeyDown(quint32 vk) const override { return m_state.isDown(vk); }

    void setTriggerGrab(const TriggerGrab& grab) override
    {
        m_grabRequest = grab;
        if (m_grab && m_display && !displayLost(m_display)) {
            m_grab->set(grab);
            wakeForQueued();
        }
    }
    GrabCounts grabCounts() const override { return m_grab ? m_grab->counts() : GrabCounts{}; }

private:
    struct Pending {
        XEvent event;
        bool done = false;
        bool hasData = false;
        bool echo = false;
        bool stale = false; // a press from while this side was not reading: missed, not acted on late
    };
    static constexpr int kBatch = 64;

    void handleOther(Pending& p, const std::function<void(const KeyEvent&)>& sink)
    {
        XGenericEventCookie* cookie = &p.event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != m_xiOpcode) {
            if (m_grab)
                m_grab->handle(p.event);
            return;
        }
        if (!p.hasData || p.echo || (cookie->evtype != XI_RawKeyPress && cookie->evtype != XI_RawKeyRelease))
            return;
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        const KeySym ks = XkbKeycodeToKeysym(m_display, KeyCode(raw->detail), 0, 0);
        KeyEvent e;
        e.vk = virtualKeyFromKeysym(ks);
        e.down = cookie->evtype == XI_RawKeyPress;
        e.injected = isInjectedDevice(raw->sourceid);
        e.time = qint64(quint32(raw->time));
        e.navigation = isNavigationKeysym(ks);
        if (e.vk)
            m_state.set(e.vk, e.down);
        e.sysKey = m_state.isDown(VK_MENU) || e.vk == VK_LMENU || e.vk == VK_RMENU;
        if (!p.stale)
            sink(e);
    }

    // Events Xlib read while waiting for a reply sit in its queue, where the descriptor does not show them.
    void wakeForQueued()
    {
        if (m_wakeFd >= 0 && XEventsQueued(m_display, QueuedAlready) > 0) {
            const quint64 one = 1;
            [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
        }
    }

    bool openPollFd()
    {
        closePollFd();
        m_pollFd = epoll_create1(EPOLL_CLOEXEC);
        m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_pollFd < 0 || m_wakeFd < 0)
            return false;
        epoll_event x{};
        x.events = EPOLLIN;
        x.data.fd = ConnectionNumber(m_display);
        epoll_event w{};
        w.events = EPOLLIN;
        w.data.fd = m_wakeFd;
        return epoll_ctl(m_pollFd, EPOLL_CTL_ADD, x.data.fd, &x) == 0 && epoll_ctl(m_pollFd, EPOLL_CTL_ADD, m_wakeFd, &w) == 0;
    }

    void closePollFd()
    {
        if (m_pollFd >= 0)
            ::close(m_pollFd);
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
        m_pollFd = m_wakeFd = -1;
    }

    bool fail(quint32* code, QString* error, quint32 c, const QString& text)
    {
        uninstall();
        if (code)
            *code = c;
        if (error)
            *error = text;
        return false;
    }

    // Keys already held when watching starts (a modifier pressed before a reinstall).
    void seedState()
    {
        char keys[32] = {};
        XQueryKeymap(m_display, keys);
        for (int kc = 8; kc < 256; ++kc) {
            if (keys[kc / 8] & (1 << (kc % 8)))
                m_state.set(virtualKeyFromKeysym(XkbKeycodeToKeysym(m_display, KeyCode(kc), 0, 0)), true);
        }
    }

    // XTEST devices deliver what xdotool and friends synthesise.
    bool isInjectedDevice(int deviceId)
    {
        if (const auto it = m_injectedDevices.constFind(deviceId); it != m_injectedDevices.constEnd())
            return *it;
        bool injected = false;
        int n = 0;
        if (XIDeviceInfo* info = m_xi->queryDevice(m_display, deviceId, &n)) {
            if (n > 0 && info[0].name)
                injected = QString::fromUtf8(info[0].name).contains(QLatin1String("XTEST"), Qt::CaseInsensitive);
            m_xi->freeDeviceInfo(info);
        }
        m_injectedDevices.insert(deviceId, injected);
        return injected;
    }

    Display* m_display = nullptr;
    const XiFunctions* m_xi = nullptr;
    int m_xiOpcode = 0;
    KeyStateTable m_state;
    QHash<int, bool> m_injectedDevices;
    TriggerGrab m_grabRequest;
    std::unique_ptr<X11TriggerGrab> m_grab;
    int m_pollFd = -1;
    int m_wakeFd = -1;
    Pending m_batch[kBatch];
};

} // namespace

std::unique_ptr<KeySource> createSystemKeySource()
{
    const char* display = std::getenv("DISPLAY");
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return createOwnWindowsKeySource();
    // Only a GUI on an X display has an X keyboard to watch.
    if (!display || !*display || (!platform.isEmpty() && platform != QLatin1String("xcb")))
        return std::make_unique<IdleKeySource>();
    return std::make_unique<X11KeySource>();
}

} // namespace glim::platform
