// The holder process's side (glimkeygrab): the trigger grab on a connection of its own, each press asked of Glim.
#include "platform/owndisplay.h"
#include "platform/triggergrab_x11.h"
#include "platform/triggergrabholder.h"
#include "platform/x11input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/socket.h>

namespace glim::platform {

namespace {

long long monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000ll + now.tv_nsec / 1000000;
}

// Serves two descriptors on one thread: X events go to m_grab, and packets from Glim change the
// request or answer a press. m_grab calls back into ask() while it handles a key, so packets can
// be read in the middle of an X event as well as between events.
class Holder {
public:
    Holder(int fd, Display* display) : m_fd(fd), m_display(display) {}

    // Returns 3 when raw key events can't be had, and 0 once Glim has closed its end or the X
    // connection is lost.
    int run()
    {
        QString why;
        m_xi = xiFunctions(&why);
        if (!m_xi || !selectRawKeys(m_display, m_xi, &m_opcode, &why))
            return 3;
        X11TriggerGrab::Events events;
        events.typing = [this](unsigned int keycode, bool down, unsigned long after) {
            GrabPacket p;
            p.type = GrabPacket::Typing;
            p.keycode = std::uint8_t(keycode);
            p.flag = down;
            p.time = std::uint32_t(after);
            send(p);
        };
        events.handedOn = [this] {
            GrabPacket p;
            p.type = GrabPacket::HandedOn;
            send(p);
        };
        events.grabbed = [this](unsigned long window) {
            GrabPacket p;
            p.type = GrabPacket::Grabbed;
            p.window = window;
            send(p);
        };
        m_grab = std::make_unique<X11TriggerGrab>(m_display, std::move(events));
        // Pushes out what the constructor requested and waits until the server has processed it,
        // before the first Set is applied.
        XSync(m_display, False);
        while (!m_gone) {
            readGlim();
            if (m_pendingSet)
                apply(*std::exchange(m_pendingSet, std::nullopt));
            // XPending() also flushes requests that apply() or an earlier dispatch() left queued,
            // so none of them sits unsent while poll() sleeps.
            while (!m_gone && XPending(m_display) > 0) {
                XEvent e;
                XNextEvent(m_display, &e);
                dispatch(e);
                if (m_pendingSet)
                    apply(*std::exchange(m_pendingSet, std::nullopt));
            }
            if (m_gone || displayLost(m_display))
                break;
            // Replies waited for above may have brought events along.
            if (XEventsQueued(m_display, QueuedAlready) > 0)
                continue;
            // No timeout is needed: both sources of work are descriptors, and events Xlib had
            // already read were ruled out just above.
            pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_fd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                break;
            if (fds[0].revents & (POLLHUP | POLLERR))
                break; // the X server went
        }
        // Released and ungrabbed while the connection is still open.
        m_grab.reset();
        return 0;
    }

private:
    void send(const GrabPacket& p)
    {
        // Never waits: a Glim that reads nothing must not stop the keyboard.
        ::send(m_fd, &p, sizeof p, MSG_DONTWAIT | MSG_NOSIGNAL);
    }

    // False when nothing came.
    bool receive(GrabPacket* p)
    {
        const ssize_t n = ::recv(m_fd, p, sizeof *p, MSG_DONTWAIT);
        if (n == ssize_t(sizeof *p)) {
            // Any whole packet, not only an Answer, shows that Glim is reading again and lets
            // ask() put the next press to it.
            m_glimAnswering = true;
            return true;
        }
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            m_gone = true;
        return false;
    }

    void readGlim()
    {
        GrabPacket p;
        while (!m_gone && receive(&p)) {
            if (p.type == GrabPacket::Set)
                m_pendingSet = p; // the latest wins
        }
    }

    // Runs only from run(), never from inside ask(): there m_grab is still in the middle of a call
    // to the very callbacks that set() would replace.
    void apply(const GrabPacket& set)
    {
        TriggerGrab g;
        g.window = set.window;
        // The count comes from the other process, so it is capped at the eight bytes the array
        // holds. A chord byte of 5 has bits 0 and 2 set and becomes {true, false, true}.
        for (int i = 0; i < std::min<int>(set.chordCount, int(sizeof set.chords)); ++i)
            g.chords.push_back({bool(set.chords[i] & 1), bool(set.chords[i] & 2), bool(set.chords[i] & 4)});
        // Without the flag both callbacks stay empty, so no press is put to Glim under this
        // request.
        if (set.flag) {
            g.take = [this](bool injected, int) { return ask(injected); };
            g.taken = [this] { m_verdict = GrabPacket::Taken; };
        }
        m_grab->set(g);
    }

