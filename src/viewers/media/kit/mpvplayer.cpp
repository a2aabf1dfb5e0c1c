#include "viewers/media/kit/mpvplayer.h"

#include "viewers/media/kit/ffmediainfo.h"
#include "viewers/media/kit/mpvmediakit.h"
#include "viewers/media/kit/mpvmemorystream.h"

#include "viewers/media/medialog.h"

#include <QOpenGLContext>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

#include <mpv/client.h>

namespace glim_media {

namespace {

constexpr uint64_t kSeekReply = 1;
constexpr uint64_t kSnapshotReply = 2;

// Live players, so that a change of the kit's log level reaches them at once.
std::mutex g_playersLock;
std::set<MpvPlayer*> g_players;

const char* mpvLogLevel(int level)
{
    return level >= 5   ? "debug"
           : level >= 4 ? "v"
           : level >= 3 ? "info"
           : level >= 2 ? "warn"
           : level >= 1 ? "error"
                        : "no";
}

} // namespace

void MpvPlayer::applyLogLevelToAll(int level)
{
    std::lock_guard<std::mutex> lock(g_playersLock);
    for (MpvPlayer* p : g_players)
        p->applyLogLevel(level);
}

bool MpvPlayer::hasAudioHandler()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return bool(m_audioHandler);
}

void MpvPlayer::applyLogLevel(int level)
{
    if (m_mpv)
        mpv_request_log_messages(m_mpv, mpvLogLevel(level));
}

MpvPlayer::MpvPlayer(MediaKit* kit) : m_kit(kit)
{
    // mpv parses numbers with the C locale.
    std::setlocale(LC_NUMERIC, "C");
    m_mpv = mpv_create();
    if (!m_mpv)
        return;
    const std::pair<const char*, const char*> options[] = {
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"terminal", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        {"osd-level", "0"},
        {"vo", "libmpv"},
        {"hwdec", "no"},
        {"idle", "yes"},
        {"keep-open", "no"},
        {"audio-fallback-to-null", "yes"},
        {"sub-auto", "no"},
        {"audio-file-auto", "no"},
        {"cover-art-auto", "no"},
        {"audio-display", "no"},
        {"force-window", "no"},
        {"stop-screensaver", "no"},
        {"demuxer-max-bytes", "64MiB"},
        // A preview plays the one local file it was given: no playlist, reference, EDL, ordered chapter or archive
        // entry inside it is followed, and FFmpeg opens nothing beside it.
        {"access-references", "no"},
        {"load-unsafe-playlists", "no"},
        {"ordered-chapters", "no"},
        {"load-auto-profiles", "no"},
        {"demuxer-lavf-o", "protocol_whitelist=file"},
    };
    for (const auto& [name, value] : options)
        mpv_set_option_string(m_mpv, name, value);
    int level = 0;
    if (kit->globalOption("logLevel", &level))
        mpv_request_log_messages(m_mpv, mpvLogLevel(level));
    if (mpv_initialize(m_mpv) < 0) {
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }
    addMpvMemoryProtocol(m_mpv);
    mpv_observe_property(m_mpv, 0, "pause", MPV_FORMAT_FLAG);
    m_events = std::thread(&MpvPlayer::eventLoop, this);
    std::lock_guard<std::mutex> lock(g_playersLock);
    g_players.insert(this);
}

MpvPlayer::~MpvPlayer()
{
    {
        std::lock_guard<std::mutex> lock(g_playersLock);
        g_players.erase(this);
    }
    m_tap.stop();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stateHandler = nullptr;
        m_statusHandler = nullptr;
        m_renderHandler = nullptr;
        m_audioHandler = nullptr;
        m_seekHandlers.clear();
        m_snapshotHandler = nullptr;
        m_infoHandler = nullptr;
        m_subtitleHandler = nullptr;
    }
    // Reads still running stop at their next check; none outlives mpv or the mapping it reads.
    m_abort = true;
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(m_workersLock);
        workers.swap(m_workers);
    }
    for (std::thread& t : workers)
        t.join();
    m_video.detachUpdates();
    if (m_mpv) {
        const char* quit[] = {"quit", nullptr};
        mpv_command(m_mpv, quit);
        mpv_wakeup(m_mpv);
    }
    if (m_events.joinable())
        m_events.join();
    // A GL render context needs its GL context current; the surface detaches it first (setVideoSurfaceSize with
    // -1, -1). What is left here is a software context.
    m_video.free();
    if (m_mpv)
        mpv_terminate_destroy(m_mpv);
}

