#include "platform/core/messagewindow.h"

#include "platform/core/requestreader.h"
#include "platform/core/wireformat.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

namespace glim::platform {

namespace {

// A request that has not fully arrived within this time is dropped (its sender is stuck or gone).
std::atomic<std::int64_t> incompleteRequestMs{30000};
// Half-read requests held at once; past this the idlest one makes room, so a new client always gets in.
constexpr size_t kMaxPendingConnections = 256;
// A header is 28 bytes: a sender that cannot deliver them at once is slow or hostile.
constexpr std::int64_t kHeaderMs = 2000;
// A payload that makes no progress this long is dropped.
constexpr std::int64_t kIdlePayloadMs = 5000;
// A request idle this long gives up its buffer when another needs room.
constexpr std::int64_t kStalledMs = 500;
// Payload bytes the requests being read may hold, in the whole process and for the connections of one sending
// process. A request reserves its whole length once its header is checked (its buffer still grows only with what
// arrives), so every request that got room can finish; one that finds none waits unread, its bytes in the kernel's
// buffers, until room is freed. Small requests always get room: the connection cap bounds them.
constexpr size_t kMaxPendingBytes = 24u * 1024u * 1024u;
constexpr size_t kMaxPeerPendingBytes = wire::kMaxPayload;
constexpr size_t kSmallRequest = 64 * 1024;
std::atomic<size_t> pendingBytes{0};

std::int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::mutex& logMutex()
{
    static std::mutex m;
    return m;
}

std::function<void(const std::string&)>& logSink()
{
    static std::function<void(const std::string&)> sink;
    return sink;
}

void logLine(const std::string& text)
{
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard lock(logMutex());
        sink = logSink();
    }
    if (sink)
        sink("[wnd] " + text);
    else
        std::fprintf(stderr, "[wnd] %s\n", text.c_str());
}

// Handles of this process's windows, and the dispatcher that owns each (compared, never dereferenced across threads).
std::mutex& localMutex()
{
    static std::mutex m;
    return m;
}

std::map<WindowHandle, const MessageDispatcher*>& localWindows()
{
    static std::map<WindowHandle, const MessageDispatcher*> m;
    return m;
}

thread_local std::unique_ptr<MessageDispatcher> tlsDispatcher;

bool fillAddress(const std::string& path, sockaddr_un* addr)
{
    *addr = {};
    if (path.size() >= sizeof addr->sun_path)
        return false;
    addr->sun_family = AF_UNIX;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool peerCredentials(int fd, ucred* cred)
{
    socklen_t len = sizeof *cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, cred, &len) == 0 && len == sizeof *cred;
}

SendResult failure(SendError e, std::string text)
{
    SendResult r;
    r.error = e;
    r.errorText = std::move(text);
    return r;
}

} // namespace

namespace detail {
bool isLocalWindow(WindowHandle h)
{
    std::lock_guard lock(localMutex());
    return localWindows().count(h) != 0;
}
} // namespace detail

const char* sendErrorName(SendError e)
{
    switch (e) {
    case SendError::None:
        return "ok";
    case SendError::Timeout:
        return "timeout";
    case SendError::NoSuchWindow:
        return "no such window";
    case SendError::Refused:
        return "refused";
    case SendError::TooLarge:
        return "too large";
    case SendError::Failed:
        return "failed";
    }
    return "failed";
}

// ---------------------------------------------------------------------------------------------------------------

struct MessageWindow::Private {
    MessageDispatcher* dispatcher = nullptr;
    std::string dir;
    WindowInfo info;
    int listenFd = -1;
    std::shared_ptr<MessageHandler> handler;

    bool rewrite()
    {
        std::string error;
        if (writeWindowInfo(dir, info, &error))
            return true;
        logLine("window " + std::to_string(info.handle) + ": " + error);
        return false;
    }
};

