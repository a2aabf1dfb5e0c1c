#pragma once
// Follows the workers of one class that are handed to threads of their own while the watch lives. The move is
// announced (ThreadChange) on the mover's thread before it happens, so the watch sees every such worker and counts
// its destruction, wherever that runs: "the worker is gone" is then a condition to wait for.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <functional>
#include <utility>

namespace glimtest {

class WorkerWatch : public QObject {
public:
    // Workers of a class with Q_OBJECT by its name, or any worker the test can tell by `matches`.
    explicit WorkerWatch(const char* className)
        : WorkerWatch([className](QObject* o) { return o->inherits(className); })
    {
    }
    explicit WorkerWatch(std::function<bool(QObject*)> matches) : m_matches(std::move(matches))
    {
        qApp->installEventFilter(this);
    }
    ~WorkerWatch() override { qApp->removeEventFilter(this); }

    int started() const { return m_started; }
    int ended() const { return m_ended.load(); }
    bool allEnded() const { return m_ended.load() == m_started; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ThreadChange && m_matches(watched)) {
            ++m_started;
            connect(
                watched, &QObject::destroyed, this, [this] { ++m_ended; }, Qt::DirectConnection);
        }
        return false;
    }

private:
    std::function<bool(QObject*)> m_matches;
    int m_started = 0;
    std::atomic<int> m_ended{0};
};

} // namespace glimtest
