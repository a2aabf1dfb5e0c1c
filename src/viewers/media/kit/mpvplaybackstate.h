#pragma once
// The state and media status a player reports: changed from mpv's event thread and from the caller's, the handlers
// called outside the lock, and the callers waiting for a state woken on every change.

#include "viewers/media/kit/mediakit.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace glim_media {

class MpvPlaybackState {
public:
    int state() const { return m_state.load(); }
    uint32_t status() const { return m_status.load(); }
    // Takes the state and wakes the waiters; true when it differs from the one before (then call report).
    bool setState(int state);
    // Calls the state handler with a state just set.
    void report(int state);
    bool waitFor(int state, long timeoutMs);
    // Sets and clears status bits; the handler hears of a change.
    void changeStatus(uint32_t set, uint32_t clear);
    // Clears status bits without telling the handler (an undone change it never heard of).
    void clearStatusQuietly(uint32_t clear) { m_status.fetch_and(~clear); }
    void onStateChanged(KitPlayer::StateHandler handler);
    void onMediaStatus(KitPlayer::StatusHandler handler);
    void clearHandlers();

private:
    std::atomic<int> m_state{kit::Stopped};
    std::atomic<uint32_t> m_status{kit::StatusNoMedia};
    std::mutex m_stateLock;
    std::condition_variable m_stateChanged;

    std::mutex m_lock; // handlers
    KitPlayer::StateHandler m_stateHandler;
    KitPlayer::StatusHandler m_statusHandler;
};

} // namespace glim_media
