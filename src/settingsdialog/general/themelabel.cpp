/*
 * Paints a tile from two progress values between 0 and 1, one for the check state and one for
 * hovering. Presses, hover events and setChecked never draw: they start or set a progress, and
 * each change of it asks for a repaint. paintEvent then derives all shapes and colours from the
 * current progresses through the two static functions geometry and edgeColorFor, which use no
 * widget state.
 */
#include "settingsdialog/general/themelabel.h"

#include "uikit/themes/apptheme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

// Fill kind 1 paints m_fill; the empty gradient allocated here is not drawn, but the destructor
// can delete m_gradient whichever constructor ran.
ThemeLabel::ThemeLabel(const QColor& fill, const QColor& edge, QWidget* parent)
    : QLabel(parent), m_fill(fill), m_edge(edge), m_gradient(new QGradient), m_fillKind(1)
{
    createAnimations();
}

ThemeLabel::ThemeLabel(const QGradient& gradient, const QColor& edge, QWidget* parent)
    : QLabel(parent), m_fill(Qt::white), m_edge(edge), m_gradient(new QGradient(gradient)), m_fillKind(2)
{
    createAnimations();
}

ThemeLabel::~ThemeLabel()
{
    delete m_gradient;
}

void ThemeLabel::createAnimations()
{
    // The pointer to member lets one lambda build both animations, each writing its own progress
    // field.
    const auto make = [this](double ThemeLabel::*progress) {
        auto* anim = new QVariantAnimation(this);
        anim->setDuration(150);
        anim->setEasingCurve(QEasingCurve::OutCubic);
        anim->setStartValue(0.0);
        anim->setEndValue(0.0);
        connect(anim, &QVariantAnimation::valueChanged, this, [this, progress](const QVariant& v) {
            this->*progress = v.toReal();
            update();
        });
        return anim;
    };
    m_checkAnim = make(&ThemeLabel::m_checkProgress);
    m_hoverAnim = make(&ThemeLabel::m_hoverProgress);
}

void ThemeLabel::setChecked(bool checked)
{
    // Setting the state the tile already has emits nothing, so a slot on toggled that calls
    // setChecked with the same value cannot loop.
    if (checked == m_checked)
        return;
    m_checked = checked;
    if (isVisible()) {
        // One animation serves every change, so a reversal continues from where the swatch is.
        m_checkAnim->stop();
        // Unchecking at progress 0.4 runs from 0.4 to 0, still over the full 150 ms.
        m_checkAnim->setStartValue(m_checkProgress);
        m_checkAnim->setEndValue(checked ? 1.0 : 0.0);
        m_checkAnim->start();
    } else {
        m_checkProgress = checked ? 1.0 : 0.0;
        update();
    }
    // Sent at once, while the animation may still be running: isChecked() is already new,
    // checkProgress() may not be.
    emit toggled(checked);
}

void ThemeLabel::setRingColor(const QColor& color)
{
    m_ring = color;
    update();
}

void ThemeLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mousePressEvent(event);
}

void ThemeLabel::animateHover(double to)
{
    m_hoverAnim->stop();
    m_hoverAnim->setStartValue(m_hoverProgress);
    m_hoverAnim->setEndValue(to);
    m_hoverAnim->start();
}

void ThemeLabel::enterEvent(QEnterEvent* event)
{
    animateHover(1.0);
    QWidget::enterEvent(event);
}

void ThemeLabel::leaveEvent(QEvent* event)
{
    animateHover(0.0);
    QWidget::leaveEvent(event);
}

ThemeLabel::Geometry ThemeLabel::geometry(const QSizeF& size, double checkProgress)
{
    Geometry g;
    const QRectF whole(QPointF(0, 0), size);
    // For a 30 x 30 tile, progress 0 gives s = 0.5 and a 29-wide swatch with radius 3; progress 1
    // gives s = 3, a 24-wide swatch and radius 3 - 0.875 = 2.125.
    const double inset = 2.5 * checkProgress;
    const double s = inset + 0.5;
    g.swatch = whole.adjusted(s, s, -s, -s);
    g.radius = std::max(1.0, 3.0 - 0.35 * inset);
    // Half the 1-wide pen, so the stroke stays inside the swatch.
    g.edge = g.swatch.adjusted(0.5, 0.5, -0.5, -0.5);
    g.edgeRadius = std::max(0.5, g.radius - 0.5);
    // Half the 1.5-wide ring pen: its outer side meets the tile's border and is not clipped.
    g.ring = whole.adjusted(0.75, 0.75, -0.75, -0.75);
    g.ringRadius = 3.0;
    return g;
}

QColor ThemeLabel::edgeColorFor(const QColor& edge, const QColor& hoverTarget, double hover, double check)
{
    QColor c = edge;
    if (hover > 0) {
        // Channels are mixed linearly: from 100 to 200 at hover 0.5 gives 150.
        const auto mix = [hover](int from, int to) { return from + (to - from) * hover; };
        c = QColor::fromRgbF(
            float(mix(edge.red(), hoverTarget.red()) / 255.0), float(mix(edge.green(), hoverTarget.green()) / 255.0),
            float(mix(edge.blue(), hoverTarget.blue()) / 255.0), float(mix(edge.alpha(), hoverTarget.alpha()) / 255.0));
    }
    // At full check the alpha reaches 0 and paintEvent skips the edge.
    if (check > 0)
        c.setAlphaF(float(c.alphaF() * (1.0 - check)));
    return c;
}

void ThemeLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Geometry g = geometry(QSizeF(size()), m_checkProgress);

    QPainterPath swatch;
    swatch.addRoundedRect(g.swatch, g.radius, g.radius, Qt::AbsoluteSize);
    if (m_fillKind == 1)
        p.fillPath(swatch, QBrush(m_fill));
    else if (m_fillKind == 2)
        p.fillPath(swatch, QBrush(*m_gradient));

    const QColor edge = edgeColorFor(m_edge, app_theme::getColor(66), m_hoverProgress, m_checkProgress);
    if (edge.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(g.edge, g.edgeRadius, g.edgeRadius, Qt::AbsoluteSize);
        p.setPen(QPen(edge, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    if (m_checkProgress > 0) {
        QColor ring = m_ring;
        ring.setAlphaF(float(ring.alphaF() * m_checkProgress));
        QPainterPath path;
        path.addRoundedRect(g.ring, g.ringRadius, g.ringRadius, Qt::AbsoluteSize);
        p.setPen(QPen(ring, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}