struct MessageDispatcher::Private {
    struct Conn {
        int fd = -1;
        WindowHandle target = 0;
        pid_t pid = 0;
        std::int64_t accepted = 0;
        std::int64_t lastProgress = 0;
        wire::RequestReader reader;
        size_t charged = 0;  // bytes of pendingBytes this connection holds
        bool paused = false; // waiting for buffer room, not watched
    };

    int epfd = -1;
    int timerFd = -1;
    std::map<int, WindowHandle> listeners; // listening fd -> window
    std::map<WindowHandle, MessageWindow*> windows;
    std::map<int, Conn> reading; // connections whose request is still arriving
    std::deque<Conn> ready;      // complete requests in arrival order, their connections open for the reply

    void watch(int fd)
    {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        ::epoll_ctl(epfd, EPOLL_CTL_ADD, fd, &ev);
    }

    void unwatch(int fd) { ::epoll_ctl(epfd, EPOLL_CTL_DEL, fd, nullptr); }

    static std::int64_t deadlineOf(const Conn& c)
    {
        const std::int64_t arrival = incompleteRequestMs.load();
        if (c.reader.state() == wire::RequestReader::State::Header)
            return c.accepted + std::min(arrival, kHeaderMs);
        if (c.paused) // waiting by our choice
            return c.accepted + arrival;
        return std::min(c.accepted + arrival, c.lastProgress + std::min(arrival, kIdlePayloadMs));
    }

    void armTimer()
    {
        std::int64_t earliest = 0;
        for (const auto& [fd, c] : reading) {
            const std::int64_t d = deadlineOf(c);
            if (earliest == 0 || d < earliest)
                earliest = d;
        }
        itimerspec spec{};
        if (earliest != 0) {
            const std::int64_t in = std::max<std::int64_t>(1, earliest - steadyMs());
            spec.it_value.tv_sec = in / 1000;
            spec.it_value.tv_nsec = (in % 1000) * 1000000;
        }
        ::timerfd_settime(timerFd, 0, &spec, nullptr);
    }

    static void release(Conn& c)
    {
        pendingBytes -= c.charged;
        c.charged = 0;
    }

    void dropReading(int fd)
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

    void logDrop(const Conn& c, const char* why)
    {
        logLine("window " + std::to_string(c.target) + ": request from pid " + std::to_string(c.pid) + " " + why);
    }

    // The connection other than `except` that has gone longest without progress, among those `eligible` accepts;
    // -1 when none. Connections paused by us count as less idle than any that stalled on their own.
    template <typename Pred> int idlest(int except, Pred eligible) const
    {
        int best = -1;
        std::pair<bool, std::int64_t> bestKey{};
        for (const auto& [fd, c] : reading) {
            if (fd == except || !eligible(c))
                continue;
            const std::pair<bool, std::int64_t> key{c.paused, c.lastProgress};
            if (best < 0 || key < bestKey) {
                best = fd;
                bestKey = key;
            }
        }
        return best;
    }

    size_t peerCharged(pid_t pid) const
    {
        size_t sum = 0;
        for (const auto& [fd, c] : reading)
            if (c.pid == pid)
                sum += c.charged;
        return sum;
    }

