#include "utilities/sharedreadfile.h"

#include "platform/core/mappedguard.h"
#include "utilities/errorlog.h"

#include <QFile>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char* const kSrc = "src/utilities/sharedreadfile";
}

// ---- ReadOnlyFile ------------------------------------------------------------------------------------------------

ReadOnlyFile::ReadOnlyFile() = default;

ReadOnlyFile::~ReadOnlyFile()
{
    close();
}

bool ReadOnlyFile::open(const QString& path)
{
    close();
    if (!path.isEmpty())
        m_path = path;
    if (m_path.isEmpty()) {
        GLIM_ERROR_LINE(kSrc) << "empty path";
        return false;
    }
    // Non-blocking open so that a FIFO in the file's place can't hang the worker; only regular files are accepted.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        GLIM_ERROR_LINE(kSrc) << "open failed:" << m_path << "error:" << unsigned(err);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISREG(st.st_mode) ? errno : EINVAL;
        GLIM_ERROR_LINE(kSrc) << " fstat failed:" << m_path << "error:" << unsigned(err);
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_handle = fd;
    m_size = st.st_size;
    m_pos = 0;
    return true;
}

void ReadOnlyFile::close()
{
    if (m_handle >= 0)
        ::close(m_handle);
    m_handle = -1;
    m_size = 0;
    m_pos = 0;
}

bool ReadOnlyFile::seek(qint64 pos)
{
    if (!isOpen() || pos < 0 || pos > m_size)
        return false;
    if (::lseek(m_handle, pos, SEEK_SET) < 0)
        return false;
    m_pos = pos;
    return true;
}

qint64 ReadOnlyFile::read(char* data, qint64 maxlen)
{
    if (!isOpen() || maxlen <= 0)
        return -1;
    if (maxlen > qint64(0xFFFFFFFFu)) {
        qDebug() << "read: maxlen truncated to DWORD max";
        maxlen = qint64(0xFFFFFFFFu);
    }
    ssize_t n;
    do {
        n = ::read(m_handle, data, size_t(maxlen));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        const int err = errno;
        GLIM_ERROR_LINE(kSrc) << "read failed:" << unsigned(err);
        return -1;
    }
    m_pos += n;
    return n;
}

bool ReadOnlyFile::isDeleted() const
{
    if (!isOpen())
        return true;
    struct stat st {};
    if (::fstat(m_handle, &st) != 0) {
        const int err = errno;
        GLIM_ERROR_LINE(kSrc) << "fstat failed:" << unsigned(err);
        return true;
    }
    return st.st_nlink == 0;
}

qint64 ReadOnlyFile::currentSize() const
{
    return isOpen() ? glim::platform::currentFileSize(m_handle) : -1;
}

// ---- MapReadFile -------------------------------------------------------------------------------------------------

MapReadFile::MapReadFile() = default;

MapReadFile::~MapReadFile()
{
    unmap();
    close();
}

qint64 MapReadFile::granularity()
{
    static const qint64 g = [] {
        const long p = ::sysconf(_SC_PAGESIZE);
        return p > 0 ? qint64(p) : qint64(4096);
    }();
    return g;
}

const uchar* MapReadFile::map(qint64 offset, qint64 length)
{
    unmap();
    if (!isOpen()) {
        GLIM_ERROR_LINE(kSrc) << "MapReadFile: file not open";
        return nullptr;
    }
    if (offset < 0 || offset > size()) {
        GLIM_ERROR_LINE(kSrc) << "MapReadFile: invalid offset" << offset;
        return nullptr;
    }
    if (length <= 0 || offset + length > size() || offset + length < offset)
        length = size() - offset;
    if (length <= 0) {
        GLIM_ERROR_LINE(kSrc) << "MapReadFile: zero-length mapping";
        return nullptr;
    }
    const qint64 g = granularity();
    const qint64 start = offset - offset % g;
    const qint64 delta = offset - start;
    if (quint64(delta) > quint64(SIZE_MAX) - quint64(length)) {
        GLIM_ERROR_LINE(kSrc) << "View size overflow";
        return nullptr;
    }
    const size_t viewLength = size_t(length) + size_t(delta);
    void* view = ::mmap(nullptr, viewLength, PROT_READ, MAP_SHARED, handle(), off_t(start));
    if (view == MAP_FAILED) {
        const int err = errno;
        GLIM_ERROR_LINE(kSrc) << " mmap failed: error" << unsigned(err);
        return nullptr;
    }
    m_view = view;
    m_viewLength = viewLength;
    m_data = static_cast<const uchar*>(view) + delta;
    m_mappedSize = length;
    m_mappedOffset = offset;
    return m_data;
}

