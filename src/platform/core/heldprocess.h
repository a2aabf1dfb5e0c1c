#pragma once
// A process held through its process descriptor (pidfd): a signal sent through it reaches that process or, once it
// has ended, nobody, however soon its pid is taken again (pids are reused within seconds). A pid alone is held only
// while it names a child not yet reaped; anything found another way (by /proc, a window, a file) is opened here and
// checked to be still the process that was found before it is signalled. Plain C++/POSIX.

#include <chrono>
#include <cstdint>
#include <functional>
#include <sys/types.h>

namespace glim::platform {

class HeldProcess {
public:
    // A child of this process that is not reaped yet: its pid can't name another process.
    static HeldProcess child(pid_t pid);
    // A process found earlier: held only when, once its descriptor is open, the pid is still a live process of this
    // user whose start time (clock ticks after boot, as /proc tells) is `startTime`.
    static HeldProcess found(pid_t pid, std::uint64_t startTime);
    // The same with a check of the caller's on the opened process (its /proc entries can't be another's then).
    static HeldProcess found(pid_t pid, const std::function<bool(pid_t)>& stillTheOne);

    HeldProcess() = default;
    HeldProcess(HeldProcess&& other) noexcept;
    HeldProcess& operator=(HeldProcess&& other) noexcept;
    ~HeldProcess() { release(); }

    bool held() const { return m_fd >= 0; }
    // Whether it has not ended yet (an ended process may still wait to be reaped).
    bool running() const;
    // Waits up to `ms` (or `wait`; forever when negative) for its end; true once it has ended.
    bool waitForEnd(int ms) const { return waitForEnd(std::chrono::milliseconds(ms)); }
    bool waitForEnd(std::chrono::microseconds wait) const;
    pid_t pid() const { return m_pid; }
    // Whether it is a child of this process not reaped yet. Only the thread that reaps it can count on the answer
    // staying true.
    bool isUnreapedChild() const;
    // The signal through the descriptor; false when not held or already ended.
    bool signal(int sig) const;
    int descriptor() const { return m_fd; }
    // The signal to the process group it leads, then to itself. The group's id is its pid, so the group is held while
    // the leader is an unreaped child: call it on the thread that reaps the child (nothing reaps it meanwhile).
    // False, and nothing signalled, when it is not an unreaped child of this process.
    bool signalGroupAsReaper(int sig) const;
    // The same from any thread: the group's members are read from /proc and each is opened and signalled through its
    // descriptor, only while the leader has not ended (its group's id is then still its own). How many were.
    int signalGroupFromAnyThread(int sig) const;

private:
    HeldProcess(int fd, pid_t pid) : m_fd(fd), m_pid(pid) {}
    void release();
    int m_fd = -1;
    pid_t m_pid = 0;
};

// The start time of a live process of this user (clock ticks after boot); 0 when there is none.
std::uint64_t processStartTime(pid_t pid);

} // namespace glim::platform