    // Room for c's whole payload, made by dropping requests that stalled while holding room.
    bool makeRoom(Conn& c)
    {
        const size_t want = c.reader.header().length;
        const std::int64_t stalledBefore = steadyMs() - kStalledMs;
        auto stalledHolder = [&](const Conn& o) { return o.charged > 0 && o.lastProgress <= stalledBefore; };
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

    void acceptAll(int listenFd, WindowHandle target)
    {
        for (int i = 0; i < 64; ++i) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return; // EAGAIN: all taken
            }
            ucred cred{};
            if (!peerCredentials(fd, &cred) || cred.uid != ::getuid()) {
                logLine("window " + std::to_string(target) + ": request from user " + std::to_string(cred.uid) +
                        " (pid " + std::to_string(cred.pid) + ") refused");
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

    void readSome(int fd)
    {
        auto it = reading.find(fd);
        if (it == reading.end())
            return;
        Conn& c = it->second;
        using State = wire::RequestReader::State;
        for (;;) {
            if (c.reader.state() == State::Complete)
                break;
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
        if (!c.paused)
            unwatch(fd);
        c.paused = false;
        ready.push_back(std::move(c));
        reading.erase(it);
    }

    // Gives requests that waited for room another go, oldest first.
    void resumePaused()
    {
        std::vector<std::pair<std::int64_t, int>> waiting;
        for (const auto& [fd, c] : reading)
            if (c.paused)
                waiting.emplace_back(c.accepted, fd);
        std::sort(waiting.begin(), waiting.end());
        for (const auto& [when, fd] : waiting) {
            auto it = reading.find(fd);
            if (it == reading.end() || !it->second.paused)
                continue;
            if (pendingBytes.load() + it->second.reader.header().length > kMaxPendingBytes)
                break;
            it->second.paused = false;
            it->second.lastProgress = steadyMs();
            watch(fd);
            readSome(fd);
        }
    }

    void expire()
    {
        std::uint64_t ticks = 0;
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

    void collect()
    {
        epoll_event events[64];
        for (;;) {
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

    // Runs the handler of one complete request and answers it. The handler may send messages (and so re-enter
    // processPending) or destroy its own window; nothing here is held across the call.
    bool dispatch(Conn c)
    {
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
        [[maybe_unused]] const ssize_t n = ::send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(c.fd);
        return true;
    }

    void forgetWindow(WindowHandle h, int listenFd)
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
};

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
    if (d->ready.empty()) {
        const int n = ::poll(&p, 1, timeoutMs);
        if (n <= 0)
            return 0;
    }
    return processPending();
}

void MessageDispatcher::setRequestArrivalTimeout(int ms)
{
    incompleteRequestMs = std::max(1, ms);
}

void MessageDispatcher::setLogSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard lock(logMutex());
    logSink() = std::move(sink);
}

// ---------------------------------------------------------------------------------------------------------------

MessageWindow::MessageWindow() : d(std::make_unique<Private>()) {}

std::unique_ptr<MessageWindow> MessageWindow::create(const Options& options, MessageHandler handler, std::string* error)
{
    auto fail = [&](const std::string& text) -> std::unique_ptr<MessageWindow> {
        if (error)
            *error = text;
        logLine(text);
        return nullptr;
    };
    std::string err;
    const std::string dir = windowsDir(&err);
    if (dir.empty())
        return fail("no folder for windows: " + err);
    const WindowHandle h = allocateWindowHandle(dir, &err);
    if (h == 0)
        return fail("no window handle: " + err);

    const std::string path = windowSocketPath(dir, h);
    // Bound under a temporary name and renamed once listening, so the socket never refuses while being set up.
    const std::string tmp = dir + "/." + std::to_string(h) + ".sock.tmp";
    sockaddr_un addr{};
    if (!fillAddress(tmp, &addr) || path.size() >= sizeof addr.sun_path)
        return fail("window folder path too long for a socket: " + dir);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(std::string("cannot create a socket: ") + std::strerror(errno));
    ::unlink(tmp.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(tmp.c_str(), 0600) != 0 ||
        ::listen(fd, 128) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
        const std::string text = std::string("cannot listen on ") + path + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail(text);
    }

    std::unique_ptr<MessageWindow> w(new MessageWindow);
    w->d->dispatcher = &MessageDispatcher::current();
    w->d->dir = dir;
    w->d->listenFd = fd;
    w->d->handler = std::make_shared<MessageHandler>(std::move(handler));
    WindowInfo& info = w->d->info;
    info.handle = h;
    info.className = options.className;
    info.title = options.title;
    info.pid = ::getpid();
    info.created = currentTimeMs();
    info.activated = 0;
    info.visible = options.visible;
    info.bits = options.bits;

    auto* dp = w->d->dispatcher->d.get();
    dp->windows[h] = w.get();
    dp->listeners[fd] = h;
    dp->watch(fd);
    {
        std::lock_guard lock(localMutex());
        localWindows()[h] = w->d->dispatcher;
    }
    if (!writeWindowInfo(dir, info, &err))
        return fail("cannot register window: " + err); // the destructor undoes the rest
    return w;
}

MessageWindow::~MessageWindow()
{
    if (!d->dispatcher)
        return;
    removeWindowFiles(d->dir, d->info.handle);
    d->dispatcher->d->forgetWindow(d->info.handle, d->listenFd);
    ::close(d->listenFd);
    std::lock_guard lock(localMutex());
    localWindows().erase(d->info.handle);
}

WindowHandle MessageWindow::handle() const
{
    return d->info.handle;
}

WindowInfo MessageWindow::info() const
{
    return d->info;
}

std::string MessageWindow::socketPath() const
{
    return windowSocketPath(d->dir, d->info.handle);
}

void MessageWindow::setHandler(MessageHandler handler)
{
    // A handler running right now keeps its own copy alive until it returns.
    d->handler = std::make_shared<MessageHandler>(std::move(handler));
}

bool MessageWindow::setTitle(const std::string& title)
{
    d->info.title = title;
    return d->rewrite();
}

bool MessageWindow::setVisible(bool visible)
{
    d->info.visible = visible;
    return d->rewrite();
}

bool MessageWindow::markActivated()
{
    // Strictly increasing, so two activations within one millisecond still order.
    d->info.activated = std::max(currentTimeMs(), d->info.activated + 1);
    return d->rewrite();
}

// ---------------------------------------------------------------------------------------------------------------

struct SendOperation {
    enum class Wait { Ready, TimedOut };

    // Waits for `events` on fd until the deadline, serving the calling thread's own windows meanwhile.
    static Wait waitServing(int fd, short events, std::int64_t deadline)
    {
        MessageDispatcher* disp = tlsDispatcher.get();
        for (;;) {
            const std::int64_t left = deadline - steadyMs();
            if (left <= 0)
                return Wait::TimedOut;
            pollfd p[2] = {{fd, events, 0}, {disp ? disp->fd() : -1, POLLIN, 0}};
            const int n = ::poll(p, 2, int(std::min<std::int64_t>(left, 1 << 30)));
            if (n < 0 && errno != EINTR)
                return Wait::TimedOut;
            if (n <= 0)
                continue;
            if (p[1].revents & POLLIN)
                disp->processPending();
            if (p[0].revents & (events | POLLERR | POLLHUP))
                return Wait::Ready;
        }
    }

    static SendResult send(const std::string& path, WindowHandle staleHandle, const std::string& dir, std::uint32_t msg,
                           std::uint64_t wParam, std::uint64_t lParam, std::string_view data, int timeoutMs)
    {
        const std::int64_t deadline = steadyMs() + timeoutMs;
        sockaddr_un addr{};
        if (!fillAddress(path, &addr))
            return failure(SendError::Failed, "socket path too long: " + path);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return failure(SendError::Failed, std::string("cannot create a socket: ") + std::strerror(errno));
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};

        while (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            const int e = errno;
            if (e == EINTR)
                continue;
            if (e == EAGAIN) {
                // The receiver's backlog is full: try again shortly, serving our own windows meanwhile.
                if (steadyMs() >= deadline)
                    return failure(SendError::Timeout, "timed out connecting to " + path);
                waitServing(-1, 0, std::min(deadline, steadyMs() + 2));
                continue;
            }
            if (e == ENOENT || e == ENOTDIR)
                return failure(SendError::NoSuchWindow, "no window at " + path);
            if (e == ECONNREFUSED) {
                if (staleHandle != 0 && !detail::isLocalWindow(staleHandle))
                    removeWindowFiles(dir, staleHandle);
                return failure(SendError::NoSuchWindow, "window at " + path + " is gone");
            }
            return failure(SendError::Failed, "cannot connect to " + path + ": " + std::strerror(e));
        }
        ucred cred{};
        if (!peerCredentials(fd, &cred) || cred.uid != ::getuid())
            return failure(SendError::Refused, "window at " + path + " belongs to another user");

        const auto header = wire::encodeRequestHeader({msg, wParam, lParam, static_cast<std::uint32_t>(data.size())});
        const char* parts[2] = {reinterpret_cast<const char*>(header.data()), data.data()};
        size_t sizes[2] = {header.size(), data.size()};
        for (int part = 0; part < 2; ++part) {
            size_t done = 0;
            while (done < sizes[part]) {
                const ssize_t n = ::send(fd, parts[part] + done, sizes[part] - done, MSG_NOSIGNAL);
                if (n > 0) {
                    done += size_t(n);
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                    if (waitServing(fd, POLLOUT, deadline) == Wait::TimedOut)
                        return failure(SendError::Timeout, "timed out sending to " + path);
                    continue;
                }
                return failure(SendError::Refused, "window at " + path + " closed the connection");
            }
        }

        unsigned char reply[wire::kReplySize];
        size_t have = 0;
        while (have < sizeof reply) {
            const ssize_t n = ::recv(fd, reply + have, sizeof reply - have, 0);
            if (n > 0) {
                have += size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (waitServing(fd, POLLIN, deadline) == Wait::TimedOut)
                    return failure(SendError::Timeout, "no answer from " + path + " in time");
                continue;
            }
            return failure(SendError::Refused, "window at " + path + " closed without an answer");
        }
        SendResult r;
        if (!wire::decodeReply(reply, &r.result))
            return failure(SendError::Failed, "malformed answer from " + path);
        return r;
    }

    static MessageWindow* windowOfThisThread(WindowHandle h)
    {
        MessageDispatcher* disp = tlsDispatcher.get();
        if (!disp)
            return nullptr;
        const auto it = disp->d->windows.find(h);
        return it == disp->d->windows.end() ? nullptr : it->second;
    }

    static SendResult callDirect(MessageWindow* w, std::uint32_t msg, std::uint64_t wParam, std::uint64_t lParam,
                                 std::string_view data)
    {
        const std::shared_ptr<MessageHandler> handler = w->d->handler;
        WindowMessage m;
        m.window = w->handle();
        m.msg = msg;
        m.wParam = wParam;
        m.lParam = lParam;
        m.data.assign(data.data(), data.size());
        m.senderPid = ::getpid();
        SendResult r;
        try {
            if (handler && *handler)
                r.result = (*handler)(m);
        } catch (...) {
            logLine("window " + std::to_string(m.window) + ": handler failed");
        }
        return r;
    }
};

SendResult sendMessage(WindowHandle target, std::uint32_t msg, std::uint64_t wParam, std::uint64_t lParam,
                       std::string_view data, int timeoutMs)
{
    if (data.size() > wire::kMaxPayload)
        return failure(SendError::TooLarge, "message data larger than 16 MiB");
    if (target == 0)
        return failure(SendError::NoSuchWindow, "no window 0");
    if (MessageWindow* own = SendOperation::windowOfThisThread(target))
        return SendOperation::callDirect(own, msg, wParam, lParam, data);
    std::string err;
    const std::string dir = windowsDir(&err);
    if (dir.empty())
        return failure(SendError::Failed, "no folder for windows: " + err);
    return SendOperation::send(windowSocketPath(dir, target), target, dir, msg, wParam, lParam, data,
                               timeoutMs > 0 ? timeoutMs : kDefaultSendTimeoutMs);
}

SendResult sendMessageToSocket(const std::string& socketPath, std::uint32_t msg, std::uint64_t wParam,
                               std::uint64_t lParam, std::string_view data, int timeoutMs)
{
    if (data.size() > wire::kMaxPayload)
        return failure(SendError::TooLarge, "message data larger than 16 MiB");
    return SendOperation::send(socketPath, 0, {}, msg, wParam, lParam, data,
                               timeoutMs > 0 ? timeoutMs : kDefaultSendTimeoutMs);
}

} // namespace glim::platform
