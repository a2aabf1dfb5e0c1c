#include "platform/childprocess.h"

#include "platform/core/processes.h"

#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <signal.h>
#include <unistd.h>
#include <vector>

namespace glim::platform {

void prepareWatchedChild(QProcess& process)
{
    // A plug-in that reads its input would otherwise wait forever on an open pipe.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

namespace {

struct StatLine {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
};

// Only what the tree needs (parent and group from /proc/<pid>/stat): this runs on the UI thread when a preview
// closes, so it reads one small file per process and nothing else.
std::vector<StatLine> readStatLines()
{
    std::vector<StatLine> out;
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
        const ssize_t n = ::read(fd, buf, sizeof buf - 1);
        ::close(fd);
        if (n <= 0)
            continue;
        buf[n] = '\0';
        const char* close = std::strrchr(buf, ')'); // the command name may hold anything
        char state = 0;
        long parent = 0;
        long group = 0;
        if (!close || std::sscanf(close + 1, " %c %ld %ld", &state, &parent, &group) != 3)
            continue;
        if (state == 'Z' || state == 'X')
            continue;
        out.push_back({pid_t(pid), pid_t(parent), pid_t(group)});
    }
    ::closedir(dir);
    return out;
}

} // namespace

int killChildTree(qint64 pid)
{
    const pid_t root = pid_t(pid);
    if (root <= 0 || root == ::getpid() || !isOwnProcess(root))
        return 0;
    ::kill(root, SIGSTOP); // no new children while the tree is read
    const std::vector<StatLine> all = readStatLines();
    std::set<pid_t> victims{root};
    for (const StatLine& p : all)
        if (p.group == root)
            victims.insert(p.pid);
    for (bool grew = true; grew;) {
        grew = false;
        for (const StatLine& p : all) {
            if (!victims.count(p.pid) && victims.count(p.parent)) {
                victims.insert(p.pid);
                grew = true;
            }
        }
    }
    victims.erase(::getpid());
    int killed = 0;
    for (pid_t v : victims)
        if (::kill(v, SIGKILL) == 0) // another user's process refuses: never ours to end
            ++killed;
    return killed;
}

bool isChildAlive(qint64 pid)
{
    return pid > 0 && isOwnProcess(pid_t(pid));
}

} // namespace glim::platform
