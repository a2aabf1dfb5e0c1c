#include "viewers/text/minimapwidgetbase.h"
#include "viewers/text/textlog.h"

#include "viewers/text/ChunkView/minimaplayout.h"

#include <QCoreApplication>
#include <QDebug>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace glim_text {

MinimapWidgetBase::MinimapWidgetBase(double dpr, double scale, QWidget* parent) : QWidget(parent), m_scale(scale)
{
    setCellMetrics(dpr);
    // Owned and named, so a test can tell when a scheduled refresh has run.
    m_refreshTimer.setParent(this);
    m_refreshTimer.setObjectName(QStringLiteral("_minimap_refresh"));
    m_refreshTimer.setInterval(60);
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        if (m_widthStale)
            updateWidth(m_cellHeight / 3.5 / m_scale);
        update();
    });
    setFixedWidth(0);
    // The parent's resizes come before any paint of the window: the width follows them at once, not a refresh later.
    if (parent)
        parent->installEventFilter(this);
    qCDebug(lcText) << "[text]"
                    << "[minimap]" << this;
}

MinimapWidgetBase::~MinimapWidgetBase()
{
    qCDebug(lcText) << "[text]"
                    << "[minimap]"
                    << "~" << this;
}

void MinimapWidgetBase::setCellMetrics(double dpr)
{
    m_cellHeight = 3.5 * dpr * m_scale;
    m_cellWidth = 2.0 * dpr * m_scale;
    m_rowGap = 1.5 * dpr * m_scale;
}

void MinimapWidgetBase::setBaseAppearance(int sidebarWidth, double dpr, bool dark, const QColor& background)
{
    m_background = background;
    m_bandColor = dark ? QColor(Qt::white) : QColor(Qt::black);
    setCellMetrics(dpr);
    m_sidebarWidth = sidebarWidth;
    m_widthStale = true;
    m_pictureStale = true;
    m_styled = true;
    fitToParent();
}

void MinimapWidgetBase::scheduleRefresh()
{
    m_pictureStale = true;
    m_refreshTimer.start();
}

void MinimapWidgetBase::updateWidth(double dpr)
{
    m_widthStale = false;
    const double charWidth = textCharWidth();
    const int scrollBar = textScrollBarWidth();
    const int parentWidth = parentWidget() ? parentWidget()->width() : 0;
    int columns = int(std::floor((parentWidth - scrollBar - m_sidebarWidth) / (charWidth + m_cellWidth)));
    columns = std::clamp(columns, 30, 100);
    const int newWidth = int(std::floor(columns * m_cellWidth));
    if (std::abs(newWidth - width()) <= 5 * dpr)
        return;
    const int old = width();
    setFixedWidth(newWidth);
    logWidthChange(old, newWidth, dpr, scrollBar, charWidth);
}

int MinimapWidgetBase::bandAlpha() const
{
    return int(std::lround((0.15 + 0.15 * m_hoverFade.level()) * 255));
}

void MinimapWidgetBase::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    if (!hasContent()) {
        painter.fillRect(rect(), m_background);
        return;
    }
    const double ratio = devicePixelRatioF();
    // Whole device pixels covering the strip; compared as such, so a fractional ratio doesn't redraw on every paint.
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    const bool needsPicture =
        m_pictureStale || m_picture.isNull() || m_picture.size() != pixels || m_picture.devicePixelRatio() != ratio;
    if (needsPicture && m_picture.isNull() && !m_paintedDirectly && ratio == std::floor(ratio) &&
        m_background.alpha() == 255) {
        // The first paint draws the miniature straight into the window: making, filling and copying the strip's
        // picture (fresh memory, faulted in page by page) would lengthen the first frame. The picture, which the
        // band's repaints reuse, is made at the next paint. Only over an opaque background at a whole-pixel ratio,
        // where both ways give the same pixels.
        m_paintedDirectly = true;
        painter.fillRect(rect(), m_background);
        painter.save();
        resetToPictureDefaults(painter);
        renderPicture(painter);
        painter.restore();
        paintOverlay(painter);
        return;
    }
    if (needsPicture) {
        m_picture = QPixmap(pixels);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(m_background);
        if (!m_picture.isNull()) {
            QPainter picturePainter(&m_picture);
            renderPicture(picturePainter);
        }
        m_pictureStale = false;
    }
    painter.drawPixmap(0, 0, m_picture);
    paintOverlay(painter);
}

void MinimapWidgetBase::resetToPictureDefaults(QPainter& painter)
{
    // What a painter on a fresh picture starts with (one on the widget starts with the widget's pen and font),
    // taken from such a painter rather than restated.
    static QImage probeImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter probe(&probeImage);
    painter.setPen(probe.pen());
    painter.setBrush(probe.brush());
    painter.setFont(probe.font());
    painter.setBackground(probe.background());
    painter.setBackgroundMode(probe.backgroundMode());
    painter.setOpacity(probe.opacity());
    painter.setRenderHints(~probe.renderHints(), false);
    painter.setRenderHints(probe.renderHints(), true);
}

void MinimapWidgetBase::mousePressEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !canScroll())
        return;
    QScrollBar* bar = textScrollBar();
    bar->setValue(minimapScrollValue(event->position().y(), height(), bar->maximum()));
}

void MinimapWidgetBase::mouseMoveEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void MinimapWidgetBase::wheelEvent(QWheelEvent* event)
{
    QCoreApplication::sendEvent(wheelTarget(), event);
}

void MinimapWidgetBase::enterEvent(QEnterEvent* event)
{
    m_hoverFade.setHovered(true, this);
    QWidget::enterEvent(event);
}

void MinimapWidgetBase::leaveEvent(QEvent* event)
{
    m_hoverFade.setHovered(false, this);
    QWidget::leaveEvent(event);
}

void MinimapWidgetBase::timerEvent(QTimerEvent* event)
{
    if (m_hoverFade.step(event))
        update();
    else
        QWidget::timerEvent(event);
}

void MinimapWidgetBase::fitToParent(bool duringParentResize)
{
    const QWidget* parent = parentWidget();
    // Before its appearance is set the strip doesn't know the sidebar beside the text. Added to a window already on
    // screen, it takes its width with the refresh, once the text beside it has settled.
    if (!m_styled || !parent || parent->width() <= 0 || isHidden())
        return;
    if (!duringParentResize && window()->isVisible())
        return;
    fitNow();
}

void MinimapWidgetBase::fitNow()
{
    const QWidget* parent = parentWidget();
    if (!m_styled || !parent || parent->width() <= 0 || isHidden())
        return;
    // The scheduled refresh still fits it again: the text's font or the sidebar may change before it runs.
    const bool stale = m_widthStale;
    updateWidth(m_cellHeight / 3.5 / m_scale);
    m_widthStale = stale;
}

void MinimapWidgetBase::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitToParent();
}

bool MinimapWidgetBase::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitToParent(true);
    return QWidget::eventFilter(watched, event);
}

void MinimapWidgetBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    scheduleRefresh();
}

} // namespace glim_text
