#pragma once
// The calling user's processes, read from /proc (what a Toolhelp snapshot is on Windows). Processes of other users are
// never listed, signalled or killed.
//
// Exit codes: a Linux parent sees only the low 8 bits of a child's exit code, so the Windows program's -1 arrives as
// 255 and -2 as 254 (see exitCodeSeenByParent). A killed process has no exit code at all (QProcess reports a crash).
// Plain C++/POSIX.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace glim::platform {

struct ProcessInfo {
    pid_t pid = 0;
    pid_t parentPid = 0;
    pid_t processGroup = 0;
    std::string exePath;         // the running executable; empty when the kernel doesn't tell (kernel threads, zombies)
    std::string name;            // the executable's file name, else the kernel's command name
    std::uint64_t startTime = 0; // clock ticks after boot: with the pid, what tells this process from a later one
};

// Every live process of the calling user (real uid), in ascending pid order. Zombies are not listed.
std::vector<ProcessInfo> listProcesses();

// One process of the calling user; false when it doesn't exist or belongs to someone else.
bool processInfo(pid_t pid, ProcessInfo* info);

// What one process of the calling user has used so far, all its threads together, as the kernel counts it: processor
// time (user and system) and minor page faults. Counts, unlike the wall clock, hold on a machine others load too.
struct ProcessCounts {
    double cpuMs = 0;
    std::uint64_t minorFaults = 0;
    std::uint64_t startTime = 0; // as ProcessInfo's: with the pid, which process the counts are of
};
// False when pid is not a live process of the calling user or its figures can't be read.
bool processCounts(pid_t pid, ProcessCounts* counts);

// The calling thread's processor time so far, user and system, in nanoseconds: unlike the wall clock, it does not
// count the time others' work held the thread back. 0 where the system can't tell.
std::int64_t threadProcessorNanoseconds();

// Whether pid is a live process of the calling user.
bool isOwnProcess(pid_t pid);

// SIGTERM to one process of the calling user (a request to end), a child not reaped yet. False for other users'
// processes and gone pids.
bool terminateProcess(pid_t pid);
// The same to a process found earlier (listProcesses): only while it is still that process (its start time).
bool terminateProcess(const ProcessInfo& found);

// SIGKILL to one process of the calling user, a child not reaped yet. False for other users' processes and for pids
// that are gone.
bool killProcess(pid_t pid);
// The same to a process found earlier (listProcesses): only while it is still that process (its start time).
bool killProcess(const ProcessInfo& found);

// Kills pid (a child not reaped yet), its descendants and the members of its process group (when it leads one), all
// of the calling user, never the calling process itself. The root is stopped first so it can't start new children
// meanwhile; each other process is opened and checked to be the one read before it is signalled. Returns the number
// of processes signalled (0 when pid is not an unreaped child of this user).
int killProcessTree(pid_t pid);

// What a Linux parent reads as the exit status of a child that ended with `code`: -1 -> 255, -2 -> 254.
constexpr int exitCodeSeenByParent(int code)
{
    return code & 0xFF;
}

// Caps the size of any file the calling process writes (RLIMIT_FSIZE): a write past it fails and the process gets
// SIGXFSZ. Async-signal-safe, for a child between fork and exec. False when the limit could not be set.
bool limitFileSizeOfThisProcess(std::uint64_t bytes);

// What a child's TZ should be so that the C library reads the local time zone once: with TZ unset, glibc checks the
// zone file again at every time conversion (a 7-Zip listing of 100,000 entries spends most of its time there).
// Empty when the calling process has TZ set, even to an empty value: the child then inherits the user's choice.
std::string timeZoneForChild();

} // namespace glim::platform
