#pragma once
// Change notification on one folder's own entries (inotify): entries created, deleted or renamed, and writes to or
// attribute changes of direct entries. Polled without blocking; changes inside subfolders are not seen.

#include <string>

namespace glim::platform {

class FolderChangeWatch {
public:
    enum class Poll { Quiet, Signalled, Failed };

    FolderChangeWatch() = default;
    ~FolderChangeWatch();
    FolderChangeWatch(const FolderChangeWatch&) = delete;
    FolderChangeWatch& operator=(const FolderChangeWatch&) = delete;

    // False with errno in *error when the folder can't be watched.
    bool open(const std::string& folder, int* error = nullptr);
    // Drains what has arrived since the last poll: Signalled when anything did.
    Poll poll(int* error = nullptr);
    void close();
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace glim::platform
