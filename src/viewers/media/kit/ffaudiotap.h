#pragma once
// The kit's audio tap: libmpv hands out no decoded audio, so a second FFmpeg decoder reads the audio stream of the
// same media on its own thread and delivers its frames paced to the player's clock: frames up to the playing
// position are handed out, nothing while the player pauses, and a jump of the clock (seek, loop) re-seeks the tap.

#include "viewers/media/kit/mediakit.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace glim_media {

class FFAudioTap {
public:
    // The player's clock: the playing position in seconds; false while nothing plays (paused, loading, stopped).
    using Clock = std::function<bool(double* seconds)>;

    FFAudioTap();
    ~FFAudioTap();

    void start(const std::string& url, Clock clock, KitPlayer::AudioFrameHandler handler);
    void stop();
    bool isRunning() const { return m_thread.joinable(); }
    // Wakes the tap at once (play, seek).
    void poke();

    static int kitSampleFormat(int avSampleFormat);

private:
    void run(std::string url, Clock clock, KitPlayer::AudioFrameHandler handler);
    bool waitFor(std::chrono::milliseconds time);

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_poked = false;
};

} // namespace glim_media
