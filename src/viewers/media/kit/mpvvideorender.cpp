/*
 * Renders mpv's frames by a route that create() picks and m_renderIsGL records until free().
 * render() then branches: a software context with a software target from setAPI() writes into the
 * caller's buffer, an OpenGL context draws into the bound framebuffer, and anything else goes
 * through m_swFrame. The last two routes need a positive size from setSize() first, while the
 * caller's buffer brings its own. mpvScreenshotImage() shares no state with the class and only
 * decodes a command reply.
 */
#include "viewers/media/kit/mpvvideorender.h"

#include "viewers/media/medialog.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QPainter>

#include <string>

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

namespace glim_media {

namespace {

// mpv resolves its GL functions through this, so it answers only while a context is current on the
// calling thread; otherwise each lookup yields null.
void* glProcAddress(void*, const char* name)
{
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    return ctx ? reinterpret_cast<void*>(ctx->getProcAddress(name)) : nullptr;
}

} // namespace

MpvVideoRender::~MpvVideoRender()
{
    free();
}

// While a context exists a further call does nothing, so the first call's callback stays in force
// until free().
void MpvVideoRender::create(mpv_handle* mpv, bool allowGL, UpdateCallback update, void* context)
{
    if (m_render || !mpv)
        return;
    // With advanced control off, mpv does not require mpv_render_context_update() after each
    // update callback, and render() makes no such call.
    int advanced = 0;
    if (allowGL && QOpenGLContext::currentContext()) {
        mpv_opengl_init_params gl{glProcAddress, nullptr};
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
                                     {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                     {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_create(&m_render, mpv, params) >= 0)
            m_renderIsGL = true;
        else
            m_render = nullptr;
    }
    // Reached when OpenGL was not allowed, when no context was current, or when creating the
    // OpenGL renderer failed; the null pointer covers all three.
    if (!m_render) {
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_create(&m_render, mpv, params) < 0)
            m_render = nullptr;
        m_renderIsGL = false;
    }
    if (m_render) {
        mpv_render_context_set_update_callback(m_render, update, context);
        qCInfo(lcMedia) << "[media]"
                        << "video renderer" << (m_renderIsGL ? "OpenGL" : "software");
    }
}

// Only silences the callback. The render context stays alive, so free() can follow later, when its
// GL context is current.
void MpvVideoRender::detachUpdates()
{
    if (m_render)
        mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
}

void MpvVideoRender::free()
{
    if (!m_render)
        return;
    // The callback goes first, so that no update is sent to the owner while the context is being
    // torn down. An OpenGL renderer needs its GL context current here to release its objects.
    mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
    mpv_render_context_free(m_render);
    // Clearing both fields lets a later create() start afresh, possibly with the other kind of
    // renderer.
    m_render = nullptr;
    m_renderIsGL = false;
}

void MpvVideoRender::setSize(int width, int height)
{
    m_width = width;
    m_height = height;
}

bool MpvVideoRender::render()
{
    // Tested before m_width and m_height because this target carries its own size and is drawn
    // even if setSize() was never called.
    if (m_render && !m_renderIsGL && m_api.type == KitRenderAPI::Type::Software && m_api.data)
        return renderSoftwareTarget();
    if (!m_render || m_width <= 0 || m_height <= 0)
        return false;
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (m_renderIsGL) {
        if (!ctx)
            return false;
        // The bound framebuffer is asked for rather than assumed to be 0, since Qt widgets such as
        // QOpenGLWidget paint into a framebuffer object of their own.
        GLint fbo = 0;
        ctx->functions()->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
        mpv_opengl_fbo target{int(fbo), m_width, m_height, 0};
        // OpenGL counts rows from the bottom, so without the flip the picture would be upside down
        // on a default framebuffer.
        int flip = 1;
        // Never hold the painting thread until the frame's display time.
        int block = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                     {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(m_render, params);
        return true;
    }
    // Software renderer: into our own frame, drawn into the current GL context.
    if (m_swFrame.size() != QSize(m_width, m_height))
        m_swFrame = QImage(m_width, m_height, QImage::Format_RGBX8888);
    int size[2] = {m_width, m_height};
    // Taken from the QImage, which sets its own row length; at 4 bytes a pixel, a width of 640
    // gives 2560.
    size_t stride = size_t(m_swFrame.bytesPerLine());
    int block = 0;
    // "rgb0" has the byte order of Format_RGBX8888, so the frame can be painted without converting
    // it.
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("rgb0")}, {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, m_swFrame.bits()},         {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_render(m_render, params) < 0)
        return false;
    if (ctx) {
        QOpenGLPaintDevice device(m_width, m_height);
        QPainter painter(&device);
        painter.drawImage(QRect(0, 0, m_width, m_height), m_swFrame);
    }
    return true;
}

bool MpvVideoRender::renderSoftwareTarget()
{
    // Each pixel takes 4 bytes, so a 1920 wide target needs a stride of at least 7680; with less,
    // the rows mpv writes would overlap.
    if (m_api.width <= 0 || m_api.height <= 0 || m_api.stride < m_api.width * 4)
        return false;
    int size[2] = {m_api.width, m_api.height};
    size_t stride = size_t(m_api.stride);
    int block = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("rgb0")},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, m_api.data},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    return mpv_render_context_render(m_render, params) >= 0;
}

// Walks the reply's key and value pairs in whatever order they come. An entry of an unexpected
// type is passed over, so its variable keeps its zero or empty start value and the check after the
// loop rejects the reply.
QImage mpvScreenshotImage(const mpv_event_command* reply)
{
    if (!reply || reply->result.format != MPV_FORMAT_NODE_MAP)
        return QImage();
    int64_t w = 0, h = 0, stride = 0;
    const mpv_byte_array* bytes = nullptr;
    std::string format;
    const mpv_node_list* list = reply->result.u.list;
    for (int i = 0; i < list->num; ++i) {
        const std::string key = list->keys[i];
        const mpv_node& v = list->values[i];
        if (key == "w" && v.format == MPV_FORMAT_INT64)
            w = v.u.int64;
        else if (key == "h" && v.format == MPV_FORMAT_INT64)
            h = v.u.int64;
        else if (key == "stride" && v.format == MPV_FORMAT_INT64)
            stride = v.u.int64;
        else if (key == "format" && v.format == MPV_FORMAT_STRING)
            format = v.u.string;
        else if (key == "data" && v.format == MPV_FORMAT_BYTE_ARRAY)
            bytes = v.u.ba;
    }
    // The size limits keep the casts to int below in range. For 1920 by 1080, the stride must be
    // at least 7680, and at that stride the data must hold at least 8294400 bytes.
    if (!bytes || format != "bgr0" || w <= 0 || h <= 0 || w >= 65536 || h >= 65536 || stride < w * 4 ||
        bytes->size < size_t(stride * h))
        return QImage();
    // This image only borrows mpv's bytes. The conversion to another format allocates new pixels,
    // so the result stays valid after the reply is freed.
    QImage view(static_cast<const uchar*>(bytes->data), int(w), int(h), int(stride), QImage::Format_RGB32);
    return view.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

} // namespace glim_media
