#include "utilities/openglprobe.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <atomic>
#include <mutex>

namespace {

std::atomic<int> g_probes{0};

bool probe()
{
    ++g_probes;
    if (!QGuiApplication::instance())
        return false;
    QOpenGLContext context;
    context.setFormat(QSurfaceFormat::defaultFormat());
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid())
        return false;
    const bool current = context.makeCurrent(&surface);
    if (current)
        context.doneCurrent();
    return current;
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

int openGLProbeCount()
{
    return g_probes.load();
}

} // namespace glim_util
