#pragma once
// The insides of message windows shared by the window, its thread's dispatcher and the send operation.

#include "platform/core/messagewindow.h"
#include "platform/core/requestreader.h"
#include "platform/core/wireformat.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace glim::platform {

namespace message_internal {

// A request that has not fully arrived within this time is dropped (its sender is stuck or gone).
inline std::atomic<std::int64_t> incompleteRequestMs{30000};
// Half-read requests held at once; past this the idlest one makes room, so a new client always gets in.
inline constexpr size_t kMaxPendingConnections = 256;
// A header is 28 bytes: a sender that cannot deliver them at once is slow or hostile.
inline constexpr std::int64_t kHeaderMs = 2000;
// A payload that makes no progress this long is dropped.
inline constexpr std::int64_t kIdlePayloadMs = 5000;
// A request idle this long gives up its buffer when another needs room.
inline constexpr std::int64_t kStalledMs = 500;
// Payload bytes the requests being read may hold, in the whole process and for the connections of one sending
// process. A request reserves its whole length once its header is checked (its buffer still grows only with what
// arrives), so every request that got room can finish; one that finds none waits unread, its bytes in the kernel's
// buffers, until room is freed. Small requests always get room: the connection cap bounds them.
inline constexpr size_t kMaxPendingBytes = 24u * 1024u * 1024u;
inline constexpr size_t kMaxPeerPendingBytes = wire::kMaxPayload;
inline constexpr size_t kSmallRequest = 64 * 1024;
inline std::atomic<size_t> pendingBytes{0};

std::int64_t steadyMs();
std::mutex& logMutex();
std::function<void(const std::string&)>& logSink();
void logLine(const std::string& text);
// The calling thread's dispatcher, once it has one.
inline thread_local std::unique_ptr<MessageDispatcher> tlsDispatcher;
// Handles of this process's windows, and the dispatcher that owns each (compared, never dereferenced across threads).
std::mutex& localMutex();
std::map<WindowHandle, const MessageDispatcher*>& localWindows();
bool fillAddress(const std::string& path, sockaddr_un* addr);
bool peerCredentials(int fd, ucred* cred);
SendResult failure(SendError e, std::string text);

} // namespace message_internal

namespace detail {
// Whether a window of this process has that handle.
bool isLocalWindow(WindowHandle h);
} // namespace detail

struct MessageWindow::Private {
    MessageDispatcher* dispatcher = nullptr;
    std::string dir;
    WindowInfo info;
    int listenFd = -1;
    std::shared_ptr<MessageHandler> handler;

    bool rewrite();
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

    void watch(int fd);
    void unwatch(int fd) { ::epoll_ctl(epfd, EPOLL_CTL_DEL, fd, nullptr); }

    static std::int64_t deadlineOf(const Conn& c);
    void armTimer();
    static void release(Conn& c);
    void dropReading(int fd);
    void logDrop(const Conn& c, const char* why);
    // A flood drops thousands of connections a second: a few lines a second are written, the rest counted, so the
    // log neither grows without end nor slows the accepting down.
    std::int64_t dropLogSecond = 0;
    int dropLinesThisSecond = 0;
    std::uint64_t dropsUnlogged = 0;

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

    size_t peerCharged(pid_t pid) const;

    // Room for c's whole payload, made by dropping requests that stalled while holding room.
    bool makeRoom(Conn& c);
    void acceptAll(int listenFd, WindowHandle target);
    void readSome(int fd);

    // Gives requests that waited for room another go, oldest first.
    void resumePaused();
    void expire();
    void collect();

    // Runs the handler of one complete request and answers it. The handler may send messages (and so re-enter
    // processPending) or destroy its own window; nothing here is held across the call.
    bool dispatch(Conn c);
    void forgetWindow(WindowHandle h, int listenFd);
};

} // namespace glim::platform
