/*
 * Gives read access to files that other processes may change, shrink or delete meanwhile.
 * ReadOnlyFile owns the handle and remembers the size found at opening; MapReadFile adds one
 * mapped view of such a file, and ReadOnlyIODevice offers it to Qt code as a random-access device.
 * Sizes that matter after opening are asked for again through currentSize(), on which the mapped
 * reads rely. readCappedFile() stands apart and reads a whole file in one go, while the last two
 * functions describe paths that are no regular file.
 */
#include "utilities/sharedreadfile.h"

#include "platform/core/files.h"
#include "platform/core/mappedguard.h"
#include "utilities/utilitieslog.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>
#include <cstdint>

namespace platform = glim::platform;

// ---- ReadOnlyFile ------------------------------------------------------------------------------------------------

ReadOnlyFile::ReadOnlyFile() = default;

ReadOnlyFile::~ReadOnlyFile()
{
    close();
}

// An empty path reopens the one used last. The old handle is closed first, so after a failure the
// object is closed but still knows its path.
bool ReadOnlyFile::open(const QString& path)
{
    close();
    if (!path.isEmpty())
        m_path = path;
    if (m_path.isEmpty()) {
        GLIM_ERROR(lcUtilities) << "empty path";
        return false;
    }
    // Non-blocking open so that a FIFO in the file's place can't hang the worker; only regular files are accepted.
    const platform::OpenedFile f = platform::openRegularFileForRead(QFile::encodeName(m_path).toStdString());
    if (f.openFailed) {
        GLIM_ERROR(lcUtilities) << "open failed:" << m_path << "error:" << unsigned(f.error);
        return false;
    }
    if (f.handle < 0) {
        GLIM_ERROR(lcUtilities) << " fstat failed:" << m_path << "error:" << unsigned(f.error);
        return false;
    }
    m_handle = f.handle;
    // The size at opening, not updated afterwards; seek() is bounded by it, and currentSize()
    // gives the present one.
    m_size = f.size;
    m_pos = 0;
    return true;
}

// Works from the other object's handle and not from its path, so it reaches the same file even if
// the name now leads elsewhere. The size is queried anew, since the file may have changed since
// the other was opened.
bool ReadOnlyFile::openSame(const ReadOnlyFile& other)
{
    close();
    m_path = other.m_path;
    if (!other.isOpen()) {
        GLIM_ERROR(lcUtilities) << "the other file is not open";
        return false;
    }
    int err = 0;
    const int fd = platform::duplicateFile(other.m_handle, &err);
    if (fd < 0) {
        GLIM_ERROR(lcUtilities) << "dup failed:" << m_path << "error:" << unsigned(err);
        return false;
    }
    const qint64 size = platform::currentFileSize(fd);
    if (size < 0) {
        GLIM_ERROR(lcUtilities) << " fstat failed:" << m_path;
        // The duplicate is not in m_handle yet, so close() would not release it.
        platform::closeFile(fd);
        return false;
    }
    m_handle = fd;
    m_size = size;
    m_pos = 0;
    return true;
}

void ReadOnlyFile::close()
{
    platform::closeFile(m_handle);
    // Reset so that a second close() cannot pass on the old number, which the system may have
    // given to another file by then.
    m_handle = -1;
    m_size = 0;
    m_pos = 0;
}

// A position equal to the size is allowed and means the end. m_pos moves only after the system's
// seek has succeeded.
bool ReadOnlyFile::seek(qint64 pos)
{
    if (!isOpen() || pos < 0 || pos > m_size)
        return false;
    if (!platform::seekFile(m_handle, pos))
        return false;
    m_pos = pos;
    return true;
}

// May return fewer bytes than asked for, and m_pos advances by what was really read. A maxlen of
// zero gives -1, not 0.
qint64 ReadOnlyFile::read(char* data, qint64 maxlen)
{
    if (!isOpen() || maxlen <= 0)
        return -1;
    if (maxlen > qint64(0xFFFFFFFFu)) {
        qCDebug(lcUtilities) << "read: maxlen truncated to DWORD max";
        maxlen = qint64(0xFFFFFFFFu);
    }
    int err = 0;
    const qint64 n = platform::readFile(m_handle, data, size_t(maxlen), &err);
    if (n < 0) {
        GLIM_ERROR(lcUtilities) << "read failed:" << unsigned(err);
        return -1;
    }
    m_pos += n;
    return n;
}

