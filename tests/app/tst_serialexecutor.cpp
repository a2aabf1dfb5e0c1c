// The serial executor: jobs run one at a time in the order posted, off the posting thread, with a single pool thread
// taken however many wait; answers come back on the posting thread, and none reaches a context destroyed meanwhile.
#include "services/serialexecutor.h"
#include "support/testsupport.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <mutex>

class TestSerialExecutor : public QObject {
    Q_OBJECT
private slots:
    void oneAtATimeInOrder()
    {
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        QSemaphore held, entered;
        SerialExecutor executor(&pool, [&] {
            entered.release();
            held.acquire();
        });
        std::mutex lock;
        QList<int> order;
        QList<QThread*> threads;
        std::atomic<int> running{0}, most{0};
        constexpr int kJobs = 6;
        for (int i = 0; i < kJobs; ++i) {
            executor.post([&, i] {
                most = std::max(most.load(), ++running);
                {
                    std::lock_guard guard(lock);
                    order << i;
                    threads << QThread::currentThread();
                }
                --running;
            });
        }
        QVERIFY(entered.tryAcquire(1, 30000)); // the first job is held before it runs
        // Everything else waits in the queue, not on a pool thread.
        QCOMPARE(pool.activeThreadCount(), 1);
        QVERIFY(!executor.isIdle());
        held.release(kJobs);
        QTRY_VERIFY(executor.isIdle());
        QCOMPARE(order, (QList<int>{0, 1, 2, 3, 4, 5}));
        QCOMPARE(most.load(), 1);
        QVERIFY(!threads.contains(QThread::currentThread()));
    }

    void answersReachLiveContextsOnly()
    {
        QSemaphore held;
        SerialExecutor executor(nullptr, [&] { held.acquire(); });
        QObject kept;
        auto gone = std::make_unique<QObject>();
        QList<int> answers;
        QThread* answeredOn = nullptr;
        bool ranForGone = false;
        executor.run<int>(
            [&] {
                ranForGone = true;
                return 1;
            },
            gone.get(), [&](const int& v) { answers << v; });
        executor.run<int>([] { return 2; }, &kept,
                          [&](const int& v) {
                              answers << v;
                              answeredOn = QThread::currentThread();
                          });
        gone.reset();
        held.release(2);
        QTRY_COMPARE(answers, QList<int>{2});
        QVERIFY(ranForGone);
        QCOMPARE(answeredOn, QThread::currentThread());
        QTRY_VERIFY(executor.isIdle());
    }
};

GLIM_TEST_CLASS(TestSerialExecutor)
#include "tst_serialexecutor.moc"
