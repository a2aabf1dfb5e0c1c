#pragma once
// One mpv render context and what it draws into: OpenGL into the current context's framebuffer, or mpv's software
// renderer into the caller's frame or into our own frame painted into the current context. Used on the thread that
// paints. Also turns a raw mpv screenshot into a picture.

#include "viewers/media/kit/mediakit.h"

#include <QImage>

struct mpv_handle;
struct mpv_render_context;
struct mpv_event_command;

namespace glim_media {

class MpvVideoRender {
public:
    using UpdateCallback = void (*)(void* context);

    MpvVideoRender() = default;
    ~MpvVideoRender();
    MpvVideoRender(const MpvVideoRender&) = delete;
    MpvVideoRender& operator=(const MpvVideoRender&) = delete;

    // Makes the render context once: OpenGL when allowed and a context is current, else the software one.
    void create(mpv_handle* mpv, bool allowGL, UpdateCallback update, void* context);
    // Stops the update callback (before the player goes away).
    void detachUpdates();
    void free();
    bool exists() const { return m_render != nullptr; }
    bool isGL() const { return m_renderIsGL; }
    void setSize(int width, int height);
    void setAPI(const KitRenderAPI& api) { m_api = api; }
    // Draws the current frame; false when nothing could be drawn.
    bool render();

private:
    bool renderSoftwareTarget();

    mpv_render_context* m_render = nullptr;
    bool m_renderIsGL = false;
    int m_width = 0;
    int m_height = 0;
    QImage m_swFrame;
    KitRenderAPI m_api;
};

// The picture of a "screenshot-raw" reply (bgr0 rows), RGBA premultiplied; null when the reply holds none.
QImage mpvScreenshotImage(const mpv_event_command* reply);

} // namespace glim_media
