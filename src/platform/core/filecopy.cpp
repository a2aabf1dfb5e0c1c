/*
 * Copies one chunk per call and moves both descriptors' offsets, so a caller repeats it until it
 * returns 0 or -1. Each call tries the kernel's copy first and falls back to the buffer.
 */
#include "platform/core/filecopy.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace glim::platform {

namespace {

long long copyThroughBuffer(int inFd, int outFd, long long maxBytes)
{
    // At most 1 MiB per call: asked for 5 MiB, it returns 1048576 or less.
    std::vector<char> buffer(static_cast<size_t>(maxBytes < 1024 * 1024 ? maxBytes : 1024 * 1024));
    ssize_t n;
    do {
        n = ::read(inFd, buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return n;
    // The input offset is already past all n bytes, so a short write must be continued here.
    for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(outFd, buffer.data() + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return -1;
        done += w;
    }
    return n;
}

} // namespace

long long copyFileChunk(int inFd, int outFd, long long maxBytes)
{
    if (maxBytes <= 0)
        return 0;
    for (;;) {
        const ssize_t n = ::copy_file_range(inFd, nullptr, outFd, nullptr, static_cast<size_t>(maxBytes), 0);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        // Not offered between these two files (another file system, an old kernel, a special file): copy by hand.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM)
            return copyThroughBuffer(inFd, outFd, maxBytes);
        return -1;
    }
}

} // namespace glim::platform
