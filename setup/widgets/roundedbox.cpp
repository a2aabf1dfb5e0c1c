#include "roundedbox.h"

#include <QPainter>

void paintRoundedBox(QPainter& p, const QRect& rect, const QBrush& fill, const QColor& border, int radius)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fill);
    QRectF r = rect;
    if (border != QColor(Qt::transparent)) {
        p.setPen(QPen(border, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        r.adjust(0.5, 0.5, -0.5, -0.5);
    } else {
        p.setPen(Qt::NoPen);
    }
    p.drawRoundedRect(r, radius, radius, Qt::AbsoluteSize);
}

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
    paintRoundedBox(p, rect(), m_background, m_border, m_radius);
}
