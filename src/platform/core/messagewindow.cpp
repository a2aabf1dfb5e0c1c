/*
 * Creates, describes and removes message windows, and holds the logging, socket and lookup helpers
 * the dispatcher shares. create binds a socket, adds it to the calling thread's dispatcher, enters
 * the handle in a table for the whole process and last writes the description; the destructor
 * takes these away again. Requests are then served by the dispatcher, which finds the handler
 * through the window. The setters change the description in memory first and then rewrite it on
 * disk. The table and the log sink have their own mutexes, but a window's own fields have none.
 */
#include "platform/core/messagewindow.h"
#include "platform/core/messagewindow_p.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace glim::platform {

namespace message_internal {

// Counts from an arbitrary start and isn't moved by clock changes, so it suits deadlines but not
// stored times, which use currentTimeMs.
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
    // The sink is copied and then called without the lock, so it may log or replace itself without
    // a deadlock. Several threads can be inside it at once.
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

std::mutex& localMutex()
{
    static std::mutex m;
    return m;
}

// Hold localMutex while using the map, as windows on all threads of the process share it.
std::map<WindowHandle, const MessageDispatcher*>& localWindows()
{
    static std::map<WindowHandle, const MessageDispatcher*> m;
    return m;
}

bool fillAddress(const std::string& path, sockaddr_un* addr)
{
    *addr = {};
    // The terminating zero must fit too: with the 108 bytes Linux gives sun_path, 107 characters
    // pass and 108 are refused.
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

} // namespace message_internal

using namespace message_internal;

namespace detail {
// True for a window of any thread in this process, not just the calling one.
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

bool MessageWindow::Private::rewrite()
{
    std::string error;
    if (writeWindowInfo(dir, info, &error))
        return true;
    logLine("window " + std::to_string(info.handle) + ": " + error);
    return false;
}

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
    // Both names must fit, since the socket is bound under one and reached by the other.
    if (!fillAddress(tmp, &addr) || path.size() >= sizeof addr.sun_path)
        return fail("window folder path too long for a socket: " + dir);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(std::string("cannot create a socket: ") + std::strerror(errno));
    ::unlink(tmp.c_str());
    // The steps run in this order so that the socket has its final mode and a queue before it gets
    // its public name.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(tmp.c_str(), 0600) != 0 ||
        ::listen(fd, 128) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
        // Built before close and unlink, which could overwrite errno.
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
    // Written last, so whoever finds the window through its description meets a socket that is
    // already watched.
    if (!writeWindowInfo(dir, info, &err))
        return fail("cannot register window: " + err); // the destructor undoes the rest
    return w;
}

MessageWindow::~MessageWindow()
{
    if (!d->dispatcher)
        return;
    // The files go first, so that new senders stop finding the window while it is taken apart. The
    // dispatcher must stop watching the socket before it is closed, as the number may be reused at
    // once.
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
    if (d->info.title == title)
        return true;
    d->info.title = title;
    return d->rewrite();
}

bool MessageWindow::setVisible(bool visible)
{
    if (d->info.visible == visible)
        return true;
    d->info.visible = visible;
    return d->rewrite();
}

// If activated is 5000, a clock reading of 5000 or even 4000 gives 5001.
bool MessageWindow::markActivated()
{
    // Strictly increasing, so two activations within one millisecond still order.
    d->info.activated = std::max(currentTimeMs(), d->info.activated + 1);
    return d->rewrite();
}

} // namespace glim::platform