void MapReadFile::unmap()
{
    if (m_view && ::munmap(m_view, m_viewLength) != 0) {
        const int err = errno;
        GLIM_ERROR_LINE(kSrc) << "munmap failed:" << unsigned(err);
    }
    m_view = nullptr;
    m_viewLength = 0;
    m_data = nullptr;
    m_mappedSize = 0;
    m_mappedOffset = 0;
}

qint64 MapReadFile::validMappedSize() const
{
    if (!m_data)
        return 0;
    const qint64 now = currentSize();
    if (now < 0)
        return 0;
    return qBound<qint64>(0, now - m_mappedOffset, m_mappedSize);
}

qint64 MapReadFile::readMapped(qint64 offset, char* dst, qint64 len)
{
    if (!m_data)
        return -1;
    if (offset < 0 || len <= 0)
        return 0;
    // Twice at most: a fault means the file shrank between the size check and the copy; the second round copies
    // what is left.
    for (int round = 0; round < 2; ++round) {
        const qint64 valid = validMappedSize();
        if (offset >= valid)
            return 0;
        const qint64 n = qMin(len, valid - offset);
        if (glim::platform::mappedCopy(dst, m_data + offset, size_t(n)))
            return n;
    }
    return 0;
}

// ---- ReadOnlyIODevice --------------------------------------------------------------------------------------------

ReadOnlyIODevice::ReadOnlyIODevice(QObject* parent) : QIODevice(parent) {}

ReadOnlyIODevice::~ReadOnlyIODevice()
{
    ReadOnlyIODevice::close();
}

bool ReadOnlyIODevice::openFile(const QString& fileName)
{
    m_fileName = fileName;
    return open(QIODevice::ReadOnly);
}

bool ReadOnlyIODevice::isSequential() const
{
    return false;
}

bool ReadOnlyIODevice::open(OpenMode mode)
{
    if (m_fileName.isEmpty()) {
        setErrorString(QStringLiteral("ReadOnlyIODevice: no file name set"));
        return false;
    }
    if (!m_file.open(m_fileName)) {
        setErrorString(QStringLiteral("ReadOnlyIODevice: failed to open %1").arg(m_fileName));
        return false;
    }
    if (!QIODevice::open(mode)) {
        m_file.close();
        return false;
    }
    return true;
}

void ReadOnlyIODevice::close()
{
    if (QIODevice::isOpen())
        QIODevice::close();
    m_file.close();
}

qint64 ReadOnlyIODevice::size() const
{
    return m_file.size();
}

bool ReadOnlyIODevice::seek(qint64 pos)
{
    if (!m_file.seek(pos))
        return false;
    return QIODevice::seek(pos);
}

bool ReadOnlyIODevice::atEnd() const
{
    return pos() >= m_file.size();
}

bool ReadOnlyIODevice::reset()
{
    return seek(0);
}

qint64 ReadOnlyIODevice::bytesAvailable() const
{
    return qMax<qint64>(0, m_file.size() - pos());
}

qint64 ReadOnlyIODevice::readData(char* data, qint64 maxlen)
{
    const qint64 n = m_file.read(data, maxlen);
    if (n < 0)
        setErrorString(QStringLiteral("ReadOnlyIODevice: read error"));
    return n;
}

qint64 ReadOnlyIODevice::writeData(const char*, qint64)
{
    return -1;
}
