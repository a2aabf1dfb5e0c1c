#include "utilities/openglprobe.h"

#include "platform/graphicsdevice.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <QThread>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <atomic>
#include <memory>
#include <mutex>

// Qt's own setter of the shared context (exported, declared in a private header).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

std::atomic<int> g_probes{0};
bool g_software = false;

// Mesa's and other CPU renderers by the names their GL_RENDERER strings carry.
bool isSoftwareRenderer(const QByteArray& renderer)
{
    const QByteArray r = renderer.toLower();
    for (const char* name : {"llvmpipe", "softpipe", "software rasterizer", "swrast", "swr ", "lavapipe"}) {
        if (r.contains(name))
            return true;
    }
    return false;
}

bool probe()
{
    ++g_probes;
    auto* app = QGuiApplication::instance();
    if (!app)
        return false;
    // A platform that can't put OpenGL widgets on screen (offscreen, minimal) may still make a context (the
    // offscreen one through a display it finds): a view built on that answer fails at its first paint.
    const QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration();
    if (!platform || !platform->hasCapability(QPlatformIntegration::RhiBasedRendering))
        return false;
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(context->format());
    surface.create();
    if (!surface.isValid())
        return false;
    const bool current = context->makeCurrent(&surface);
    if (!current)
        return false;
    const auto* renderer = reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER));
    g_software = renderer && isSoftwareRenderer(QByteArray(renderer));
    context->doneCurrent();
    // Kept as the shared context unless one exists already (set up by Qt when asked for at start) or this is no
    // GUI thread.
    if (!QOpenGLContext::globalShareContext() && QThread::currentThread() == app->thread()) {
        QOpenGLContext* shared = context.release();
        shared->setParent(app);
        QObject::connect(shared, &QObject::destroyed, [] { qt_gl_set_global_share_context(nullptr); });
        qt_gl_set_global_share_context(shared);
    }
    return true;
}

} // namespace

namespace glim_util {

bool canUseOpenGL()
{
    static std::once_flag once;
    static bool usable = false;
    std::call_once(once, [] { usable = probe(); });
    return usable;
}

bool isSoftwareOpenGL()
{
    return canUseOpenGL() && g_software;
}

bool canUseAcceleratedOpenGL()
{
    return glim::platform::hasGraphicsDevice() && canUseOpenGL() && !g_software;
}

void ensureSharedOpenGLContext()
{
    // Without accelerated OpenGL such a component draws in software and only reads the context's format: it is not
    // created then, so no driver is loaded for it.
    const bool accelerated = canUseAcceleratedOpenGL();
    auto* app = QGuiApplication::instance();
    if (!app || QOpenGLContext::globalShareContext() || QThread::currentThread() != app->thread())
        return;
    auto* shared = new QOpenGLContext(app);
    shared->setFormat(QSurfaceFormat::defaultFormat());
    if (accelerated)
        shared->create();
    QObject::connect(shared, &QObject::destroyed, [] { qt_gl_set_global_share_context(nullptr); });
    qt_gl_set_global_share_context(shared);
}

int openGLProbeCount()
{
    return g_probes.load();
}

} // namespace glim_util
