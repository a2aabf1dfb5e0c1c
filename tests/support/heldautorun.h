#pragma once
// Holds the jobs of the autorun queue (services/autorunqueue.h) before they run, until released, and lists the
// threads that read or wrote the start-up entry's files while it lives.

#include "services/autorunqueue.h"
#include "settings/autorun.h"
#include "support/flush.h"

#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThread>

class HeldAutorun {
public:
    enum Mode { Hold, Watch };
    explicit HeldAutorun(Mode mode = Hold)
    {
        if (mode == Hold)
            autorun_queue::setJobHook([this] {
                m_waiting.release();
                m_go.acquire();
            });
        setAutorunFileWorkObserver([this] {
            QMutexLocker lock(&m_mutex);
            m_threads << QThread::currentThread();
        });
    }
    ~HeldAutorun()
    {
        releaseAll();
        // Nothing of this test may still run when the next one starts, even after a failure.
        if (!QTest::qWaitFor([] { return autorun_queue::isIdle(); }, 30000))
            qWarning("an autorun job still runs after 30 s");
        setAutorunFileWorkObserver({});
        glimtest::flushPostedEvents();
    }
    HeldAutorun(const HeldAutorun&) = delete;
    HeldAutorun& operator=(const HeldAutorun&) = delete;

    // The worker waits before a job (blocks up to `ms` for it).
    bool waiting(int ms = 10000) { return m_waiting.tryAcquire(1, ms); }
    // Lets the next held job run.
    void release() { m_go.release(); }
    void releaseAll()
    {
        autorun_queue::setJobHook({});
        m_go.release(1000);
    }
    // How often the entry's files were read or written, and whether that ever happened on the interface thread.
    int fileWork()
    {
        QMutexLocker lock(&m_mutex);
        return int(m_threads.size());
    }
    bool anyOnInterfaceThread()
    {
        QMutexLocker lock(&m_mutex);
        return m_threads.contains(QCoreApplication::instance()->thread());
    }

private:
    QMutex m_mutex;
    QList<QThread*> m_threads;
    QSemaphore m_waiting;
    QSemaphore m_go;
};
