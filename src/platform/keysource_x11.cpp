#include "platform/keysource_x11.h"
#include "platform/owndisplay.h"
#include "platform/platformlog.h"
#include "platform/triggergrabholder.h"
#include "platform/x11input.h"

#include <QGuiApplication>
#include <QString>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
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
        if (!selectRawKeys(m_display, m_xi, &m_xiOpcode, &why))
            return fail(code, error, why.contains(QLatin1String("XISelectEvents")) ? 5 : 3, why);
        XSync(m_display, False);
        seedState();
        m_spaceKeycode = XKeysymToKeycode(m_display, XK_space);
        if (!openPollFd())
            return fail(code, error, 6, QStringLiteral("cannot make the key source's descriptors"));
        m_holderStarts = 0;
        startHolder();
        if (code)
            *code = 0;
        return true;
    }

    void uninstall() override
    {
        m_holder.stop();
        closePollFd();
        closeOwnDisplay(m_display);
        m_display = nullptr;
        m_state.clear();
        m_devices.clear();
        m_askedCount = 0;
    }

    // None once the X server went away: its socket would stay readable with nothing more to read. The connection,
    // the holder's socket and the wake-up for events Xlib read in passing, as one descriptor.
    int fd() const override { return m_display && !displayLost(m_display) ? m_pollFd : -1; }

    void processPending(const std::function<void(const KeyEvent&)>& sink) override
    {
        if (m_wakeFd >= 0) {
            quint64 count = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
        }
        if (!m_display || displayLost(m_display))
            return;
        readHolder();
        // In batches: the holder's questions are answered first, the raw events with what the hook does for them
        // after the answers.
        for (;;) {
            int n = 0;
            readBatch(n);
            if (m_askedCount > 0)
                answerAsked(n);
            for (int i = 0; i < n; ++i)
                handleOther(m_batch[i], sink);
            if (m_askedCount == 0 && XPending(m_display) == 0)
                break;
        }
    }

    bool isKeyDown(quint32 vk) const override { return m_state.isDown(vk); }

    void setTriggerGrab(const TriggerGrab& grab) override
    {
        m_grabRequest = grab;
        sendGrab();
    }
    GrabCounts grabCounts() const override { return m_counts; }

