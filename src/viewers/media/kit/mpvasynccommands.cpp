/*
 * Sends seeks and raw screenshots to mpv as asynchronous commands and matches the replies to the
 * waiting handlers. A successful seek reply only lowers the in-flight count; the handlers run when
 * finishSeeks is called with no seek outstanding. The lock guards the handlers and the count, and
 * handlers are moved out and called without it, so they may issue new commands.
 */
#include "viewers/media/kit/mpvasynccommands.h"

#include "viewers/media/kit/mpvvideorender.h"

#include <algorithm>
#include <string>

#include <mpv/client.h>

namespace glim_media {

namespace {

constexpr uint64_t kSeekReply = 1;
constexpr uint64_t kSnapshotReply = 2;

} // namespace

MpvAsyncCommands::MpvAsyncCommands(MpvPlaybackState& playback, FFAudioTap& tap, Position position)
    : m_playback(playback), m_tap(tap), m_position(std::move(position))
{
}

// Drops the handlers uncalled. The in-flight count stays, because replies to commands already sent
// can still arrive.
void MpvAsyncCommands::clearHandlers()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_seekHandlers.clear();
    m_snapshotHandler = nullptr;
}

void MpvAsyncCommands::finishSeeks(qint64 ret)
{
    std::vector<KitPlayer::SeekHandler> handlers;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // With several seeks queued, nothing is reported until the last is answered; then all
        // waiting handlers get the same ret.
        if (m_seeksInFlight > 0)
            return;
        handlers.swap(m_seekHandlers);
    }
    m_playback.changeStatus(0, kit::StatusSeeking);
    m_tap.poke();
    for (auto& h : handlers)
        if (h)
            h(ret);
}

void MpvAsyncCommands::abandonSeeks()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Without this reset the check in finishSeeks would return early and the handlers would
        // never hear of the failure.
        m_seeksInFlight = 0;
    }
    finishSeeks(-1);
}

void MpvAsyncCommands::onReply(const mpv_event* ev)
{
    if (ev->reply_userdata == kSeekReply) {
        bool failed = ev->error < 0;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // A reply arriving after abandonSeeks finds the count at 0 and must not push it below.
            if (m_seeksInFlight > 0)
                --m_seeksInFlight;
        }
        // If another seek is still in flight this reports nothing yet, and the failed seek's
        // handler gets the later outcome.
        if (failed)
            finishSeeks(-1);
    } else if (ev->reply_userdata == kSnapshotReply) {
        onSnapshotReply(ev);
    }
}

void MpvAsyncCommands::onSnapshotReply(const mpv_event* ev)
{
    KitPlayer::SnapshotHandler handler;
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
        // Points into image without copying, so the data is valid only while the handler runs. A
        // failed screenshot leaves data null and the sizes 0.
        result.data = const_cast<uint8_t*>(image.constBits());
        result.width = image.width();
        result.height = image.height();
        result.stride = int(image.bytesPerLine());
    }
    handler(&result, double(m_position()) / 1000.0);
}

bool MpvAsyncCommands::seek(qint64 pos, int flags, KitPlayer::SeekHandler handler)
{
    std::string target;
    std::string mode;
    if (flags & kit::SeekFrame) {
        double fps = 0;
        // Falls back to 25 when the rate is missing, not positive, NaN or above 1000, as fps is a
        // divisor below.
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
        // Position is in milliseconds, mpv takes seconds: 1500 gives 1.5 from the start, and -2000
        // relative to 10 s gives 8.
        target = std::to_string(base + double(pos) / 1000.0);
        mode = (flags & kit::SeekKeyFrame) ? "absolute+keyframes" : "absolute+exact";
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Registered before the command is sent, since the reply may be handled on another thread
        // before mpv_command_async returns.
        m_seekHandlers.push_back(std::move(handler));
        ++m_seeksInFlight;
    }
    m_playback.changeStatus(kit::StatusSeeking, 0);
    const char* cmd[] = {"seek", target.c_str(), mode.c_str(), nullptr};
    if (mpv_command_async(m_mpv, kSeekReply, cmd) < 0) {
        std::lock_guard<std::mutex> lock(m_lock);
        --m_seeksInFlight;
        m_seekHandlers.pop_back();
        // Handlers of earlier seeks may still be waiting, and then the seeking bit has to stay up.
        if (m_seekHandlers.empty())
            m_playback.clearStatusQuietly(kit::StatusSeeking);
        return false;
    }
    return true;
}

void MpvAsyncCommands::snapshot(KitPlayer::SnapshotHandler handler)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_snapshotHandler = std::move(handler);
    }
    const char* cmd[] = {"screenshot-raw", "video", nullptr};
    if (mpv_command_async(m_mpv, kSnapshotReply, cmd) < 0) {
        KitPlayer::SnapshotHandler h;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            h.swap(m_snapshotHandler);
        }
        // A refused command gives the handler a null result, whereas a failed reply gives it an
        // empty KitSnapshot; handlers must cope with both.
        if (h)
            h(nullptr, 0);
    }
}

} // namespace glim_media
