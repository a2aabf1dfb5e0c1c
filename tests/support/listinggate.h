#pragma once
// Stands in for a FileCollector's listing on the pool thread: counts the listings and, while holding, keeps each
// one that begins waiting until released, so that a test acts while a listing is out.

#include "support/flush.h"
#include "utilities/filecollector.h"

#include <QThreadPool>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace glimtest {

class ListingGate {
public:
    ListingGate() = default;
    ListingGate(const ListingGate&) = delete;
    ListingGate& operator=(const ListingGate&) = delete;
    // A listing still held would keep its pool thread, and the test program, from ending.
    ~ListingGate() { release(); }

    // The collector's listing through this gate; `list` lists once let through.
    FileCollector::Lister lister(FileCollector::Lister list = &FileCollector::GetSameTypeFileList) const
    {
        return [state = m_state, list](const QString& path) {
            {
                std::unique_lock lock(state->mutex);
                ++state->started;
                if (state->holding) {
                    ++state->held;
                    const int round = state->round;
                    state->changed.wait(lock, [&] { return state->round != round; });
                }
            }
            return list(path);
        };
    }

    void hold()
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->holding = true;
    }
    // Listings that begin from now on go through; those held wait for release().
    void stopHolding()
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->holding = false;
    }
    void release()
    {
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->holding = false;
            ++m_state->round;
        }
        m_state->changed.notify_all();
    }

    int started() const
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->started;
    }
    int held() const
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->held;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int started = 0;
        int held = 0;
        int round = 0;
        bool holding = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Every listing begun so far has answered, and its answer has been taken (or dropped) on this thread.
inline bool listingsSettled(int timeoutMs = 30000)
{
    return QThreadPool::globalInstance()->waitForDone(timeoutMs) && flushPostedEvents(timeoutMs);
}

} // namespace glimtest
