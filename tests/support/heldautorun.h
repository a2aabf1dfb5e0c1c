#pragma once
// An autorun queue of a test's own (services/autorunqueue.h) whose jobs are held before they run, until released,
// and the threads that read or wrote the start-up entry's files while it lives.

#include "services/autorunqueue.h"
#include "settings/autorun.h"
#include "support/flush.h"

#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>

class HeldAutorun {
public:
    // Hold: its queue's jobs wait from the start; Later: they run until hold(); Watch: they are never held (the file
    // work of the program's shared queue is watched as well).
    enum Mode { Hold, Later, Watch };
    explicit HeldAutorun(Mode mode = Hold)
        : m_holding(mode == Hold), m_queue([this] {
              if (!m_holding.load())
                  return;
              m_waiting.release();
              m_go.acquire();
          })
    {
        setAutorunFileWorkObserver([this] {
            QMutexLocker lock(&m_mutex);
            m_threads << QThread::currentThread();
        });
    }
    ~HeldAutorun()
    {
        releaseAll();
        // Nothing of this test may still run when the next one starts, even after a failure.
        if (!QTest::qWaitFor([this] { return m_queue.isIdle() && AutorunQueue::shared().isIdle(); }, 30000))
            qWarning("an autorun job still runs after 30 s");
        setAutorunFileWorkObserver({});
        glimtest::flushPostedEvents();
    }
    HeldAutorun(const HeldAutorun&) = delete;
    HeldAutorun& operator=(const HeldAutorun&) = delete;

    // The queue whose jobs are held, for the pages and calls of the test.
    AutorunQueue& queue() { return m_queue; }
    // From now on every job waits; the file work seen so far is forgotten.
    void hold()
    {
        {
            QMutexLocker lock(&m_mutex);
            m_threads.clear();
        }
        m_holding.store(true);
    }
    // The worker waits before a job (blocks up to `ms` for it).
    bool waiting(int ms = 10000) { return m_waiting.tryAcquire(1, ms); }
    // Lets the next held job run.
    void release() { m_go.release(); }
    void releaseAll()
    {
        m_holding.store(false);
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
    std::atomic_bool m_holding;
    AutorunQueue m_queue; // last: its jobs use what is above
};
