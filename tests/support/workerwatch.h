#pragma once
// Follows the workers of one class that are handed to threads of their own while the watch lives. The move is
// announced (ThreadChange) on the mover's thread before it happens, so the watch sees every such worker and counts
// its destruction, wherever that runs: "the worker is gone" is then a condition to wait for.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>

namespace glimtest {

class WorkerWatch : public QObject {
public:
    explicit WorkerWatch(const char* className) : m_className(className) { qApp->installEventFilter(this); }
    ~WorkerWatch() override { qApp->removeEventFilter(this); }

    int started() const { return m_started; }
    int ended() const { return m_ended.load(); }
    bool allEnded() const { return m_ended.load() == m_started; }
    // Whether the thread of the last worker seen runs (the worker is alive until its run is over).
    bool lastThreadRunning() const { return m_last && m_last->thread() && m_last->thread()->isRunning(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ThreadChange && watched->inherits(m_className)) {
            ++m_started;
            m_last = watched;
            connect(
                watched, &QObject::destroyed, this, [this] { ++m_ended; }, Qt::DirectConnection);
        }
        return false;
    }

private:
    const char* m_className;
    int m_started = 0;
    std::atomic<int> m_ended{0};
    QPointer<QObject> m_last;
};

} // namespace glimtest
