#include "advancedtoggle.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

AdvancedToggle::AdvancedToggle(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

void AdvancedToggle::setArrowAngle(double angle)
{
    m_angle = angle;
    update();
}

void AdvancedToggle::setTextColor(const QColor& color)
{
    m_text = color;
    update();
}

void AdvancedToggle::setExpanded(bool expanded, bool animated)
{
    m_expanded = expanded;
    const double target = expanded ? 180 : 0;
    if (!animated) {
        setArrowAngle(target);
        return;
    }
    auto* anim = new QVariantAnimation(this);
    anim->setDuration(200);
    anim->setStartValue(m_angle);
    anim->setEndValue(target);
    anim->setEasingCurve(QEasingCurve::OutQuad);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setArrowAngle(v.toDouble()); });
    connect(anim, &QVariantAnimation::finished, anim, &QObject::deleteLater);
    anim->start();
}

bool AdvancedToggle::event(QEvent* e)
{
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
        update();
    return QPushButton::event(e);
}

void AdvancedToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = m_text;
    if (isDown())
        c = c.darker(120);
    else if (underMouse())
        c = c.lighter(120);
    p.setFont(font());
    const QFontMetrics fm(font());
    const int t = fm.horizontalAdvance(text());
    const int x = (width() - t - 14) / 2;
    const int baseline = height() / 2 + fm.ascent() - fm.height() / 2;
    p.setPen(c);
    p.drawText(x, baseline, text());
    p.translate(x + t + 10, height() / 2);
    p.rotate(m_angle);
    QPainterPath chevron;
    chevron.moveTo(-3, -1.5);
    chevron.lineTo(0, 1.5);
    chevron.lineTo(3, -1.5);
    p.setPen(QPen(c, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevron);
}
