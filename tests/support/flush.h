#pragma once
// A positive marker for "nothing more happens": the event loop has delivered everything posted before the call.

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace glimtest {

inline bool flushPostedEvents(int timeoutMs = 10000)
{
    auto reached = std::make_shared<bool>(false);
    QTimer::singleShot(0, QCoreApplication::instance(), [reached] { *reached = true; });
    return QTest::qWaitFor([reached] { return *reached; }, timeoutMs);
}

// The same across threads: everything posted to `thread` before the call has run there, and whatever that posted
// back to this thread has been delivered. The thread must be running its event loop.
inline bool flushThread(QThread* thread, int timeoutMs = 30000)
{
    auto reached = std::make_shared<std::atomic<bool>>(false);
    auto* marker = new QObject;
    marker->moveToThread(thread);
    QMetaObject::invokeMethod(
        marker,
        [reached, marker] {
            reached->store(true);
            marker->deleteLater();
        },
        Qt::QueuedConnection);
    return QTest::qWaitFor([reached] { return reached->load(); }, timeoutMs) && flushPostedEvents(timeoutMs);
}

} // namespace glimtest
