#pragma once
// The surface a player's video goes to: the render context made for it, the surface (vo) it draws for, and the
// render handler that mpv's "new frame" updates reach from mpv's own thread. Drawn on the thread that paints.

#include "viewers/media/kit/mediakit.h"
#include "viewers/media/kit/mpvvideorender.h"

#include <mutex>

struct mpv_handle;

namespace glim_media {

class MpvVideoSurface {
public:
    MpvVideoSurface() = default;
    MpvVideoSurface(const MpvVideoSurface&) = delete;
    MpvVideoSurface& operator=(const MpvVideoSurface&) = delete;

    // Makes the render context once (see MpvVideoRender::create); its updates reach this surface's handler.
    void ensureRenderContext(mpv_handle* mpv, bool allowGL);
    // The surface the frames are for, and its size.
    void attach(int width, int height, void* vo);
    // The surface goes away: what was made in its context is released (the caller made it current).
    void detach(void* vo);
    void setRenderHandler(KitPlayer::RenderHandler handler);
    // Stops mpv's updates (before the player goes away), then frees what is left.
    void detachUpdates() { m_video.detachUpdates(); }
    void free() { m_video.free(); }
    bool render() { return m_video.render(); }
    void setAPI(const KitRenderAPI& api) { m_video.setAPI(api); }

private:
    static void onRenderUpdate(void* self);

    std::mutex m_lock; // handler, vo
    KitPlayer::RenderHandler m_renderHandler;
    void* m_vo = nullptr;
    MpvVideoRender m_video;
};

} // namespace glim_media
