#pragma once
// Starting the platform probe fake (tests/fakes/platformprobe.cpp) from the platform tests.

#include "support/testsupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace platformtest {

inline QString probePath()
{
    return glimtest::testsDir() + QStringLiteral("/glimfake_platformprobe");
}

// Starts the probe and waits for its first output line; returns that line (empty when it didn't come).
inline QString startProbe(QProcess& p, const QStringList& args, int timeoutMs = 10000)
{
    p.setProgram(probePath());
    p.setArguments(args);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start();
    if (!p.waitForStarted(timeoutMs))
        return {};
    while (!p.canReadLine()) {
        if (!p.waitForReadyRead(timeoutMs))
            return {};
    }
    return QString::fromUtf8(p.readLine()).trimmed();
}

// Runs the probe to its end; returns its exit code (-1 when it didn't finish normally) and its output.
inline int runProbe(const QStringList& args, QString* output = nullptr, int timeoutMs = 30000)
{
    QProcess p;
    p.start(probePath(), args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return p.exitCode();
}

} // namespace platformtest
