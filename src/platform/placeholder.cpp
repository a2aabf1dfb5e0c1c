#include "platform/placeholder.h"

#include "platform/shell.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace glim::platform {

namespace {

HydrationResult failed(const char* step, int error)
{
    HydrationResult r;
    r.outcome = HydrationResult::Failed;
    r.failedStep = step;
    r.error = error;
    r.errorText = QString::fromLocal8Bit(std::strerror(error));
    return r;
}

HydrationResult outcome(HydrationResult::Outcome o)
{
    HydrationResult r;
    r.outcome = o;
    return r;
}

} // namespace

HydrationResult hydratePlaceholder(const QString& path, const std::atomic_bool& cancelled,
                                   const std::function<void(qint64)>& afterStep)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failed("open", errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return failed("size", e);
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const qint64 size = st.st_size;
    std::vector<char> buffer(size > 0 ? std::size_t(kHydrationStep) : 0);
    qint64 offset = 0;
    while (offset < size) {
        if (cancelled.load()) {
            ::close(fd);
            return outcome(HydrationResult::Cancelled);
        }
        const qint64 want = std::min(kHydrationStep, size - offset);
        const ssize_t got = ::pread(fd, buffer.data(), std::size_t(want), off_t(offset));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int e = errno;
            ::close(fd);
            return failed("read", e);
        }
        if (got == 0)
            break; // shorter than its reported size
        offset += got;
        if (afterStep)
            afterStep(offset);
    }
    ::close(fd);
    if (cancelled.load())
        return outcome(HydrationResult::Cancelled);
    setPlaceholderAttribute(path, false);
    return outcome(HydrationResult::Done);
}

bool setPlaceholderAttribute(const QString& path, bool placeholder)
{
    const QByteArray native = QFile::encodeName(path);
    if (placeholder)
        return ::setxattr(native.constData(), kPlaceholderAttribute, "1", 1, 0) == 0;
    if (::removexattr(native.constData(), kPlaceholderAttribute) == 0)
        return true;
    return errno == ENODATA;
}

} // namespace glim::platform
