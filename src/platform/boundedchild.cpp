#include "platform/boundedchild.h"

#include "platform/childprocess.h"
#include "platform/platformlog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace glim::platform {

namespace {

constexpr qint64 kReadPiece = 1024 * 1024;

// Processor time a spare may use before its input on top of a run's own: what it sets up while it waits.
constexpr int kSpareStartCpuSeconds = 2;

// The application is ending: runs in progress and later ones end as Cancelled.
bool applicationEnding()
{
    return applicationChildren().ended();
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

// A program's argv and environment, made before vfork: after it, only async-signal-safe calls.
struct Command {
    std::vector<QByteArray> words;
    std::vector<std::string> env;

    Command(const QString& program, const QStringList& arguments)
    {
        words.push_back(QFile::encodeName(program));
        for (const QString& a : arguments)
            words.push_back(a.toLocal8Bit());
        for (char** e = environ; e && *e; ++e) {
            if (std::strncmp(*e, "MALLOC_ARENA_MAX=", 17) != 0)
                env.emplace_back(*e);
        }
        env.emplace_back("MALLOC_ARENA_MAX=2");
    }
};

// A started child: its process (leading its own group) and our ends of its standard input and output.
struct Child {
    pid_t pid = -1;
    int in = -1;
    int out = -1;
};

void closeChild(Child& child)
{
    closeFd(child.in);
    closeFd(child.out);
    child.pid = -1;
}

bool startChild(const Command& command, qint64 maxAddressSpace, int cpuSeconds, bool keepOutput, Child* child)
{
    std::vector<QByteArray> words = command.words;
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = command.env;
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    ChildLimits bounds;
    bounds.maxAddressSpace = maxAddressSpace;
    bounds.cpuSeconds = std::max(1, cpuSeconds);

    // Sockets rather than pipes: a write to a child that is gone fails with EPIPE instead of raising SIGPIPE here.
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0)
        return false;
    if (keepOutput && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out) != 0) {
        closeFd(in[0]);
        closeFd(in[1]);
        return false;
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
        if (!enterChildSetUp(bounds, parent))
            ::_exit(127);
        ::dup2(in[0], 0);
        // Close-on-exec: its copies on 1 and 2 stay, the descriptor itself goes with the exec.
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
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
        return false;
    }
    ::fcntl(in[1], F_SETFL, ::fcntl(in[1], F_GETFL) | O_NONBLOCK);
    if (out[0] >= 0)
        ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);
    ::shutdown(in[1], SHUT_RD);
    child->pid = pid;
    child->in = in[1];
    child->out = out[0];
    return true;
}

int waitOn(const BoundedChildPoll& poll, pollfd* fds, nfds_t count, int timeoutMs)
{
    return poll ? poll(fds, count, timeoutMs) : ::poll(fds, count, timeoutMs);
}

// A wait that failed for another reason than a signal: nothing can tell the child's end or output any more.
bool waitFailed(int ready)
{
    return ready < 0 && errno != EINTR;
}

