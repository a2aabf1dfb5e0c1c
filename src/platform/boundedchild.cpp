#include "platform/boundedchild.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace glim::platform {

namespace {

std::atomic_bool gStopping{false};

void registerStopAtExit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (QCoreApplication::instance())
            qAddPostRoutine(stopBoundedChildren);
    });
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Reaps the child once it has ended, its process group killed first (while the pid can't be reused yet).
bool reapIfEnded(pid_t pid, int* status, rusage* usage)
{
    siginfo_t info{};
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid)
        return false;
    ::kill(-pid, SIGKILL);
    while (::wait4(pid, status, 0, usage) < 0 && errno == EINTR) {
    }
    return true;
}

void killAndReap(pid_t pid, int* status, rusage* usage)
{
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (::wait4(pid, status, 0, usage) < 0 && errno == EINTR) {
    }
}

} // namespace

void stopBoundedChildren()
{
    gStopping.store(true);
}

BoundedChildResult runBoundedChild(const QString& program, const QStringList& arguments, const QByteArray& input,
                                   const BoundedChildLimits& limits, const std::atomic_bool* cancel)
{
    registerStopAtExit();
    BoundedChildResult result;
    const auto stopped = [cancel] { return gStopping.load() || (cancel && cancel->load()); };
    if (stopped()) {
        result.end = BoundedChildResult::End::Cancelled;
        return result;
    }
    // Everything the child needs is made before vfork: after it, only async-signal-safe calls.
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> words{path};
    for (const QString& a : arguments)
        words.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        if (std::strncmp(*e, "MALLOC_ARENA_MAX=", 17) != 0)
            env.emplace_back(*e);
    }
    env.emplace_back("MALLOC_ARENA_MAX=2");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const rlim_t addressSpace = limits.maxAddressSpace > 0 ? rlim_t(limits.maxAddressSpace) : RLIM_INFINITY;
    const rlim_t cpu = rlim_t(std::max(1, limits.cpuSeconds));

    // Sockets rather than pipes: a write to a child that is gone fails with EPIPE instead of raising SIGPIPE here.
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0)
        return result;
    if (limits.keepOutput && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out) != 0) {
        closeFd(in[0]);
        closeFd(in[1]);
        return result;
    }
    const pid_t parent = ::getpid();
    // vfork: the child shares the parent's memory until execve, so a large parent costs no page-table copy; it
    // only sets its limits and descriptors, then runs the program.
    // Signals stay blocked until the child has put the parent's handlers back to their defaults: a handler run in
    // the child before execve would run on the parent's memory.
    sigset_t all, old;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t pid = ::vfork();
    if (pid == 0) {
        for (int sig = 1; sig < NSIG; ++sig) {
            struct sigaction action {};
            if (::sigaction(sig, nullptr, &action) == 0 && action.sa_handler != SIG_DFL &&
                action.sa_handler != SIG_IGN) {
                action.sa_handler = SIG_DFL;
                action.sa_flags = 0;
                ::sigaction(sig, &action, nullptr);
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
        ::setpgid(0, 0);
        // Goes with its parent, even one that crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        const struct rlimit as{addressSpace, addressSpace};
        ::setrlimit(RLIMIT_AS, &as);
        const struct rlimit time{cpu, cpu + 1};
        ::setrlimit(RLIMIT_CPU, &time);
        const struct rlimit core{0, 0};
        ::setrlimit(RLIMIT_CORE, &core);
        ::dup2(in[0], 0);
        const int null = ::open("/dev/null", O_WRONLY);
        if (out[1] >= 0)
            ::dup2(out[1], 1);
        else if (null >= 0)
            ::dup2(null, 1);
        if (null >= 0)
            ::dup2(null, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    closeFd(in[0]);
    closeFd(out[1]);
    if (pid < 0) {
        closeFd(in[1]);
        closeFd(out[0]);
        return result;
    }
    ::fcntl(in[1], F_SETFL, ::fcntl(in[1], F_GETFL) | O_NONBLOCK);
    if (out[0] >= 0)
        ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);
    ::shutdown(in[1], SHUT_RD);
    if (input.isEmpty())
        closeFd(in[1]);

    qint64 written = 0;
    int status = 0;
    rusage usage{};
    bool ended = false;
    bool killed = false;
    char buffer[65536];
    QElapsedTimer clock;
    clock.start();
    while (!ended) {
        if (stopped() || (limits.wallMs > 0 && clock.hasExpired(limits.wallMs))) {
            killAndReap(pid, &status, &usage);
            result.end = stopped() ? BoundedChildResult::End::Cancelled : BoundedChildResult::End::TimedOut;
            killed = true;
            break;
        }
        pollfd fds[2];
        nfds_t count = 0;
        if (out[0] >= 0)
            fds[count++] = {out[0], POLLIN, 0};
        if (in[1] >= 0)
            fds[count++] = {in[1], POLLOUT, 0};
        if (count == 0) {
            // Nothing left to read or write: wait for the end, still watching the cancel flag.
            if (reapIfEnded(pid, &status, &usage))
                break;
            ::poll(nullptr, 0, 20);
            continue;
        }
        const int ready = ::poll(fds, count, 50);
        if (ready < 0 && errno != EINTR)
            break;
        for (nfds_t i = 0; ready > 0 && i < count; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == out[0]) {
                const ssize_t n = ::read(out[0], buffer, sizeof buffer);
                if (n > 0) {
                    if (result.output.size() + n > limits.maxOutputBytes) {
                        killAndReap(pid, &status, &usage);
                        result.end = BoundedChildResult::End::OutputLimit;
                        killed = true;
                        ended = true;
                        break;
                    }
                    result.output.append(buffer, n);
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    closeFd(out[0]);
                }
            } else {
                const ssize_t n = ::send(in[1], input.constData() + written, size_t(input.size() - written),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                    written += n;
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || written >= input.size())
                    closeFd(in[1]);
            }
        }
    }
    closeFd(in[1]);
    closeFd(out[0]);
    if (killed)
        return result;
    if (WIFEXITED(status)) {
        result.end = BoundedChildResult::End::Exited;
        result.exitCode = WEXITSTATUS(status);
        if (result.exitCode == 127 && result.output.isEmpty())
            result.end = BoundedChildResult::End::NotStarted;
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        const double used = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        // The soft limit sends SIGXCPU, the hard one a second later SIGKILL.
        if (result.signal == SIGXCPU || (result.signal == SIGKILL && used >= double(cpu) - 0.05))
            result.end = BoundedChildResult::End::CpuLimit;
        else
            result.end = BoundedChildResult::End::Signalled;
    }
    return result;
}

} // namespace glim::platform
