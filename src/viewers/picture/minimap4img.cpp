/*
 * Draws a small map of the picture in the parent's bottom right corner, darkens what lies outside
 * the visible part, and turns clicks, drags and the wheel into scrolling. The two scroll bars are
 * the link to the picture view: the visible part is computed from their values, and input is
 * written back to them, which triggers the repaint. Their show and hide events, caught by the
 * event filter, decide when the map fades in or out. setSource supplies the bars and updateDPR the
 * size, and without both bars the map is not positioned.
 */
#include "viewers/picture/minimap4img.h"

#include "uikit/themes/apptheme.h"
#include "utilities/anihelper.h"
#include "viewers/picture/imgvar.h"
#include "viewers/picture/picturelog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>

Minimap4Img::Minimap4Img(double baseScale, QWidget* parent) : QWidget(parent), m_baseScale(baseScale)
{
    // The map comes up only after a bar has been there for 300 ms, and onShowCheck looks at the
    // bars once more when the time is up.
    m_showTimer.setSingleShot(true);
    m_showTimer.setInterval(300);
    connect(&m_showTimer, &QTimer::timeout, this, &Minimap4Img::onShowCheck);
    qCDebug(lcImgMinimap) << "[img]"
                          << "[minimap]" << this;
}

Minimap4Img::~Minimap4Img()
{
    qCDebug(lcImgMinimap) << "[img]"
                          << "[minimap]"
                          << "~" << this;
}

void Minimap4Img::setSource(const QPixmap& pixmap, QScrollBar* hBar, QScrollBar* vBar)
{
    setFocusPolicy(Qt::NoFocus);
    // Hidden at once, without a fade; m_shown is reset along with it, or the next setShown(true)
    // would return as if nothing had changed.
    m_shown = false;
    hide();
    m_pixmap = pixmap;
    m_sourcePixmap = pixmap;
    m_hBar = hBar;
    m_vBar = vBar;
    for (QScrollBar* bar : {hBar, vBar}) {
        if (!bar)
            continue;
        bar->installEventFilter(this);
        // qOverload<> picks the update() without arguments, so the bar's new value is dropped and
        // paintEvent reads it from the bar.
        connect(bar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    }
}

void Minimap4Img::updateDPR(double dpr)
{
    m_dpr = dpr;
    // With a base scale of 1 and a ratio of 1.5 the side is 300, the corner radius 12 and the
    // smallest viewport side 6. The size is set before updatePosition, which computes with it.
    m_cornerRadius = 8 * m_baseScale * dpr;
    m_minViewportSide = 4 * dpr;
    const int side = int(200 * m_baseScale * dpr);
    setFixedSize(side, side);
    updatePosition();
    update();
}

void Minimap4Img::setImageTransform(const QTransform& transform)
{
    if (m_sourcePixmap.isNull())
        return;
    // Starts from the untouched source each time, so the transform has to be the total one, not a
    // step on top of the last, and repeated turns do not blur the map.
    m_pixmap = m_sourcePixmap.transformed(transform, Qt::SmoothTransformation);
    update();
}

void Minimap4Img::updatePosition()
{
    QWidget* p = parentWidget();
    if (!p || !m_hBar || !m_vBar)
        return;
    // Visible bars keep their strip: in a parent 800 wide, a map of 200 beside a bar of 12 goes to
    // x = 588.
    const int x = p->width() - width() - (m_vBar->isVisible() ? m_vBar->width() : 0);
    const int y = p->height() - height() - (m_hBar->isVisible() ? m_hBar->height() : 0);
    move(x, y);
}

void Minimap4Img::setShown(bool show)
{
    // Keeps a repeated call from starting the fade again.
    if (m_shown == show)
        return;
    m_shown = show;
    if (show) {
        setVisible(true);
        Ani::FadeIn(this, 150);
    } else {
        Ani::FadeOut(this, 150);
    }
}

void Minimap4Img::onShowCheck()
{
    if ((m_hBar && m_hBar->isVisible()) || (m_vBar && m_vBar->isVisible()))
        setShown(true);
}

bool Minimap4Img::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_hBar || watched == m_vBar) {
        if (event->type() == QEvent::Show) {
            startShowTimer();
            update();
            updatePosition();
        } else if (event->type() == QEvent::Hide) {
            // With both bars gone the map fades out. If one is left and the map is not up yet, the
            // wait starts over.
            m_showTimer.stop();
            const bool anyVisible = (m_hBar && m_hBar->isVisible()) || (m_vBar && m_vBar->isVisible());
            if (!anyVisible)
                setShown(false);
            else if (!m_shown)
                startShowTimer();
            update();
            updatePosition();
        }
    }
    return QWidget::eventFilter(watched, event);
}

QRectF Minimap4Img::thumbnailRect() const
{
    if (m_pixmap.isNull())
        return QRectF();
    const double w = width(), h = height();
    // The 2 leaves a pixel on each side for the frame. A pixmap of 400 x 300 in a map of 200 gets
    // s = min(0.495, 0.66) = 0.495 and is drawn 198 x 148.5 at (1, 25.75).
    const double s = std::min((w - 2) / m_pixmap.width(), (h - 2) / m_pixmap.height());
    const double dw = m_pixmap.width() * s, dh = m_pixmap.height() * s;
    return QRectF((w - dw) / 2, (h - dh) / 2, dw, dh);
}

