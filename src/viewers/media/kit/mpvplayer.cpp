/*
 * Drives one mpv instance as a kit player. Calls from the owner become mpv commands and
 * properties, while a dedicated thread takes mpv's events and turns them into state and status
 * changes, audio tap starts and stops, and command replies. Streams, commands, surface, log and
 * tap are kept by helper members, and m_loaded tells both sides whether a file is open. Handlers
 * are copied under m_lock and called outside it. Teardown follows a fixed order, because the
 * helpers use the mpv handle.
 */
#include "viewers/media/kit/mpvplayer.h"

#include "viewers/media/kit/mpvmemorystream.h"

#include "viewers/media/medialog.h"

#include <QOpenGLContext>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <set>

#include <mpv/client.h>

namespace glim_media {

bool MpvPlayer::hasAudioHandler()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return bool(m_audioHandler);
}

MpvPlayer::MpvPlayer(MediaKit* kit)
    : m_kit(kit), m_log(kit), m_commands(m_playback, m_tap, [this] { return position(); })
{
    // mpv parses numbers with the C locale.
    std::setlocale(LC_NUMERIC, "C");
    m_mpv = mpv_create();
    // Without an instance m_mpv stays null and no event thread is started; the methods that would
    // talk to mpv test for this.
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
    // These go in before mpv_initialize because some of them, such as config and load-scripts, are
    // only honoured up to that point.
    for (const auto& [name, value] : options)
        mpv_set_option_string(m_mpv, name, value);
    m_log.requestKitLevel(m_mpv);
    if (mpv_initialize(m_mpv) < 0) {
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }
    addMpvMemoryProtocol(m_mpv);
    m_tracks.setHandle(m_mpv);
    m_commands.setHandle(m_mpv);
    mpv_observe_property(m_mpv, 0, "pause", MPV_FORMAT_FLAG);
    // The thread starts after the helpers have their handle, since its first events may already go
    // to them.
    m_events = std::thread(&MpvPlayer::eventLoop, this);
    m_log.attach(m_mpv);
}

MpvPlayer::~MpvPlayer()
{
    // Handlers are dropped first, so that the events still arriving during teardown have nobody
    // left to call.
    m_log.detach();
    m_tap.stop();
    m_playback.clearHandlers();
    m_surface.setRenderHandler(nullptr);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_audioHandler = nullptr;
    }
    m_commands.clearHandlers();
    // Also drops the info and subtitle handlers; no read outlives mpv.
    m_tracks.stop();
    m_surface.detachUpdates();
    if (m_mpv) {
        // Quitting makes mpv send the shutdown event, the only thing that ends eventLoop; without
        // it the join below would wait forever.
        const char* quit[] = {"quit", nullptr};
        mpv_command(m_mpv, quit);
        mpv_wakeup(m_mpv);
    }
    if (m_events.joinable())
        m_events.join();
    // A GL render context needs its GL context current; the surface detaches it first (setVideoSurfaceSize with
    // -1, -1). What is left here is a software context.
    m_surface.free();
    // libmpv requires the render context to be freed before its core, and the event thread must
    // have stopped waiting on the handle.
    if (m_mpv)
        mpv_terminate_destroy(m_mpv);
}

void MpvPlayer::eventLoop()
{
    while (true) {
        // A timeout of -1 waits without limit. The event belongs to mpv and stays valid only until
        // the next call here, so handleEvent must finish with it before returning.
        const mpv_event* ev = mpv_wait_event(m_mpv, -1);
        if (ev->event_id == MPV_EVENT_SHUTDOWN)
            break;
        handleEvent(ev);
    }
}

void MpvPlayer::changeState(int s)
{
    if (!m_playback.setState(s))
        return;
    // The tap's clock answers only while the state is Playing, so the tap is woken after the state
    // has been stored.
    if (s == kit::Playing)
        m_tap.poke();
    m_playback.report(s);
}

