// Message round trip to a window of another process: connect, request, the receiver's handler, reply. The receiver
// is a forked child serving one window with the core dispatcher. Besides Google Benchmark's mean, each run reports
// the median round trip in microseconds (median_us).

#include "platform/core/messagewindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace glim::platform;

namespace {

struct Receiver {
    pid_t pid = 0;
    WindowHandle handle = 0;
    int toChild = -1;

    ~Receiver()
    {
        if (pid > 0) {
            ::close(toChild); // the child quits when this closes
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// Forks the receiving process once; it answers WM_COPYDATA with the number of bytes received.
Receiver& receiver()
{
    static Receiver r = [] {
        Receiver out;
        int up[2], down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0)
            std::abort();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(up[0]);
            ::close(down[1]);
            MessageWindow::Options o;
            o.className = "GlimBenchReceiver";
            auto w = MessageWindow::create(o, [](const WindowMessage& m) { return std::int64_t(m.data.size()); });
            const WindowHandle h = w ? w->handle() : 0;
            if (::write(up[1], &h, sizeof h) != sizeof h)
                ::_exit(1);
            auto& d = MessageDispatcher::current();
            for (;;) {
                pollfd p[2] = {{d.fd(), POLLIN, 0}, {down[0], POLLIN, 0}};
                ::poll(p, 2, -1);
                if (p[1].revents)
                    break;
                d.processPending();
            }
            w.reset();
            ::_exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        out.pid = pid;
        out.toChild = down[1];
        if (::read(up[0], &out.handle, sizeof out.handle) != sizeof out.handle)
            out.handle = 0;
        ::close(up[0]);
        return out;
    }();
    return r;
}

void BM_MessageRoundTrip(benchmark::State& state)
{
    const WindowHandle h = receiver().handle;
    if (h == 0) {
        state.SkipWithError("no receiver window");
        return;
    }
    const std::string payload(size_t(state.range(0)), 'x');
    std::vector<double> us;
    us.reserve(100000);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const SendResult r = sendMessage(h, WM_COPYDATA, 0, 1, payload, 5000);
        const auto t1 = std::chrono::steady_clock::now();
        if (!r.ok() || r.result != std::int64_t(payload.size())) {
            state.SkipWithError(r.errorText.c_str());
            return;
        }
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::nth_element(us.begin(), us.begin() + us.size() / 2, us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(BM_MessageRoundTrip)->Arg(0)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
