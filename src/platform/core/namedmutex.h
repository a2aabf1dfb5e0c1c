#pragma once
// A named mutex shared by the processes of one user: an flock on R/locks/<N'>.lock (R the runtime folder, N' the name
// with every character outside [A-Za-z0-9_.-] replaced by '_'). A mutex the Windows program makes per machine is per
// user here. The lock files stay in place (removing one while another process waits on it would split the mutex).
//
// Windows code that only tests whether a mutex "already exists" (create it, look for ERROR_ALREADY_EXISTS, keep the
// handle until exit) maps to tryLock() on an object kept for the process's lifetime: the first process holds the
// lock, every later one fails to take it. Plain C++/POSIX.

#include <string>
#include <string_view>

namespace glim::platform {

class NamedMutex {
public:
    explicit NamedMutex(std::string_view name);
    ~NamedMutex(); // releases the lock when held
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // R/locks/<N'>.lock for `name`; empty when the runtime folder is unusable.
    static std::string lockFilePath(std::string_view name, std::string* error = nullptr);

    // Takes the lock without waiting. False when another holder has it or the lock file can't be opened (see error()).
    bool tryLock();
    // Waits up to timeoutMs (negative: without limit) for the lock.
    bool lock(int timeoutMs);
    void unlock();

    bool isLocked() const { return m_locked; }
    const std::string& name() const { return m_name; }
    // Why the last tryLock()/lock() failed: empty when the mutex was merely busy.
    const std::string& error() const { return m_error; }

private:
    bool openFile();

    std::string m_name;
    std::string m_error;
    int m_fd = -1;
    bool m_locked = false;
};

} // namespace glim::platform
