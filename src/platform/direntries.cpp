#include "platform/direntries.h"
#include "platform/parallelparts.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

namespace glim::platform {

const char* const kPinnedAttribute = "user.glim.pinned";

namespace {

qint64 toMs(const statx_timestamp& t)
{
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool isDotName(const char* n)
{
    return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0));
}

struct RawEntry {
    std::string name;
    unsigned char type = DT_UNKNOWN;
};

// The status of one entry, read relative to the open folder.
void describe(int fd, const RawEntry& raw, DirEntryInfo& info)
{
    constexpr unsigned mask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME;
    info.name = QFile::decodeName(raw.name.c_str());
    info.dotHidden = raw.name[0] == '.';
    info.isDir = raw.type == DT_DIR;
    info.size = 0;
    info.modifiedMs = info.createdMs = 0;
    struct statx st {};
    int rc = ::statx(fd, raw.name.c_str(), AT_STATX_DONT_SYNC, mask, &st);
    if (rc != 0) // a dangling link: describe the link itself
        rc = ::statx(fd, raw.name.c_str(), AT_STATX_DONT_SYNC | AT_SYMLINK_NOFOLLOW, mask, &st);
    if (rc == 0) {
        info.isDir = S_ISDIR(st.stx_mode);
        info.size = info.isDir ? 0 : quint64(st.stx_size);
        info.modifiedMs = toMs(st.stx_mtime);
        // Some file systems set the birth-time bit but leave the time at 0: treat that as unknown too.
        const bool hasBirth = (st.stx_mask & STATX_BTIME) && (st.stx_btime.tv_sec != 0 || st.stx_btime.tv_nsec != 0);
        info.createdMs = hasBirth ? toMs(st.stx_btime) : info.modifiedMs;
    }
}

// Below this many entries one thread reads every status; above it they are shared among a few threads, since
// each status is a system call of its own and a folder spends most of its listing on them: a thousand of them
// take a few milliseconds of the first frame, a thread's start a few dozen microseconds.
constexpr size_t kEntriesPerThread = 256;
constexpr size_t kMaxStatusThreads = 8;

} // namespace

bool listFolder(const QString& path, const std::function<bool(const DirEntryInfo&)>& onEntry, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    DIR* dir = ::opendir(native.constData());
    if (!dir) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const int fd = ::dirfd(dir);
    std::vector<RawEntry> raw;
    while (const dirent* e = ::readdir(dir)) {
        if (!isDotName(e->d_name))
            raw.push_back({e->d_name, e->d_type});
    }
    std::vector<DirEntryInfo> infos(raw.size());
    const size_t parts = partsFor(raw.size(), kEntriesPerThread, kMaxStatusThreads);
    const size_t chunk = raw.size() / parts + 1;
    runParts(parts, [&](size_t part) {
        for (size_t i = part * chunk; i < std::min(raw.size(), (part + 1) * chunk); ++i)
            describe(fd, raw[i], infos[i]);
    });
    ::closedir(dir);
    for (const DirEntryInfo& info : infos) {
        if (!onEntry(info))
            break;
    }
    return true;
}

bool folderHasAnyEntry(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return false;
    bool any = false;
    while (const dirent* e = ::readdir(dir)) {
        if (!isDotName(e->d_name)) {
            any = true;
            break;
        }
    }
    ::closedir(dir);
    return any;
}

FolderStamp folderStamp(const QString& path)
{
    FolderStamp s;
    const QByteArray native = QFile::encodeName(path);
    struct statx st {};
    if (native.isEmpty() || ::statx(AT_FDCWD, native.constData(), 0, STATX_TYPE | STATX_INO | STATX_MTIME, &st) != 0 ||
        !S_ISDIR(st.stx_mode))
        return s;
    s.ok = true;
    s.device = (quint64(st.stx_dev_major) << 32) | st.stx_dev_minor;
    s.inode = st.stx_ino;
    s.modifiedNs = qint64(st.stx_mtime.tv_sec) * 1000000000 + st.stx_mtime.tv_nsec;
    return s;
}

FileAttributes fileAttributes(const QString& path)
{
    FileAttributes a;
    if (path.isEmpty())
        return a;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return a;
    a.ok = true;
    a.isDir = S_ISDIR(st.st_mode);
    a.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    a.pinned = ::getxattr(native.constData(), kPinnedAttribute, nullptr, 0) >= 0;
    return a;
}

} // namespace glim::platform
