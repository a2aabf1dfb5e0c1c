/*
 * Serves the requests sent to the windows of one thread, driven by a single epoll descriptor that
 * covers listening sockets, connections being read and one timer. A connection starts in reading,
 * filled by readSome, moves to ready once its request is complete, and ends in dispatch, which
 * runs the handler, replies and closes it. Payload bytes are charged against limits; a connection
 * that finds no room is paused, and resumePaused tries it again later. The maps and the queue have
 * no lock, so they belong to the dispatcher's thread, while pendingBytes is atomic and counts for
 * all dispatchers.
 */
#include "platform/core/messagedispatcher.h"
#include "platform/core/messagewindow_p.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <set>
#include <sys/timerfd.h>
#include <unistd.h>
#include <vector>

namespace glim::platform {

using namespace message_internal;

void MessageDispatcher::Private::watch(int fd)
{
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    ::epoll_ctl(epfd, EPOLL_CTL_ADD, fd, &ev);
}

// The time by which c must have moved on, on the steadyMs clock. With a timeout of 100 ms and a
// connection accepted at 1000, no stage lasts past 1100; the header and idle limits can only bring
// that forward.
std::int64_t MessageDispatcher::Private::deadlineOf(const Conn& c)
{
    const std::int64_t arrival = incompleteRequestMs.load();
    if (c.reader.state() == wire::RequestReader::State::Header)
        return c.accepted + std::min(arrival, kHeaderMs);
    if (c.paused) // waiting by our choice
        return c.accepted + arrival;
    return std::min(c.accepted + arrival, c.lastProgress + std::min(arrival, kIdlePayloadMs));
}

void MessageDispatcher::Private::armTimer()
{
    std::int64_t earliest = 0;
    for (const auto& [fd, c] : reading) {
        const std::int64_t d = deadlineOf(c);
        if (earliest == 0 || d < earliest)
            earliest = d;
    }
    itimerspec spec{};
    if (earliest != 0) {
        // An overdue deadline still gets 1 ms, because a zero value would disarm the timer. A wait
        // of 1500 ms becomes 1 s and 500000000 ns.
        const std::int64_t in = std::max<std::int64_t>(1, earliest - steadyMs());
        spec.it_value.tv_sec = in / 1000;
        spec.it_value.tv_nsec = (in % 1000) * 1000000;
    }
    ::timerfd_settime(timerFd, 0, &spec, nullptr);
}

void MessageDispatcher::Private::release(Conn& c)
{
    // Clearing charged keeps a second call from subtracting the same bytes twice.
    pendingBytes -= c.charged;
    c.charged = 0;
}

void MessageDispatcher::Private::dropReading(int fd)
{
    auto it = reading.find(fd);
    if (it == reading.end())
        return;
    if (!it->second.paused)
        unwatch(fd);
    release(it->second);
    ::close(fd);
    reading.erase(it);
}

void MessageDispatcher::Private::logDrop(const Conn& c, const char* why)
{
    constexpr int kDropLinesPerSecond = 8;
    const std::int64_t second = steadyMs() / 1000;
    if (second != dropLogSecond) {
        if (dropsUnlogged > 0)
            logLine("window " + std::to_string(c.target) + ": " + std::to_string(dropsUnlogged) +
                    " more requests dropped without a line each");
        dropLogSecond = second;
        dropLinesThisSecond = 0;
        dropsUnlogged = 0;
    }
    if (dropLinesThisSecond >= kDropLinesPerSecond) {
        ++dropsUnlogged;
        return;
    }
    ++dropLinesThisSecond;
    logLine("window " + std::to_string(c.target) + ": request from pid " + std::to_string(c.pid) + " " + why);
}

size_t MessageDispatcher::Private::peerCharged(pid_t pid) const
{
    size_t sum = 0;
    for (const auto& [fd, c] : reading)
        if (c.pid == pid)
            sum += c.charged;
    return sum;
}

// Reserves the whole payload length for c, dropping stalled connections if needed; false means c
// has to wait. The caller's reference to c stays valid meanwhile, because c has no charge yet and
// so can't match stalledHolder.
bool MessageDispatcher::Private::makeRoom(Conn& c)
{
    const size_t want = c.reader.header().length;
    const std::int64_t stalledBefore = steadyMs() - kStalledMs;
    auto stalledHolder = [&](const Conn& o) { return o.charged > 0 && o.lastProgress <= stalledBefore; };
    // Requests up to kSmallRequest skip both limits, so they get through even when large ones have
    // used up the room.
    if (want > kSmallRequest) {
        while (peerCharged(c.pid) + want > kMaxPeerPendingBytes) {
            const int victim = idlest(c.fd, [&](const Conn& o) { return o.pid == c.pid && stalledHolder(o); });
            if (victim < 0)
                return false;
            logDrop(reading[victim], "stalled; its room is needed");
            dropReading(victim);
        }
    }
    for (;;) {
        size_t now = pendingBytes.load();
        while (want <= kSmallRequest || now + want <= kMaxPendingBytes) {
            // Another thread may change the total in between; a failed exchange reloads now, and
            // the limit is checked again with the new value.
            if (pendingBytes.compare_exchange_weak(now, now + want)) {
                c.charged = want;
                return true;
            }
        }
        const int victim = idlest(c.fd, stalledHolder);
        if (victim < 0)
            return false;
        logDrop(reading[victim], "stalled; its room is needed");
        dropReading(victim);
    }
}

void MessageDispatcher::Private::acceptAll(int listenFd, WindowHandle target)
{
    // A bounded number per call gives other windows their turn; epoll reports the listener again
    // while connections are still queued.
    for (int i = 0; i < 64; ++i) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // EAGAIN: all taken
        }
        ucred cred{};
        if (!peerCredentials(fd, &cred) || cred.uid != ::getuid()) {
            logLine("window " + std::to_string(target) + ": request from user " + std::to_string(cred.uid) + " (pid " +
                    std::to_string(cred.pid) + ") refused");
            ::close(fd);
            continue;
        }
        if (reading.size() >= kMaxPendingConnections) {
            const int victim = idlest(-1, [](const Conn&) { return true; });
            logDrop(reading[victim], "dropped to make room for a new one");
            dropReading(victim);
        }
        Conn c;
        c.fd = fd;
        c.target = target;
        c.pid = cred.pid;
        c.accepted = c.lastProgress = steadyMs();
        reading.emplace(fd, std::move(c));
        watch(fd);
        readSome(fd); // the request is usually there already
    }
}