    void dispatch(XEvent& e)
    {
        if (e.type == KeyPress || e.type == KeyRelease) {
            m_pressTime = std::uint32_t(e.xkey.time);
            // Cleared for each key event, so that a nonzero value after handleKey() means ask()
            // ran for this very event. A release, or a press that was not asked about, thus sends
            // no Verdict.
            m_askedSeq = 0;
            m_verdict = 0;
            m_grab->handleKey(e);
            if (m_askedSeq) {
                GrabPacket p;
                p.type = GrabPacket::Verdict;
                p.seq = m_askedSeq;
                p.time = m_pressTime;
                p.verdict = m_verdict ? m_verdict : std::uint8_t(GrabPacket::GivenBack);
                send(p);
            }
            return;
        }
        XGenericEventCookie* cookie = &e.xcookie;
        if (cookie->type == GenericEvent && cookie->extension == m_opcode) {
            // The cookie carries only a header; the raw event's data must be fetched first, and
            // freed afterwards.
            if (XGetEventData(m_display, cookie)) {
                if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
                    const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
                    m_grab->noteRawKey(unsigned(raw->detail), cookie->evtype == XI_RawKeyPress,
                                       m_devices.isInjected(m_display, m_xi, raw->sourceid), raw->time);
                }
                XFreeEventData(m_display, cookie);
            }
            return;
        }
        m_grab->handle(e);
    }

    // Glim's answer for the press being handled, waited for up to kGrabAnswerMs. One that does not answer in time is
    // not asked again until it says something: the presses after go straight to the window.
    bool ask(bool injected)
    {
        // Zero stands for "not asked" in dispatch(), so the counter skips it: after 4294967295 the
        // first increment gives 0 and the second gives 1.
        m_askedSeq = ++m_seq ? m_seq : ++m_seq;
        // The verdict starts as Missed, becomes GivenBack when any answer arrives, and Taken only
        // when m_grab calls `taken`. A yes from Glim that the grab could not carry out is
        // therefore still reported as GivenBack.
        m_verdict = GrabPacket::Missed;
        if (!m_glimAnswering)
            return false;
        GrabPacket q;
        q.type = GrabPacket::Press;
        q.seq = m_askedSeq;
        q.time = m_pressTime;
        q.flag = injected;
        send(q);
        const long long deadline = monotonicMs() + kGrabAnswerMs;
        for (;;) {
            GrabPacket p;
            // An answer with another number is dropped: if the reply to press 7 comes while press
            // 8 is waiting, it must not decide press 8. A Set is kept for run() to apply later.
            while (receive(&p)) {
                if (p.type == GrabPacket::Set)
                    m_pendingSet = p;
                else if (p.type == GrabPacket::Answer && p.seq == m_askedSeq) {
                    m_verdict = GrabPacket::GivenBack;
                    return p.flag != 0;
                }
            }
            // Worked out anew on each round, so unrelated packets and interrupted polls can't
            // stretch the wait beyond the deadline.
            const long long left = deadline - monotonicMs();
            if (m_gone || left <= 0)
                break;
            pollfd f{m_fd, POLLIN, 0};
            ::poll(&f, 1, int(left));
        }
        // Later presses now skip the wait and are reported as Missed at once, until readGlim()
        // receives a packet.
        m_glimAnswering = false;
        return false;
    }

    int m_fd;
    Display* m_display;
    const XiFunctions* m_xi = nullptr;
    int m_opcode = 0;
    X11InjectedDevices m_devices;
    std::unique_ptr<X11TriggerGrab> m_grab;
    std::optional<GrabPacket> m_pendingSet;
    bool m_gone = false;
    bool m_glimAnswering = true;
    std::uint32_t m_seq = 0;
    std::uint32_t m_pressTime = 0;
    std::uint32_t m_askedSeq = 0;
    std::uint8_t m_verdict = 0;
};

} // namespace

int runTriggerGrabHolder(int socketFd)
{
    Display* display = openOwnDisplay();
    if (!display)
        return 2;
    // The inner scope destroys the Holder, with any grab it still owns, before the display it uses
    // is closed.
    int code = 0;
    {
        Holder holder(socketFd, display);
        code = holder.run();
    }
    closeOwnDisplay(display);
    return code;
}

} // namespace glim::platform
