#pragma once
// One libmpv player behind the kit's player interface: a thread of ours waits on mpv's events and turns them into the
// kit's state, status, seek and snapshot callbacks; media information and the audio tap come from FFmpeg.

#include "viewers/media/kit/ffaudiotap.h"
#include "viewers/media/kit/mediakit.h"
#include "viewers/media/kit/mpvvideorender.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

struct mpv_handle;
struct mpv_event;

namespace glim_media {

class MpvPlayer final : public KitPlayer {
public:
    // Gives every live player the kit's log level.
    static void applyLogLevelToAll(int level);

    explicit MpvPlayer(MediaKit* kit);
    ~MpvPlayer() override;
    bool valid() const { return m_mpv != nullptr; }

    void setDecoders(int type, const std::vector<std::string>& names) override;
    void setMedia(const std::string& url) override;
    void setMediaForType(const std::string& url, int type) override;
    void setNextMedia(const char* url, qint64 startPosition) override;
    void prepare(qint64 startMs, std::function<bool(qint64, bool*)> callback, int flags) override;
    void setState(int state) override;
    int state() const override { return m_state.load(); }
    bool waitFor(int state, long timeoutMs) override;
    void onStateChanged(StateHandler handler) override;
    void onMediaStatus(StatusHandler handler) override;
    uint32_t mediaStatus() const override { return m_status.load(); }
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
    // A handler slot is written under the player's lock: the event thread calls what it holds.
    template <class Handler> void storeHandler(Handler& slot, Handler handler)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        slot = std::move(handler);
    }
    bool hasAudioHandler();
    void applyLogLevel(int level);
    void eventLoop();
    void handleEvent(const mpv_event* ev);
    void onSnapshotReply(const mpv_event* ev);
    void changeState(int state);
    void changeStatus(uint32_t set, uint32_t clear);
    void load(bool paused);
    void ensureRenderContext(bool allowGL);
    void startTap();
    void finishSeeks(qint64 ret);
    static void onRenderUpdate(void* self);
    // Runs a job that reads a file on a thread of its own; joined when the player goes.
    void startWorker(std::function<void()> job);
    void readInfo(uint64_t generation, const std::string& url);
    void addSubtitleFile(const std::string& url);
    // Gives mpv the external subtitles recorded since the load began (mpv takes them only once a file is loaded).
    void addPendingSubtitles();

    MediaKit* m_kit;
    mpv_handle* m_mpv = nullptr;
    std::thread m_events;

    mutable std::mutex m_lock; // handlers, media, info, tracks
    StateHandler m_stateHandler;
    StatusHandler m_statusHandler;
    RenderHandler m_renderHandler;
    AudioFrameHandler m_audioHandler;
    std::string m_url;
    qint64 m_startMs = 0;
    int m_loop = 0;
    InfoHandler m_infoHandler;
    SubtitleHandler m_subtitleHandler;
    bool m_infoRead = false;
    uint64_t m_infoGeneration = 0;
    KitMediaInfo m_info;
    std::vector<std::pair<std::string, KitSubtitleStream>> m_externalSubtitles;
    std::set<std::string> m_subtitlesGiven; // external subtitles mpv already has
    std::vector<SeekHandler> m_seekHandlers;
    int m_seeksInFlight = 0;
    SnapshotHandler m_snapshotHandler;

    std::atomic<int> m_state{kit::Stopped};
    std::atomic<uint32_t> m_status{kit::StatusNoMedia};
    std::atomic<bool> m_loaded{false};
    std::atomic<bool> m_wantPlaying{false};
    std::mutex m_stateLock;
    std::condition_variable m_stateChanged;

    // Rendering, on the thread that paints.
    void* m_vo = nullptr;
    int m_width = 0;
    int m_height = 0;
    MpvVideoRender m_video;

    FFAudioTap m_tap;

    std::mutex m_workersLock;
    std::vector<std::thread> m_workers;
    std::atomic<bool> m_abort{false};
};

} // namespace glim_media
