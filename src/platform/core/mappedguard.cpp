#include "platform/core/mappedguard.h"

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>

namespace glim::platform {

namespace {

struct Region {
    sigjmp_buf env;
    volatile sig_atomic_t active = 0;
};

// Static TLS, so the signal handler reads it without any allocation.
__attribute__((tls_model("initial-exec"))) thread_local Region* t_region = nullptr;

struct sigaction g_previous {};

void onSigbus(int sig, siginfo_t* info, void* uc)
{
    Region* r = t_region;
    if (r && r->active) {
        r->active = 0;
        siglongjmp(r->env, 1);
    }
    // Not ours: behave as if we were never installed.
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) {
            g_previous.sa_sigaction(sig, info, uc);
            return;
        }
    } else if (g_previous.sa_handler == SIG_IGN) {
        return;
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler) {
        g_previous.sa_handler(sig);
        return;
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

void installOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_sigaction = onSigbus;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGBUS, &sa, &g_previous);
    });
}

struct CopyArgs {
    void* dst;
    const void* src;
    std::size_t n;
};

} // namespace

bool runMappedRead(void (*fn)(void*), void* ctx)
{
    installOnce();
    Region region;
    Region* const outer = t_region;
    t_region = &region;
    bool ok = false;
    // The signal mask is not saved: that is a system call on every read, and a text is read line by line. Only a
    // fault changes the mask (the handler runs with SIGBUS blocked and is left by a jump), so that path unblocks it.
    if (sigsetjmp(region.env, 0) == 0) {
        region.active = 1;
        fn(ctx);
        region.active = 0;
        ok = true;
    } else {
        sigset_t bus;
        sigemptyset(&bus);
        sigaddset(&bus, SIGBUS);
        ::pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
    }
    t_region = outer;
    return ok;
}

bool mappedCopy(void* dst, const void* src, std::size_t n)
{
    CopyArgs args{dst, src, n};
    return runMappedRead(
        [](void* c) {
            auto* a = static_cast<CopyArgs*>(c);
            std::memcpy(a->dst, a->src, a->n);
        },
        &args);
}

std::int64_t currentFileSize(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

} // namespace glim::platform
