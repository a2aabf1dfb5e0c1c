/*
 * Shows video without OpenGL: the kit writes each frame into an image owned by the widget, and the
 * paint handler then draws that image. The image's address, size and stride reach the kit through
 * the player, so a replaced image has to be bound again before the next render. Attaching a
 * player, resizing and painting go through bindFrame for this, and the destructor withdraws the
 * address before the image is freed.
 */
#include "viewers/media/qmdkrasterrenderer.h"

#include "viewers/media/kit/mediakit.h"
#include "viewers/media/medialog.h"
#include "viewers/media/qmdkplayer.h"

#include <QPainter>
#include <QWheelEvent>

QMDKRasterRenderer::QMDKRasterRenderer(QWidget* parent) : QWidget(parent)
{
    // Every paint covers the whole widget with the frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QMDKRasterRenderer::~QMDKRasterRenderer()
{
    qCDebug(lcMedia) << "~QMDKRasterRenderer" << glim_media::pointerText(this) << "player"
                     << glim_media::pointerText(m_player.data());
    if (m_player) {
        // The kit must not keep writing into the frame that goes with this object.
        const glim_media::KitRenderAPI none;
        m_player->setRenderAPI(&none, this);
        m_player->detachRenderer(this);
        m_player = nullptr;
    }
}

void QMDKRasterRenderer::setPlayer(QMDKPlayer* player)
{
    if (!player)
        return;
    m_player = player;
    const QSize pixels = pixelSize();
    m_player->setVideoSurfaceSize(this, pixels.width(), pixels.height());
    bindFrame();
}

QSize QMDKRasterRenderer::pixelSize() const
{
    // Layout size times the pixel ratio, rounded: 101 x 50 at ratio 1.5 gives 151.5 x 75, so 152 x
    // 75 pixels.
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}

void QMDKRasterRenderer::bindFrame()
{
    const QSize pixels = pixelSize();
    if (m_frame.size() != pixels) {
        m_frame = pixels.isEmpty() ? QImage() : QImage(pixels, QImage::Format_RGBX8888);
        m_frame.fill(Qt::black);
        // With the ratio set on the image, drawing it at the origin fills the widget instead of
        // showing it enlarged.
        m_frame.setDevicePixelRatio(devicePixelRatioF());
    }
    if (!m_player)
        return;
    glim_media::KitRenderAPI api;
    api.type = glim_media::KitRenderAPI::Type::Software;
    if (!m_frame.isNull()) {
        api.data = m_frame.bits();
        api.width = m_frame.width();
        api.height = m_frame.height();
        api.stride = int(m_frame.bytesPerLine());
    }
    m_player->setRenderAPI(&api, this);
}

void QMDKRasterRenderer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Without a player the image keeps its old size here; setPlayer or the next paint brings it in
    // line.
    if (!m_player)
        return;
    const QSize pixels = pixelSize();
    m_player->setVideoSurfaceSize(this, pixels.width(), pixels.height());
    bindFrame();
}

void QMDKRasterRenderer::paintEvent(QPaintEvent*)
{
    // The screen may have changed the device pixel ratio since the last resize.
    if (m_frame.size() != pixelSize())
        bindFrame();
    // Rendered before the image is drawn, so this same paint already shows the new frame.
    if (m_player && !m_frame.isNull())
        m_player->renderVideo(this);
    QPainter painter(this);
    if (m_frame.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(QPoint(0, 0), m_frame);
}

void QMDKRasterRenderer::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget::mouseDoubleClickEvent(event);
    emit sigDoubleClicked();
}

void QMDKRasterRenderer::wheelEvent(QWheelEvent* event)
{
    if (const int delta = glim_media::volumeByWheel(event, m_player))
        emit sigWheelScrolled(delta);
}
