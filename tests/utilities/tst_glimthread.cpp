#include "support/testsupport.h"
#include "utilities/glimthread.h"
#include "utilities/guarded.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class BusyWorker : public QObject {
    Q_OBJECT
public:
    std::atomic<bool> inSlot{false};
    std::atomic<bool> slotReturned{false};
public slots:
    // Busy until the thread is told to quit: quitting ends every event loop of the thread, this one included, so
    // the slot returns only after its thread's deletion has begun.
    void work()
    {
        QEventLoop busy;
        inSlot = true;
        busy.exec();
        slotReturned = true;
    }
};

} // namespace

class TstGlimThread : public QObject {
    Q_OBJECT
private slots:
    // Every call holds the lock: appends from several threads all land, and what a call hands back is a copy.
    void guardedValueTakesItsLock()
    {
        Guarded<QList<int>> guarded;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&guarded, t] {
                for (int i = 0; i < 2000; ++i)
                    guarded.with([t](QList<int>& list) { list.append(t); });
            });
        for (std::thread& thread : threads)
            thread.join();
        QList<int> copy = guarded.with([](const QList<int>& list) { return list; });
        QCOMPARE(copy.size(), 8000);
        for (int t = 0; t < 4; ++t)
            QCOMPARE(copy.count(t), 2000);
        copy.clear();
        QCOMPARE(guarded.with([](const QList<int>& list) { return list.size(); }), 8000);
    }

    // A worker left to delete itself on its thread (its viewer already gone) is deleted there, and its thread
    // ended and joined, when the application ends the live threads; the thread's owner may delete it later.
    void endAllRunsPendingDeletesAndJoins()
    {
        auto* thread = new GlimThread;
        auto* worker = new QObject;
        std::atomic<QThread*> deletedOn{nullptr};
        connect(
            worker, &QObject::destroyed, worker, [&] { deletedOn = QThread::currentThread(); }, Qt::DirectConnection);
        worker->moveToThread(thread);
        thread->start();
        QVERIFY(GlimThread::liveCount() >= 1);
        worker->deleteLater();
        GlimThread::endAll();
        QVERIFY(thread->isFinished());
        QCOMPARE(deletedOn.load(), static_cast<QThread*>(thread));
        const int before = GlimThread::liveCount();
        delete thread;
        QCOMPARE(GlimThread::liveCount(), before - 1);
    }

    void neverStarted()
    {
        QElapsedTimer t;
        t.start();
        delete new GlimThread;
        QVERIFY(t.elapsed() < 1000);
    }

    void idleLoopEnds()
    {
        auto* thread = new GlimThread;
        QSignalSpy finished(thread, &QThread::finished);
        thread->start();
        // Its event loop runs: a call queued to an object of the thread is served there, inside the loop.
        QObject probe;
        probe.moveToThread(thread);
        int loopLevel = -1;
        QThread* servedBy = nullptr;
        QMetaObject::invokeMethod(
            &probe,
            [&] {
                loopLevel = QThread::currentThread()->loopLevel();
                servedBy = QThread::currentThread();
            },
            Qt::BlockingQueuedConnection);
        QCOMPARE(servedBy, static_cast<QThread*>(thread));
        QVERIFY(loopLevel >= 1);
        QCOMPARE(finished.count(), 0);
        QMetaObject::invokeMethod(
            &probe, [&probe] { probe.moveToThread(QCoreApplication::instance()->thread()); },
            Qt::BlockingQueuedConnection);
        delete thread;
        QCOMPARE(finished.count(), 1);
    }

    void waitsForTheRunningSlot()
    {
        auto* thread = new GlimThread;
        BusyWorker worker;
        worker.moveToThread(thread);
        thread->start();
        QMetaObject::invokeMethod(&worker, &BusyWorker::work, Qt::QueuedConnection);
        QTRY_VERIFY(worker.inSlot);
        delete thread;
        QVERIFY(worker.slotReturned);
        worker.moveToThread(QThread::currentThread());
    }

    void deletesItselfWhenFinished()
    {
        auto* thread = new GlimThread;
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        QSignalSpy destroyed(thread, &QObject::destroyed);
        thread->start();
        thread->quit();
        QTRY_COMPARE(destroyed.count(), 1);
    }
};

GLIM_TEST_CLASS(TstGlimThread)
#include "tst_glimthread.moc"
