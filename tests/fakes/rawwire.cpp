// Speaks the message-window wire format byte by byte to a socket path, without any of the sender's own checks, to
// test what a receiver does with requests it must refuse. Prints "connected", then "reply <result>", "closed" (the
// receiver hung up without an answer) or "timeout" (nothing for 20 s); "connect-failed <errno text>" when it can't
// connect.
// Usage: glimfake_rawwire <socket> request <msg> <wParam> <lParam> [<text>]
//        glimfake_rawwire <socket> badmagic | oversize | partial | stall
//        glimfake_rawwire <socket> slowflood <connections> [reconnect]
//        glimfake_rawwire <socket> bigflood <connections>
// (partial: part of the data, then end of sending; stall: part of the data, then waiting with the connection open)
// The floods run until standard input ends. slowflood sends one byte every 1.5 s on each connection, prints
// "flooding <n>" once all are open and "all-closed" when the receiver has closed every one (with reconnect, a closed
// connection is opened again at once instead). bigflood sends requests of 16 MiB - 1 bytes but their last byte and
// prints "holding <open connections> <MiB sent>" once nothing more goes out for a second.

#include "platform/core/wireformat.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace glim::platform;

namespace {

int connectTo(const sockaddr_un& addr)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

long long nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool stdinEnded()
{
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    char c;
    return ::read(0, &c, 1) <= 0;
}

int slowFlood(const sockaddr_un& addr, int count, bool reconnect)
{
    wire::RequestHeader h;
    h.msg = 0x4A;
    const auto head = wire::encodeRequestHeader(h);
    struct Slot {
        int fd = -1;
        size_t sent = 0;
    };
    std::vector<Slot> conns(static_cast<size_t>(count));
    int open = 0;
    for (Slot& s : conns)
        if ((s.fd = connectTo(addr)) >= 0)
            ++open;
    std::printf("flooding %d\n", open);
    std::fflush(stdout);
    bool reported = false;
    long long next = nowMs() + 1500;
    while (!stdinEnded()) {
        std::vector<pollfd> fds;
        for (const Slot& s : conns)
            fds.push_back({s.fd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), 100);
        for (size_t i = 0; i < conns.size(); ++i) {
            if (conns[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char c;
            if (::recv(conns[i].fd, &c, 1, 0) <= 0) {
                ::close(conns[i].fd);
                conns[i] = {};
                if (reconnect)
                    conns[i].fd = connectTo(addr);
            }
        }
        if (nowMs() >= next) {
            next += 1500;
            for (Slot& s : conns) {
                if (s.fd < 0)
                    continue;
                if (::send(s.fd, head.data() + s.sent % head.size(), 1, MSG_NOSIGNAL) == 1)
                    ++s.sent;
            }
        }
        bool any = false;
        for (const Slot& s : conns)
            any = any || s.fd >= 0;
        if (!any && !reported) {
            std::printf("all-closed\n");
            std::fflush(stdout);
            reported = true;
        }
    }
    return 0;
}

int bigFlood(const sockaddr_un& addr, int count)
{
    wire::RequestHeader h;
    h.msg = 0x4A;
    h.length = wire::kMaxPayload - 1;
    const auto head = wire::encodeRequestHeader(h);
    std::string request(reinterpret_cast<const char*>(head.data()), head.size());
    request.resize(head.size() + h.length - 1, 'x'); // all but the last byte
    struct Slot {
        int fd = -1;
        size_t sent = 0;
    };
    std::vector<Slot> conns(static_cast<size_t>(count));
    for (Slot& s : conns)
        s.fd = connectTo(addr);
    long long lastProgress = nowMs();
    bool reported = false;
    while (!stdinEnded()) {
        std::vector<pollfd> fds;
        for (const Slot& s : conns)
            fds.push_back({s.fd, short(s.fd >= 0 && s.sent < request.size() ? POLLOUT : POLLIN), 0});
        ::poll(fds.data(), fds.size(), 100);
        for (size_t i = 0; i < conns.size(); ++i) {
            Slot& s = conns[i];
            if (s.fd < 0 || fds[i].revents == 0)
                continue;
            if (fds[i].revents & POLLOUT) {
                const ssize_t n = ::send(s.fd, request.data() + s.sent, request.size() - s.sent, MSG_NOSIGNAL);
                if (n > 0) {
                    s.sent += size_t(n);
                    lastProgress = nowMs();
                    continue;
                }
                if (n < 0 && (errno == EAGAIN || errno == EINTR))
                    continue;
            } else {
                char c;
                if (::recv(s.fd, &c, 1, 0) > 0)
                    continue;
            }
            ::close(s.fd);
            s.fd = -1;
        }
        if (!reported && nowMs() - lastProgress > 1000) {
            int open = 0;
            size_t sent = 0;
            for (const Slot& s : conns) {
                open += s.fd >= 0;
                sent += s.sent;
            }
            std::printf("holding %d %zu\n", open, sent >> 20);
            std::fflush(stdout);
            reported = true;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: glimfake_rawwire <socket> request|badmagic|oversize|partial|stall ...\n");
        return 1;
    }
    const std::string path = argv[1];
    const std::string mode = argv[2];
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path)
        return 1;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (mode == "slowflood" && argc >= 4)
        return slowFlood(addr, std::atoi(argv[3]), argc > 4 && std::string(argv[4]) == "reconnect");
    if (mode == "bigflood" && argc >= 4)
        return bigFlood(addr, std::atoi(argv[3]));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        std::printf("connect-failed %s\n", std::strerror(errno));
        return 0;
    }
    std::printf("connected\n");
    std::fflush(stdout);
    // Never wait forever on a receiver that neither answers nor hangs up.
    timeval tv{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    std::string out;
    wire::RequestHeader h;
    if (mode == "request" && argc >= 6) {
        h.msg = std::uint32_t(std::strtoul(argv[3], nullptr, 0));
        h.wParam = std::strtoull(argv[4], nullptr, 0);
        h.lParam = std::strtoull(argv[5], nullptr, 0);
        const std::string text = argc > 6 ? argv[6] : "";
        h.length = std::uint32_t(text.size());
        const auto head = wire::encodeRequestHeader(h);
        out.assign(reinterpret_cast<const char*>(head.data()), head.size());
        out += text;
    } else if (mode == "badmagic") {
        auto head = wire::encodeRequestHeader(h);
        head[0] ^= 0xFF;
        out.assign(reinterpret_cast<const char*>(head.data()), head.size());
    } else if (mode == "oversize") {
        h.msg = 0x4A;
        h.length = wire::kMaxPayload + 1; // only the header goes out: the receiver must refuse on the length alone
        const auto head = wire::encodeRequestHeader(h);
        out.assign(reinterpret_cast<const char*>(head.data()), head.size());
    } else if (mode == "partial" || mode == "stall") {
        h.msg = 0x4A;
        h.length = 100;
        const auto head = wire::encodeRequestHeader(h);
        out.assign(reinterpret_cast<const char*>(head.data()), head.size());
        out += "only part";
    } else {
        return 1;
    }
    if (::send(fd, out.data(), out.size(), MSG_NOSIGNAL) != ssize_t(out.size())) {
        std::printf("closed\n");
        return 0;
    }
    if (mode == "partial")
        ::shutdown(fd, SHUT_WR); // the rest never comes
    unsigned char reply[wire::kReplySize];
    size_t have = 0;
    while (have < sizeof reply) {
        const ssize_t n = ::recv(fd, reply + have, sizeof reply - have, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            std::printf("timeout\n"); // neither answered nor hung up
            return 0;
        }
        if (n <= 0)
            break;
        have += size_t(n);
    }
    std::int64_t result = 0;
    if (have == sizeof reply && wire::decodeReply(reply, &result))
        std::printf("reply %lld\n", static_cast<long long>(result));
    else
        std::printf("closed\n");
    return 0;
}
