/*
 * Reads the user's processes out of /proc and signals them. A pid alone can be reused, so a
 * process found earlier is identified by pid and start time together, and signals go through
 * HeldProcess instead of straight to a number. Ending a tree works on one snapshot of parent and
 * group links, taken after the root is stopped. Lookups treat a process that vanishes halfway as
 * not found.
 */
#include "platform/core/processes.h"

#include "platform/core/heldprocess.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace glim::platform {

namespace {

// Reads to the end of the stream because files in /proc report a size of 0. A file that can't be
// opened gives an empty string, which the callers' parsing then rejects.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Real uid from /proc/<pid>/status ("Uid:\treal\teffective\tsaved\tfs").
bool realUid(pid_t pid, uid_t* uid)
{
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    // The leading newline ties the match to the start of a line; the 5 added below skips exactly
    // "\nUid:", and strtoul steps over the tab itself.
    const size_t at = status.find("\nUid:");
    if (at == std::string::npos)
        return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(status.c_str() + at + 5, &end, 10);
    if (end == status.c_str() + at + 5)
        return false;
    *uid = static_cast<uid_t>(v);
    return true;
}

bool readProcess(pid_t pid, ProcessInfo* info)
{
    uid_t uid = 0;
    if (!realUid(pid, &uid) || uid != ::getuid())
        return false;
    // /proc/<pid>/stat: "pid (comm) state ppid pgrp ..."; comm may hold blanks and parentheses, so split at the last
    // ')'.
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The first '(' and the last ')' enclose the command name: "12 (a) b) S 1 12" gives the name
    // "a) b" and leaves " S 1 12" to parse.
    const size_t open = stat.find('(');
    const size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    long ppid = 0;
    long pgrp = 0;
    if (!(rest >> state >> ppid >> pgrp))
        return false;
    // Fields 6 to 21 of proc(5), then the start time.
    std::string skipped;
    // State, parent and group were fields 3 to 5, so skipping these 16 leaves the stream at field
    // 22.
    for (int field = 6; field <= 21 && rest >> skipped; ++field) {
    }
    std::uint64_t started = 0;
    if (!(rest >> started))
        return false;
    if (state == "Z" || state == "X")
        return false; // exited, only waiting to be reaped
    // Nothing is written to info before this point, so a failed read leaves it as it was.
    info->pid = pid;
    info->parentPid = static_cast<pid_t>(ppid);
    info->processGroup = static_cast<pid_t>(pgrp);
    info->startTime = started;
    info->exePath.clear();
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the path is built from the returned length. On failure
    // exePath stays empty and the name comes from stat.
    const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof(buf) - 1);
    if (n > 0) {
        info->exePath.assign(buf, static_cast<size_t>(n));
        constexpr std::string_view deleted = " (deleted)";
        if (info->exePath.size() > deleted.size() &&
            info->exePath.compare(info->exePath.size() - deleted.size(), deleted.size(), deleted) == 0)
            info->exePath.resize(info->exePath.size() - deleted.size());
    }
    if (!info->exePath.empty())
        info->name = info->exePath.substr(info->exePath.rfind('/') + 1);
    else
        info->name = stat.substr(open + 1, close - open - 1);
    return true;
}

} // namespace

