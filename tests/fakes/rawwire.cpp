// Speaks the message-window wire format byte by byte to a socket path, without any of the sender's own checks, to
// test what a receiver does with requests it must refuse. Prints "connected", then "reply <result>", "closed" (the
// receiver hung up without an answer) or "timeout" (nothing for 20 s); "connect-failed <errno text>" when it can't
// connect.
// Usage: glimfake_rawwire <socket> request <msg> <wParam> <lParam> [<text>]
//        glimfake_rawwire <socket> badmagic | oversize | partial | stall
// (partial: part of the data, then end of sending; stall: part of the data, then waiting with the connection open)

#include "platform/core/wireformat.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace glim::platform;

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
