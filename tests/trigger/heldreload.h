#pragma once
// Holds the extension state reloads' worker at its start, for the tests that show what goes on meanwhile.

#include "plugins/extensionreload.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

// Holds the first `count` reloads until released; the later ones run on. A reload that is never released goes on
// after 30 s, noted, so a test that forgets one fails instead of hanging.
class HeldReload {
public:
    explicit HeldReload(int count = 1) : m_count(count)
    {
        setExtensionReloadHook([this](const QString&) {
            int index = 0;
            {
                QMutexLocker lock(&m_mutex);
                index = m_entered++;
                if (QThread::currentThread() == QCoreApplication::instance()->thread())
                    m_onInterfaceThread = true;
            }
            if (index >= m_count || QThread::currentThread() == QCoreApplication::instance()->thread())
                return;
            const bool released = m_go.tryAcquire(1, 30000);
            QMutexLocker lock(&m_mutex);
            m_timedOut = m_timedOut || !released;
            ++m_left;
        });
    }
    ~HeldReload()
    {
        m_go.release(1000);
        setExtensionReloadHook({});
        if (!QThreadPool::globalInstance()->waitForDone(30000))
            qWarning("a held extension reload still runs after 30 s");
    }
    void release(int n = 1) { m_go.release(n); }
    // Reloads that reached the hook, and those of them that went on from a hold.
    int entered()
    {
        QMutexLocker lock(&m_mutex);
        return m_entered;
    }
    int left()
    {
        QMutexLocker lock(&m_mutex);
        return m_left;
    }
    bool ranOnInterfaceThread()
    {
        QMutexLocker lock(&m_mutex);
        return m_onInterfaceThread;
    }
    // A hold ended by its time limit, not by release().
    bool timedOut()
    {
        QMutexLocker lock(&m_mutex);
        return m_timedOut;
    }

private:
    const int m_count;
    QMutex m_mutex;
    QSemaphore m_go;
    int m_entered = 0;
    int m_left = 0;
    bool m_onInterfaceThread = false;
    bool m_timedOut = false;
};
