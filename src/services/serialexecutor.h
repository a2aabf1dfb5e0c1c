#pragma once
// Jobs carried out one at a time, in the order posted, on a thread pool (the global one by default, which the
// application waits for when it ends). No pool thread waits for a turn: one drain at a time takes the jobs, and a
// job posted while it runs is taken by that drain. An answer goes to an object of the posting thread, and none once
// that object is destroyed; the job itself is carried out either way.

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>

#include <functional>
#include <memory>

class QThreadPool;

class SerialExecutor {
public:
    // `beforeEachJob` runs on the worker before each job (a test holds the jobs with it); empty: nothing.
    explicit SerialExecutor(QThreadPool* pool = nullptr, std::function<void()> beforeEachJob = {});
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    void post(std::function<void()> job);

    // Runs `work` in turn; `done` gets its result on `context`'s thread while `context` lives. Without a context or
    // `done`, nothing is answered.
    template <class T> void run(std::function<T()> work, QObject* context, std::function<void(const T&)> done)
    {
        if (!context || !done) {
            post([work = std::move(work)] { work(); });
            return;
        }
        auto promise = std::make_shared<QPromise<T>>();
        // The watcher belongs to the context: destroyed with it, it takes the answer along.
        auto* watcher = new QFutureWatcher<T>(context);
        QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)] {
            watcher->deleteLater();
            if (watcher->future().resultCount() > 0)
                done(watcher->result());
        });
        promise->start();
        watcher->setFuture(promise->future());
        post([promise, work = std::move(work)] {
            promise->addResult(work());
            promise->finish();
        });
    }

    // True when no job waits or runs (answers may still be on their way).
    bool isIdle() const;

private:
    struct Queue;
    static void drain(const std::shared_ptr<Queue>& q);
    std::shared_ptr<Queue> m_queue; // shared with a drain that may outlive this object
};