std::vector<ProcessInfo> listProcesses()
{
    std::vector<ProcessInfo> out;
    DIR* dir = ::opendir("/proc");
    if (!dir)
        return out;
    while (const dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        // Only names that are numbers to their last character are processes: "self" parses as 0
        // and is skipped.
        if (pid <= 0 || *end != '\0')
            continue;
        ProcessInfo info;
        if (readProcess(static_cast<pid_t>(pid), &info))
            out.push_back(std::move(info));
    }
    ::closedir(dir);
    // The order readdir delivers is not guaranteed, so the promised ascending order is made here.
    std::sort(out.begin(), out.end(), [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
    return out;
}

bool processInfo(pid_t pid, ProcessInfo* info)
{
    // Filled apart from the caller's struct, which changes only on success. A null info asks only
    // whether the process qualifies, as isOwnProcess does.
    ProcessInfo tmp;
    if (pid <= 0 || !readProcess(pid, &tmp))
        return false;
    if (info)
        *info = std::move(tmp);
    return true;
}

std::int64_t threadProcessorNanoseconds()
{
    timespec t{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0)
        return 0;
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool processCounts(pid_t pid, ProcessCounts* counts)
{
    uid_t uid = 0;
    if (pid <= 0 || !realUid(pid, &uid) || uid != ::getuid())
        return false;
    // After the command name (split at the last ')'): state, then fields 4.. of proc(5); minflt is field 10, utime
    // and stime fields 14 and 15, in clock ticks, and the start time field 22.
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream rest(stat.substr(close + 1));
    std::string field;
    unsigned long long minflt = 0;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    unsigned long long started = 0;
    // Index 3 is the state letter, so the check for a whole number starts at field 10, from where
    // the wanted figures come.
    for (int index = 3; index <= 22; ++index) {
        if (!(rest >> field))
            return false;
        char* end = nullptr;
        const unsigned long long v = std::strtoull(field.c_str(), &end, 10);
        if (index == 10)
            minflt = v;
        else if (index == 14)
            utime = v;
        else if (index == 15)
            stime = v;
        else if (index == 22)
            started = v;
        if (index >= 10 && (end == field.c_str() || *end != '\0'))
            return false;
    }
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (ticks <= 0)
        return false;
    if (counts) {
        // Ticks become milliseconds: 150 user and 50 system ticks at 100 ticks a second give 200 *
        // 1000 / 100 = 2000 ms.
        counts->cpuMs = double(utime + stime) * 1000.0 / double(ticks);
        counts->minorFaults = minflt;
        counts->startTime = started;
    }
    return true;
}

bool isOwnProcess(pid_t pid)
{
    return processInfo(pid, nullptr);
}

std::uint64_t processStartTime(pid_t pid)
{
    ProcessInfo info;
    return processInfo(pid, &info) ? info.startTime : 0;
}

namespace {

// The pid-only terminateProcess and killProcess differ just in the signal they pass. The test
// handed along is isOwnProcess, which is false for zombies and other users' processes.
bool signalOwn(pid_t pid, int sig)
{
    return HeldProcess::found(pid, [](pid_t p) { return isOwnProcess(p); }).signal(sig);
}

} // namespace

bool terminateProcess(pid_t pid)
{
    return signalOwn(pid, SIGTERM);
}

bool terminateProcess(const ProcessInfo& found)
{
    return HeldProcess::found(found.pid, found.startTime).signal(SIGTERM);
}

bool killProcess(pid_t pid)
{
    return signalOwn(pid, SIGKILL);
}

bool killProcess(const ProcessInfo& found)
{
    return HeldProcess::found(found.pid, found.startTime).signal(SIGKILL);
}

namespace {

// One row of the snapshot killProcessTree works on: parent and group select the victims, and
// started ties the pid to the process that was read.
struct TreeLink {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    std::uint64_t started = 0;
};

// Parent and group of every live process, from one small read of /proc/<pid>/stat each: a tree is ended on the
// interface thread when a preview closes, so nothing else is read.
std::vector<TreeLink> readTreeLinks()
{
    std::vector<TreeLink> out;
    DIR* dir = ::opendir("/proc");
    if (!dir)
        return out;
    char path[64];
    char buf[512];
    while (const dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // One read is enough, since the fields used stand early in the line and the rest may be
        // cut off. No owner is read, so other users' processes are in the list too.
        const ssize_t n = ::read(fd, buf, sizeof buf - 1);
        ::close(fd);
        if (n <= 0)
            continue;
        buf[n] = '\0';
        const char* close = std::strrchr(buf, ')'); // the command name may hold anything
        char state = 0;
        long parent = 0;
        long group = 0;
        // The starred conversions below skip a field without being counted, so a full match
        // returns 4.
        unsigned long long started = 0;
        // state, parent, group, fields 6 to 21 of proc(5), the start time
        if (!close ||
            std::sscanf(close + 1, " %c %ld %ld %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                        &state, &parent, &group, &started) != 4)
            continue;
        if (state == 'Z' || state == 'X')
            continue;
        out.push_back({pid_t(pid), pid_t(parent), pid_t(group), std::uint64_t(started)});
    }
    ::closedir(dir);
    return out;
}

} // namespace

// Stops the root, takes a snapshot, gathers group members and descendants, opens each one and only
// then starts killing. The result counts signals delivered, not processes already gone.
int killProcessTree(pid_t root)
{
    if (root <= 0 || root == ::getpid())
        return 0;
    const HeldProcess held = HeldProcess::child(root);
    // The order matters: SIGSTOP is sent only after the child and owner tests have passed.
    if (!held.isUnreapedChild() || !isOwnProcess(root) || !held.signal(SIGSTOP)) // no new children while it is read
        return 0;

    const std::vector<TreeLink> all = readTreeLinks();
    std::set<pid_t> victims{root};
    // Group membership also catches processes whose parent has exited: they were given a new
    // parent, so the links no longer lead to the root.
    for (const TreeLink& p : all) {
        if (p.group == root)
            victims.insert(p.pid);
    }
    // Descendants: repeat until no new child is found (children may have lower pids).
    for (bool grew = true; grew;) {
        grew = false;
        for (const TreeLink& p : all) {
            if (!victims.count(p.pid) && victims.count(p.parent)) {
                victims.insert(p.pid);
                grew = true;
            }
        }
    }
    // The caller may share the root's group and must not end itself. The root is taken out because
    // it is signalled through held.
    victims.erase(::getpid());
    victims.erase(root);
    // Each is opened and checked to be the process read (its start time) before the signal.
    std::vector<HeldProcess> others;
    for (const TreeLink& p : all) {
        if (!victims.count(p.pid))
            continue;
        HeldProcess other = HeldProcess::found(p.pid, p.started);
        if (other.held())
            others.push_back(std::move(other));
    }

    // SIGKILL also ends a stopped process, so the root needs no SIGCONT first.
    int killed = held.signal(SIGKILL) ? 1 : 0;
    for (const HeldProcess& other : others) {
        if (other.signal(SIGKILL)) // another user's process refuses: never ours to end
            ++killed;
    }
    return killed;
}

bool limitFileSizeOfThisProcess(std::uint64_t bytes)
{
    rlimit lim{};
    if (::getrlimit(RLIMIT_FSIZE, &lim) != 0)
        return false;
    // Only the soft limit changes, and it is capped at the hard one because setrlimit refuses a
    // higher value: asking for 10 GiB under a hard limit of 4 GiB sets 4 GiB.
    lim.rlim_cur = std::min<rlim_t>(rlim_t(bytes), lim.rlim_max);
    return ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
}

std::string timeZoneForChild()
{
    // Tests whether TZ is present, not what it holds, so an empty value counts as set.
    if (::getenv("TZ"))
        return {};
    // The zone the C library falls back to without TZ; a leading ':' names a file.
    return ":/etc/localtime";
}

} // namespace glim::platform
