#include "platform/core/fileaccess.h"

#include "platform/core/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace glim::platform {

int accessError(const std::string& path, bool contents)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno;
    if (!contents || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return 0;
    // Non-blocking: a file the open of which waits (a lock, a device behind a name) is not waited on.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0)
        return errno;
    // A file may open and still fail to give its bytes (a failing disk, /proc/self/mem): its first byte is asked
    // for, unless reading it could wait or take what it gives from another reader.
    int error = 0;
    char first = 0;
    if (S_ISREG(st.st_mode) && madeOnRead(fd) != MadeOnRead::NotRead) {
        ssize_t n;
        do {
            n = ::pread(fd, &first, 1, 0);
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            error = errno;
    }
    ::close(fd);
    return error;
}

std::string systemErrorText(int error)
{
    char buffer[256] = {};
    // The GNU strerror_r answers a pointer that need not be the buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return text ? std::string(text) : std::string();
}

} // namespace glim::platform
