#pragma once
// The fake process plug-in of tests/fakes (glimfake_plugin) and small helpers of the runtime tests.

#include "platform/core/processes.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

namespace pluginfakes {

inline QString program()
{
    return QStringLiteral(GLIM_TESTS_DIR "/glimfake_plugin");
}

// The pids the fake's --tree step wrote.
inline QList<qint64> treePids(const QString& pidFile)
{
    QList<qint64> pids;
    QFile f(pidFile);
    if (!f.open(QIODevice::ReadOnly))
        return pids;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& l : lines)
        if (!l.trimmed().isEmpty())
            pids << l.trimmed().toLongLong();
    return pids;
}

inline bool anyAlive(const QList<qint64>& pids)
{
    for (qint64 pid : pids)
        if (glim::platform::isOwnProcess(pid_t(pid)))
            return true;
    return false;
}

} // namespace pluginfakes
