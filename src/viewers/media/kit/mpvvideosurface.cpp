/*
 * Forwards mpv's new-frame signal to the render handler, with one lock over the handler and vo
 * because the signal comes on mpv's thread, and leaves the drawing to MpvVideoRender.
 */
#include "viewers/media/kit/mpvvideosurface.h"

namespace glim_media {

void MpvVideoSurface::onRenderUpdate(void* self)
{
    auto* s = static_cast<MpvVideoSurface*>(self);
    KitPlayer::RenderHandler handler;
    void* vo;
    {
        // Both are copied under the lock and the handler runs outside it; a handler calling
        // attach() would otherwise deadlock.
        std::lock_guard<std::mutex> lock(s->m_lock);
        handler = s->m_renderHandler;
        vo = s->m_vo;
    }
    if (handler && vo)
        handler(vo);
}

void MpvVideoSurface::ensureRenderContext(mpv_handle* mpv, bool allowGL)
{
    m_video.create(mpv, allowGL, &MpvVideoSurface::onRenderUpdate, this);
}

void MpvVideoSurface::attach(int width, int height, void* vo)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_vo = vo;
    }
    m_video.setSize(width, height);
}

void MpvVideoSurface::detach(void* vo)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A vo that is no longer the attached one changes nothing; null detaches whichever is
        // attached.
        if (vo && vo != m_vo)
            return;
        m_vo = nullptr;
    }
    // A software renderer holds no GL objects, so it is kept for the next surface.
    if (m_video.isGL())
        m_video.free();
}

void MpvVideoSurface::setRenderHandler(KitPlayer::RenderHandler handler)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_renderHandler = std::move(handler);
}

} // namespace glim_media
