#include "platform/core/fileaccess.h"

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
    ::close(fd);
    return 0;
}

std::string systemErrorText(int error)
{
    char buffer[256] = {};
    // The GNU strerror_r answers a pointer that need not be the buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return text ? std::string(text) : std::string();
}

} // namespace glim::platform
