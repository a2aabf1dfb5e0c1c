#include "roundedbox.h"

#include <QPainter>

RoundedBox::RoundedBox(QWidget* parent) : QWidget(parent) {}

void RoundedBox::setColors(const QColor& background, const QColor& border, int radius)
{
    m_background = background;
    m_border = border;
    m_radius = radius;
    update();
}

void RoundedBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(m_background);
    QRectF r = rect();
    if (m_border != QColor(Qt::transparent)) {
        p.setPen(QPen(m_border, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        r.adjust(0.5, 0.5, -0.5, -0.5);
    } else {
        p.setPen(Qt::NoPen);
    }
    p.drawRoundedRect(r, m_radius, m_radius, Qt::AbsoluteSize);
}