void MpvPlayer::eventLoop()
{
    while (true) {
        const mpv_event* ev = mpv_wait_event(m_mpv, -1);
        if (ev->event_id == MPV_EVENT_SHUTDOWN)
            break;
        handleEvent(ev);
    }
}

void MpvPlayer::changeState(int s)
{
    const int old = m_state.exchange(s);
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
    }
    m_stateChanged.notify_all();
    if (old == s)
        return;
    if (s == kit::Playing)
        m_tap.poke();
    StateHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        handler = m_stateHandler;
    }
    if (handler)
        handler(s);
}

void MpvPlayer::changeStatus(uint32_t set, uint32_t clear)
{
    uint32_t old = m_status.load();
    uint32_t now;
    do {
        now = (old & ~clear) | set;
    } while (!m_status.compare_exchange_weak(old, now));
    if (old == now)
        return;
    StatusHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        handler = m_statusHandler;
    }
    if (handler)
        handler(old, now);
}

void MpvPlayer::finishSeeks(qint64 ret)
{
    std::vector<SeekHandler> handlers;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_seeksInFlight > 0)
            return;
        handlers.swap(m_seekHandlers);
    }
    changeStatus(0, kit::StatusSeeking);
    m_tap.poke();
    for (auto& h : handlers)
        if (h)
            h(ret);
}

void MpvPlayer::handleEvent(const mpv_event* ev)
{
    switch (ev->event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* msg = static_cast<const mpv_event_log_message*>(ev->data);
        std::string line = std::string("[") + msg->prefix + "] " + msg->text;
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        m_kit->log(int(msg->log_level), line.c_str());
        break;
    }
    case MPV_EVENT_START_FILE:
        changeStatus(kit::StatusLoading, kit::StatusLoaded | kit::StatusEnd | kit::StatusInvalid);
        break;
    case MPV_EVENT_FILE_LOADED: {
        m_loaded = true;
        addPendingSubtitles();
        changeStatus(kit::StatusLoaded, kit::StatusLoading);
        startTap();
        int paused = 0;
        mpv_get_property(m_mpv, "pause", MPV_FORMAT_FLAG, &paused);
        changeState(paused ? kit::Paused : kit::Playing);
        break;
    }
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(ev->data);
        m_loaded = false;
        m_tap.stop();
        if (end->reason == MPV_END_FILE_REASON_ERROR)
            changeStatus(kit::StatusInvalid, kit::StatusLoading | kit::StatusLoaded | kit::StatusSeeking);
        else if (end->reason == MPV_END_FILE_REASON_EOF)
            changeStatus(kit::StatusEnd, kit::StatusSeeking);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_seeksInFlight = 0;
        }
        finishSeeks(-1);
        if (end->reason != MPV_END_FILE_REASON_REDIRECT)
            changeState(kit::Stopped);
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        finishSeeks(position());
        break;
    case MPV_EVENT_COMMAND_REPLY:
        if (ev->reply_userdata == kSeekReply) {
            bool failed = ev->error < 0;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                if (m_seeksInFlight > 0)
                    --m_seeksInFlight;
            }
            if (failed)
                finishSeeks(-1);
        } else if (ev->reply_userdata == kSnapshotReply) {
            onSnapshotReply(ev);
        }
        break;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* prop = static_cast<const mpv_event_property*>(ev->data);
        if (std::strcmp(prop->name, "pause") == 0 && prop->format == MPV_FORMAT_FLAG && m_loaded) {
            const int paused = *static_cast<int*>(prop->data);
            changeState(paused ? kit::Paused : kit::Playing);
        }
        break;
    }
    default:
        break;
    }
}

void MpvPlayer::onSnapshotReply(const mpv_event* ev)
{
    SnapshotHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        handler.swap(m_snapshotHandler);
    }
    if (!handler)
        return;
    KitSnapshot result;
    const QImage image =
        ev->error >= 0 ? mpvScreenshotImage(static_cast<const mpv_event_command*>(ev->data)) : QImage();
    if (!image.isNull()) {
        result.data = const_cast<uint8_t*>(image.constBits());
        result.width = image.width();
        result.height = image.height();
        result.stride = int(image.bytesPerLine());
    }
    handler(&result, double(position()) / 1000.0);
}

void MpvPlayer::startTap()
{
    AudioFrameHandler handler;
    std::string url;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        handler = m_audioHandler;
        url = m_url;
    }
    if (!handler)
        return;
    m_tap.start(
        url,
        [this](double* seconds) {
            if (m_state.load() != kit::Playing || !m_loaded)
                return false;
            int idle = 0;
            if (mpv_get_property(m_mpv, "core-idle", MPV_FORMAT_FLAG, &idle) < 0 || idle)
                return false;
            return mpv_get_property(m_mpv, "time-pos", MPV_FORMAT_DOUBLE, seconds) >= 0;
        },
        [this](const KitAudioFrame& frame) {
            AudioFrameHandler h;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                h = m_audioHandler;
            }
            return h ? h(frame) : 0;
        });
}