// The processor time the child has used, in nanoseconds; -1 when it can't be read.
qint64 cpuNanoseconds(clockid_t clock)
{
    timespec t{};
    if (::clock_gettime(clock, &t) != 0)
        return -1;
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Hands the child its input and collects its output until it ends. `kernelCpuSeconds` is the processor-time limit
// it was started with; with `cpuFromInput` its processor time is also counted from here on, and it is killed once
// that reaches the limits' own. When `wholeAnswer` calls the ended output whole, the run returns WholeAnswer and the
// child is left to the caller to reap (child.pid stays set); otherwise it is reaped here.
BoundedChildResult feedChild(Child& child, const QByteArray& input, const BoundedChildLimits& limits,
                             const std::atomic_bool* cancel, int kernelCpuSeconds, bool cpuFromInput,
                             const BoundedChildPoll& poll, const BoundedChildSpare::AnswerCheck& wholeAnswer = {})
{
    BoundedChildResult result;
    result.pid = child.pid;
    const pid_t pid = child.pid;
    const ChildRegistry& children = applicationChildren();
    const auto stopped = [&children, cancel] { return children.ended() || (cancel && cancel->load()); };
    if (input.isEmpty())
        closeFd(child.in);
    clockid_t clock{};
    const bool counted = cpuFromInput && ::clock_getcpuclockid(pid, &clock) == 0;
    const qint64 cpuBase = counted ? cpuNanoseconds(clock) : -1;
    const qint64 cpuBudget = qint64(std::max(1, limits.cpuSeconds)) * 1000000000;

    int exitFd = int(::syscall(SYS_pidfd_open, pid, 0));
    qint64 written = 0;
    int status = 0;
    rusage usage{};
    bool ended = false;
    bool killed = false;
    QElapsedTimer clockTime;
    clockTime.start();

    const auto lost = [&] {
        const int error = errno;
        killAndReap(pid, &status, &usage);
        qCWarning(lcPlatform) << "[child] the wait on child" << pid << "failed:" << std::strerror(error) << "- killed";
        result.end = BoundedChildResult::End::Failed;
        killed = true;
    };

    while (!ended) {
        if (stopped() || (limits.wallMs > 0 && clockTime.hasExpired(limits.wallMs))) {
            killAndReap(pid, &status, &usage);
            result.end = stopped() ? BoundedChildResult::End::Cancelled : BoundedChildResult::End::TimedOut;
            killed = true;
            break;
        }
        if (cpuBase >= 0) {
            const qint64 used = cpuNanoseconds(clock);
            if (used >= 0 && used - cpuBase >= cpuBudget) {
                killAndReap(pid, &status, &usage);
                result.end = BoundedChildResult::End::CpuLimit;
                killed = true;
                break;
            }
        }
        pollfd fds[2];
        nfds_t count = 0;
        if (child.out >= 0)
            fds[count++] = {child.out, POLLIN, 0};
        if (child.in >= 0)
            fds[count++] = {child.in, POLLOUT, 0};
        if (count == 0) {
            // Nothing left to read or write: wait for the end, still watching the cancel flag. Its output closes
            // a little before it can be reaped: the process's descriptor tells the moment.
            if (wholeAnswer && wholeAnswer(result.output)) {
                closeFd(exitFd);
                closeFd(child.in);
                closeFd(child.out);
                result.end = BoundedChildResult::End::WholeAnswer;
                return result;
            }
            if (reapIfEnded(pid, &status, &usage))
                break;
            pollfd end{exitFd, POLLIN, 0};
            if (waitFailed(waitOn(poll, &end, exitFd >= 0 ? 1 : 0, exitFd >= 0 ? 50 : 5))) {
                lost();
                break;
            }
            continue;
        }
        const int ready = waitOn(poll, fds, count, 50);
        if (waitFailed(ready)) {
            lost();
            break;
        }
        for (nfds_t i = 0; ready > 0 && i < count; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == child.out) {
                // Straight into the result, in pieces growing with it: a picture of megabytes in few reads.
                const qsizetype had = result.output.size();
                const qint64 piece = std::clamp<qint64>(had, kReadPiece / 16, kReadPiece);
                const qsizetype room = qsizetype(std::min<qint64>(piece, limits.maxOutputBytes - had + 1));
                result.output.resize(had + room);
                const ssize_t n = ::read(child.out, result.output.data() + had, size_t(room));
                result.output.resize(had + std::max<qsizetype>(0, n));
                if (n > 0) {
                    if (result.output.size() > limits.maxOutputBytes) {
                        result.output.truncate(qsizetype(limits.maxOutputBytes));
                        killAndReap(pid, &status, &usage);
                        result.end = BoundedChildResult::End::OutputLimit;
                        killed = true;
                        ended = true;
                        break;
                    }
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    closeFd(child.out);
                }
            } else {
                const ssize_t n = ::send(child.in, input.constData() + written, size_t(input.size() - written),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                    written += n;
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || written >= input.size())
                    closeFd(child.in);
            }
        }
    }
    closeFd(exitFd);
    closeChild(child);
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
        if (result.signal == SIGXCPU || (result.signal == SIGKILL && used >= double(kernelCpuSeconds) - 0.05))
            result.end = BoundedChildResult::End::CpuLimit;
        else
            result.end = BoundedChildResult::End::Signalled;
    }
    return result;
}

} // namespace

