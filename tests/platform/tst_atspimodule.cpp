#include "platform/filemanagers/atspimodule.h"
#include "support/testsupport.h"

#include <QTest>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace fm = glim::platform::filemanagers;

// The file-manager reader comes as a module the programs load on their first reading: it must be found from a
// program of the build, and what it makes must work.
class TstAtspiModule : public QObject {
    Q_OBJECT
private slots:
    void loadsOnceFromBesideThePrograms()
    {
        std::string why;
        const fm::AtspiModule* module = fm::atspiModule(&why);
        QVERIFY2(module, why.c_str());
        QVERIFY(why.empty());
        QCOMPARE(fm::atspiModule(), module);
        QVERIFY(module->makeWorker && module->makeSession);
    }

    // The worker runs posted work in posting order on a thread of its own.
    void workerRunsPostedWorkInOrder()
    {
        const fm::AtspiModule* module = fm::atspiModule();
        QVERIFY(module);
        std::unique_ptr<fm::AtspiWorker> worker = module->makeWorker();
        QVERIFY(worker);
        QVERIFY(worker->start());
        QVERIFY(!worker->isWorkerThread());

        std::mutex lock;
        std::condition_variable done;
        std::vector<int> order;
        bool onWorker = true;
        for (int i = 0; i < 5; ++i) {
            worker->post([&, i] {
                const std::lock_guard guard(lock);
                onWorker = onWorker && worker->isWorkerThread();
                order.push_back(i);
                done.notify_all();
            });
        }
        {
            std::unique_lock wait(lock);
            QVERIFY(done.wait_for(wait, std::chrono::seconds(10), [&] { return order.size() == 5; }));
        }
        QCOMPARE(order, (std::vector<int>{0, 1, 2, 3, 4}));
        QVERIFY(onWorker);
        worker->stop();
        worker->post([&] { order.push_back(99); }); // a stopped worker runs nothing
        QCOMPARE(order.size(), size_t(5));
    }

    // Stopping a worker busy with a job runs the tear-down after that job, on the worker, and only then ends it.
    void stopTearsDownAfterTheJobInFlight()
    {
        const fm::AtspiModule* module = fm::atspiModule();
        QVERIFY(module);
        std::unique_ptr<fm::AtspiWorker> worker = module->makeWorker();
        QVERIFY(worker->start());
        std::promise<void> entered, release;
        std::shared_future<void> released = release.get_future().share();
        std::mutex lock;
        std::vector<int> order;
        bool tornDownOnWorker = false;
        worker->post([&, released] {
            entered.set_value();
            released.wait();
            const std::lock_guard guard(lock);
            order.push_back(1);
        });
        QVERIFY(entered.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready);
        std::atomic<bool> stopped{false};
        std::thread stopper([&] {
            worker->stop([&] {
                const std::lock_guard guard(lock);
                order.push_back(2);
                tornDownOnWorker = worker->isWorkerThread();
            });
            stopped = true;
        });
        // The job holds the worker: stop() waits for it.
        QVERIFY(!stopped);
        release.set_value();
        stopper.join();
        QCOMPARE(order, (std::vector<int>{1, 2}));
        QVERIFY(tornDownOnWorker);
        worker->post([&] { order.push_back(99); }); // a stopped worker runs nothing
        QCOMPARE(order.size(), size_t(2));
    }

    // A session that never connected has read nothing and forgets cleanly.
    void unconnectedSessionHasNoStatistics()
    {
        const fm::AtspiModule* module = fm::atspiModule();
        QVERIFY(module);
        std::vector<std::string> lines;
        std::unique_ptr<fm::AtspiSession> session =
            module->makeSession([&](const std::string& line) { lines.push_back(line); }, {});
        QVERIFY(session);
        QCOMPARE(session->stats().walks, 0);
        QCOMPARE(session->stats().readingMs, 0);
        session->forget();
        session.reset();
        QVERIFY(lines.empty());
    }
};

GLIM_TEST_CLASS(TstAtspiModule)
#include "tst_atspimodule.moc"
