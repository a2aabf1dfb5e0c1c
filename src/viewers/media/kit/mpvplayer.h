#pragma once
// One libmpv player behind the kit's player interface: a thread of ours waits on mpv's events and turns them into the
// kit's state, status, seek and snapshot callbacks; media information and the audio tap come from FFmpeg. The state
// it reports (MpvPlaybackState), the file's tracks (MpvMediaTracks), seeks and snapshots (MpvAsyncCommands), the
// video surface (MpvVideoSurface) and mpv's log (MpvLogRelay) are classes of their own.

#include "viewers/media/kit/ffaudiotap.h"
#include "viewers/media/kit/mediakit.h"
#include "viewers/media/kit/mpvasynccommands.h"
#include "viewers/media/kit/mpvlogrelay.h"
#include "viewers/media/kit/mpvmediatracks.h"
#include "viewers/media/kit/mpvplaybackstate.h"
#include "viewers/media/kit/mpvvideosurface.h"

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

struct mpv_handle;
struct mpv_event;

namespace glim_media {

class MpvPlayer final : public KitPlayer {
public:
    explicit MpvPlayer(MediaKit* kit);
    ~MpvPlayer() override;
    bool valid() const { return m_mpv != nullptr; }

    void setDecoders(int type, const std::vector<std::string>& names) override;
    void setMedia(const std::string& url) override;
    void setMediaForType(const std::string& url, int type) override;
    void setNextMedia(const char* url, qint64 startPosition) override;
    void prepare(qint64 startMs, std::function<bool(qint64, bool*)> callback, int flags) override;
    void setState(int state) override;
    int state() const override { return m_playback.state(); }
    bool waitFor(int state, long timeoutMs) override;
    void onStateChanged(StateHandler handler) override;
    void onMediaStatus(StatusHandler handler) override;
    uint32_t mediaStatus() const override { return m_playback.status(); }
    qint64 position() const override;
    KitMediaInfo mediaInfo() const override;
    bool mediaInfoReady() const override;
    void onMediaInfo(InfoHandler handler) override;
    void onExternalSubtitle(SubtitleHandler handler) override;
    void setActiveTracks(int type, const std::set<int>& tracks) override;
    bool seek(qint64 position, int flags, SeekHandler handler) override;
    void setPlaybackRate(float rate) override;
    void setLoop(int count) override;
    void setVolume(float volume) override;
    void setVideoSurfaceSize(int width, int height, void* vo) override;
    void setRenderCallback(RenderHandler handler) override;
    double renderVideo(void* vo) override;
    void setBackgroundColor(float r, float g, float b, float a, void* vo) override;
    void rotate(int degrees, void* vo) override;
    void setRenderAPI(const KitRenderAPI* api, void* vo) override;
    void snapshot(KitSnapshot* request, SnapshotHandler handler, void* vo) override;
    bool hasAudioFrameEntry() const override { return true; }
    void onAudioFrame(AudioFrameHandler handler) override;

private:
    bool hasAudioHandler();
    void eventLoop();
    void handleEvent(const mpv_event* ev);
    void changeState(int state);
    void changeStatus(uint32_t set, uint32_t clear) { m_playback.changeStatus(set, clear); }
    void load(bool paused);
    void startTap();

    MediaKit* m_kit;
    mpv_handle* m_mpv = nullptr;
    std::thread m_events;
    MpvLogRelay m_log;

    mutable std::mutex m_lock; // audio handler, media
    AudioFrameHandler m_audioHandler;
    std::string m_url;
    qint64 m_startMs = 0;
    int m_loop = 0;

    MpvPlaybackState m_playback;
    std::atomic<bool> m_loaded{false};
    std::atomic<bool> m_wantPlaying{false};

    MpvMediaTracks m_tracks{m_loaded};
    MpvAsyncCommands m_commands;

    // Rendering, on the thread that paints.
    int m_width = 0;
    int m_height = 0;
    MpvVideoSurface m_surface;

    FFAudioTap m_tap;
};

} // namespace glim_media
