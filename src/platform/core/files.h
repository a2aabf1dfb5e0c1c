#pragma once
// File-system primitives the layers above need without a portable Qt equivalent: never-follow checks, exclusive
// creation, folder locks, removal of a tree that doesn't follow links, and a plain read-only descriptor with
// memory mapping (what CreateFile/LockFileEx/MapViewOfFile give on Windows). Paths are in the local 8-bit encoding.
// Plain C++/POSIX.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace glim::platform {

// ---- This process ------------------------------------------------------------------------------------------------

int currentProcessId();
// The kernel's id of the calling thread (what GetCurrentThreadId answers); never 0.
int currentThreadId();
unsigned currentUserId();

// ---- Entries -----------------------------------------------------------------------------------------------------

enum class EntryKind { Missing, File, Directory, Link, Other };

// The kind of the entry itself; a link is reported as Link and never followed.
EntryKind entryKind(const std::string& path);
inline bool entryExists(const std::string& path)
{
    return entryKind(path) != EntryKind::Missing;
}

// Why the entry (links followed) can't be reached, in the system's words ("No such file or directory",
// "Permission denied"); empty when it can.
std::string entryErrorText(const std::string& path);

enum class CreateResult { Created, Exists, Failed };

// Creates an empty file with mode 0600 that must not exist yet (a link in its place counts as existing); the file is
// closed again.
CreateResult createExclusiveFile(const std::string& path);

// Opens a file for writing from its start, never through a link: a new one with `mode` where nothing lies (a link in
// its place counts as something), else only a regular file already there, emptied and given `mode`. The handle is
// closed with closeFile; -1 on failure. *created says whether the file is new.
int openFileForWrite(const std::string& path, unsigned mode, bool* created);
// Only the first case: a new file with `mode` where nothing lies, opened for writing; -1 when it can't be made.
int createFileForWrite(const std::string& path, unsigned mode);
// Writes all `length` bytes (retrying on interruption and short writes); false on failure.
bool writeFile(int handle, const char* data, std::size_t length);

// Creates a new private folder from `pattern`, whose name ends in "XXXXXX" (replaced by a unique part); the new path,
// or empty on failure.
std::string makeUniqueDirectory(const std::string& pattern);

// Removes a file or link (never a folder's tree).
bool removeFile(const std::string& path);
bool removeEmptyDirectory(const std::string& path);
// Renames within one file system; replaces an existing target the way rename(2) does.
bool renameEntry(const std::string& from, const std::string& to);

// Deletes `path` and, when it is a real folder, everything below it, never following a link: links and files are
// unlinked, folders emptied through their own descriptor first. Goes on past failures and answers whether all went;
// a path that is already gone counts as removed. With `stop`, asked before each entry, it stops once that answers
// true and answers false (what is left stays).
bool removeTreeNoFollow(const std::string& path, const std::function<bool()>& stop = {});

// The path the kernel reports for the open entry (links resolved), or empty when it can't tell or the result would
// be longer than `maxLength` bytes.
std::string resolvedPathOf(const std::string& path, std::size_t maxLength = 519);

// ---- Folder locks ------------------------------------------------------------------------------------------------

// An exclusive advisory lock on a real folder (not a link), held until release or destruction. Another process can
// test for a live holder with tryLock: the lock goes away with the process that held it.
class DirectoryLock {
public:
    DirectoryLock() = default;
    ~DirectoryLock();
    DirectoryLock(DirectoryLock&& other) noexcept;
    DirectoryLock& operator=(DirectoryLock&& other) noexcept;
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    // Waits for the lock when `wait`, else fails at once while someone else holds it. Empty on failure.
    static DirectoryLock lock(const std::string& path, bool wait);

    bool isHeld() const { return m_fd >= 0; }
    void release();

private:
    int m_fd = -1;
};

// ---- Read-only files ---------------------------------------------------------------------------------------------

struct OpenedFile {
    int handle = -1;         // -1 on failure
    std::int64_t size = 0;   // at open time
    int error = 0;           // errno of the failing step
    bool openFailed = false; // the open itself failed (else the entry was refused after it: not a regular file)
};