void MpvPlayer::setDecoders(int type, const std::vector<std::string>& names)
{
    // mpv decodes in software here; hardware decoder names of other systems have no meaning to it.
    if (type != kit::TypeVideo || !m_mpv)
        return;
    bool hw = false;
    for (const auto& n : names)
        if (n == "VAAPI" || n == "VDPAU" || n == "CUDA")
            hw = true;
    mpv_set_property_string(m_mpv, "hwdec", hw ? "auto-safe" : "no");
}

void MpvPlayer::startWorker(std::function<void()> job)
{
    std::lock_guard<std::mutex> lock(m_workersLock);
    if (!m_abort)
        m_workers.emplace_back(std::move(job));
}

void MpvPlayer::setMedia(const std::string& url)
{
    uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_url = url;
        m_infoRead = url.empty();
        m_info = KitMediaInfo{};
        m_externalSubtitles.clear();
        m_subtitlesGiven.clear();
        generation = ++m_infoGeneration;
    }
    if (!url.empty())
        startWorker([this, generation, url] { readInfo(generation, url); });
}

void MpvPlayer::readInfo(uint64_t generation, const std::string& url)
{
    // The probe and the frame check take up to their time limit; no lock is held meanwhile.
    KitMediaInfo info;
    if (!MpvMediaKit::readInfo(url, &info, &m_abort, std::chrono::seconds(10)))
        info = KitMediaInfo{};
    InfoHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (generation != m_infoGeneration || m_abort)
            return;
        m_info = std::move(info);
        m_infoRead = true;
        handler = m_infoHandler;
    }
    if (handler)
        handler();
}

bool MpvPlayer::mediaInfoReady() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_infoRead;
}

void MpvPlayer::onMediaInfo(InfoHandler handler)
{
    storeHandler(m_infoHandler, std::move(handler));
}

void MpvPlayer::onExternalSubtitle(SubtitleHandler handler)
{
    storeHandler(m_subtitleHandler, std::move(handler));
}

void MpvPlayer::setMediaForType(const std::string& url, int type)
{
    if (type == kit::TypeSubtitle)
        startWorker([this, url] { addSubtitleFile(url); });
}

void MpvPlayer::addSubtitleFile(const std::string& url)
{
    // Read off the caller's thread, and only a file of subtitle size: mpv would hold the whole of it in memory.
    int result = kit::SubtitleUnreadable;
    int track = -1;
    std::error_code error;
    const bool regular = std::filesystem::is_regular_file(url, error);
    const uintmax_t size = regular && !error ? std::filesystem::file_size(url, error) : 0;
    KitMediaInfo info;
    if (!regular || error) {
        result = kit::SubtitleUnreadable;
    } else if (size > uintmax_t(kit::MaxSubtitleBytes)) {
        result = kit::SubtitleTooLarge;
    } else if (MpvMediaKit::readInfo(url, &info, &m_abort, std::chrono::seconds(5)) && !info.subtitles.empty()) {
        std::lock_guard<std::mutex> lock(m_lock);
        bool known = false;
        for (const auto& s : m_externalSubtitles)
            known = known || s.first == url;
        if (!known) {
            m_externalSubtitles.emplace_back(url, info.subtitles.front());
            track = int(m_info.subtitles.size() + m_externalSubtitles.size()) - 1;
            result = kit::SubtitleAdded;
        }
    }
    // mpv gets it now when the media has loaded, else with the load.
    if (result == kit::SubtitleAdded)
        addPendingSubtitles();
    SubtitleHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        handler = m_subtitleHandler;
    }
    if (handler)
        handler(url, track, result);
}

void MpvPlayer::addPendingSubtitles()
{
    std::vector<std::string> urls;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_mpv || !m_loaded)
            return;
        for (const auto& s : m_externalSubtitles)
            if (m_subtitlesGiven.insert(s.first).second)
                urls.push_back(s.first);
    }
    for (const std::string& url : urls) {
        const char* cmd[] = {"sub-add", url.c_str(), "auto", nullptr};
        mpv_command_async(m_mpv, 0, cmd);
    }
}

void MpvPlayer::setNextMedia(const char*, qint64)
{
    // One file per player: nothing is ever queued after it.
}

void MpvPlayer::prepare(qint64 startMs, std::function<bool(qint64, bool*)>, int)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_startMs = std::max<qint64>(0, startMs);
}

