#include "platform/childprocess.h"

#include "platform/core/processes.h"

#include <QProcess>

#include <unistd.h>

namespace glim::platform {

void prepareWatchedChild(QProcess& process)
{
    // A plug-in that reads its input would otherwise wait forever on an open pipe.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

int killChildTree(qint64 pid)
{
    if (pid <= 0)
        return 0;
    return killProcessTree(pid_t(pid));
}

bool isChildAlive(qint64 pid)
{
    return pid > 0 && isOwnProcess(pid_t(pid));
}

} // namespace glim::platform