// Leaves m_pos alone. One call asks for at most 0x7FFFF000 bytes, so a caller wanting more has to
// continue at offset plus the result.
qint64 ReadOnlyFile::readAt(qint64 offset, char* data, qint64 maxlen) const
{
    if (!isOpen() || maxlen <= 0 || offset < 0)
        return -1;
    int err = 0;
    const qint64 n = platform::readFileAt(m_handle, data, size_t(std::min<qint64>(maxlen, 0x7FFFF000)), offset, &err);
    if (n < 0)
        GLIM_ERROR(lcUtilities) << "read failed:" << unsigned(err);
    return n;
}

// A link count of zero means the last name is gone while the open handle still keeps the content.
// A closed file or a failed query also counts as deleted.
bool ReadOnlyFile::isDeleted() const
{
    if (!isOpen())
        return true;
    int err = 0;
    const int links = platform::linkCount(m_handle, &err);
    if (links < 0) {
        GLIM_ERROR(lcUtilities) << "fstat failed:" << unsigned(err);
        return true;
    }
    return links == 0;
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
    return platform::mappingGranularity();
}

// Replaces the current view, so pointers from an earlier call become invalid. The returned pointer
// stands for the requested offset, not for the aligned start of the view.
const uchar* MapReadFile::map(qint64 offset, qint64 length)
{
    unmap();
    if (!isOpen()) {
        GLIM_ERROR(lcUtilities) << "MapReadFile: file not open";
        return nullptr;
    }
    if (offset < 0 || offset > size()) {
        GLIM_ERROR(lcUtilities) << "MapReadFile: invalid offset" << offset;
        return nullptr;
    }
    // A length of zero or less means up to the end, and one reaching past the end is cut: for a
    // file of 1000 bytes, offset 900 and length 500 give 100.
    if (length <= 0 || offset + length > size() || offset + length < offset)
        length = size() - offset;
    // Reached when the offset is the end of the file, an empty file included; a mapping of no
    // bytes is not possible.
    if (length <= 0) {
        GLIM_ERROR(lcUtilities) << "MapReadFile: zero-length mapping";
        return nullptr;
    }
    const qint64 g = granularity();
    // A view has to begin on a multiple of the granularity. With 4096, offset 5000 and length 100,
    // the start is 4096, delta 904 and the view 1004 bytes long; the data begins 904 bytes into
    // it.
    const qint64 start = offset - offset % g;
    const qint64 delta = offset - start;
    if (quint64(delta) > quint64(SIZE_MAX) - quint64(length)) {
        GLIM_ERROR(lcUtilities) << "View size overflow";
        return nullptr;
    }
    const size_t viewLength = size_t(length) + size_t(delta);
    int err = 0;
    void* view = platform::mapFileView(handle(), start, viewLength, &err);
    if (!view) {
        GLIM_ERROR(lcUtilities) << " mmap failed: error" << unsigned(err);
        return nullptr;
    }
    // The aligned base and the full length are kept beside m_data because unmapping needs exactly
    // these two.
    m_view = view;
    m_viewLength = viewLength;
    m_data = static_cast<const uchar*>(view) + delta;
    m_mappedSize = length;
    m_mappedOffset = offset;
    return m_data;
}

void MapReadFile::unmap()
{
    int err = 0;
    if (m_view && !platform::unmapFileView(m_view, m_viewLength, &err)) {
        GLIM_ERROR(lcUtilities) << "munmap failed:" << unsigned(err);
    }
    // Cleared even if unmapping failed, so the object no longer offers the old view.
    m_view = nullptr;
    m_viewLength = 0;
    m_data = nullptr;
    m_mappedSize = 0;
    m_mappedOffset = 0;
}

