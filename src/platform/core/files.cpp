/*
 * Wraps the POSIX and Linux calls on files, folders and memory mappings in functions that report
 * failure through their results. Those that return an open handle leave closing it to the caller;
 * reading, mapping and identifying work on such a handle and write *error only on failure.
 * DirectoryLock owns its descriptor instead, and its lock lasts as long as that stays open. Large
 * blocks begin on a huge-page boundary, and their length is rounded to pages in the same way when
 * they are made, resized and freed, so a caller passes the length it last asked for.
 */
#include "platform/core/files.h"

#include "platform/core/processes.h"

#include <algorithm>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace glim::platform {

int currentProcessId()
{
    return int(::getpid());
}

// The kernel's thread number, not a pthread_t; in the main thread it equals the process id.
int currentThreadId()
{
    return int(::syscall(SYS_gettid));
}

unsigned currentUserId()
{
    return unsigned(::getuid());
}

// Looks at the entry itself, so a link is a Link even when its target is gone. Any failure of
// lstat gives Missing, a folder that may not be searched included.
EntryKind entryKind(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return EntryKind::Missing;
    if (S_ISLNK(st.st_mode))
        return EntryKind::Link;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Directory;
    if (S_ISREG(st.st_mode))
        return EntryKind::File;
    return EntryKind::Other;
}

// Follows links, unlike entryKind(): a dangling link is a Link there and gives the text for ENOENT
// here. Empty when the path can be reached.
std::string entryErrorText(const std::string& path)
{
    struct stat st {};
    if (path.empty())
        return std::strerror(ENOENT);
    if (::stat(path.c_str(), &st) == 0)
        return {};
    return std::strerror(errno);
}

CreateResult createExclusiveFile(const std::string& path)
{
    // O_EXCL makes the check and the creation one step, so of two callers only one gets Created. A
    // link at the path counts as existing, wherever it points.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return CreateResult::Created;
    }
    return errno == EEXIST ? CreateResult::Exists : CreateResult::Failed;
}

// Never opens an existing entry: errno is then EEXIST, which openFileForWrite() relies on. The
// umask may take bits from `mode`.
int createFileForWrite(const std::string& path, unsigned mode)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
}

int openFileForWrite(const std::string& path, unsigned mode, bool* created)
{
    *created = false;
    int fd = createFileForWrite(path, mode);
    if (fd >= 0) {
        *created = true;
        return fd;
    }
    if (errno != EEXIST)
        return -1;
    // Not blocking on a FIFO in its place; what it opened is checked before a byte changes.
    fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    // The order matters: the type is checked before ftruncate empties anything. fchmod is needed
    // because open applies a mode only to a file it creates, and F_SETFL with 0 ends the
    // non-blocking mode used for the open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0 || ::fchmod(fd, mode_t(mode)) != 0 ||
        ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A write may take only part of the data, so the loop moves on by what was taken. After a false,
// some of the data may already be in the file.
bool writeFile(int handle, const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(handle, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= std::size_t(n);
    }
    return true;
}

// The pattern must end in XXXXXX, as mkdtemp asks. It writes the chosen name over those letters,
// hence the writable, null-terminated copy. Empty on failure.
std::string makeUniqueDirectory(const std::string& pattern)
{
    std::vector<char> b(pattern.begin(), pattern.end());
    b.push_back('\0');
    return ::mkdtemp(b.data()) ? std::string(b.data()) : std::string();
}

bool removeFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

bool removeEmptyDirectory(const std::string& path)
{
    return ::rmdir(path.c_str()) == 0;
}

// An existing file at `to` is replaced in one step. Between two file systems it fails, and nothing
// is copied instead.
bool renameEntry(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}

namespace {

// Works from the parent's open descriptor and a single name, so renaming a folder higher up during
// the run can't lead it elsewhere. Each level keeps its descriptor open while its entries are
// removed, so depth costs descriptors as well as stack.
bool removeTreeAt(int parentFd, const std::string& name, const std::function<bool()>& stop)
{
    if (stop && stop())
        return false;
    struct stat st {};
    // An entry that has gone meanwhile is what was wanted, so ENOENT counts as success here and
    // below.
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(parentFd, name.c_str(), 0) == 0 || errno == ENOENT;

    // O_NOFOLLOW and O_DIRECTORY make this fail if the folder was replaced by a link or a file
    // after fstatat looked at it.
    const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    // All names are read before the first removal, as changing a folder while readdir walks it may
    // or may not show in what it returns.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    bool ok = true;
    for (const std::string& n : names) {
        if (stop && stop()) {
            ok = false;
            break;
        }
        // The call stands before `ok`, so that one failed entry does not keep the rest from being
        // removed.
        ok = removeTreeAt(fd, n, stop) && ok;
    }
    ::closedir(dir); // closes fd
    if (stop && stop())
        return false;
    if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        ok = false;
    return ok;
}

} // namespace

bool removeTreeNoFollow(const std::string& path, const std::function<bool()>& stop)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    // Splits off the last name: "/tmp/a/b//" gives parent "/tmp/a" and name "b", "/x" gives "/"
    // and "x", and "x" gives "." and "x". "/" leaves an empty name and is refused below.
    const size_t slash = p.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : p.substr(0, slash);
    const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return false;
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return false;
    const bool ok = removeTreeAt(parentFd, name, stop);
    ::close(parentFd);
    return ok;
}

