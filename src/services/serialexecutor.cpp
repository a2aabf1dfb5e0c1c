/*
 * Queues posted jobs for one pool thread at a time to work through. post() appends a job and
 * starts drain() only when none is active; drain() takes jobs until the list is empty. Both settle
 * this through one flag under the lock, while jobs run outside it, so a job may itself post.
 */
#include "services/serialexecutor.h"

#include <QThreadPool>

#include <deque>
#include <mutex>

struct SerialExecutor::Queue {
    QThreadPool* pool = nullptr;
    std::function<void()> beforeEachJob; // set before any job, never changed
    std::mutex lock;                     // everything below
    std::deque<std::function<void()>> jobs;
    bool draining = false;
};

SerialExecutor::SerialExecutor(QThreadPool* pool, std::function<void()> beforeEachJob)
    : m_queue(std::make_shared<Queue>())
{
    m_queue->pool = pool ? pool : QThreadPool::globalInstance();
    m_queue->beforeEachJob = std::move(beforeEachJob);
}

SerialExecutor::~SerialExecutor() = default;

void SerialExecutor::post(std::function<void()> job)
{
    bool start = false;
    {
        std::lock_guard guard(m_queue->lock);
        m_queue->jobs.push_back(std::move(job));
        // Read and set under one lock, so two simultaneous posts cannot both start a drain.
        start = !m_queue->draining;
        m_queue->draining = true;
    }
    if (start) {
        std::shared_ptr<Queue> q = m_queue;
        q->pool->start([q] { drain(q); });
    }
}

bool SerialExecutor::isIdle() const
{
    std::lock_guard guard(m_queue->lock);
    return !m_queue->draining && m_queue->jobs.empty();
}

// One drain at a time takes the jobs in order; a job posted while it runs is taken by it.
void SerialExecutor::drain(const std::shared_ptr<Queue>& q)
{
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard guard(q->lock);
            if (q->jobs.empty()) {
                // Cleared under the lock that found the list empty, so the next post starts a new
                // drain.
                q->draining = false;
                return;
            }
            job = std::move(q->jobs.front());
            q->jobs.pop_front();
        }
        if (q->beforeEachJob)
            q->beforeEachJob();
        job();
    }
}