struct BoundedChildSpare::SpareState {
    SpareState(const QString& program, const QStringList& arguments, const BoundedChildLimits& limits, int idleMs,
               BoundedChildPoll poll)
        : program(program), arguments(arguments), limits(limits), idleMs(idleMs), poll(std::move(poll)),
          wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
    }
    ~SpareState() { closeFd(wake); }

    // The spare, if there is one, for a run; and the next one asked for.
    Child take();
    // Reaps a child that has answered once it has ended; false when it can't be watched.
    bool reapLater(pid_t pid);
    void stop();

    const QString program;
    const QStringList arguments;
    const BoundedChildLimits limits;
    const int idleMs;
    const BoundedChildPoll poll;
    int wake;

    std::mutex mutex; // guards what follows
    Child spare;
    std::vector<std::pair<pid_t, int>> ending; // answered children and their process descriptors
    bool wanted = false;
    bool stopping = false;
    bool broken = false; // its wait failed: it keeps nothing any more
    std::thread thread;

    void loop();
    void notify();
};

void BoundedChildSpare::SpareState::notify()
{
    const std::uint64_t one = 1;
    if (wake >= 0 && ::write(wake, &one, sizeof one) < 0) {
        // Already signalled past what a counter holds: the keeper wakes all the same.
    }
}

Child BoundedChildSpare::SpareState::take()
{
    std::lock_guard lock(mutex);
    if (stopping || broken || applicationEnding())
        return {};
    Child child = spare;
    spare = {};
    wanted = true;
    // The keeping thread starts with the first run, and ends when the application does.
    if (!thread.joinable() && wake >= 0 && QCoreApplication::instance())
        thread = std::thread([this] { loop(); });
    notify();
    return child;
}

bool BoundedChildSpare::SpareState::reapLater(pid_t pid)
{
    std::lock_guard lock(mutex);
    if (stopping || broken || !thread.joinable())
        return false;
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return false;
    ending.emplace_back(pid, fd);
    notify();
    return true;
}

void BoundedChildSpare::SpareState::loop()
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point since;
    std::unique_lock lock(mutex);
    while (!stopping) {
        if (wanted && spare.pid <= 0 && !applicationEnding()) {
            lock.unlock();
            Child started;
            const bool ok = startChild(Command(program, arguments), limits.maxAddressSpace,
                                       limits.cpuSeconds + kSpareStartCpuSeconds, true, &started);
            lock.lock();
            if (ok)
                spare = started;
            else
                wanted = false; // not tried again before the next run
            since = Clock::now();
            continue;
        }
        const pid_t watched = spare.pid;
        int timeout = -1;
        if (watched > 0) {
            const auto left = std::chrono::milliseconds(idleMs) -
                              std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since);
            timeout = int(std::max<std::chrono::milliseconds::rep>(0, left.count()));
        }
        // A spare writes nothing before its input: anything on its output, its end included, means it is gone.
        std::vector<pollfd> fds{{wake, POLLIN, 0}, {watched > 0 ? spare.out : -1, POLLIN, 0}};
        for (const auto& [pid, fd] : ending)
            fds.push_back({fd, POLLIN, 0});
        lock.unlock();
        const int ready = waitOn(poll, fds.data(), nfds_t(fds.size()), timeout);
        if (waitFailed(ready)) {
            // Nothing tells a spare's death or an answered child's end any more: they are ended below, and runs
            // start afresh and reap their own children from now on.
            const int error = errno;
            lock.lock();
            qCWarning(lcPlatform) << "[child] the spare keeper's wait failed:" << std::strerror(error)
                                  << "- its children killed, no more spares";
            broken = true;
            break;
        }
        std::uint64_t count = 0;
        if (::read(wake, &count, sizeof count) < 0) {
            // Nothing was signalled: the poll ended for a child or the spare's idle time.
        }
        lock.lock();
        // Answered children that have ended; those added since are in the next poll.
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            const auto it = std::find_if(ending.begin(), ending.end(),
                                         [fd = fds[i].fd](const auto& e) { return e.second == fd; });
            if (it == ending.end())
                continue;
            const pid_t pid = it->first;
            int fd = it->second;
            ending.erase(it);
            closeFd(fd);
            int status = 0;
            rusage usage{};
            killAndReap(pid, &status, &usage);
        }
        if (stopping || watched <= 0 || spare.pid != watched)
            continue;
        const bool gone = fds[1].revents != 0;
        if (gone || Clock::now() - since >= std::chrono::milliseconds(idleMs)) {
            Child retired = spare;
            spare = {};
            // Started again by the next run, not now: a spare unused for so long, or one that dies, is not missed.
            wanted = false;
            lock.unlock();
            int status = 0;
            rusage usage{};
            killAndReap(retired.pid, &status, &usage);
            closeChild(retired);
            lock.lock();
        }
    }
    Child retired = spare;
    spare = {};
    std::vector<std::pair<pid_t, int>> left;
    left.swap(ending);
    lock.unlock();
    int status = 0;
    rusage usage{};
    if (retired.pid > 0) {
        killAndReap(retired.pid, &status, &usage);
        closeChild(retired);
    }
    for (auto& [pid, fd] : left) {
        killAndReap(pid, &status, &usage);
        closeFd(fd);
    }
}

