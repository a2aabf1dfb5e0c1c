/*
 * Shows video through an OpenGL widget: a repaint has the player draw in the widget's context,
 * between two hooks for subclasses. What the kit made in that context must be released while the
 * context still exists, so the release is tied both to the context's aboutToBeDestroyed signal,
 * connected anew in initializeGL, and to the destructor. Two static checks tell beforehand whether
 * such a widget can work and whether it is worth taking.
 */
#include "viewers/media/qmdkwidgetrenderer.h"

#include "utilities/openglframebuffer.h"
#include "utilities/openglprobe.h"
#include "viewers/media/kit/mediakit.h"
#include "viewers/media/medialog.h"
#include "viewers/media/qmdkplayer.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QWheelEvent>

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformintegration.h>

#include <mutex>

namespace {

// An OpenGL context alone is not enough: the offscreen platform makes one through GLX whenever DISPLAY is set, yet
// cannot compose an OpenGL widget into its windows (Qt then crashes flushing the window).
bool platformComposesOpenGLWidgets()
{
    // Null until the application object exists, which counts as not capable. As isOpenGLUsable
    // keeps its first answer for the whole process, it must not be asked before then.
    QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration();
    return platform && platform->hasCapability(QPlatformIntegration::OpenGL) &&
           platform->hasCapability(QPlatformIntegration::RasterGLSurface) &&
           platform->hasCapability(QPlatformIntegration::RhiBasedRendering);
}

} // namespace

bool QMDKWidgetRenderer::isOpenGLUsable()
{
    static std::once_flag once;
    static bool usable = false;
    std::call_once(once, [] {
        usable = platformComposesOpenGLWidgets() && glim_util::canUseOpenGL();
        qCInfo(lcMedia) << "[media]"
                        << "OpenGL" << (usable ? "usable" : "not usable");
    });
    return usable;
}

bool QMDKWidgetRenderer::isPreferred()
{
    // Asked first: without a graphics device it answers at once, and no driver is loaded for the probe.
    return glim_util::canUseAcceleratedOpenGL() && isOpenGLUsable();
}

QMDKWidgetRenderer::QMDKWidgetRenderer(QWidget* parent) : QOpenGLWidget(parent)
{
    installOpenGLFramebufferReader();
}

QMDKWidgetRenderer::~QMDKWidgetRenderer()
{
    qCDebug(lcMedia) << "~QMDKWidgetRenderer enter" << glim_media::pointerText(this) << "player"
                     << glim_media::pointerText(m_player.data());
    // Dropped first because the base class destroys the context after this body has run, when the
    // slot's object is no longer a QMDKWidgetRenderer. The release is therefore done here,
    // directly.
    disconnect(m_contextConnection);
    if (m_player) {
        m_player->destroyGLContext(this);
        m_player = nullptr;
    }
    qCDebug(lcMedia) << "~QMDKWidgetRenderer exit" << glim_media::pointerText(this);
}

void QMDKWidgetRenderer::setPlayer(QMDKPlayer* player)
{
    if (!player)
        return;
    m_player = player;
    m_player->setVideoSurfaceSize(this, -1, -1);
}

void QMDKWidgetRenderer::initializeGL()
{
    // Qt calls initializeGL again when the widget gets a new context, for instance after a move to
    // another top-level window; the connection must follow the current one.
    disconnect(m_contextConnection);
    m_contextConnection =
        connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &QMDKWidgetRenderer::onContextAboutToBeDestroyed);
}

void QMDKWidgetRenderer::onContextAboutToBeDestroyed()
{
    qCDebug(lcMedia) << "aboutToBeDestroyed" << glim_media::pointerText(this);
    // OpenGL objects can be deleted only with their context, or one sharing with it, current, so
    // this comes before the release.
    makeCurrent();
    // True from the player ends the matter for this surface. With no player, or on false, the kit
    // as a whole is told that a foreign context is going.
    if (m_player && m_player->destroyGLContext(this)) {
        doneCurrent();
        return;
    }
    qCDebug(lcMedia) << "foreignGLContextDestroyed fallback" << glim_media::pointerText(this);
    glim_media::MediaKit::instance().foreignGLContextDestroyed();
    doneCurrent();
}

void QMDKWidgetRenderer::resizeGL(int w, int h)
{
    if (m_player)
        m_player->setVideoSurfaceSize(this, w, h);
}

void QMDKWidgetRenderer::paintGL()
{
    if (!m_player)
        return;
    beforeRender();
    m_player->renderVideo(this);
    afterRender();
}

void QMDKWidgetRenderer::mouseDoubleClickEvent(QMouseEvent* event)
{
    QOpenGLWidget::mouseDoubleClickEvent(event);
    emit sigDoubleClicked();
}

void QMDKWidgetRenderer::wheelEvent(QWheelEvent* event)
{
    if (const int delta = glim_media::volumeByWheel(event, m_player))
        emit sigWheelScrolled(delta);
}
