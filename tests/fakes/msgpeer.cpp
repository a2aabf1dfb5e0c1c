// A process with one message window, for cross-process tests. It prints "ready <handle>" once registered and one
// line per message it handles, and quits on WM_DESTROY or when its standard input closes. What it answers:
//   WM_COPYDATA dwData 1: the number of bytes
//   WM_COPYDATA dwData 2: first sends WM_COPYDATA dwData 3 with "re:" + the bytes to the window in wParam, then
//                         answers 1000 + that send's result (-1 when it failed)
//   WM_COPYDATA dwData 4: the sender's pid as the connection reports it
//   WM_COPYDATA dwData 5: FNV-1a (32 bit) of the bytes
//   WM_USER+1:            blocks wParam ms without serving anything (a hung window), then answers 77
//   WM_USER+2:            takes the bytes as its new title, answers 1
//   WM_USER+3:            marks itself activated, answers 1
//   anything else:        0
// Usage: glimfake_msgpeer --class <name> [--title <text>] [--visible]

#include "platform/core/messagewindow.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace glim::platform;

namespace {

std::uint32_t fnv1a(const std::string& s)
{
    std::uint32_t h = 2166136261u;
    for (const char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

} // namespace

int main(int argc, char** argv)
{
    MessageWindow::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--class" && i + 1 < argc)
            options.className = argv[++i];
        else if (a == "--title" && i + 1 < argc)
            options.title = argv[++i];
        else if (a == "--visible")
            options.visible = true;
    }
    if (options.className.empty()) {
        std::fprintf(stderr, "usage: glimfake_msgpeer --class <name> [--title <text>] [--visible]\n");
        return 1;
    }

    bool running = true;
    std::unique_ptr<MessageWindow> window;
    auto handler = [&](const WindowMessage& m) -> std::int64_t {
        std::printf("msg %u %llu %zu %d\n", m.msg, static_cast<unsigned long long>(m.lParam), m.data.size(),
                    int(m.senderPid));
        std::fflush(stdout);
        if (m.msg == WM_COPYDATA) {
            switch (m.lParam) {
            case 1:
                return std::int64_t(m.data.size());
            case 2: {
                const SendResult r = sendMessage(m.wParam, WM_COPYDATA, window->handle(), 3, "re:" + m.data, 10000);
                return 1000 + (r.ok() ? r.result : -1);
            }
            case 4:
                return m.senderPid;
            case 5:
                return fnv1a(m.data);
            default:
                return 0;
            }
        }
        if (m.msg == WM_USER + 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(m.wParam));
            return 77;
        }
        if (m.msg == WM_USER + 2)
            return window->setTitle(m.data) ? 1 : 0;
        if (m.msg == WM_USER + 3)
            return window->markActivated() ? 1 : 0;
        if (m.msg == WM_DESTROY) {
            running = false;
            return 0;
        }
        return 0;
    };

    std::string error;
    window = MessageWindow::create(options, handler, &error);
    if (!window) {
        std::fprintf(stderr, "cannot create window: %s\n", error.c_str());
        return 2;
    }
    std::printf("ready %llu\n", static_cast<unsigned long long>(window->handle()));
    std::fflush(stdout);

    MessageDispatcher& dispatcher = MessageDispatcher::current();
    while (running) {
        pollfd p[2] = {{dispatcher.fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0)
            continue;
        if (p[0].revents & POLLIN)
            dispatcher.processPending();
        if (p[1].revents & (POLLIN | POLLHUP)) {
            char buf[256];
            if (::read(STDIN_FILENO, buf, sizeof buf) <= 0)
                break;
        }
    }
    window.reset();
    std::printf("bye\n");
    return 0;
}
