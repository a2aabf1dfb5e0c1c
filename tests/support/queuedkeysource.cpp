/*
 * Hands key events from any thread to one reader through a mutex-guarded queue, with an eventfd as
 * the wake-up. push() and pushMarker() append and then write to the eventfd; processPending()
 * empties the queue in order. The key state changes when an event is taken out, not when it is
 * pushed, so isKeyDown() agrees with what the reader has reached.
 */
#include "queuedkeysource.h"

#include <QString>

#include <atomic>
#include <deque>
#include <mutex>

#include <sys/eventfd.h>
#include <unistd.h>

namespace glim::platform {

struct QueuedKeySource::Private {
    mutable std::mutex lock;
    // A non-empty marker makes the item a call, and its event is then unused.
    struct Item {
        KeyEvent event;
        std::function<void()> marker;
    };
    std::deque<Item> queue;
    KeyStateTable state;
    int fd = -1;
    std::atomic<quint32> failure{0};
    std::atomic<int> installs{0};
    bool installed = false;
};

QueuedKeySource::QueuedKeySource() : d(std::make_unique<Private>())
{
    d->fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

QueuedKeySource::~QueuedKeySource()
{
    if (d->fd >= 0)
        ::close(d->fd);
}

void QueuedKeySource::push(const KeyEvent& event)
{
    {
        std::lock_guard lock(d->lock);
        d->queue.push_back({event, {}});
    }
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t n = ::write(d->fd, &one, sizeof one);
}

void QueuedKeySource::pushMarker(std::function<void()> marker)
{
    {
        std::lock_guard lock(d->lock);
        d->queue.push_back({KeyEvent{}, std::move(marker)});
    }
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t n = ::write(d->fd, &one, sizeof one);
}

void QueuedKeySource::setInstallFailure(quint32 code)
{
    d->failure = code;
}

int QueuedKeySource::installCount() const
{
    return d->installs;
}

bool QueuedKeySource::install(quint32* code, QString* error)
{
    ++d->installs;
    const quint32 f = d->failure;
    if (code)
        *code = f;
    // A refused install also clears `installed`, even after an earlier success.
    std::lock_guard lock(d->lock);
    d->installed = f == 0;
    if (f != 0 && error)
        *error = QStringLiteral("install refused");
    return f == 0;
}

void QueuedKeySource::uninstall()
{
    std::lock_guard lock(d->lock);
    d->installed = false;
}

int QueuedKeySource::fd() const
{
    return d->fd;
}

void QueuedKeySource::processPending(const std::function<void(const KeyEvent&)>& sink)
{
    quint64 count = 0;
    // Resets the counter before the queue is emptied: a push during the loop signals again,
    // whereas reading afterwards could swallow its wake-up.
    [[maybe_unused]] const ssize_t n = ::read(d->fd, &count, sizeof count);
    for (;;) {
        Private::Item item;
        {
            std::lock_guard lock(d->lock);
            if (d->queue.empty())
                return;
            item = std::move(d->queue.front());
            d->queue.pop_front();
            if (!item.marker) {
                // Updated even when not installed, and before the sink runs, so the sink sees the
                // new state.
                d->state.set(item.event.vk, item.event.down);
                if (!d->installed)
                    continue; // nobody watches: the key passes unseen
            }
        }
        // Runs without the lock, so the marker or sink may itself call push() or isKeyDown().
        if (item.marker)
            item.marker();
        else
            sink(item.event);
    }
}

bool QueuedKeySource::isKeyDown(quint32 vk) const
{
    std::lock_guard lock(d->lock);
    return d->state.isDown(vk);
}

} // namespace glim::platform
