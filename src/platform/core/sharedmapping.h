#pragma once
// Named shared memory between processes of the same user (what a named file mapping backed by the paging file is on
// Windows). The mapping named N is the POSIX shared-memory object "/glim-<uid>-<N'>", N' being N with every character
// outside [A-Za-z0-9_.-] replaced by '_'. The serving process creates it (O_EXCL, mode 0600, zero-filled) and removes
// the name when its SharedMapping goes away; openers check the owner and the size before they map, so a short object
// is a failure here and never a SIGBUS later. Plain C++/POSIX.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace glim::platform {

class SharedMapping {
public:
    enum class Access { ReadOnly, ReadWrite };

    ~SharedMapping();
    SharedMapping(const SharedMapping&) = delete;
    SharedMapping& operator=(const SharedMapping&) = delete;

    // N' of the description above.
    static std::string sanitizedName(std::string_view name);
    // "/glim-<uid>-<N'>", the object's name for shm_open.
    static std::string objectName(std::string_view name);

    // "/glimlock-<uid>-<N'>": an empty object every server holds an flock on while it serves N. Never removed.
    static std::string serverLockName(std::string_view name);

    // Creates and maps a new object of `size` bytes (> 0). Fails with win32::kAlreadyExists while another process
    // serves the name. A name left behind by a server that died is reclaimed: an object whose serving lock nobody
    // holds is stale. Null on failure, with a Windows error code in *error and the reason in *reason.
    static std::unique_ptr<SharedMapping> create(std::string_view name, std::size_t size,
                                                 std::uint32_t* error = nullptr, std::string* reason = nullptr);

    // Opens and maps an existing object. `size` 0 maps the whole object; otherwise the object must be at least that
    // long. Fails (win32::kFileNotFound, kAccessDenied for another owner, kInvalidData for a short or empty object)
    // without mapping anything.
    static std::unique_ptr<SharedMapping> open(std::string_view name, std::size_t size,
                                               Access access = Access::ReadWrite, std::uint32_t* error = nullptr,
                                               std::string* reason = nullptr);

    // Copies n bytes into the mapping at offset. Another process of the user can shrink the object at any time, so
    // the copy runs under the mapped-file guard: false (nothing more written) when it faulted or would not fit.
    bool write(std::size_t offset, const void* src, std::size_t n);

    // Raw view. Writes through it are not guarded; use write() for anything another process can resize.
    void* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool isServer() const { return m_server; }
    const std::string& name() const { return m_name; }

private:
    SharedMapping() = default;

    std::string m_name;
    std::string m_object;
    void* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_server = false;
    int m_lockFd = -1;
};

} // namespace glim::platform
