#include "platform/core/heldprocess.h"

#include "platform/core/processes.h"

#include <cerrno>
#include <csignal>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace glim::platform {

namespace {

// waitid's id type for a process descriptor (Linux 5.4); glibc 2.36's idtype_t does not name it yet.
constexpr auto kByDescriptor = idtype_t(3);

// Through syscall(2): glibc 2.36's <sys/pidfd.h> declares its wrappers without C linkage, unusable from C++.
int openDescriptor(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

} // namespace

HeldProcess::HeldProcess(HeldProcess&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_pid(std::exchange(other.m_pid, 0))
{
}

HeldProcess& HeldProcess::operator=(HeldProcess&& other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
        m_pid = std::exchange(other.m_pid, 0);
    }
    return *this;
}

void HeldProcess::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_pid = 0;
}

HeldProcess HeldProcess::child(pid_t pid)
{
    if (pid <= 0)
        return {};
    const int fd = openDescriptor(pid);
    return fd >= 0 ? HeldProcess(fd, pid) : HeldProcess();
}

HeldProcess HeldProcess::found(pid_t pid, const std::function<bool(pid_t)>& stillTheOne)
{
    if (pid <= 0 || pid == ::getpid())
        return {};
    HeldProcess opened(openDescriptor(pid), pid);
    if (!opened.held())
        return {};
    // The check reads /proc by pid: it speaks of the opened process only if that one still runs after it.
    if (!stillTheOne(pid) || !opened.running())
        return {};
    return opened;
}

HeldProcess HeldProcess::found(pid_t pid, std::uint64_t startTime)
{
    return found(pid, [startTime](pid_t p) { return startTime != 0 && processStartTime(p) == startTime; });
}

bool HeldProcess::running() const
{
    pollfd end{m_fd, POLLIN, 0};
    return m_fd >= 0 && ::poll(&end, 1, 0) == 0;
}

bool HeldProcess::waitForEnd(std::chrono::microseconds wait) const
{
    if (m_fd < 0)
        return true;
    pollfd end{m_fd, POLLIN, 0};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    const timespec limit{time_t(seconds.count()),
                         long(std::chrono::duration_cast<std::chrono::nanoseconds>(wait - seconds).count())};
    int ready = 0;
    while ((ready = ::ppoll(&end, 1, wait.count() < 0 ? nullptr : &limit, nullptr)) < 0 && errno == EINTR) {
    }
    return ready != 0;
}

bool HeldProcess::signal(int sig) const
{
    return m_fd >= 0 && ::syscall(SYS_pidfd_send_signal, m_fd, sig, nullptr, 0) == 0;
}

bool HeldProcess::isUnreapedChild() const
{
    // An unreaped child of ours answers; a reaped one, or a process that is not our child, does not.
    siginfo_t info{};
    return m_fd >= 0 && ::waitid(kByDescriptor, id_t(m_fd), &info, WEXITED | WNOHANG | WNOWAIT | __WALL) == 0;
}

bool HeldProcess::signalGroupAsReaper(int sig) const
{
    // Anything else is left alone: a descriptor opened after the reap may be of another process.
    if (!isUnreapedChild())
        return false;
    if (m_pid != ::getpgrp())
        ::kill(-m_pid, sig);
    return signal(sig);
}

int HeldProcess::signalGroupFromAnyThread(int sig) const
{
    if (!running())
        return signal(sig) ? 1 : 0;
    const pid_t self = ::getpid();
    std::vector<HeldProcess> members;
    for (const ProcessInfo& p : listProcesses()) {
        if (p.processGroup != m_pid || p.pid == m_pid || p.pid == self)
            continue;
        HeldProcess member = found(p.pid, [leader = m_pid](pid_t q) {
            ProcessInfo now;
            return processInfo(q, &now) && now.processGroup == leader;
        });
        if (member.held())
            members.push_back(std::move(member));
    }
    // Each was in the group while the leader ran; it ran until now, so that group was its.
    int signalled = 0;
    if (running()) {
        for (const HeldProcess& member : members)
            signalled += member.signal(sig) ? 1 : 0;
    }
    return signalled + (signal(sig) ? 1 : 0);
}

} // namespace glim::platform
