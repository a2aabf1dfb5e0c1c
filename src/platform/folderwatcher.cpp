/*
 * Holds one non-blocking inotify descriptor for one folder: open() creates it, poll() empties its
 * queue and close() releases it. Events are never decoded, so the caller learns only that
 * something changed.
 */
#include "platform/folderwatcher.h"

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace glim::platform {

FolderChangeWatch::~FolderChangeWatch()
{
    close();
}

bool FolderChangeWatch::open(const std::string& folder, int* error)
{
    // Reopening drops the earlier watch, even if the new one then fails.
    close();
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errno;
        return false;
    }
    const uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF |
                          IN_MOVE_SELF | IN_ONLYDIR;
    if (::inotify_add_watch(fd, folder.c_str(), mask) < 0) {
        if (error)
            *error = errno;
        ::close(fd);
        return false;
    }
    // Stored only once the watch exists, so isOpen() never reports a half-made one.
    m_fd = fd;
    return true;
}

FolderChangeWatch::Poll FolderChangeWatch::poll(int* error)
{
    if (m_fd < 0) {
        if (error)
            *error = EBADF;
        return Poll::Failed;
    }
    bool any = false;
    alignas(inotify_event) char buf[8192];
    while (true) {
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        // Keeps reading until EAGAIN, so a burst of events yields one Signalled.
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        // A read of 0 sets no errno, hence EIO.
        if (error)
            *error = n < 0 ? errno : EIO;
        return Poll::Failed;
    }
    return any ? Poll::Signalled : Poll::Quiet;
}

void FolderChangeWatch::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace glim::platform
