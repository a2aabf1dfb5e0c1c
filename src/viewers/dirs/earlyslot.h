#pragma once
// The one piece of early work (a listing, a reading) held for the viewer that will ask for it. Another start
// replaces it; one nobody takes is cancelled after a while, and one still held when the event loop ends is cancelled
// then, not with the static objects after it. T has cancel(), callable on any thread.

#include "viewers/dirs/dirslog.h"

#include <QCoreApplication>
#include <QMutex>
#include <QTimer>

#include <memory>
#include <mutex>
#include <utility>

template <class T> class EarlySlot {
public:
    // Holds h, cancelling the one it replaces; callable from any thread.
    void hold(std::shared_ptr<T> h, int unclaimedMs)
    {
        std::shared_ptr<T> replaced;
        {
            QMutexLocker lock(&m_mutex);
            replaced = std::exchange(m_held, h);
        }
        if (replaced)
            replaced->cancel();
        // Any thread with an event loop keeps the time: the application's.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        std::call_once(m_quitConnected, [this, app] {
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] {
                if (const std::shared_ptr<T> gone = take())
                    gone->cancel();
            });
        });
        const std::weak_ptr<T> weak = h;
        QMetaObject::invokeMethod(
            app,
            [this, weak, unclaimedMs] {
                QTimer::singleShot(unclaimedMs, QCoreApplication::instance(), [this, weak] { dropIfUnclaimed(weak); });
            },
            Qt::QueuedConnection);
    }

    // The one held, no longer held then.
    std::shared_ptr<T> take()
    {
        QMutexLocker lock(&m_mutex);
        return std::exchange(m_held, nullptr);
    }

    // f(const std::shared_ptr<T>&) on the one held (null when none), under the slot's lock.
    template <class F> auto inspect(F f)
    {
        QMutexLocker lock(&m_mutex);
        return f(m_held);
    }

private:
    void dropIfUnclaimed(const std::weak_ptr<T>& weak)
    {
        std::shared_ptr<T> gone;
        {
            QMutexLocker lock(&m_mutex);
            const std::shared_ptr<T> h = weak.lock();
            if (!h || m_held != h)
                return;
            qCDebug(lcDir) << "[dir]"
                           << "early work unclaimed, cancelled";
            gone = std::exchange(m_held, nullptr);
        }
        gone->cancel();
    }

    QMutex m_mutex;
    std::shared_ptr<T> m_held;
    std::once_flag m_quitConnected;
};
