#pragma once
// The drawing render helpers a test's own process runs.

#include "platform/core/processes.h"
#include "viewers/picture/svg/svgrenderclient.h"

#include <QList>

#include <unistd.h>

namespace glimtest {

// The render helpers this process runs now, but for the spare waiting for the next rendering.
inline QList<pid_t> renderingSvgHelpers()
{
    QList<pid_t> out;
    const qint64 spare = svgSpareHelperPid();
    for (const glim::platform::ProcessInfo& p : glim::platform::listProcesses()) {
        if (p.parentPid == ::getpid() && p.name == "glimsvghelper" && p.pid != spare)
            out << p.pid;
    }
    return out;
}

} // namespace glimtest
