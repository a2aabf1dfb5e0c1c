// Test program: starts the crash reporter on the data folder given as argv[1] (with the version argv[2]) and then
// dies of the signal named by argv[3] ("segv" or "abort"), or exits 0 with "none".
#include "services/crashreporter.h"

#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
volatile int* g_null = nullptr;

__attribute__((noinline)) void crashHere(const char* how)
{
    if (std::strcmp(how, "segv") == 0)
        *g_null = 1;
    if (std::strcmp(how, "abort") == 0)
        std::abort();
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
