/*
 * Carries commands through a pipe, so that one poll can wait for the inbox and an event source
 * together. post() writes a command's eight bytes and wait() takes one command back per call;
 * those still in the pipe make the next wait() return at once.
 */
#include "platform/core/commandchannel.h"

#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <unistd.h>

namespace glim::platform {

CommandChannel::CommandChannel()
{
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) == 0) {
        m_readFd = fds[0];
        m_writeFd = fds[1];
    } else {
        m_error = errno;
    }
}

CommandChannel::~CommandChannel()
{
    for (int fd : {m_readFd, m_writeFd})
        if (fd >= 0)
            ::close(fd);
}

void CommandChannel::post(std::uint64_t command)
{
    // Eight bytes to a pipe arrive whole and in order.
    if (m_writeFd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(m_writeFd, &command, sizeof command);
    }
}

CommandChannel::Wake CommandChannel::wait(int sourceFd)
{
    Wake wake;
    for (;;) {
        // poll skips a negative descriptor, so with a sourceFd of -1 only a command ends the wait.
        pollfd fds[2] = {{m_readFd, POLLIN, 0}, {sourceFd, POLLIN, 0}};
        const int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            wake.failed = true;
            return wake;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t command = 0;
            if (::read(m_readFd, &command, sizeof command) == sizeof command) {
                wake.hasCommand = true;
                wake.command = command;
            }
        }
        // Both can be set in one Wake: a command does not hide a ready source.
        wake.sourceReady = sourceFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR));
        return wake;
    }
}

} // namespace glim::platform