QRectF Minimap4Img::viewportRect() const
{
    if (!m_hBar || !m_vBar || m_pixmap.isNull())
        return QRectF();
    const QRectF thumb = thumbnailRect();
    const double s = thumb.width() / m_pixmap.width();
    // Maximum plus page step is the whole scrollable length. With a maximum of 1200, a page of 800
    // and a pixmap 400 wide, kx is 0.2; at s = 0.495 a value of 600 puts the left edge at 1 + 59.4
    // = 60.4, and the width is 79.2.
    const double kx = m_pixmap.width() / double(m_hBar->maximum() + m_hBar->pageStep());
    const double ky = m_pixmap.height() / double(m_vBar->maximum() + m_vBar->pageStep());
    const double x = thumb.left() + m_hBar->value() * kx * s;
    const double y = thumb.top() + m_vBar->value() * ky * s;
    // At high zoom the page shrinks to almost nothing on the map; the minimum keeps the outline
    // visible.
    const double vw = std::max(m_minViewportSide, m_hBar->pageStep() * kx * s);
    const double vh = std::max(m_minViewportSide, m_vBar->pageStep() * ky * s);
    return QRectF(x, y, vw, vh);
}

void Minimap4Img::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const double w = width(), h = height(), r = m_cornerRadius;
    QPainterPath frame;
    // Runs anticlockwise from the bottom right, the one corner left square, where the map meets
    // the parent's corner.
    frame.moveTo(w, h);
    frame.lineTo(w, r);
    frame.arcTo(QRectF(w - 2 * r, 0, 2 * r, 2 * r), 0, 90);
    frame.lineTo(r, 0);
    frame.arcTo(QRectF(0, 0, 2 * r, 2 * r), 90, 90);
    frame.lineTo(0, h - r);
    frame.arcTo(QRectF(0, h - 2 * r, 2 * r, 2 * r), 180, 90);
    frame.closeSubpath();
    const QColor bg = glim_image::color::getColor(glim_image::color::CK_MinimapBackground);
    p.fillPath(frame, bg);
    p.setPen(QPen(glim_image::color::getColor(glim_image::color::CK_MinimapBorder), 1));
    p.setBrush(bg);
    p.drawPath(frame);
    if (m_pixmap.isNull())
        return;
    const QRectF thumb = thumbnailRect();
    // From here on the picture, the mask and the outline are cut off at the rounded frame.
    p.setClipPath(frame);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::NoBrush);
    p.drawPixmap(QRect(int(thumb.x()), int(thumb.y()), int(thumb.width()), int(thumb.height())), m_pixmap);
    const QRectF vr = viewportRect();
    if (vr.isNull())
        return;
    // The radius is held to half the shorter side, so that a tiny viewport can still be rounded.
    const double r2 = std::min({m_cornerRadius, vr.width() / 2, vr.height() / 2});
    QPainterPath view;
    view.addRoundedRect(vr, r2, r2);
    QPainterPath outside;
    outside.addRect(thumb);
    p.fillPath(outside.subtracted(view), glim_image::color::getColor(glim_image::color::CK_MinimapMask));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(app_theme::getColor(1), outlineWidth()));
    p.drawPath(view);
}

void Minimap4Img::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs once control is back in the event loop, so the position uses the sizes as they are
    // after the show.
    QTimer::singleShot(0, this, &Minimap4Img::updatePosition);
}

void Minimap4Img::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Has to be set before scrollToPoint, which does nothing unless a drag is on.
    m_dragging = true;
    scrollToPoint(event->position());
}

void Minimap4Img::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        scrollToPoint(event->position());
}

void Minimap4Img::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}

void Minimap4Img::scrollToPoint(const QPointF& p)
{
    if (!m_hBar || !m_vBar || !m_dragging || m_pixmap.isNull())
        return;
    const double w = width(), h = height();
    const double s = std::min(w / m_pixmap.width(), h / m_pixmap.height());
    if (m_hBar->isVisible()) {
        const double x0 = (w - m_pixmap.width() * s) / 2;
        const double px = (p.x() - x0) / s;
        // Half a page is taken off so that the view centres on the point. With a map of 200, a
        // pixmap of 400 x 300, a maximum of 1200 and a page of 800, a click at x = 100 gives px =
        // 200, then 1000 - 400 = 600. Near the edges the clamp keeps the value within the bar's
        // range.
        const int v = int(px * (m_hBar->maximum() + m_hBar->pageStep()) / m_pixmap.width() - m_hBar->pageStep() / 2);
        m_hBar->setValue(std::clamp(v, 0, m_hBar->maximum()));
    }
    if (m_vBar->isVisible()) {
        const double y0 = (h - m_pixmap.height() * s) / 2;
        const double py = (p.y() - y0) / s;
        const int v = int(py * (m_vBar->maximum() + m_vBar->pageStep()) / m_pixmap.height() - m_vBar->pageStep() / 2);
        m_vBar->setValue(std::clamp(v, 0, m_vBar->maximum()));
    }
}

void Minimap4Img::wheelEvent(QWheelEvent* event)
{
    // A usual wheel notch is 120, so it scrolls by 15; the minus makes a turn away from the user
    // go towards the start.
    if (m_hBar && m_hBar->isVisible())
        m_hBar->setValue(m_hBar->value() - event->angleDelta().x() / 8);
    if (m_vBar && m_vBar->isVisible())
        m_vBar->setValue(m_vBar->value() - event->angleDelta().y() / 8);
    // Accepted even when no bar is visible, so the event does not travel on to the parent.
    event->accept();
}