// Opens a regular file for reading without blocking on a FIFO or a device in its place. The handle is closed with
// closeFile.
OpenedFile openRegularFileForRead(const std::string& path);
void closeFile(int handle);
bool seekFile(int handle, std::int64_t pos);
// Reads up to `length` bytes (retrying on interruption); -1 on failure with the errno in *error.
std::int64_t readFile(int handle, char* data, std::size_t length, int* error = nullptr);
// The same from `offset`, leaving the handle's position alone, so that handles of one open file read side by side.
std::int64_t readFileAt(int handle, char* data, std::size_t length, std::int64_t offset, int* error = nullptr);
// A second handle of the same open file (not of whatever its path names now), closed with closeFile; -1 on failure
// with the errno in *error.
int duplicateFile(int handle, int* error = nullptr);
// The number of names the open file still has; -1 when the handle can't be queried (errno in *error).
int linkCount(int handle, int* error = nullptr);
// What the kernel makes of a regular file that says it is empty:
// - ReadOnce: a file of its process or control-group file system (/proc, /sys/fs/cgroup) that answers a read at once
//   and whose reading takes nothing from anyone; what it gives is its contents;
// - NotRead: one of its tracing, debugging or security file systems, the kernel's log, or a /proc file that would wait:
//   reading it may wait for events or take them (or the logger's messages) from the program that reads them;
// - Ordinary: any other file, truly empty.
enum class MadeOnRead { Ordinary, ReadOnce, NotRead };
MadeOnRead madeOnRead(int handle);
// The same asked of a path, opened without waiting: true only for a regular file whose reading may wait or take what
// it gives (MadeOnRead::NotRead). Whatever reads a file's first bytes to tell its type asks first.
bool readingMayWaitOrTake(const std::string& path);
// Which file a handle has open and how it was when asked: another process that opens the same path can tell that it
// has the same file, unchanged, or not.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0; // the last change of its contents, in nanoseconds since the epoch
    bool operator==(const FileIdentity&) const = default;
};
// False when the handle can't be queried (errno in *error).
bool identifyFile(int handle, FileIdentity* identity, int* error = nullptr);

// The offset granularity of mappings.
std::int64_t mappingGranularity();
// Maps `length` bytes of the open file from `offset` (a multiple of mappingGranularity) read-only and shared; null
// on failure with the errno in *error.
void* mapFileView(int handle, std::int64_t offset, std::size_t length, int* error = nullptr);
bool unmapFileView(void* view, std::size_t length, int* error = nullptr);
// The mapped bytes [view, view + length) will be read once from start to end: the system reads ahead for them and
// does not count their pages as recently used when they are unmapped. A hint; a refusal changes nothing.
void adviseSequentialView(const void* view, std::size_t length);

// How a large block's memory comes: in huge pages where the system offers them, or in small ones.
enum class LargePages { Huge, Small };
// Private memory for large tables that are filled once: zero-filled, starting on a 2 MiB boundary and backed by
// huge pages where asked and the system offers them (one page fault for every whole 2 MiB instead of 512 while it is
// first written). Null on failure. The length is rounded up to whole pages.
void* allocateLargeBlock(std::size_t length, LargePages pages = LargePages::Huge);
// From now on the block, and what it grows by, comes in `pages` (those it has keep theirs). A hint, as the above.
void adviseLargeBlock(void* block, std::size_t length, LargePages pages);
// The length to ask for when a large block should hold at least `length` bytes: whole huge pages, as a block that
// ends inside one has its last 2 MiB backed page by page, and so has that place wherever the block grows to.
std::size_t largeBlockLength(std::size_t length);
// Grows or shrinks a block, keeping its contents and its boundary; where it can't grow in place its pages move to
// a new place, never copied. The whole block then comes in `pages`. Null on failure (the old block stays).
void* resizeLargeBlock(void* block, std::size_t oldLength, std::size_t newLength, LargePages pages = LargePages::Huge);
// A fresh huge page that takes a thread longer than this, on average, comes slower than its 512 small pages would
// (about 0.6 ms here, 0.3 ms on bare metal).
constexpr std::int64_t kSlowHugePageNanoseconds = 1'000'000;
// What the huge pages made present for a block, or for blocks filled together, have cost so far.
struct LargePageCost {
    LargePages pages = LargePages::Huge; // the pages they go on in
    std::int64_t hugePages = 0;
    std::int64_t nanoseconds = 0; // the thread's processor time those took
};
// Makes the bytes [from, to) of a block of `length` (from allocateLargeBlock, or any memory advised for huge pages from
// a page boundary on) present ahead of their first write, in 2 MiB steps counted from the block's start (its huge
// pages where it starts on a 2 MiB boundary), without changing what they hold;
// safe while another thread writes there. In huge pages each step is timed in the thread's own processor time, and
// once they have taken longer than `slowNanoseconds` each on the whole, or one alone took twice that, the block comes
// in small pages from then on and cost->pages says so. (The host of a virtual machine backs memory that the system
// gave back anew, 4 ms a huge page, where most pages come in 50 µs; the system may compact memory to find one.) False
// where the kernel can't make pages present ahead (before Linux 5.14, or out of memory): the writes then fault them in
// themselves.
bool prepareLargeBlock(void* block, std::size_t length, std::size_t from, std::size_t to, LargePageCost* cost,
                       std::int64_t slowNanoseconds = kSlowHugePageNanoseconds);
void freeLargeBlock(void* block, std::size_t length);

} // namespace glim::platform
