#pragma once
// A media kit for unit tests: records what the adapter asks of it and lets the test play the kit's side (state
// changes, seek completion, snapshots, audio frames) on the thread it chooses.

#include "viewers/media/kit/mediakit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>

#include <mutex>

class FakeMediaKit;

class FakeKitPlayer : public glim_media::KitPlayer {
public:
    ~FakeKitPlayer() override;

    void setDecoders(int type, const std::vector<std::string>& names) override;
    void setMedia(const std::string& url) override;
    void setMediaForType(const std::string& url, int type) override;
    void setNextMedia(const char* url, qint64 startPosition) override;
    void prepare(qint64 startMs, std::function<bool(qint64, bool*)> callback, int flags) override;
    void setState(int state) override;
    int state() const override { return m_state; }
    bool waitFor(int state, long timeoutMs) override;
    void onStateChanged(StateHandler handler) override;
    void onMediaStatus(StatusHandler handler) override;
    uint32_t mediaStatus() const override { return status; }
    qint64 position() const override { return positionMs; }
    glim_media::KitMediaInfo mediaInfo() const override;
    bool mediaInfoReady() const override { return infoReady; }
    void onMediaInfo(InfoHandler handler) override { infoHandler = std::move(handler); }
    void onExternalSubtitle(SubtitleHandler handler) override { subtitleHandler = std::move(handler); }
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
    void setRenderAPI(const glim_media::KitRenderAPI* api, void* vo) override;
    void snapshot(glim_media::KitSnapshot* request, SnapshotHandler handler, void* vo) override;
    bool hasAudioFrameEntry() const override { return audioEntry; }
    void onAudioFrame(AudioFrameHandler handler) override;

    // The test's side.
    void completeSeek(qint64 ret);
    void fireState(int state);
    void fireStatus(uint32_t status);
    std::string fireSnapshot(const glim_media::KitSnapshot* result);
    int fireAudio(const glim_media::KitAudioFrame& frame);
    void fireMediaInfo()
    {
        const InfoHandler handler = infoHandler;
        if (handler)
            handler();
    }

    QStringList calls;
    glim_media::KitMediaInfo info;
    std::vector<std::pair<std::string, glim_media::KitSubtitleStream>> acceptedSubtitles; // url -> stream
    uint32_t status = 0;
    qint64 positionMs = 0;
    bool refuseSeeks = false;
    bool audioEntry = true;
    int m_state = glim_media::kit::Stopped;
    std::vector<SeekHandler> seekHandlers;
    std::vector<qint64> seeks; // position argument of each accepted seek
    std::vector<int> seekFlags;
    SnapshotHandler snapshotHandler;
    AudioFrameHandler audioHandler;
    StateHandler stateHandler;
    StatusHandler statusHandler;
    RenderHandler renderHandler;
    InfoHandler infoHandler;
    SubtitleHandler subtitleHandler;
    bool infoReady = true;
    int snapshotRequests = 0;
    float volume = -1;
    float rate = 0;
    std::mutex lock;
    FakeMediaKit* owner = nullptr;
};

class FakeMediaKit : public glim_media::MediaKit {
public:
    FakeMediaKit();
    ~FakeMediaKit() override;

    int version() const override { return 4242; }
    std::unique_ptr<glim_media::KitPlayer> createPlayer() override;
    void foreignGLContextDestroyed() override { ++foreignDestroyed; }

    // The last player created (owned by its MDKPlayer).
    FakeKitPlayer* last = nullptr;
    int created = 0;
    int foreignDestroyed = 0;
    bool audioEntry = true;
    // The calls of the last player destroyed.
    QStringList lastDestroyedCalls;
};

// Installs a fake kit for the lifetime of the scope.
class ScopedFakeKit {
public:
    ScopedFakeKit() { glim_media::MediaKit::setInstance(&kit); }
    ~ScopedFakeKit()
    {
        // Kit players die through deleteLater: let them go while their kit still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        glim_media::MediaKit::setInstance(nullptr);
    }
    FakeMediaKit kit;
};