void MessageDispatcher::Private::readSome(int fd)
{
    auto it = reading.find(fd);
    // The descriptor may come from an epoll batch in which an earlier event already dropped the
    // connection, so an unknown one is ignored.
    if (it == reading.end())
        return;
    Conn& c = it->second;
    using State = wire::RequestReader::State;
    for (;;) {
        if (c.reader.state() == State::Complete)
            break;
        // The header has told the length by now, so the room is reserved before reading on.
        // Without room the connection leaves epoll, which would otherwise keep reporting its
        // unread bytes.
        if (c.reader.state() == State::Payload && c.charged == 0 && !makeRoom(c)) {
            if (!c.paused) {
                c.paused = true;
                unwatch(fd);
            }
            return;
        }
        const wire::RequestReader::Space space = c.reader.space();
        const ssize_t n = ::recv(fd, space.data, space.size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            // A connection closed before sending anything is a liveness probe; anything else is a broken sender.
            if (c.reader.received() != 0)
                logLine("window " + std::to_string(c.target) + ": incomplete request from pid " +
                        std::to_string(c.pid));
            dropReading(fd);
            return;
        }
        c.lastProgress = steadyMs();
        const State s = c.reader.commit(size_t(n));
        if (s == State::BadMagic || s == State::TooLarge) {
            logLine("window " + std::to_string(c.target) + ": " +
                    (s == State::BadMagic ? "malformed request" : "request too large") + " from pid " +
                    std::to_string(c.pid));
            dropReading(fd);
            return;
        }
    }
    // A finished connection waits for dispatch outside epoll, or the level-triggered watch would
    // report its hang-up again and again. Its charge moves along with it into ready.
    if (!c.paused)
        unwatch(fd);
    c.paused = false;
    ready.push_back(std::move(c));
    reading.erase(it);
}

void MessageDispatcher::Private::resumePaused()
{
    std::vector<std::pair<std::int64_t, int>> waiting;
    for (const auto& [fd, c] : reading)
        if (c.paused)
            waiting.emplace_back(c.accepted, fd);
    std::sort(waiting.begin(), waiting.end());
    for (const auto& [when, fd] : waiting) {
        // readSome can drop other connections through makeRoom, so each descriptor is looked up
        // afresh.
        auto it = reading.find(fd);
        if (it == reading.end() || !it->second.paused)
            continue;
        // Stops rather than skips, so that a large request isn't overtaken by later, smaller ones.
        // The limit per sender isn't looked at here; makeRoom may pause the connection again.
        if (pendingBytes.load() + it->second.reader.header().length > kMaxPendingBytes)
            break;
        it->second.paused = false;
        // The time spent paused must not count as idle time.
        it->second.lastProgress = steadyMs();
        watch(fd);
        readSome(fd);
    }
}

void MessageDispatcher::Private::expire()
{
    std::uint64_t ticks = 0;
    // The timer stays readable until its count is read, and epoll would keep reporting it.
    [[maybe_unused]] const ssize_t n = ::read(timerFd, &ticks, sizeof ticks);
    const std::int64_t now = steadyMs();
    std::vector<int> late;
    for (const auto& [fd, c] : reading)
        if (deadlineOf(c) <= now)
            late.push_back(fd);
    for (const int fd : late) {
        logDrop(reading[fd], "did not arrive in time");
        dropReading(fd);
    }
}

