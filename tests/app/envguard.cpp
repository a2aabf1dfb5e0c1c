// Preloaded into a program under test: a variable added to the environment while the process has more than one
// thread ends it with a message on standard error. Adding one may move the environment's table, and a thread reading
// the table at that moment (libraries read it without any lock) reads freed memory.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// From /proc/self/status, without allocating; 0 when it can't be read.
int threadCount()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    buf[n] = '\0';
    const char* line = std::strstr(buf, "\nThreads:");
    return line ? std::atoi(line + 9) : 0;
}

bool isSet(const char* name, std::size_t len)
{
    for (char** ep = environ; ep && *ep; ++ep)
        if (std::strncmp(*ep, name, len) == 0 && (*ep)[len] == '=')
            return true;
    return false;
}

void check(const char* name, std::size_t len)
{
    if (isSet(name, len))
        return;
    const int threads = threadCount();
    if (threads > 1) {
        std::fprintf(stderr, "envguard: %.*s added to the environment with %d threads running\n", int(len), name,
                     threads);
        std::fflush(stderr);
        std::abort();
    }
}

} // namespace

extern "C" int setenv(const char* name, const char* value, int overwrite)
{
    using Fn = int (*)(const char*, const char*, int);
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "setenv"));
    if (name)
        check(name, std::strlen(name));
    return real(name, value, overwrite);
}

extern "C" int putenv(char* entry)
{
    using Fn = int (*)(char*);
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "putenv"));
    if (const char* eq = entry ? std::strchr(entry, '=') : nullptr)
        check(entry, std::size_t(eq - entry));
    return real(entry);
}
