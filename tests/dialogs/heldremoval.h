#pragma once
// Holds the folder removals of the package removal worker, for the tests of cancelling prepared packages and of the
// resident clean-up.

#include "plugins/packageremovalworker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <QTest>
#include <QThread>

// Holds every folder removal of the worker at its start until released (or until removals are stopped), and
// lists the folders it was asked to remove.
class HeldRemoval {
public:
    HeldRemoval()
    {
        PackageRemovalWorker::setRemovalHook([this](const QString& folder) {
            {
                QMutexLocker lock(&m_mutex);
                m_folders << folder;
                // Held there, the test would hang instead of failing.
                if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                    m_onInterfaceThread = true;
                    return;
                }
            }
            while (!m_go.tryAcquire(1, 10))
                if (PackageRemovalWorker::stopRequested())
                    return;
        });
    }
    ~HeldRemoval()
    {
        m_go.release(1000);
        PackageRemovalWorker::setRemovalHook({});
        // Nothing of this test may still run when its folders go, even after a failure.
        if (!QTest::qWaitFor([] { return PackageRemovalWorker::isIdle(); }, 30000))
            qWarning("a held plug-in folder removal still runs after 30 s");
        PackageRemovalWorker::resume();
    }
    void release() { m_go.release(); }
    QStringList folders()
    {
        QMutexLocker lock(&m_mutex);
        return m_folders;
    }
    // A removal ran on the application's thread (it is not held then).
    bool ranOnInterfaceThread()
    {
        QMutexLocker lock(&m_mutex);
        return m_onInterfaceThread;
    }

private:
    QMutex m_mutex;
    QSemaphore m_go;
    QStringList m_folders;
    bool m_onInterfaceThread = false;
};

// A deployed package with enough entries that a removal stopped on the way leaves some.
inline void fillPackage(const QString& folder)
{
    for (int i = 0; i < 40; ++i) {
        QDir().mkpath(QString("%1/d%2").arg(folder).arg(i % 4));
        QFile f(QString("%1/d%2/f%3.txt").arg(folder).arg(i % 4).arg(i));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
}