void MpvPlayer::load(bool paused)
{
    std::string url;
    qint64 start;
    std::vector<std::string> subs;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        url = m_url;
        start = m_startMs;
        m_startMs = 0;
        for (const auto& s : m_externalSubtitles) {
            // sub-files-append takes a path list; paths with a separator are added once the file has loaded.
            if (s.first.find(',') == std::string::npos && s.first.find(':') == std::string::npos) {
                subs.push_back(s.first);
                m_subtitlesGiven.insert(s.first);
            }
        }
    }
    if (url.empty())
        return;
    url = mpvUrlFor(url);
    // The decoded video needs a render context before the file opens; without a current GL context it is the
    // software one.
    ensureRenderContext(false);
    std::string opts = "pause=" + std::string(paused ? "yes" : "no");
    if (start > 0)
        opts += ",start=" + std::to_string(double(start) / 1000.0);
    for (const auto& s : subs)
        opts += ",sub-files-append=%" + std::to_string(s.size()) + "%" + s;
    mpv_set_property_string(m_mpv, "pause", paused ? "yes" : "no");
    const char* cmd[] = {"loadfile", url.c_str(), "replace", opts.c_str(), nullptr};
    if (mpv_command(m_mpv, cmd) < 0)
        changeStatus(kit::StatusInvalid, 0);
}

void MpvPlayer::setState(int s)
{
    if (!m_mpv)
        return;
    switch (s) {
    case kit::Playing:
    case kit::Paused: {
        const bool paused = s == kit::Paused;
        int idle = 1;
        mpv_get_property(m_mpv, "idle-active", MPV_FORMAT_FLAG, &idle);
        if (idle && !m_loaded) {
            load(paused);
        } else {
            mpv_set_property_string(m_mpv, "pause", paused ? "yes" : "no");
            if (m_loaded)
                changeState(s);
        }
        break;
    }
    case kit::Stopped: {
        m_tap.stop();
        if (m_loaded || m_state.load() != kit::Stopped) {
            const char* cmd[] = {"stop", nullptr};
            mpv_command(m_mpv, cmd);
        } else {
            changeState(kit::Stopped);
        }
        break;
    }
    default:
        break;
    }
}

bool MpvPlayer::waitFor(int s, long timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_stateLock);
    auto ready = [&] { return m_state.load() == s; };
    if (timeoutMs < 0) {
        m_stateChanged.wait(lock, ready);
        return true;
    }
    return m_stateChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

void MpvPlayer::onStateChanged(StateHandler handler)
{
    storeHandler(m_stateHandler, std::move(handler));
}

void MpvPlayer::onMediaStatus(StatusHandler handler)
{
    storeHandler(m_statusHandler, std::move(handler));
}

qint64 MpvPlayer::position() const
{
    if (!m_mpv || !m_loaded)
        return 0;
    double t = 0;
    if (mpv_get_property(m_mpv, "time-pos", MPV_FORMAT_DOUBLE, &t) < 0 || !std::isfinite(t))
        return 0;
    return qint64(std::llround(t * 1000.0));
}

KitMediaInfo MpvPlayer::mediaInfo() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    KitMediaInfo info = m_info;
    for (const auto& s : m_externalSubtitles)
        info.subtitles.push_back(s.second);
    return info;
}

void MpvPlayer::setActiveTracks(int type, const std::set<int>& tracks)
{
    if (!m_mpv)
        return;
    const char* name = type == kit::TypeVideo      ? "vid"
                       : type == kit::TypeSubtitle ? "sid"
                       : type == kit::TypeAudio    ? "aid"
                                                   : nullptr;
    if (!name)
        return;
    const std::string value = tracks.empty() ? "no" : std::to_string(*tracks.begin() + 1);
    mpv_set_property_string(m_mpv, name, value.c_str());
}

