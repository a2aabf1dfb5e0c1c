#pragma once
// libmpv's log messages of one player: the level asked of mpv follows the kit's log level, live players included,
// and each message goes to the kit's log with mpv's module in front.

#include "viewers/media/kit/mediakit.h"

struct mpv_handle;
struct mpv_event_log_message;

namespace glim_media {

class MpvLogRelay {
public:
    // Gives every attached relay the kit's log level.
    static void applyLevelToAll(int level);

    explicit MpvLogRelay(MediaKit* kit);
    ~MpvLogRelay();
    MpvLogRelay(const MpvLogRelay&) = delete;
    MpvLogRelay& operator=(const MpvLogRelay&) = delete;

    // Asks mpv for the kit's current level, when the kit has one.
    void requestKitLevel(mpv_handle* mpv);
    // From here on a change of the kit's level reaches this mpv at once; detach before mpv goes.
    void attach(mpv_handle* mpv);
    void detach();
    void forward(const mpv_event_log_message* msg);

private:
    void applyLevel(int level);

    MediaKit* m_kit;
    mpv_handle* m_mpv = nullptr;
};

} // namespace glim_media
