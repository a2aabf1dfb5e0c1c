#pragma once
// The commands of a player that mpv answers later, on the player's event thread: seeks, whose handlers are called
// once playback has restarted there (or the file ended), and snapshots of the current video frame.

#include "viewers/media/kit/ffaudiotap.h"
#include "viewers/media/kit/mediakit.h"
#include "viewers/media/kit/mpvplaybackstate.h"

#include <mutex>
#include <vector>

struct mpv_handle;
struct mpv_event;

namespace glim_media {

class MpvAsyncCommands {
public:
    // The player's position in milliseconds.
    using Position = std::function<qint64()>;

    // A seek sets the seeking status and wakes the tap when it is done.
    MpvAsyncCommands(MpvPlaybackState& playback, FFAudioTap& tap, Position position);
    MpvAsyncCommands(const MpvAsyncCommands&) = delete;
    MpvAsyncCommands& operator=(const MpvAsyncCommands&) = delete;

    void setHandle(mpv_handle* mpv) { m_mpv = mpv; }
    // Sends a seek to a loaded file; false when mpv refused it (the handler is dropped).
    bool seek(qint64 position, int flags, KitPlayer::SeekHandler handler);
    // Asks for the frame of a loaded file; the handler hears of a refusal at once.
    void snapshot(KitPlayer::SnapshotHandler handler);
    // A command reply from mpv's events.
    void onReply(const mpv_event* ev);
    // Playback has restarted: once no seek is in flight, every handler hears ret.
    void finishSeeks(qint64 ret);
    // The file ended: the seeks in flight never get their reply.
    void abandonSeeks();
    void clearHandlers();

private:
    void onSnapshotReply(const mpv_event* ev);

    MpvPlaybackState& m_playback;
    FFAudioTap& m_tap;
    Position m_position;
    mpv_handle* m_mpv = nullptr;

    std::mutex m_lock; // seeks, snapshot
    std::vector<KitPlayer::SeekHandler> m_seekHandlers;
    int m_seeksInFlight = 0;
    KitPlayer::SnapshotHandler m_snapshotHandler;
};

} // namespace glim_media
