/*
 * Launches a helper program with one end of a socket pair as its descriptor 3 and exchanges
 * fixed-size packets with it over the other end. A successful start() leaves the descriptor and
 * pid that the other methods work on, and stop() clears both. Closing the socket is the request to
 * leave, so stop() does that before it waits, kills or reaps. receive() runs the same stop()
 * itself once it finds the peer gone.
 */
#include "platform/triggergrabholder.h"

#include "platform/childprocess.h"
#include "platform/core/heldprocess.h"
#include "platform/core/programnames.h"
#include "platform/programmodule.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace glim::platform {

namespace {

// How long the holder has to ungrab and leave once its socket is closed.
constexpr int kLeaveMs = 500;

} // namespace

bool TriggerGrabHolder::start(QString* why)
{
    stop();
    const QString path = programModuleFolder() + QLatin1Char('/') + QString::fromUtf8(programs::kKeyGrabHolder.data(),
                                                                                        int(programs::kKeyGrabHolder.size()));
    QByteArray program = QFile::encodeName(path);
    if (::access(program.constData(), X_OK) != 0) {
        *why = QStringLiteral("%1 can't be run (%2)").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    int ends[2] = {-1, -1};
    // SOCK_SEQPACKET keeps packet boundaries, so one recv() yields one whole packet. Close-on-exec
    // keeps both ends out of other programs this process may start.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        *why = QStringLiteral("no socket for it (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    char* argv[] = {program.data(), nullptr};
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child: async-signal-safe calls only. Its end of the socket becomes descriptor 3, open across exec.
        if (!enterChildSetUp(ChildLimits{}, parent))
            ::_exit(127);
        // dup2() onto the same number would leave close-on-exec set, so an end that already is 3
        // has the flag cleared instead.
        if (ends[1] == 3)
            ::fcntl(3, F_SETFD, 0);
        else if (::dup2(ends[1], 3) != 3)
            ::_exit(127);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        *why = QStringLiteral("it could not be started (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_fd = ends[0];
    m_pid = pid;
    return true;
}

void TriggerGrabHolder::stop()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_pid <= 0)
        return;
    // Not reaped yet, so the pid is still the holder's own.
    const HeldProcess holder = HeldProcess::child(m_pid);
    if (!holder.waitForEnd(kLeaveMs))
        holder.signalGroupAsReaper(SIGKILL);
    int status = 0;
    // A signal can interrupt the wait; without the retry the pid would be forgotten with the
    // process still unreaped.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = 0;
}

bool TriggerGrabHolder::send(const GrabPacket& packet)
{
    if (m_fd < 0)
        return false;
    return ::send(m_fd, &packet, sizeof packet, MSG_DONTWAIT | MSG_NOSIGNAL) == ssize_t(sizeof packet);
}

bool TriggerGrabHolder::receive(GrabPacket* packet, int waitMs, bool* gone)
{
    *gone = false;
    if (m_fd < 0)
        return false;
    if (waitMs > 0) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            return false;
    }
    const ssize_t n = ::recv(m_fd, packet, sizeof *packet, MSG_DONTWAIT);
    if (n == ssize_t(sizeof *packet))
        return true;
    // Zero bytes mean the holder closed its end, which can show here because start() closed this
    // process's copy of that end. An empty queue or a signal leaves the holder running.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        stop();
        *gone = true;
    }
    return false;
}

} // namespace glim::platform
