#include "settings/autorunqueue.h"

#include "settings/autorun.h"
#include "settings/settingshelper.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace {

struct Queue {
    std::mutex lock; // everything below
    std::deque<std::function<void()>> jobs;
    bool draining = false;
    std::function<void()> hook;
};

Queue& queue()
{
    // Never destroyed: a worker may still drain while static objects go.
    static Queue* q = new Queue;
    return *q;
}

// One drain at a time takes the jobs in order; a job asked for while it runs is taken by it.
void drain()
{
    Queue& q = queue();
    for (;;) {
        std::function<void()> job;
        std::function<void()> hook;
        {
            std::lock_guard guard(q.lock);
            if (q.jobs.empty()) {
                q.draining = false;
                return;
            }
            job = std::move(q.jobs.front());
            q.jobs.pop_front();
            hook = q.hook;
        }
        if (hook)
            hook();
        job();
    }
}

void enqueue(std::function<void()> job)
{
    Queue& q = queue();
    bool start = false;
    {
        std::lock_guard guard(q.lock);
        q.jobs.push_back(std::move(job));
        start = !q.draining;
        q.draining = true;
    }
    if (start)
        QThreadPool::globalInstance()->start(&drain);
}

// The watcher belongs to the context: destroyed with it, it takes the answer along.
template <class T> void run(std::function<T()> work, QObject* context, std::function<void(const T&)> done)
{
    if (!context || !done) {
        enqueue([work] { work(); });
        return;
    }
    auto promise = std::make_shared<QPromise<T>>();
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done] {
        watcher->deleteLater();
        if (watcher->future().resultCount() > 0)
            done(watcher->result());
    });
    promise->start();
    watcher->setFuture(promise->future());
    enqueue([promise, work] {
        promise->addResult(work());
        promise->finish();
    });
}

// The target is taken here, on the settings' thread; the worker only touches files.
std::optional<AutorunTarget> target()
{
    const SettingsHelper* s = SettingsHelper::instance();
    if (!s)
        return std::nullopt;
    return currentAutorunTarget(s->isStoreEdition());
}

std::function<void(const bool&)> answer(std::function<void(bool)> done)
{
    if (!done)
        return {};
    return [done = std::move(done)](const bool& on) { done(on); };
}

} // namespace

namespace autorun_queue {

void readRunEntry(QObject* context, std::function<void(bool on)> done)
{
    const std::optional<AutorunTarget> t = target();
    run<bool>([t] { return t && autorunEnabled(*t); }, context, answer(std::move(done)));
}

void readLogonTask(const QString& taskName, QObject* context, std::function<void(bool on)> done)
{
    run<bool>([taskName] { return logonTaskStartsAtLogin(taskName); }, context, answer(std::move(done)));
}

void write(bool enable, QObject* context, std::function<void(const glim::platform::PlaceOutcome& outcome)> done)
{
    const std::optional<AutorunTarget> t = target();
    run<glim::platform::PlaceOutcome>(
        [t, enable] {
            return t ? applyAutorun(*t, enable)
                     : glim::platform::PlaceOutcome::failedAt(
                           {}, QCoreApplication::translate("Autorun", "the settings are not loaded"));
        },
        context,
        std::move(done));
}

bool isIdle()
{
    Queue& q = queue();
    std::lock_guard guard(q.lock);
    return !q.draining && q.jobs.empty();
}

void setJobHook(std::function<void()> hook)
{
    Queue& q = queue();
    std::lock_guard guard(q.lock);
    q.hook = std::move(hook);
}

} // namespace autorun_queue
