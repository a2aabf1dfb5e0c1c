/*
 * Sends one message to a window and brings back its answer. A target owned by the calling thread
 * has its handler called directly; other targets are reached through a Unix socket with one
 * connection per message: connect, check the peer's user, write header and data, read a fixed-size
 * reply. One deadline covers all of these steps. Wherever the socket would block, waitServing()
 * also serves this thread's own windows, so two windows that send to each other at the same time
 * don't wait in vain; a handler may thus run in the middle of a send.
 */
#include "platform/core/messagewindow_p.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace glim::platform {

using namespace message_internal;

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
            // poll() passes over a negative fd, so a thread without a dispatcher just waits on the
            // first entry.
            pollfd p[2] = {{fd, events, 0}, {disp ? disp->fd() : -1, POLLIN, 0}};
            // The cap of 1 << 30 ms keeps the value within int; the loop works out the time left
            // again after each wake-up.
            const int n = ::poll(p, 2, int(std::min<std::int64_t>(left, 1 << 30)));
            if (n < 0 && errno != EINTR)
                return Wait::TimedOut;
            if (n <= 0)
                continue;
            if (p[1].revents & POLLIN)
                disp->processPending();
            // An error or hang-up counts as ready too: the caller's next send() or recv() then
            // reports what happened.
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
                // With fd -1 nothing can become ready, so this is a pause of about 2 ms that still
                // serves the dispatcher.
                waitServing(-1, 0, std::min(deadline, steadyMs() + 2));
                continue;
            }
            if (e == ENOENT || e == ENOTDIR)
                return failure(SendError::NoSuchWindow, "no window at " + path);
            // The socket file is there but nobody listens, as after a killed process. Files of a
            // window in this process are kept, and a sender that knows only a path passes handle 0
            // and removes nothing.
            if (e == ECONNREFUSED) {
                if (staleHandle != 0 && !detail::isLocalWindow(staleHandle))
                    removeWindowFiles(dir, staleHandle);
                return failure(SendError::NoSuchWindow, "window at " + path + " is gone");
            }
            return failure(SendError::Failed, "cannot connect to " + path + ": " + std::strerror(e));
        }
        ucred cred{};
        // Checked before the first byte goes out, so no message data reaches another user's
        // process.
        if (!peerCredentials(fd, &cred) || cred.uid != ::getuid())
            return failure(SendError::Refused, "window at " + path + " belongs to another user");

        const auto header = wire::encodeRequestHeader({msg, wParam, lParam, static_cast<std::uint32_t>(data.size())});
        const char* parts[2] = {reinterpret_cast<const char*>(header.data()), data.data()};
        size_t sizes[2] = {header.size(), data.size()};
        for (int part = 0; part < 2; ++part) {
            size_t done = 0;
            while (done < sizes[part]) {
                // MSG_NOSIGNAL turns a closed peer into an EPIPE error; without it SIGPIPE would
                // by default end the process.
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
            // Also reached when recv() returns 0, the peer's close before the whole reply was in.
            return failure(SendError::Refused, "window at " + path + " closed without an answer");
        }
        SendResult r;
        if (!wire::decodeReply(reply, &r.result))
            return failure(SendError::Failed, "malformed answer from " + path);
        return r;
    }

    // Null for a window of another thread, even one in this process; sendMessage() then goes
    // through the socket.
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
        // The copied shared_ptr keeps the handler alive while it runs, even if it replaces itself
        // or destroys its window. For the same case, w must not be used after the call.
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
            // The exception stops here and the sender gets the default result.
            logLine("window " + std::to_string(m.window) + ": handler failed");
        }
        return r;
    }
};

SendResult sendMessage(WindowHandle target, std::uint32_t msg, std::uint64_t wParam, std::uint64_t lParam,
                       std::string_view data, int timeoutMs)
{
    // The limit also keeps the size within the header's 32-bit length field.
    if (data.size() > wire::kMaxPayload)
        return failure(SendError::TooLarge, "message data larger than 16 MiB");
    if (target == 0)
        return failure(SendError::NoSuchWindow, "no window 0");
    // timeoutMs has no effect on this path: the handler runs to its end before sendMessage()
    // returns.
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
    // A path carries no handle, so there is no direct call and no removal of stale files.
    return SendOperation::send(socketPath, 0, {}, msg, wParam, lParam, data,
                               timeoutMs > 0 ? timeoutMs : kDefaultSendTimeoutMs);
}

} // namespace glim::platform
