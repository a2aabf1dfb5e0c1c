/*
 * Holds the playback state and status bits as atomics that can be read without a lock. Changing
 * the state wakes waiters but leaves the handler to a separate report call, whereas a status
 * change calls its handler itself.
 */
#include "viewers/media/kit/mpvplaybackstate.h"

namespace glim_media {

bool MpvPlaybackState::setState(int s)
{
    const int old = m_state.exchange(s);
    {
        // Taken and released empty on purpose: a waiter that has just tested the old state holds
        // this lock until it sleeps, so the notification cannot slip in between and be lost.
        std::lock_guard<std::mutex> lock(m_stateLock);
    }
    m_stateChanged.notify_all();
    return old != s;
}

void MpvPlaybackState::report(int s)
{
    KitPlayer::StateHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        handler = m_stateHandler;
    }
    if (handler)
        handler(s);
}

bool MpvPlaybackState::waitFor(int s, long timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_stateLock);
    auto ready = [&] { return m_state.load() == s; };
    if (timeoutMs < 0) {
        m_stateChanged.wait(lock, ready);
        return true;
    }
    return m_stateChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

void MpvPlaybackState::changeStatus(uint32_t set, uint32_t clear)
{
    uint32_t old = m_status.load();
    uint32_t now;
    do {
        // Set wins over clear: old 0b0110 with set 0b0001 and clear 0b0011 gives 0b0101. On a
        // failed exchange, old is reloaded and the result computed again.
        now = (old & ~clear) | set;
    } while (!m_status.compare_exchange_weak(old, now));
    if (old == now)
        return;
    KitPlayer::StatusHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        handler = m_statusHandler;
    }
    if (handler)
        handler(old, now);
}

void MpvPlaybackState::onStateChanged(KitPlayer::StateHandler handler)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_stateHandler = std::move(handler);
}

void MpvPlaybackState::onMediaStatus(KitPlayer::StatusHandler handler)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_statusHandler = std::move(handler);
}

void MpvPlaybackState::clearHandlers()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_stateHandler = nullptr;
    m_statusHandler = nullptr;
}

} // namespace glim_media