void BoundedChildSpare::SpareState::stop()
{
    // One stop at a time without a lock of its own: the owner's comes after withdrawing from the application's.
    std::thread keeping;
    {
        std::lock_guard lock(mutex);
        stopping = true;
        keeping = std::move(thread);
        notify();
    }
    if (keeping.joinable())
        keeping.join();
}

BoundedChildSpare::BoundedChildSpare(const QString& program, const QStringList& arguments,
                                     const BoundedChildLimits& limits, int idleMs, BoundedChildPoll poll)
    : m_state(std::make_unique<SpareState>(program, arguments, limits, idleMs, std::move(poll)))
{
    m_enlisted = applicationChildren().enlist([state = m_state.get()] { state->stop(); });
}

BoundedChildSpare::~BoundedChildSpare()
{
    // Waits for the application's end if it is stopping this one now.
    applicationChildren().withdraw(m_enlisted);
    m_state->stop();
}

qint64 BoundedChildSpare::sparePid() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->spare.pid > 0 ? m_state->spare.pid : 0;
}

BoundedChildResult BoundedChildSpare::run(const QByteArray& input, const BoundedChildLimits& limits,
                                          const std::atomic_bool* cancel, const AnswerCheck& wholeAnswer)
{
    if (applicationEnding() || (cancel && cancel->load())) {
        BoundedChildResult result;
        result.end = BoundedChildResult::End::Cancelled;
        return result;
    }
    SpareState& state = *m_state;
    Child child;
    if (limits.keepOutput && limits.maxAddressSpace == state.limits.maxAddressSpace &&
        limits.cpuSeconds <= state.limits.cpuSeconds)
        child = state.take();
    if (child.pid > 0) {
        int status = 0;
        rusage usage{};
        // Died while it waited, and its keeper has not seen it yet.
        if (reapIfEnded(child.pid, &status, &usage))
            closeChild(child);
    }
    const bool spare = child.pid > 0;
    if (!spare && !startChild(Command(state.program, state.arguments), limits.maxAddressSpace, limits.cpuSeconds,
                              limits.keepOutput, &child))
        return {};
    BoundedChildResult result =
        spare ? feedChild(child, input, limits, cancel, state.limits.cpuSeconds + kSpareStartCpuSeconds, true,
                          state.poll, wholeAnswer)
              : feedChild(child, input, limits, cancel, std::max(1, limits.cpuSeconds), false, state.poll, wholeAnswer);
    if (result.end == BoundedChildResult::End::WholeAnswer && !state.reapLater(child.pid)) {
        int status = 0;
        rusage usage{};
        killAndReap(child.pid, &status, &usage);
    }
    return result;
}

bool boundedChildInputWaiting()
{
    pollfd fd{0, POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0;
}

void endBoundedChildOutput()
{
    ::close(1);
}

BoundedChildResult runBoundedChild(const QString& program, const QStringList& arguments, const QByteArray& input,
                                   const BoundedChildLimits& limits, const std::atomic_bool* cancel,
                                   const BoundedChildPoll& poll)
{
    BoundedChildResult result;
    if (applicationEnding() || (cancel && cancel->load())) {
        result.end = BoundedChildResult::End::Cancelled;
        return result;
    }
    Child child;
    if (!startChild(Command(program, arguments), limits.maxAddressSpace, limits.cpuSeconds, limits.keepOutput,
                    &child))
        return result;
    return feedChild(child, input, limits, cancel, std::max(1, limits.cpuSeconds), false, poll);
}

} // namespace glim::platform
