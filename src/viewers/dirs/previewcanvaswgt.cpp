/*
 * Draws one image centred in the widget, either directly or, in icon mode, as a reduced pixmap
 * with a caption under it. The setters only store state and ask for a repaint; paintEvent then
 * picks the drawing routine by mode. The scaled icon is kept between paints, and both a new image
 * and a resize drop it, so the next icon paint scales afresh from m_image.
 */
#include "viewers/dirs/previewcanvaswgt.h"

#include "uikit/themes/apptheme.h"
#include "uikit/widgets/scalebydpr.h"
#include "viewers/syshandler/syshandlerthumb.h"

#include <QPainter>
#include <QResizeEvent>
#include <cmath>

namespace {

constexpr int kMaxIconEdge = 512;
constexpr int kCaptionColor = 4;

int roundHalfAway(double v)
{
    return int(std::lround(v));
}

QFont captionFont(QFont font)
{
    // pixelSize() is -1 for a font set in points, so the unit in use is the one enlarged: 13
    // pixels give 14.95, rounded to 15.
    if (font.pixelSize() >= 1)
        font.setPixelSize(roundHalfAway(font.pixelSize() * 1.15));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.15);
    return font;
}

} // namespace

PreviewCanvasWgt::PreviewCanvasWgt(QWidget* parent) : QWidget(parent) {}

void PreviewCanvasWgt::setImage(const QImage& image, int mode)
{
    m_image = image;
    // Any value other than Icon falls back to Fit.
    m_mode = mode == Icon ? Icon : Fit;
    m_caption.clear();
    // paintIcon compares only sizes, so without this a new image of equal size would show the old
    // picture.
    m_cached = QPixmap();
    m_cachedSize = QSize();
    update();
}

void PreviewCanvasWgt::setCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

void PreviewCanvasWgt::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_cached = QPixmap();
    m_cachedSize = QSize();
    emit sigResized();
}

void PreviewCanvasWgt::paintEvent(QPaintEvent*)
{
    if (m_image.isNull() || rect().isEmpty())
        return;
    QPainter painter(this);
    if (m_mode == Icon)
        paintIcon(painter);
    else
        paintFit(painter);
}

void PreviewCanvasWgt::paintFit(QPainter& painter)
{
    // Pictures arrive sized for the pane: one image pixel per widget pixel, reduced only when the pane shrank.
    const QRect target = syshandler_thumb::fitRectCentered(m_image.size(), rect());
    if (target.isEmpty())
        return;
    if (target.size() == m_image.size()) {
        painter.drawImage(target.topLeft(), m_image);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}

void PreviewCanvasWgt::paintIcon(QPainter& painter)
{
    const double dpr = devicePixelRatioF();
    // In device pixels: a 400x300 canvas at ratio 2 gives min(300, 1024) = 300. A 256x128 image
    // would scale to 300x150, but boundedTo keeps it at 256x128, so icons are never enlarged.
    const int bound = qMin(roundHalfAway(qMin(width(), height()) * 0.5 * dpr), roundHalfAway(kMaxIconEdge * dpr));
    const QSize iconSize = m_image.size().scaled(bound, bound, Qt::KeepAspectRatio).boundedTo(m_image.size());
    if (iconSize.isEmpty())
        return;
    // Smooth scaling is the expensive part: once per size.
    if (m_cached.isNull() || m_cachedSize != iconSize) {
        m_cached =
            QPixmap::fromImage(m_image.scaled(iconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation), Qt::AutoColor);
        m_cached.setDevicePixelRatio(dpr);
        m_cachedSize = iconSize;
    }
    // Layout runs in logical units: 256 device pixels at ratio 2 take up 128.
    const QSize logical(roundHalfAway(iconSize.width() / dpr), roundHalfAway(iconSize.height() / dpr));
    const QFont font = captionFont(this->font());
    const bool hasCaption = !m_caption.isEmpty();
    const int textHeight = hasCaption ? QFontMetrics(font).height() : 0;
    const int gap = hasCaption ? scaleByDpr(10, dpr) : 0;
    // Icon and caption are centred as one block; a block taller than the canvas starts at the top.
    const int top = qMax(0, (height() - logical.height() - gap - textHeight) / 2);
    const int left = (width() - logical.width()) / 2;
    painter.drawPixmap(QPoint(left, top), m_cached);
    if (!hasCaption)
        return;
    const int margin = scaleByDpr(12, dpr);
    painter.setFont(font);
    painter.setPen(app_theme::getColor(kCaptionColor));
    // A canvas narrower than both margins would otherwise give a negative width.
    const QString text = QFontMetrics(font).elidedText(m_caption, Qt::ElideRight, qMax(0, width() - 2 * margin));
    painter.drawText(QRect(0, top + logical.height() + gap, width(), textHeight), Qt::AlignCenter, text);
}