private:
    struct Pending {
        XEvent event;
        bool raw = false; // a raw key event, read into the fields below
        unsigned int keycode = 0;
        bool down = false;
        bool injected = false;
        unsigned long time = 0;
        bool echo = false;  // a key the holder typed through XTest
        bool stale = false; // a press from while this side was not reading: missed, not acted on late
    };
    static constexpr int kBatch = 64;
    // A press read this long after it came is dropped rather than acted on late.
    static constexpr long kStaleMs = 500;
    // A question of the holder read this late is not answered: the window gets the press at kGrabAnswerMs.
    static constexpr long kLateAnswerMs = kGrabAnswerMs - 10;
    // How long a press taken waits for the holder's word that it holds it.
    static constexpr int kVerdictMs = 100;
    // The holder is started again after it ended, this many times per install.
    static constexpr int kHolderStarts = 5;

    void startHolder()
    {
        if (m_holderStarts++ >= kHolderStarts)
            return;
        QString why;
        if (!m_holder.start(&why)) {
            qCWarning(lcPlatform).noquote() << "the trigger key can't be taken from file managers:" << why;
            return;
        }
        epoll_event h{};
        h.events = EPOLLIN;
        h.data.fd = m_holder.fd();
        epoll_ctl(m_pollFd, EPOLL_CTL_ADD, h.data.fd, &h);
        sendGrab();
    }

    void sendGrab()
    {
        GrabPacket p;
        p.type = GrabPacket::Set;
        p.window = m_grabRequest.window;
        p.flag = bool(m_grabRequest.take);
        for (const TriggerGrab::Chord& c : m_grabRequest.chords) {
            if (p.chordCount == sizeof p.chords)
                break;
            p.chords[p.chordCount++] = std::uint8_t((c.ctrl ? 1 : 0) | (c.shift ? 2 : 0) | (c.alt ? 4 : 0));
        }
        m_holder.send(p);
    }

    // What the holder said so far, without waiting.
    void readHolder()
    {
        GrabPacket p;
        while (receiveFromHolder(&p, 0))
            note(p);
    }

    bool receiveFromHolder(GrabPacket* p, int waitMs)
    {
        bool gone = false;
        if (m_holder.receive(p, waitMs, &gone))
            return true;
        if (gone) {
            qCWarning(lcPlatform) << "the trigger key's holder ended; it is started again";
            m_askedCount = 0;
            m_counts.grabbedWindow = 0;
            startHolder();
        }
        return false;
    }

    void note(const GrabPacket& p)
    {
        switch (p.type) {
        case GrabPacket::Typing:
            m_echoes.expect(p.keycode, p.flag != 0, p.time);
            break;
        case GrabPacket::HandedOn:
            ++m_counts.handedOn;
            qCDebug(lcPlatform) << "key handed on to the window";
            break;
        case GrabPacket::Grabbed:
            m_counts.grabbedWindow = p.window;
            qCDebug(lcPlatform) << "trigger key grabbed on window" << Qt::hex << p.window;
            break;
        case GrabPacket::Press:
            if (m_askedCount < int(std::size(m_asked)))
                m_asked[m_askedCount++] = p;
            break;
        case GrabPacket::Verdict:
            // A verdict no answer waits for: the press was never asked, or its answer came too late.
            if (p.verdict == GrabPacket::Taken)
                ++m_counts.taken;
            else if (p.verdict == GrabPacket::Missed)
                markMissed(p.time);
            break;
        default:
            break;
        }
    }

    void readBatch(int& n)
    {
        while (n < kBatch && XPending(m_display) > 0) {
            Pending& p = m_batch[n++];
            XNextEvent(m_display, &p.event);
            p.raw = false;
            XGenericEventCookie* cookie = &p.event.xcookie;
            if (cookie->type == GenericEvent && cookie->extension == m_xiOpcode) {
                if (!XGetEventData(m_display, cookie))
                    continue;
                if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
                    const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
                    p.raw = true;
                    p.keycode = unsigned(raw->detail);
                    p.down = cookie->evtype == XI_RawKeyPress;
                    p.injected = m_devices.isInjected(m_display, m_xi, raw->sourceid);
                    p.time = raw->time;
                }
                XFreeEventData(m_display, cookie);
                if (!p.raw)
                    continue;
                // The holder says what it types before it types it; its word may still wait in the socket.
                if (p.injected && !m_echoes.isNext(p.keycode, p.down))
                    readHolder();
                p.echo = m_echoes.take(p.keycode, p.down, p.injected, p.time);
                p.stale = m_clock.ageMs(p.time) > kStaleMs && p.down;
            } else if (p.event.type == MappingNotify) {
                XRefreshKeyboardMapping(&p.event.xmapping);
                m_spaceKeycode = XKeysymToKeycode(m_display, XK_space);
            }
        }
    }

    // Where the raw event of the press stamped `time` is in the batch; -1 when it is not.
    int findPress(int n, unsigned long time) const
    {
        for (int i = 0; i < n; ++i) {
            const Pending& p = m_batch[i];
            if (p.raw && p.down && !p.echo && p.keycode == m_spaceKeycode && p.time == time)
                return i;
        }
        return -1;
    }

    // The holder's questions, each answered as the grab in this process would have answered it: with the presses the
    // hook was not given yet counted up to this one.
    void answerAsked(int& n)
    {
        for (int a = 0; a < m_askedCount; ++a) {
            const GrabPacket q = m_asked[a];
            bool yes = false;
            if (m_clock.ageMs(q.time) > kLateAnswerMs) {
                markMissed(q.time);
            } else {
                int at = findPress(n, q.time);
                const bool told = m_lastToldSpace == q.time;
                if (at < 0 && !told) {
                    // Its raw event is on its way to this connection: the server sent it with the holder's.
                    XSync(m_display, False);
                    readBatch(n);
                    at = findPress(n, q.time);
                }
                if (at >= 0 || told) {
                    int untold = 0;
                    for (int i = 0; at >= 0 && i <= at; ++i)
                        untold += m_batch[i].raw && m_batch[i].down && !m_batch[i].echo;
                    yes = m_grabRequest.take && m_grabRequest.take(q.flag != 0, untold);
                }
            }
            GrabPacket answer;
            answer.type = GrabPacket::Answer;
            answer.seq = q.seq;
            answer.flag = yes;
            m_holder.send(answer);
            if (yes)
                awaitVerdict(q);
        }
        m_askedCount = 0;
    }

    // A press taken is Glim's once the holder says it holds it; one it gave back meanwhile is missed.
    void awaitVerdict(const GrabPacket& q)
    {
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long waited = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
            GrabPacket p;
            if (waited >= kVerdictMs || !receiveFromHolder(&p, int(kVerdictMs - waited))) {
                if (waited >= kVerdictMs || !m_holder.running()) {
                    markMissed(q.time);
                    return;
                }
                continue;
            }
            if (p.type != GrabPacket::Verdict || p.seq != q.seq) {
                note(p);
                continue;
            }
            if (p.verdict == GrabPacket::Taken) {
                ++m_counts.taken;
                if (m_grabRequest.taken)
                    m_grabRequest.taken();
                qCDebug(lcPlatform) << "trigger key taken from window" << Qt::hex << m_grabRequest.window;
            } else {
                markMissed(q.time);
            }
            return;
        }
    }

    void markMissed(unsigned long time)
    {
        m_missed[m_missedNext] = time;
        m_missedNext = (m_missedNext + 1) % int(std::size(m_missed));
    }
    bool isMissed(unsigned long time) const
    {
        return std::find(std::begin(m_missed), std::end(m_missed), time) != std::end(m_missed);
    }

    void handleOther(const Pending& p, const std::function<void(const KeyEvent&)>& sink)
    {
        if (!p.raw || p.echo)
            return;
        const bool space = p.keycode == m_spaceKeycode;
        const KeySym ks = XkbKeycodeToKeysym(m_display, KeyCode(p.keycode), 0, 0);
        KeyEvent e;
        e.vk = virtualKeyFromKeysym(ks);
        e.down = p.down;
        e.injected = p.injected;
        e.time = qint64(quint32(p.time));
        e.navigation = isNavigationKeysym(ks);
        if (e.vk)
            m_state.set(e.vk, e.down);
        e.sysKey = m_state.isDown(VK_MENU) || e.vk == VK_LMENU || e.vk == VK_RMENU;
        // A Space the window got because this side did not answer in time is the window's alone.
        if (p.stale || (space && p.down && p.time && isMissed(p.time)))
            return;
        if (space && p.down)
            m_lastToldSpace = p.time;
        sink(e);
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

    Display* m_display = nullptr;
    const XiFunctions* m_xi = nullptr;
    int m_xiOpcode = 0;
    unsigned int m_spaceKeycode = 0;
    KeyStateTable m_state;
    X11InjectedDevices m_devices;
    X11ServerClock m_clock;
    TriggerGrab m_grabRequest;
    TriggerGrabHolder m_holder;
    int m_holderStarts = 0;
    X11KeyEchoes m_echoes;
    GrabCounts m_counts;
    GrabPacket m_asked[16];
    int m_askedCount = 0;
    // The presses the window got because nobody answered for them in time, by their time.
    unsigned long m_missed[8] = {};
    int m_missedNext = 0;
    unsigned long m_lastToldSpace = 0;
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