// How much of the view the file still backs; touching pages wholly past its end raises SIGBUS.
// With 8192 bytes mapped at 4096 and the file cut to 6000, 1904 remain. Growth adds nothing beyond
// the mapped size.
qint64 MapReadFile::validMappedSize() const
{
    if (!m_data)
        return 0;
    const qint64 now = currentSize();
    if (now < 0)
        return 0;
    return qBound<qint64>(0, now - m_mappedOffset, m_mappedSize);
}

// The offset counts from the mapped offset, not from the start of the file. Gives -1 without a
// view and 0 when nothing is left there; a request running past the valid part is shortened.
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
    // Needed here because the base class destructor can no longer reach this override.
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
        // The file was opened first, so it is closed again to keep both halves in the same state.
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
    // The file moves first; if it refuses, the device keeps its position and its buffer.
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

// Counted from pos(), the reader's position. QIODevice may have read ahead and moved m_file
// further, so buffered bytes are already included.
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

// Refuses writes whatever mode open() was given.
qint64 ReadOnlyIODevice::writeData(const char*, qint64)
{
    return -1;
}

// The buffer takes cap + 1 bytes whatever the file's size, so the cap decides the memory used.
// Bytes are handed out only with the outcome Read; size is the one found at opening and may differ
// from their count.
CappedFileRead readCappedFile(const QString& path, qint64 cap)
{
    CappedFileRead out;
    const platform::OpenedFile file = platform::openRegularFileForRead(QFile::encodeName(path).toStdString());
    out.size = file.size;
    out.error = file.error;
    if (file.handle < 0) {
        out.outcome = file.openFailed ? CappedFileRead::NotOpened : CappedFileRead::NotRegular;
        return out;
    }
    if (file.size > cap) {
        platform::closeFile(file.handle);
        out.outcome = CappedFileRead::TooLarge;
        return out;
    }
    // One byte more than the cap tells a file that grew past it from one that ends there.
    QByteArray bytes(cap + 1, Qt::Uninitialized);
    qint64 total = 0;
    out.outcome = CappedFileRead::Read;
    // A read may return less than asked for, so it goes on until the end of the file or a full
    // buffer.
    while (total < bytes.size()) {
        const std::int64_t n =
            platform::readFile(file.handle, bytes.data() + total, std::size_t(bytes.size() - total), &out.error);
        if (n < 0) {
            out.outcome = CappedFileRead::ReadFailed;
            break;
        }
        if (n == 0)
            break;
        total += n;
    }
    platform::closeFile(file.handle);
    // With a cap of 10 the buffer holds 11: a total of 10 is a complete file, 11 means it grew
    // after the size check.
    if (out.outcome == CappedFileRead::Read && total > cap)
        out.outcome = CappedFileRead::GrewPastCap;
    if (out.outcome == CappedFileRead::Read) {
        bytes.truncate(qsizetype(total));
        out.bytes = bytes;
    }
    return out;
}

// An empty answer stands both for a regular file and for a path where nothing exists.
QString nonRegularFileKind(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return {};
    if (info.isDir())
        return QStringLiteral("a folder");
    // The type database tells the kinds apart from the entry itself, without opening it.
    const QString type = QMimeDatabase().mimeTypeForFile(info).name();
    if (type == QLatin1String("inode/fifo"))
        return QStringLiteral("a pipe");
    if (type == QLatin1String("inode/socket"))
        return QStringLiteral("a socket");
    if (type == QLatin1String("inode/chardevice") || type == QLatin1String("inode/blockdevice"))
        return QStringLiteral("a device");
    return QStringLiteral("no regular file");
}

// Folders give no reason here, the same as regular files and missing paths.
QString nonRegularFileReason(const QString& path)
{
    const QString kind = nonRegularFileKind(path);
    if (kind.isEmpty() || kind == QLatin1String("a folder"))
        return {};
    // Both arguments go into one arg() call, so a file name containing "%2" is not itself filled
    // in.
    return QStringLiteral("\"%1\" is %2, not a file: there is nothing in it to show.")
        .arg(QFileInfo(path).fileName(), kind);
}
