#pragma once
// The media playback kit: decoding, audio output, rendering into a surface's OpenGL context, snapshots, decoded
// audio frames, global options and a log handler. The player adapter talks only to this interface; MpvMediaKit
// implements it over libmpv and FFmpeg, tests install a fake with MediaKit::setInstance.

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace glim_media {

namespace kit {
// Play states.
inline constexpr int Stopped = 0;
inline constexpr int Playing = 1;
inline constexpr int Paused = 2;
// Media status bits.
inline constexpr uint32_t StatusNoMedia = 0;
inline constexpr uint32_t StatusLoading = 1u << 1;
inline constexpr uint32_t StatusLoaded = 1u << 2;
inline constexpr uint32_t StatusSeeking = 0x80;
inline constexpr uint32_t StatusEnd = 1u << 9;
inline constexpr uint32_t StatusInvalid = 0x80000000u;
// Media types of tracks and decoders.
inline constexpr int TypeVideo = 0;
inline constexpr int TypeAudio = 1;
inline constexpr int TypeSubtitle = 3;
// Seek flags: a time seek counted from the media start (key frame, cached data allowed), and a frame step counted
// from the current position.
inline constexpr int SeekFromStart = 1 << 1;
inline constexpr int SeekFromNow = 1 << 2;
inline constexpr int SeekFrame = 1 << 6;
inline constexpr int SeekKeyFrame = 1 << 8;
inline constexpr int SeekInCache = 1 << 10;
inline constexpr int SeekTime = 0x502;
inline constexpr int SeekStep = 0x44;
// prepare: position counted from the media start.
inline constexpr int PrepareFromStart = 2;
// Audio sample formats of decoded frames: pairs U8, S16, S32, F32, F64, the even one of each pair planar.
inline constexpr int SampleU8 = 1;
inline constexpr int SampleU8P = 2;
inline constexpr int SampleS16 = 3;
inline constexpr int SampleS16P = 4;
inline constexpr int SampleS32 = 5;
inline constexpr int SampleS32P = 6;
inline constexpr int SampleF32 = 7;
inline constexpr int SampleF32P = 8;
inline constexpr int SampleF64 = 9;
inline constexpr int SampleF64P = 10;
// External subtitle files larger than this are refused unread.
inline constexpr qint64 MaxSubtitleBytes = 16 * 1024 * 1024;
// The outcome of adding an external subtitle file.
inline constexpr int SubtitleAdded = 0;
inline constexpr int SubtitleTooLarge = 1;
inline constexpr int SubtitleUnreadable = 2; // missing, not a regular file, or no subtitle stream in it
} // namespace kit

struct KitChapter {
    qint64 startMs = 0;
    qint64 endMs = 0;
    std::string title;
};

using KitMetadata = std::vector<std::pair<std::string, std::string>>;

struct KitVideoStream {
    int rotation = 0; // degrees as stored, may be negative
    int width = 0;
    int height = 0;
    // Attached picture (cover art); empty for a real video stream.
    std::shared_ptr<const std::string> picture;
    KitMetadata metadata;
};

struct KitAudioStream {
    int sampleRate = 0;
    int channels = 0;
    int frameSize = 0; // samples per channel in one frame
    KitMetadata metadata;
};

struct KitSubtitleStream {
    KitMetadata metadata;
    std::string codec;
};

struct KitMediaInfo {
    qint64 startTime = 0; // ms
    qint64 duration = 0;  // ms
    qint64 bitRate = 0;
    std::string format;
    KitMetadata metadata;
    std::vector<KitChapter> chapters;
    std::vector<KitVideoStream> video;
    std::vector<KitAudioStream> audio;
    std::vector<KitSubtitleStream> subtitles;
    // False when the audio and video streams were read to their end without a single decodable frame: a header
    // that announces samples the file does not hold.
    bool holdsFrames = true;
};

// One decoded audio frame, valid only during the callback.
struct KitAudioFrame {
    int channels = 0;
    int samples = 0; // per channel
    int sampleRate = 0;
    int format = 0; // kit::Sample*
    int planeCount = 0;
    const uint8_t* const* planes = nullptr;
};

// Snapshot request and result: a zeroed request lets the kit use the frame's own size; the result carries RGBA
// premultiplied rows packed at width * 4 bytes.
struct KitSnapshot {
    uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    bool subtitle = false;
};

// OpenGL or software rendering; the kit picks OpenGL when a context is current at render time.
struct KitRenderAPI {
    enum class Type { Auto, OpenGL, Software };
    Type type = Type::Auto;
    // Software: the caller's frame, which every render fills as RGBX rows of `stride` bytes at the frame's own
    // size; without one the kit draws its own frame into the current OpenGL context.
    uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

class KitPlayer {
public:
    using StateHandler = std::function<void(int state)>;
    using StatusHandler = std::function<bool(uint32_t oldStatus, uint32_t newStatus)>;
    using SeekHandler = std::function<void(qint64 ret)>;
    using RenderHandler = std::function<void(void* vo)>;
    using SnapshotHandler = std::function<std::string(const KitSnapshot* result, double frameTime)>;
    using AudioFrameHandler = std::function<int(const KitAudioFrame& frame)>;
    using InfoHandler = std::function<void()>;
    using SubtitleHandler = std::function<void(const std::string& url, int track, int result)>;

    virtual ~KitPlayer() = default;

    virtual void setDecoders(int type, const std::vector<std::string>& names) = 0;
    virtual void setMedia(const std::string& url) = 0;
    // A subtitle file is read off the caller's thread; the external-subtitle handler gets the outcome.
    virtual void setMediaForType(const std::string& url, int type) = 0;
    virtual void setNextMedia(const char* url, qint64 startPosition) = 0;
    virtual void prepare(qint64 startMs, std::function<bool(qint64, bool*)> callback, int flags) = 0;
    virtual void setState(int state) = 0;
    virtual int state() const = 0;
    // Blocks until the state is reached; timeoutMs < 0 waits without limit. False on time-out.
    virtual bool waitFor(int state, long timeoutMs = -1) = 0;
    virtual void onStateChanged(StateHandler handler) = 0;
    virtual void onMediaStatus(StatusHandler handler) = 0;
    virtual uint32_t mediaStatus() const = 0;
    virtual qint64 position() const = 0;
    // Never waits on the file: until the information is read (off the caller's thread, after setMedia) it is an
    // empty record and mediaInfoReady() is false; the info handler runs once it is read, on a kit thread.
    virtual KitMediaInfo mediaInfo() const = 0;
    virtual bool mediaInfoReady() const = 0;
    virtual void onMediaInfo(InfoHandler handler) = 0;
    // The outcome of setMediaForType with a subtitle file, on a kit thread: its track (-1 unless added) and a
    // kit::Subtitle* result.
    virtual void onExternalSubtitle(SubtitleHandler handler) = 0;
    virtual void setActiveTracks(int type, const std::set<int>& tracks) = 0;
    // False when refused; otherwise the handler runs once, on a kit thread, with the new position or a negative
    // value on failure.
    virtual bool seek(qint64 position, int flags, SeekHandler handler) = 0;
    virtual void setPlaybackRate(float rate) = 0;
    virtual void setLoop(int count) = 0;
    virtual void setVolume(float volume) = 0;
    virtual void setVideoSurfaceSize(int width, int height, void* vo) = 0;
    virtual void setRenderCallback(RenderHandler handler) = 0;
    virtual double renderVideo(void* vo) = 0;
    virtual void setBackgroundColor(float r, float g, float b, float a, void* vo) = 0;
    virtual void rotate(int degrees, void* vo) = 0;
    virtual void setRenderAPI(const KitRenderAPI* api, void* vo) = 0;
    virtual void snapshot(KitSnapshot* request, SnapshotHandler handler, void* vo) = 0;
    // A player without the audio-frame entry delivers no audio frames.
    virtual bool hasAudioFrameEntry() const = 0;
    virtual void onAudioFrame(AudioFrameHandler handler) = 0;
};

class MediaKit {
public:
    using LogHandler = std::function<void(int level, const char* text)>;

    virtual ~MediaKit();

    virtual int version() const = 0;
    // A fresh player, or null when the kit cannot make one.
    virtual std::unique_ptr<KitPlayer> createPlayer() = 0;
    virtual void foreignGLContextDestroyed() = 0;

    // Global options, in force for players created afterwards. Only the kit's known option names pass; anything
    // else is refused, so that outside input cannot set arbitrary options.
    bool setGlobalOption(const std::string& name, const std::string& value);
    bool setGlobalOption(const std::string& name, int value);
    bool globalOption(const std::string& name, std::string* value) const;
    bool globalOption(const std::string& name, int* value) const;
    static bool isKnownGlobalOption(const std::string& name);

    void setLogHandler(LogHandler handler);
    // Forwards one line to the installed handler, if any.
    void log(int level, const char* text);

    // The process-wide kit: the libmpv one unless a test installed another (which the caller keeps alive).
    static MediaKit& instance();
    static void setInstance(MediaKit* kit);

protected:
    // Called after a global option changed, outside the option lock.
    virtual void globalOptionChanged(const std::string& name) { (void)name; }

    mutable std::mutex m_optionLock;
    std::map<std::string, std::string> m_stringOptions;
    std::map<std::string, int> m_intOptions;
    std::mutex m_logLock;
    LogHandler m_logHandler;

private:
    template <class T> bool storeOption(std::map<std::string, T>& options, const std::string& name, const T& value);
    template <class T>
    bool readOption(const std::map<std::string, T>& options, const std::string& name, T* value) const;
};

} // namespace glim_media
