#pragma once
// The fake process plug-in of tests/fakes (glimfake_plugin) and small helpers of the runtime tests.

#include "platform/core/processes.h"

#include <QFile>
#include <QList>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QThreadPool>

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

// Holds every thread of the global pool until release() or its end (a failed check included), so that a test can
// tell work sent to the pool from work done where it was asked for.
class PoolHold {
public:
    PoolHold()
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        m_threads = pool->maxThreadCount();
        for (int i = 0; i < m_threads; ++i)
            pool->start([this] {
                m_held.release();
                m_release.acquire();
            });
    }
    ~PoolHold() { release(); }
    bool holding() { return m_held.tryAcquire(m_threads, 10000); }
    void release()
    {
        m_release.release(m_threads - m_released);
        m_released = m_threads;
        QThreadPool::globalInstance()->waitForDone(10000);
    }

private:
    int m_threads = 0;
    int m_released = 0;
    QSemaphore m_held;
    QSemaphore m_release;
};

inline bool anyAlive(const QList<qint64>& pids)
{
    for (qint64 pid : pids)
        if (glim::platform::isOwnProcess(pid_t(pid)))
            return true;
    return false;
}

} // namespace pluginfakes
