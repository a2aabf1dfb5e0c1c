#include "platform/childprocess.h"

#include "platform/core/heldprocess.h"
#include "platform/core/processes.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace glim::platform {

namespace {

void setLimit(int resource, rlim_t soft, rlim_t hard) noexcept
{
    const struct rlimit limit {
        soft, hard
    };
    ::setrlimit(resource, &limit);
}

} // namespace

bool enterChildSetUp(const ChildLimits& limits, pid_t parent) noexcept
{
    // A group of its own: its whole tree can be ended with one signal, and a terminal's signals stay Glim's.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before the signal was armed: then the child was handed to another process already.
    if (::getppid() != parent)
        return false;
    if (limits.maxAddressSpace > 0)
        setLimit(RLIMIT_AS, rlim_t(limits.maxAddressSpace), rlim_t(limits.maxAddressSpace));
    if (limits.cpuSeconds > 0)
        setLimit(RLIMIT_CPU, rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds) + 1);
    if (limits.maxFileBytes >= 0)
        limitFileSizeOfThisProcess(std::uint64_t(limits.maxFileBytes));
    setLimit(RLIMIT_CORE, 0, 0);
    // Refused where standard output is no pipe, or past the system's bound: the pipe stays as it was then.
    if (limits.outputPipeBytes > 0)
        ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, limits.outputPipeBytes);
    return true;
}

void prepareChild(QProcess& process, const ChildLimits& limits)
{
    process.setChildProcessModifier([limits, parent = ::getpid()] {
        if (!enterChildSetUp(limits, parent))
            ::_exit(127);
    });
}

void killChildGroup(qint64 pid)
{
    // Never this process or its own group: a pid that is not a child leading its group is left alone.
    if (pid <= 1 || pid == ::getpid() || pid == ::getpgrp())
        return;
    HeldProcess::child(pid_t(pid)).signalGroupAsReaper(SIGKILL);
}

bool isChildAlive(qint64 pid)
{
    return pid > 0 && isOwnProcess(pid_t(pid));
}

quint64 ChildRegistry::enlist(Ending ending)
{
    std::lock_guard lock(m_mutex);
    const quint64 id = m_nextId++;
    m_endings.emplace(id, std::move(ending));
    return id;
}

void ChildRegistry::withdraw(quint64 id)
{
    std::lock_guard lock(m_mutex);
    m_endings.erase(id);
}

void ChildRegistry::endAll()
{
    std::lock_guard lock(m_mutex);
    if (m_ended.exchange(true))
        return;
    for (const auto& [id, ending] : m_endings)
        ending();
}

ChildRegistry& applicationChildren()
{
    // Never destroyed: its children may outlive the statics of this file.
    static auto* registry = new ChildRegistry;
    static std::mutex watchMutex;
    static QPointer<QCoreApplication> watched;
    std::lock_guard lock(watchMutex);
    QCoreApplication* app = QCoreApplication::instance();
    if (app && watched != app) {
        watched = app;
        QObject::connect(
            app, &QCoreApplication::aboutToQuit, app, [] { registry->endAll(); }, Qt::DirectConnection);
        qAddPostRoutine([] { registry->endAll(); });
    }
    return *registry;
}

} // namespace glim::platform