bool MpvPlayer::seek(qint64 pos, int flags, SeekHandler handler)
{
    if (!m_mpv || !m_loaded)
        return false;
    std::string target;
    std::string mode;
    if (flags & kit::SeekFrame) {
        double fps = 0;
        if (mpv_get_property(m_mpv, "container-fps", MPV_FORMAT_DOUBLE, &fps) < 0 || !(fps > 0) || fps > 1000)
            fps = 25;
        double now = 0;
        mpv_get_property(m_mpv, "time-pos", MPV_FORMAT_DOUBLE, &now);
        // Aim at the middle of the target frame so that rounding lands on it.
        const double t = std::max(0.0, now + (double(pos) + 0.5) / fps - 0.5 / fps);
        target = std::to_string(t);
        mode = "absolute+exact";
    } else {
        double base = 0;
        if (flags & kit::SeekFromNow)
            mpv_get_property(m_mpv, "time-pos", MPV_FORMAT_DOUBLE, &base);
        target = std::to_string(base + double(pos) / 1000.0);
        mode = (flags & kit::SeekKeyFrame) ? "absolute+keyframes" : "absolute+exact";
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_seekHandlers.push_back(std::move(handler));
        ++m_seeksInFlight;
    }
    changeStatus(kit::StatusSeeking, 0);
    const char* cmd[] = {"seek", target.c_str(), mode.c_str(), nullptr};
    if (mpv_command_async(m_mpv, kSeekReply, cmd) < 0) {
        std::lock_guard<std::mutex> lock(m_lock);
        --m_seeksInFlight;
        m_seekHandlers.pop_back();
        if (m_seekHandlers.empty())
            m_status.fetch_and(~kit::StatusSeeking);
        return false;
    }
    return true;
}

void MpvPlayer::setPlaybackRate(float rate)
{
    if (m_mpv) {
        double r = rate;
        mpv_set_property(m_mpv, "speed", MPV_FORMAT_DOUBLE, &r);
    }
}

void MpvPlayer::setLoop(int count)
{
    if (m_mpv)
        mpv_set_property_string(m_mpv, "loop-file", count < 0 ? "inf" : "no");
}

void MpvPlayer::setVolume(float volume)
{
    if (m_mpv) {
        double v = std::clamp(double(volume), 0.0, 1.0) * 100.0;
        mpv_set_property(m_mpv, "volume", MPV_FORMAT_DOUBLE, &v);
    }
}

void MpvPlayer::onRenderUpdate(void* self)
{
    auto* p = static_cast<MpvPlayer*>(self);
    RenderHandler handler;
    void* vo;
    {
        std::lock_guard<std::mutex> lock(p->m_lock);
        handler = p->m_renderHandler;
        vo = p->m_vo;
    }
    if (handler && vo)
        handler(vo);
}

void MpvPlayer::ensureRenderContext(bool allowGL)
{
    m_video.create(m_mpv, allowGL, &MpvPlayer::onRenderUpdate, this);
}

void MpvPlayer::setVideoSurfaceSize(int width, int height, void* vo)
{
    if (width < 0 && height < 0) {
        // The surface goes away: release what was made in its context (the caller made it current).
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (vo && vo != m_vo)
                return;
            m_vo = nullptr;
        }
        if (m_video.isGL())
            m_video.free();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_vo = vo;
    }
    m_width = width;
    m_height = height;
    m_video.setSize(width, height);
    // A surface whose context is current before any file loads gets the OpenGL renderer.
    if (!m_loaded && m_state.load() == kit::Stopped && QOpenGLContext::currentContext())
        ensureRenderContext(true);
}

void MpvPlayer::setRenderCallback(RenderHandler handler)
{
    storeHandler(m_renderHandler, std::move(handler));
}

double MpvPlayer::renderVideo(void*)
{
    if (!m_video.render())
        return 0;
    return double(position()) / 1000.0;
}

void MpvPlayer::setBackgroundColor(float r, float g, float b, float a, void*)
{
    if (!m_mpv)
        return;
    const std::string value =
        std::to_string(r) + "/" + std::to_string(g) + "/" + std::to_string(b) + "/" + std::to_string(a);
    mpv_set_property_string(m_mpv, "background", value.c_str());
}

void MpvPlayer::rotate(int degrees, void*)
{
    if (!m_mpv)
        return;
    int64_t d = ((degrees % 360) + 360) % 360;
    mpv_set_property(m_mpv, "video-rotate", MPV_FORMAT_INT64, &d);
}

void MpvPlayer::setRenderAPI(const KitRenderAPI* api, void*)
{
    if (api)
        m_video.setAPI(*api);
}

void MpvPlayer::snapshot(KitSnapshot*, SnapshotHandler handler, void*)
{
    if (!m_mpv || !m_loaded) {
        if (handler)
            handler(nullptr, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_snapshotHandler = std::move(handler);
    }
    const char* cmd[] = {"screenshot-raw", "video", nullptr};
    if (mpv_command_async(m_mpv, kSnapshotReply, cmd) < 0) {
        SnapshotHandler h;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            h.swap(m_snapshotHandler);
        }
        if (h)
            h(nullptr, 0);
    }
}

void MpvPlayer::onAudioFrame(AudioFrameHandler handler)
{
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        start = handler && !m_audioHandler;
        m_audioHandler = std::move(handler);
    }
    if (start && m_loaded)
        startTap();
    else if (!start && !hasAudioHandler())
        m_tap.stop();
}

} // namespace glim_media
