/*
 * Makes a named block of shared memory that one process serves and others of the same user open.
 * create() first takes a lock on a separate lock object and keeps it for the life of the mapping;
 * only under that lock is the data object replaced, created and sized. open() takes no lock: it
 * checks owner and length, then maps. Both close the data object's descriptor after mapping, since
 * the mapping stays valid without it. The destructor undoes just the steps that were reached, so
 * create() can return early at any of them.
 */
#include "platform/core/sharedmapping.h"

#include "platform/core/mappedguard.h"
#include "platform/core/win32error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace glim::platform {

namespace {

void fail(std::uint32_t* error, std::string* reason, std::uint32_t code, const std::string& text)
{
    if (error)
        *error = code;
    if (reason)
        *reason = text;
}

// Folds errno values into a few Windows codes: ENOSPC, no room left for the object, counts as lack
// of memory, and an unlisted errno becomes kInvalidParameter.
std::uint32_t codeForErrno(int e)
{
    switch (e) {
    case ENOENT:
        return win32::kFileNotFound;
    case EACCES:
    case EPERM:
        return win32::kAccessDenied;
    case EEXIST:
        return win32::kAlreadyExists;
    case ENAMETOOLONG:
        return win32::kFilenameTooLong;
    case ENOMEM:
    case ENOSPC:
        return win32::kNotEnoughMemory;
    default:
        return win32::kInvalidParameter;
    }
}

} // namespace

std::string SharedMapping::sanitizedName(std::string_view name)
{
    // Replacing '/' matters most, as a portable shm_open() name has a slash only at its start.
    // Names that differ only in replaced characters mean the same object: "a b" and "a/b" both
    // give "a_b".
    std::string out(name);
    for (char& c : out) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '.' || c == '-';
        if (!ok)
            c = '_';
    }
    return out;
}

std::string SharedMapping::objectName(std::string_view name)
{
    return "/glim-" + std::to_string(::getuid()) + "-" + sanitizedName(name);
}

std::string SharedMapping::serverLockName(std::string_view name)
{
    return "/glimlock-" + std::to_string(::getuid()) + "-" + sanitizedName(name);
}

bool SharedMapping::write(std::size_t offset, const void* src, std::size_t n)
{
    // Written as a subtraction because offset + n could wrap round. With a size of 100, 10 bytes
    // at offset 90 fit and 11 do not.
    if (!m_data || offset > m_size || n > m_size - offset)
        return false;
    return mappedCopy(static_cast<char*>(m_data) + offset, src, n);
}

SharedMapping::~SharedMapping()
{
    if (m_data)
        ::munmap(m_data, m_size);
    // Only the server removes the name, and still under its lock: were the lock let go first, a
    // new server could create its object and have it unlinked here.
    if (m_server)
        ::shm_unlink(m_object.c_str());
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the serving lock, after the name is gone
}

std::unique_ptr<SharedMapping> SharedMapping::create(std::string_view name, std::size_t size, std::uint32_t* error,
                                                     std::string* reason)
{
    if (name.empty() || size == 0) {
        fail(error, reason, win32::kInvalidParameter, "empty mapping name or size");
        return nullptr;
    }
    std::unique_ptr<SharedMapping> m(new SharedMapping);
    m->m_name = std::string(name);
    m->m_object = objectName(name);

    // The serving lock lives in the same per-user namespace as the object (not in the runtime folder, which may
    // differ between processes), so a live server is never mistaken for a dead one.
    const std::string lockObject = serverLockName(name);
    // Opened without O_EXCL, as the lock object outlives its servers and is used again by the next
    // one.
    m->m_lockFd = ::shm_open(lockObject.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m->m_lockFd < 0) {
        fail(error, reason, codeForErrno(errno), "shm_open " + lockObject + ": " + std::strerror(errno));
        return nullptr;
    }
    struct stat lockStat {};
    // The uid in the name doesn't prove who made the object, so the owner is checked.
    if (::fstat(m->m_lockFd, &lockStat) != 0 || lockStat.st_uid != ::getuid()) {
        fail(error, reason, win32::kAccessDenied, lockObject + " belongs to another user");
        return nullptr;
    }
    // A live server keeps this lock as long as its mapping exists, so LOCK_NB fails at once
    // instead of waiting for that. The kernel drops the lock when the process dies.
    if (::flock(m->m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        fail(error, reason, win32::kAlreadyExists, "mapping " + m->m_name + " is served by another process");
        return nullptr;
    }

    // O_EXCL guarantees a new object, which ftruncate() then extends with zeros.
    int fd = ::shm_open(m->m_object.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        // Nobody holds the serving lock, so the object is what a crashed server left behind.
        ::shm_unlink(m->m_object.c_str());
        fd = ::shm_open(m->m_object.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        fail(error, reason, codeForErrno(errno), "shm_open " + m->m_object + ": " + std::strerror(errno));
        return nullptr;
    }
    m->m_server = true; // from here the destructor removes the name
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        // Kept because close() may overwrite errno.
        const int e = errno;
        ::close(fd);
        fail(error, reason, codeForErrno(e), "cannot size " + m->m_object + ": " + std::strerror(e));
        return nullptr;
    }
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int e = errno;
    ::close(fd);
    if (p == MAP_FAILED) {
        fail(error, reason, codeForErrno(e), "cannot map " + m->m_object + ": " + std::strerror(e));
        return nullptr;
    }
    m->m_data = p;
    m->m_size = size;
    if (error)
        *error = win32::kSuccess;
    return m;
}

std::unique_ptr<SharedMapping> SharedMapping::open(std::string_view name, std::size_t size, Access access,
                                                   std::uint32_t* error, std::string* reason)
{
    if (name.empty()) {
        fail(error, reason, win32::kInvalidParameter, "empty mapping name");
        return nullptr;
    }
    const std::string object = objectName(name);
    const bool rw = access == Access::ReadWrite;
    const int fd = ::shm_open(object.c_str(), (rw ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
    if (fd < 0) {
        fail(error, reason, codeForErrno(errno), "shm_open " + object + ": " + std::strerror(errno));
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        fail(error, reason, codeForErrno(e), "fstat " + object + ": " + std::strerror(e));
        return nullptr;
    }
    if (st.st_uid != ::getuid()) {
        ::close(fd);
        fail(error, reason, win32::kAccessDenied, object + " belongs to another user");
        return nullptr;
    }
    const auto actual = static_cast<std::size_t>(st.st_size);
    if (actual == 0 || actual < size) {
        ::close(fd);
        fail(error, reason, win32::kInvalidData,
             object + " holds " + std::to_string(actual) + " bytes, " + std::to_string(size) + " wanted");
        return nullptr;
    }
    // A longer object is mapped only up to the size asked for, and size() reports that length.
    const std::size_t length = size == 0 ? actual : size;
    void* p = ::mmap(nullptr, length, rw ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    const int e = errno;
    ::close(fd);
    if (p == MAP_FAILED) {
        fail(error, reason, codeForErrno(e), "cannot map " + object + ": " + std::strerror(e));
        return nullptr;
    }
    // m_server stays false and m_lockFd -1, so an opener's destructor only unmaps.
    std::unique_ptr<SharedMapping> m(new SharedMapping);
    m->m_name = std::string(name);
    m->m_object = object;
    m->m_data = p;
    m->m_size = length;
    if (error)
        *error = win32::kSuccess;
    return m;
}

} // namespace glim::platform