void MessageDispatcher::Private::collect()
{
    epoll_event events[64];
    for (;;) {
        // A zero timeout only fetches what is ready. A full batch of 64 means there may be more,
        // so the loop goes round again.
        const int n = ::epoll_wait(epfd, events, 64, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == timerFd) {
                expire();
            } else if (auto l = listeners.find(fd); l != listeners.end()) {
                acceptAll(fd, l->second);
            } else {
                readSome(fd);
            }
        }
        if (n < 64)
            break;
    }
    resumePaused();
    armTimer();
}

bool MessageDispatcher::Private::dispatch(Conn c)
{
    // Copying the shared pointer keeps the handler alive even if it replaces itself or destroys
    // its window while it runs.
    std::shared_ptr<MessageHandler> handler;
    if (auto w = windows.find(c.target); w != windows.end())
        handler = w->second->d->handler;
    else {
        release(c);
        ::close(c.fd); // the window went away meanwhile: no answer, as for a destroyed window
        return false;
    }
    WindowMessage m;
    m.window = c.target;
    m.msg = c.reader.header().msg;
    m.wParam = c.reader.header().wParam;
    m.lParam = c.reader.header().lParam;
    m.data = c.reader.takePayload();
    // The payload is now the message's own, and the handler may run long or send messages itself,
    // so its room is given back first.
    release(c);
    m.senderPid = c.pid;
    std::int64_t result = 0;
    try {
        if (handler && *handler)
            result = (*handler)(m);
    } catch (const std::exception& e) {
        logLine("window " + std::to_string(c.target) + ": handler failed: " + e.what());
    } catch (...) {
        logLine("window " + std::to_string(c.target) + ": handler failed");
    }
    // The sender may have given up; then the reply goes nowhere, as it should.
    const auto reply = wire::encodeReply(result);
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE, and MSG_DONTWAIT keeps a
    // full socket from blocking the thread.
    [[maybe_unused]] const ssize_t n = ::send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(c.fd);
    return true;
}

// Also discards requests that are complete but not yet handled. The caller closes listenFd
// afterwards, once it is out of epoll.
void MessageDispatcher::Private::forgetWindow(WindowHandle h, int listenFd)
{
    windows.erase(h);
    listeners.erase(listenFd);
    unwatch(listenFd);
    std::vector<int> gone;
    for (const auto& [fd, c] : reading)
        if (c.target == h)
            gone.push_back(fd);
    for (const int fd : gone)
        dropReading(fd);
    for (auto it = ready.begin(); it != ready.end();) {
        if (it->target == h) {
            release(*it);
            ::close(it->fd);
            it = ready.erase(it);
        } else {
            ++it;
        }
    }
    armTimer();
}

MessageDispatcher::MessageDispatcher() : d(std::make_unique<Private>())
{
    d->epfd = ::epoll_create1(EPOLL_CLOEXEC);
    d->timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (d->epfd < 0 || d->timerFd < 0)
        logLine(std::string("cannot create the dispatcher: ") + std::strerror(errno));
    d->watch(d->timerFd);
}

MessageDispatcher::~MessageDispatcher()
{
    // pendingBytes outlives this dispatcher, so charges left in it would shrink the room of the
    // others.
    for (auto& [fd, c] : d->reading) {
        Private::release(c);
        ::close(fd);
    }
    for (auto& c : d->ready) {
        Private::release(c);
        ::close(c.fd);
    }
    if (d->timerFd >= 0)
        ::close(d->timerFd);
    if (d->epfd >= 0)
        ::close(d->epfd);
}

MessageDispatcher& MessageDispatcher::current()
{
    if (!tlsDispatcher)
        tlsDispatcher.reset(new MessageDispatcher);
    return *tlsDispatcher;
}

int MessageDispatcher::fd() const
{
    return d->epfd;
}

int MessageDispatcher::processPending()
{
    d->collect();
    int handled = 0;
    while (!d->ready.empty()) {
        Private::Conn c = std::move(d->ready.front());
        // Taken off the queue before dispatch, since the handler may come back here or destroy a
        // window, and both change ready.
        d->ready.pop_front();
        if (d->dispatch(std::move(c)))
            ++handled;
        if (d->ready.empty()) { // room freed may let requests that waited for it finish
            d->resumePaused();
            d->armTimer();
        }
    }
    return handled;
}

int MessageDispatcher::waitAndProcess(int timeoutMs)
{
    pollfd p{d->epfd, POLLIN, 0};
    // Complete requests are no longer in epoll, so poll would not wake for them.
    if (d->ready.empty()) {
        const int n = ::poll(&p, 1, timeoutMs);
        if (n <= 0)
            return 0;
    }
    return processPending();
}

void MessageDispatcher::setRequestArrivalTimeout(int ms)
{
    // Connections already waiting are affected too, once armTimer next runs, because deadlineOf
    // reads the value afresh.
    incompleteRequestMs = std::max(1, ms);
}

void MessageDispatcher::setLogSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard lock(logMutex());
    logSink() = std::move(sink);
}

} // namespace glim::platform