void MpvPlayer::handleEvent(const mpv_event* ev)
{
    switch (ev->event_id) {
    case MPV_EVENT_LOG_MESSAGE:
        m_log.forward(static_cast<const mpv_event_log_message*>(ev->data));
        break;
    case MPV_EVENT_START_FILE:
        changeStatus(kit::StatusLoading, kit::StatusLoaded | kit::StatusEnd | kit::StatusInvalid);
        break;
    case MPV_EVENT_FILE_LOADED: {
        // Set first, because addPendingSubtitles returns at once while the flag is false. A
        // subtitle recorded just before is sent from here, one recorded after by its own worker.
        m_loaded = true;
        m_tracks.addPendingSubtitles();
        changeStatus(kit::StatusLoaded, kit::StatusLoading);
        startTap();
        // The pause flag is asked of mpv, as it may have been changed while the file was still
        // opening.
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
        m_commands.abandonSeeks();
        // After a redirect mpv goes on with another entry, so playback has not stopped.
        if (end->reason != MPV_END_FILE_REASON_REDIRECT)
            changeState(kit::Stopped);
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        m_commands.finishSeeks(position());
        break;
    case MPV_EVENT_COMMAND_REPLY:
        m_commands.onReply(ev);
        break;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* prop = static_cast<const mpv_event_property*>(ev->data);
        // The loaded test keeps an idle mpv, whose pause flag may well be off, from being reported
        // as Playing. The format must be checked before data is read as an int.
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

void MpvPlayer::startTap()
{
    AudioFrameHandler handler;
    std::string url;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        handler = m_audioHandler;
        url = m_url;
    }
    // With no one listening the tap is not started; onAudioFrame starts it later if a handler
    // comes while the file is open.
    if (!handler)
        return;
    m_tap.start(
        url,
        [this](double* seconds) {
            // Returning false tells the tap that there is no running position to follow: paused,
            // no file, or core-idle, which mpv also sets while it buffers. Otherwise seconds
            // receives the playback time.
            if (m_playback.state() != kit::Playing || !m_loaded)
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
                // Looked up for each frame, so a replaced handler takes effect with the next frame
                // and a removed one yields 0.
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
    // One matching name anywhere in the list is enough; an empty list switches hardware decoding
    // off.
    for (const auto& n : names)
        if (n == "VAAPI" || n == "VDPAU" || n == "CUDA")
            hw = true;
    mpv_set_property_string(m_mpv, "hwdec", hw ? "auto-safe" : "no");
}

void MpvPlayer::setMedia(const std::string& url)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Only remembered here: mpv opens the file when setState asks for Playing or Paused.
        m_url = url;
    }
    m_tracks.setMedia(url);
}

bool MpvPlayer::mediaInfoReady() const
{
    return m_tracks.mediaInfoReady();
}

void MpvPlayer::onMediaInfo(InfoHandler handler)
{
    m_tracks.onMediaInfo(std::move(handler));
}

void MpvPlayer::onExternalSubtitle(SubtitleHandler handler)
{
    m_tracks.onExternalSubtitle(std::move(handler));
}

void MpvPlayer::setMediaForType(const std::string& url, int type)
{
    if (type == kit::TypeSubtitle)
        m_tracks.addSubtitle(url);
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
    {
        std::lock_guard<std::mutex> lock(m_lock);
        url = m_url;
        start = m_startMs;
        // The start position serves one load only; playing the file again begins at 0 unless
        // prepare is called once more.
        m_startMs = 0;
    }
    const std::vector<std::string> subs = m_tracks.takeSubtitlesForLoad();
    if (url.empty())
        return;
    url = mpvUrlFor(url);
    // The decoded video needs a render context before the file opens; without a current GL context it is the
    // software one.
    m_surface.ensureRenderContext(m_mpv, false);
    std::string opts = "pause=" + std::string(paused ? "yes" : "no");
    // 1500 ms becomes ",start=1.500000". to_string follows the numeric locale, and a decimal comma
    // would split the option list, which is why the constructor sets the C locale.
    if (start > 0)
        opts += ",start=" + std::to_string(double(start) / 1000.0);
    // mpv's %n% form gives the length in bytes, so the path needs no escaping: "/a/b.srt" is
    // written as "%8%/a/b.srt".
    for (const auto& s : subs)
        opts += ",sub-files-append=%" + std::to_string(s.size()) + "%" + s;
    mpv_set_property_string(m_mpv, "pause", paused ? "yes" : "no");
    const char* cmd[] = {"loadfile", url.c_str(), "replace", opts.c_str(), nullptr};
    // This catches only a refused command. A file that fails to open is reported later, through
    // the end-file event.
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
        // Starts at 1 so that a failed property read counts as idle and leads to a load.
        int idle = 1;
        mpv_get_property(m_mpv, "idle-active", MPV_FORMAT_FLAG, &idle);
        if (idle && !m_loaded) {
            load(paused);
        } else {
            // While a file is still opening, only mpv's flag changes; the file-loaded event reads
            // it and reports the state then.
            mpv_set_property_string(m_mpv, "pause", paused ? "yes" : "no");
            if (m_loaded)
                changeState(s);
        }
        break;
    }
    case kit::Stopped: {
        m_tap.stop();
        // The state is not changed here: mpv answers the stop with an end-file event, and the
        // event thread reports Stopped. A caller that needs it done must use waitFor.
        if (m_loaded || m_playback.state() != kit::Stopped) {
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
    return m_playback.waitFor(s, timeoutMs);
}

void MpvPlayer::onStateChanged(StateHandler handler)
{
    m_playback.onStateChanged(std::move(handler));
}

void MpvPlayer::onMediaStatus(StatusHandler handler)
{
    m_playback.onMediaStatus(std::move(handler));
}

qint64 MpvPlayer::position() const
{
    if (!m_mpv || !m_loaded)
        return 0;
    double t = 0;
    if (mpv_get_property(m_mpv, "time-pos", MPV_FORMAT_DOUBLE, &t) < 0 || !std::isfinite(t))
        return 0;
    // mpv counts in seconds: 2.0406 s is 2040.6 ms and comes out as 2041.
    return qint64(std::llround(t * 1000.0));
}

KitMediaInfo MpvPlayer::mediaInfo() const
{
    return m_tracks.mediaInfo();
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
    // The kit counts tracks from 0, mpv from 1, and mpv plays one of each type, so the lowest
    // entry is taken: {2, 4} gives "3". An empty set turns the type off.
    const std::string value = tracks.empty() ? "no" : std::to_string(*tracks.begin() + 1);
    mpv_set_property_string(m_mpv, name, value.c_str());
}

bool MpvPlayer::seek(qint64 pos, int flags, SeekHandler handler)
{
    if (!m_mpv || !m_loaded)
        return false;
    return m_commands.seek(pos, flags, std::move(handler));
}

void MpvPlayer::setPlaybackRate(float rate)
{
    if (m_mpv) {
        // mpv reads a double through the pointer, so the float has to be widened first.
        double r = rate;
        mpv_set_property(m_mpv, "speed", MPV_FORMAT_DOUBLE, &r);
    }
}

void MpvPlayer::setLoop(int count)
{
    // Any negative count loops without end; zero and above play the file once.
    if (m_mpv)
        mpv_set_property_string(m_mpv, "loop-file", count < 0 ? "inf" : "no");
}

void MpvPlayer::setVolume(float volume)
{
    if (m_mpv) {
        // mpv's scale runs to 100: 0.5 becomes 50, and 1.7 is clamped to 100 rather than
        // amplified.
        double v = std::clamp(double(volume), 0.0, 1.0) * 100.0;
        mpv_set_property(m_mpv, "volume", MPV_FORMAT_DOUBLE, &v);
    }
}

void MpvPlayer::setVideoSurfaceSize(int width, int height, void* vo)
{
    if (width < 0 && height < 0) {
        // The surface goes away: release what was made in its context (the caller made it current).
        m_surface.detach(vo);
        return;
    }
    m_surface.attach(width, height, vo);
    m_width = width;
    m_height = height;
    // A surface whose context is current before any file loads gets the OpenGL renderer.
    if (!m_loaded && m_playback.state() == kit::Stopped && QOpenGLContext::currentContext())
        m_surface.ensureRenderContext(m_mpv, true);
}

void MpvPlayer::setRenderCallback(RenderHandler handler)
{
    m_surface.setRenderHandler(std::move(handler));
}

double MpvPlayer::renderVideo(void*)
{
    // 0 stands for nothing drawn, but also for a frame at the very start; otherwise the result is
    // the position in seconds.
    if (!m_surface.render())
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
    // Brings any angle into 0 to 359, as % keeps the sign in C++: -90 becomes 270, and 450 becomes
    // 90.
    int64_t d = ((degrees % 360) + 360) % 360;
    mpv_set_property(m_mpv, "video-rotate", MPV_FORMAT_INT64, &d);
}

void MpvPlayer::setRenderAPI(const KitRenderAPI* api, void*)
{
    if (api)
        m_surface.setAPI(*api);
}

void MpvPlayer::snapshot(KitSnapshot*, SnapshotHandler handler, void*)
{
    if (!m_mpv || !m_loaded) {
        // Without a file no reply would ever come, so the handler hears of the failure right here,
        // on the caller's thread.
        if (handler)
            handler(nullptr, 0);
        return;
    }
    m_commands.snapshot(std::move(handler));
}

void MpvPlayer::onAudioFrame(AudioFrameHandler handler)
{
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // True only when going from no handler to one. Replacing a handler leaves a running tap
        // alone, since it looks the handler up anew for each frame.
        start = handler && !m_audioHandler;
        m_audioHandler = std::move(handler);
    }
    // If no file is open yet, the file-loaded event starts the tap instead.
    if (start && m_loaded)
        startTap();
    else if (!start && !hasAudioHandler())
        m_tap.stop();
}

} // namespace glim_media
