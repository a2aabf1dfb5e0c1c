#pragma once
// Holds the folder removals of the settings dialog's worker, for the tests of cancelling prepared packages.

#include "settingsdialog/install/candidateremoval.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <QTest>

// Holds every folder removal of the dialog's worker at its start until released (or until removals are stopped), and
// lists the folders it was asked to remove.
class HeldRemoval {
public:
    HeldRemoval()
    {
        CandidateRemoval::setRemovalHook([this](const QString& folder) {
            {
                QMutexLocker lock(&m_mutex);
                m_folders << folder;
            }
            while (!m_go.tryAcquire(1, 10))
                if (CandidateRemoval::stopRequested())
                    return;
        });
    }
    ~HeldRemoval()
    {
        m_go.release(1000);
        CandidateRemoval::setRemovalHook({});
        // Nothing of this test may still run when its folders go, even after a failure.
        QTest::qWaitFor([] { return CandidateRemoval::isIdle(); }, 30000);
        CandidateRemoval::resume();
    }
    void release() { m_go.release(); }
    QStringList folders()
    {
        QMutexLocker lock(&m_mutex);
        return m_folders;
    }

private:
    QMutex m_mutex;
    QSemaphore m_go;
    QStringList m_folders;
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
