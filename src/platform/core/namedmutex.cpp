/*
 * Takes an exclusive flock on a per-name file so that processes of one user can shut each other
 * out. Both ways of locking start with tryLock, which opens the file on first use and keeps the
 * descriptor for later rounds. An empty error text after a failure means the lock was busy, and
 * lock relies on that to decide whether waiting makes sense.
 */
#include "platform/core/namedmutex.h"

#include "platform/core/locations.h"
#include "platform/core/sharedmapping.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace glim::platform {

NamedMutex::NamedMutex(std::string_view name) : m_name(name) {}

NamedMutex::~NamedMutex()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the descriptor drops the flock
}

std::string NamedMutex::lockFilePath(std::string_view name, std::string* error)
{
    const std::string run = runtimeDir(error);
    if (run.empty() || !ensurePrivateDir(run + "/locks", error))
        return {};
    return run + "/locks/" + SharedMapping::sanitizedName(name) + ".lock";
}

bool NamedMutex::openFile()
{
    if (m_fd >= 0)
        return true;
    if (m_name.empty()) {
        m_error = "empty mutex name";
        return false;
    }
    const std::string path = lockFilePath(m_name, &m_error);
    if (path.empty())
        return false;
    // O_NOFOLLOW refuses a symbolic link at this path, and O_CLOEXEC keeps the descriptor, and the
    // lock with it, from passing to a program started by exec.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // These checks look at the opened descriptor, not the path, so the file judged is the file
    // locked. m_fd is set only once they pass.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || !S_ISREG(st.st_mode)) {
        ::close(fd);
        m_error = path + " is not a lock file of this user";
        return false;
    }
    m_fd = fd;
    return true;
}

bool NamedMutex::tryLock()
{
    m_error.clear();
    // Holds are not counted: a second call on a held mutex succeeds at once, and a single unlock
    // releases it.
    if (m_locked)
        return true;
    if (!openFile())
        return false;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_locked = true;
        return true;
    }
    if (errno != EWOULDBLOCK)
        m_error = std::string("flock: ") + std::strerror(errno);
    return false;
}

bool NamedMutex::lock(int timeoutMs)
{
    if (tryLock())
        return true;
    if (!m_error.empty())
        return false;
    if (timeoutMs < 0) {
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = std::string("flock: ") + std::strerror(errno);
                return false;
            }
        }
        m_locked = true;
        return true;
    }
    // flock has no time-out: poll with a short, growing pause.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int pauseMs = 1;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // With under a millisecond left the count is 0, so the sleep is raised to 1 ms instead of
        // spinning. Full pauses run 1, 2, 4, 8, 16, then 20 ms.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min<long>(pauseMs, std::max<long>(1, left.count()))));
        pauseMs = std::min(pauseMs * 2, 20);
        if (tryLock())
            return true;
        if (!m_error.empty())
            return false;
    }
    return false;
}

void NamedMutex::unlock()
{
    if (!m_locked)
        return;
    ::flock(m_fd, LOCK_UN);
    m_locked = false;
}

} // namespace glim::platform
