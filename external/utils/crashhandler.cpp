#include "crashhandler.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace glim_crash {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// Everything the handler reads is prepared here beforehand: it may only use async-signal-safe calls.
char g_dir[4096];
char g_release[256];
bool g_debug = false;
volatile sig_atomic_t g_installed = 0;
volatile sig_atomic_t g_inHandler = 0;
struct sigaction g_previous[kSignalCount];
char* g_altStack = nullptr;

// A signal stack is per thread: a thread that overflows its own stack can only run the handler on one of these.
constexpr size_t kAltStackSize = 64 * 1024;

struct ThreadSignalStack {
    void* memory = nullptr;
    ~ThreadSignalStack()
    {
        if (!memory)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        std::free(memory);
    }
};
thread_local ThreadSignalStack t_signalStack;

void giveThreadSignalStack()
{
    stack_t current{};
    if (!g_installed || t_signalStack.memory || ::sigaltstack(nullptr, &current) != 0 ||
        !(current.ss_flags & SS_DISABLE))
        return;
    void* memory = std::malloc(kAltStackSize);
    if (!memory)
        return;
    stack_t ss{};
    ss.ss_sp = memory;
    ss.ss_size = kAltStackSize;
    if (::sigaltstack(&ss, nullptr) != 0) {
        std::free(memory);
        return;
    }
    t_signalStack.memory = memory;
}

struct ThreadStart {
    void* (*run)(void*);
    void* arg;
};

void* startThread(void* p)
{
    const ThreadStart start = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    giveThreadSignalStack();
    return start.run(start.arg);
}

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

size_t appendStr(char* buf, size_t pos, size_t cap, const char* s)
{
    while (*s && pos + 1 < cap)
        buf[pos++] = *s++;
    buf[pos] = '\0';
    return pos;
}

size_t appendNum(char* buf, size_t pos, size_t cap, unsigned long long v)
{
    char tmp[24];
    int n = 0;
    do {
        tmp[n++] = char('0' + v % 10);
        v /= 10;
    } while (v && n < 24);
    while (n > 0 && pos + 1 < cap)
        buf[pos++] = tmp[--n];
    buf[pos] = '\0';
    return pos;
}

void writeAll(int fd, const char* s, size_t len)
{
    while (len > 0) {
        const ssize_t n = ::write(fd, s, len);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return;
        }
        s += n;
        len -= size_t(n);
    }
}

void onSignal(int sig)
{
    if (!g_inHandler) {
        g_inHandler = 1;
        char path[4200];
        size_t p = appendStr(path, 0, sizeof path, g_dir);
        p = appendStr(path, p, sizeof path, "/crash-");
        p = appendNum(path, p, sizeof path, (unsigned long long)::time(nullptr));
        p = appendStr(path, p, sizeof path, "-");
        p = appendNum(path, p, sizeof path, (unsigned long long)::getpid());
        appendStr(path, p, sizeof path, ".txt");
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            char head[768];
            size_t h = appendStr(head, 0, sizeof head, "crash report\nrelease: ");
            h = appendStr(head, h, sizeof head, g_release);
            h = appendStr(head, h, sizeof head, "\nsignal: ");
            h = appendNum(head, h, sizeof head, (unsigned long long)sig);
            h = appendStr(head, h, sizeof head, " (");
            h = appendStr(head, h, sizeof head, signalName(sig));
            h = appendStr(head, h, sizeof head, ")\npid: ");
            h = appendNum(head, h, sizeof head, (unsigned long long)::getpid());
            h = appendStr(head, h, sizeof head, "\nbacktrace:\n");
            writeAll(fd, head, h);
            void* frames[64];
            const int count = ::backtrace(frames, 64);
            ::backtrace_symbols_fd(frames, count, fd);
            ::close(fd);
            if (g_debug) {
                writeAll(2, "crash report written: ", 22);
                writeAll(2, path, std::strlen(path));
                writeAll(2, "\n", 1);
            }
        }
    }
    // Die the way the process would have without us, so the parent sees the real signal.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

bool makeDirs(const std::string& path)
{
    if (path.empty())
        return false;
    std::string cur;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        cur = path.substr(0, pos);
        if (cur.empty())
            continue;
        if (::mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

int init(const Options& options)
{
    if (g_installed)
        return -3;
    std::string dir = options.databasePath;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (dir.size() >= sizeof g_dir || !makeDirs(dir))
        return -2;
    std::snprintf(g_dir, sizeof g_dir, "%s", dir.c_str());
    std::snprintf(g_release, sizeof g_release, "%s", options.release.c_str());
    g_debug = options.debug;

    // backtrace() loads its unwinder on first use; do that now rather than inside the handler.
    void* warm[2];
    ::backtrace(warm, 2);

    if (!g_altStack) {
        const size_t size = 64 * 1024;
        g_altStack = static_cast<char*>(std::malloc(size));
        if (g_altStack) {
            stack_t ss{};
            ss.ss_sp = g_altStack;
            ss.ss_size = size;
            ::sigaltstack(&ss, nullptr);
        }
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK;
    for (size_t i = 0; i < kSignalCount; ++i) {
        if (::sigaction(kSignals[i], &sa, &g_previous[i]) != 0) {
            for (size_t j = 0; j < i; ++j)
                ::sigaction(kSignals[j], &g_previous[j], nullptr);
            return -4;
        }
    }
    g_installed = 1;
    return 0;
}

int close()
{
    if (!g_installed)
        return -1;
    for (size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    g_installed = 0;
    return 0;
}

bool isInstalled()
{
    return g_installed != 0;
}

} // namespace glim_crash

// Every thread of the program (Qt's, the standard library's, ours) starts through here, so each gets its own signal
// stack while the handler is installed.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*run)(void*), void* arg)
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    if (!real)
        return EAGAIN;
    auto* start = new (std::nothrow) glim_crash::ThreadStart{run, arg};
    if (!start)
        return real(thread, attr, run, arg);
    const int rc = real(thread, attr, &glim_crash::startThread, start);
    if (rc != 0)
        delete start;
    return rc;
}