std::string resolvedPathOf(const std::string& path, std::size_t maxLength)
{
    if (path.empty())
        return {};
    // O_PATH only locates the entry: it needs no read permission on it and doesn't wait on a FIFO.
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return {};
    // readlink cuts a long path without saying so; the extra byte shows it. With maxLength 10, a
    // path of 11 bytes or more returns 11 and is refused, not handed out shortened.
    std::vector<char> buf(maxLength + 1);
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
    ::close(fd);
    if (n <= 0 || size_t(n) > maxLength)
        return {};
    return std::string(buf.data(), size_t(n));
}

// ---- DirectoryLock -----------------------------------------------------------------------------------------------

DirectoryLock::~DirectoryLock()
{
    release();
}

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept : m_fd(other.m_fd)
{
    // Without this both objects would close the same descriptor, and the second close could hit
    // one opened since under that number.
    other.m_fd = -1;
}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept
{
    if (this != &other) {
        release();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

DirectoryLock DirectoryLock::lock(const std::string& path, bool wait)
{
    DirectoryLock l;
    // O_CLOEXEC also keeps a program started meanwhile from inheriting the descriptor, which would
    // hold the lock beyond release().
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return l;
    // flock locks belong to the open, not to the process: a second lock() on the same folder in
    // this process waits or fails like anyone else's.
    if (::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return l;
    }
    l.m_fd = fd;
    return l;
}

void DirectoryLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// ---- Read-only files ---------------------------------------------------------------------------------------------

OpenedFile openRegularFileForRead(const std::string& path)
{
    OpenedFile out;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is cleared again once the
    // file is known to be regular.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        out.error = errno;
        // Set only where open itself failed; a folder or device that did open gives EINVAL without
        // it.
        out.openFailed = true;
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        out.error = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        return out;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    out.handle = fd;
    out.size = st.st_size;
    return out;
}

void closeFile(int handle)
{
    if (handle >= 0)
        ::close(handle);
}

bool seekFile(int handle, std::int64_t pos)
{
    return ::lseek(handle, off_t(pos), SEEK_SET) >= 0;
}

// Returns 0 at the end of the file and may return fewer bytes than asked, so a caller that needs
// them all must loop.
std::int64_t readFile(int handle, char* data, std::size_t length, int* error)
{
    ssize_t n;
    do {
        n = ::read(handle, data, length);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && error)
        *error = errno;
    return n;
}

// Leaves the handle's own position alone, so it mixes with readFile() and with readers at other
// offsets.
std::int64_t readFileAt(int handle, char* data, std::size_t length, std::int64_t offset, int* error)
{
    ssize_t n;
    do {
        n = ::pread(handle, data, length, off_t(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0 && error)
        *error = errno;
    return n;
}

// The new handle shares its position with the old one: seekFile() or readFile() on either moves
// both. Each must be closed.
int duplicateFile(int handle, int* error)
{
    const int fd = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
    if (fd < 0 && error)
        *error = errno;
    return fd;
}

// 0 for an open file whose last name has been removed; -1 on failure.
int linkCount(int handle, int* error)
{
    struct stat st {};
    if (::fstat(handle, &st) != 0) {
        if (error)
            *error = errno;
        return -1;
    }
    return int(st.st_nlink);
}

MadeOnRead madeOnRead(int handle)
{
    struct statfs fs {};
    struct stat st {};
    // Only a regular file that claims a size of 0 can be one whose contents are made on reading.
    // What can't be examined is treated as ordinary.
    if (::fstatfs(handle, &fs) != 0 || ::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0)
        return MadeOnRead::Ordinary;
    switch (fs.f_type) {
    case TRACEFS_MAGIC:
    case DEBUGFS_MAGIC:
    case SECURITYFS_MAGIC:
        return MadeOnRead::NotRead;
    case PROC_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
        break;
    default:
        return MadeOnRead::Ordinary;
    }
    // The log keeps its number in every mount of the file system; where it can't be looked up, nothing is read.
    struct stat log {};
    if (fs.f_type == PROC_SUPER_MAGIC && (::stat("/proc/kmsg", &log) != 0 || log.st_ino == st.st_ino))
        return MadeOnRead::NotRead;
    pollfd ready{handle, POLLIN, 0};
    // With a timeout of 0 poll only asks: a file with nothing ready now could make a read wait, so
    // it is NotRead.
    return ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0 ? MadeOnRead::ReadOnce : MadeOnRead::NotRead;
}

// False as well for what can't be opened or is no regular file.
bool readingMayWaitOrTake(const std::string& path)
{
    const OpenedFile opened = openRegularFileForRead(path);
    if (opened.handle < 0)
        return false;
    const bool notRead = madeOnRead(opened.handle) == MadeOnRead::NotRead;
    closeFile(opened.handle);
    return notRead;
}

bool identifyFile(int handle, FileIdentity* identity, int* error)
{
    struct stat st {};
    if (::fstat(handle, &st) != 0) {
        if (error)
            *error = errno;
        return false;
    }
    identity->device = std::uint64_t(st.st_dev);
    identity->inode = std::uint64_t(st.st_ino);
    identity->size = std::int64_t(st.st_size);
    // Seconds and nanoseconds as one number: 1 s and 500000000 ns give 1500000000. *identity is
    // untouched when fstat fails.
    identity->modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + std::int64_t(st.st_mtim.tv_nsec);
    return true;
}

std::int64_t mappingGranularity()
{
    static const std::int64_t g = [] {
        const long p = ::sysconf(_SC_PAGESIZE);
        return p > 0 ? std::int64_t(p) : std::int64_t(4096);
    }();
    return g;
}

// `offset` must be a multiple of mappingGranularity() and `length` above 0, or mmap refuses.
// Touching a page wholly past the end of the file, as after it was cut short, raises SIGBUS.
void* mapFileView(int handle, std::int64_t offset, std::size_t length, int* error)
{
    void* view = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, handle, off_t(offset));
    if (view == MAP_FAILED) {
        if (error)
            *error = errno;
        return nullptr;
    }
    return view;
}

bool unmapFileView(void* view, std::size_t length, int* error)
{
    if (::munmap(view, length) == 0)
        return true;
    if (error)
        *error = errno;
    return false;
}

void adviseSequentialView(const void* view, std::size_t length)
{
    const auto page = std::uintptr_t(mappingGranularity());
    // madvise wants a page boundary, so the range starts earlier and grows by as much. With
    // 4096-byte pages, a view at 10000 of 100 bytes becomes 8192 and 1908 bytes.
    const auto from = std::uintptr_t(view) / page * page;
    ::madvise(reinterpret_cast<void*>(from), std::uintptr_t(view) + length - from, MADV_SEQUENTIAL);
}

namespace {
// With 4096-byte pages 5000 becomes 8192, and 8192 stays.
std::size_t pageRounded(std::size_t length)
{
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    return (length + page - 1) / page * page;
}
} // namespace

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;

// `length` bytes of fresh address space from a huge-page boundary on, so that every whole 2 MiB of it can be backed
// by one huge page (one fault and one clear instead of 512); null on failure.
void* hugeAlignedArea(std::size_t length)
{
    // One huge page more than needed, so that a boundary with `length` bytes after it lies inside
    // wherever the kernel puts the area.
    const std::size_t mapped = length + kHugePage;
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    // Rounds up by masking, which works because kHugePage is a power of two. For 4 MiB mapped at 3
    // MiB, the area ends at 9 MiB and the block is 4 to 8 MiB; the 1 MiB on either side is given
    // back below.
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    if (aligned > start)
        ::munmap(p, aligned - start);
    if (const std::size_t tail = start + mapped - (aligned + length))
        ::munmap(reinterpret_cast<void*>(aligned + length), tail);
    return reinterpret_cast<void*>(aligned);
}
} // namespace

// The length that leaves no part of a block short of a whole huge page: 3 MiB gives 4 MiB.
std::size_t largeBlockLength(std::size_t length)
{
    return (length + kHugePage - 1) / kHugePage * kHugePage;
}

void adviseLargeBlock(void* block, std::size_t length, LargePages pages)
{
    // A hint: without huge pages the block works the same.
    ::madvise(block, pageRounded(length), pages == LargePages::Huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
}

// The memory reads as zero. Null on failure; otherwise it goes back through freeLargeBlock().
void* allocateLargeBlock(std::size_t length, LargePages pages)
{
    length = pageRounded(length);
    void* p = hugeAlignedArea(length);
    if (p)
        adviseLargeBlock(p, length, pages);
    return p;
}

void* resizeLargeBlock(void* block, std::size_t oldLength, std::size_t newLength, LargePages pages)
{
    oldLength = pageRounded(oldLength);
    newLength = pageRounded(newLength);
    // Shrinking needs no move, and mremap without flags grows only in place, so the address stays
    // the same on this path.
    if (newLength <= oldLength || ::mremap(block, oldLength, newLength, 0) != MAP_FAILED) {
        if (newLength < oldLength)
            ::munmap(static_cast<char*>(block) + newLength, oldLength - newLength);
        else
            adviseLargeBlock(block, newLength, pages);
        return block;
    }
    // The pages move to a huge-page boundary, as page tables, not copied; the place was taken for them.
    void* to = hugeAlignedArea(newLength);
    // On null the old block is still there with its old length, and the caller still owns it.
    if (!to)
        return nullptr;
    // MREMAP_FIXED puts the pages over the area just reserved; the old address is no longer valid
    // afterwards.
    void* p = ::mremap(block, oldLength, newLength, MREMAP_MAYMOVE | MREMAP_FIXED, to);
    if (p == MAP_FAILED) {
        ::munmap(to, newLength);
        return nullptr;
    }
    adviseLargeBlock(p, newLength, pages);
    return p;
}

// Brings in the memory of a range before it is used, without changing its contents. `cost` adds up
// over calls with the same object. False means the rest was not prepared; its pages then come at
// first touch.
bool prepareLargeBlock(void* block, std::size_t length, std::size_t from, std::size_t to, LargePageCost* cost,
                       std::int64_t slowNanoseconds)
{
#ifdef MADV_POPULATE_WRITE
    length = pageRounded(length);
    to = std::min(pageRounded(to), length);
    // Works in whole 2 MiB steps from the boundary below `from`: 3 to 5 MiB of an 8 MiB block
    // prepares 2 to 6 MiB.
    for (std::size_t at = from / kHugePage * kHugePage; at < to; at += kHugePage) {
        const std::size_t end = std::min(at + kHugePage, length);
        const std::int64_t before = threadProcessorNanoseconds();
        if (::madvise(static_cast<char*>(block) + at, end - at, MADV_POPULATE_WRITE) != 0)
            return false;
        // A shorter piece at the block's end can't be one huge page, so its time would distort the
        // average.
        if (cost->pages == LargePages::Huge && end - at == kHugePage) {
            // A slow page now and then stays in huge pages; a run of them does not, nor one page that took as long
            // as memory given back to a virtual machine's host takes: the system gave back its neighbours with it,
            // and those come next (two or three such pages in a row were usual before).
            const std::int64_t took = threadProcessorNanoseconds() - before;
            cost->nanoseconds += took;
            ++cost->hugePages;
            // With slowNanoseconds at 100000, one page of 210000 switches at once; pages of 90000
            // and 120000 switch after the second, as 210000 is above 2 * 100000.
            if (took > 2 * slowNanoseconds || cost->nanoseconds > cost->hugePages * slowNanoseconds) {
                // Stays so for later calls with this cost: they go on preparing, but measure no
                // more.
                cost->pages = LargePages::Small;
                adviseLargeBlock(block, length, LargePages::Small);
            }
        }
    }
    return true;
#else
    (void)block, (void)length, (void)from, (void)to, (void)cost, (void)slowNanoseconds;
    return false;
#endif
}

// `length` must be the block's current one, after any resize; a shorter one would leave its end
// mapped.
void freeLargeBlock(void* block, std::size_t length)
{
    if (block)
        ::munmap(block, pageRounded(length));
}

} // namespace glim::platform
