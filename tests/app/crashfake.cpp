// Test program: starts the crash reporter on the data folder given as argv[1] (with the version argv[2]) and then
// dies of the signal named by argv[3] ("segv", "abort", "overflow": its stack runs out, "threadoverflow": a thread's
// stack runs out), or exits 0 with "none".
#include "services/crashreporter.h"

#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {
volatile int* g_null = nullptr;

// Recurses until the stack is gone; the frame and the use after the call keep the compiler from making it a loop.
__attribute__((noinline)) int deeper(int n)
{
    volatile char frame[512];
    frame[0] = char(n);
    if (n < 0) // never: the stack runs out long before
        return 0;
    return deeper(n + 1) + frame[0];
}

__attribute__((noinline)) void crashHere(const char* how)
{
    if (std::strcmp(how, "segv") == 0)
        *g_null = 1;
    if (std::strcmp(how, "abort") == 0)
        std::abort();
    if (std::strcmp(how, "overflow") == 0)
        std::printf("%d\n", deeper(0));
    if (std::strcmp(how, "threadoverflow") == 0) {
        std::thread t([] { std::printf("%d\n", deeper(0)); });
        t.join();
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const bool ok =
        initCrashReporter(QString::fromLocal8Bit(argv[1]), QStringLiteral("Glim"), QString::fromLocal8Bit(argv[2]));
    std::printf("%s\n", ok ? "started" : "not started");
    std::fflush(stdout);
    crashHere(argv[3]);
    std::printf("closed %d\n", closeCrashReporter() ? 1 : 0);
    return 0;
}
