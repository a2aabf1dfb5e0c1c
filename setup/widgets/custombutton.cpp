#include "custombutton.h"
#include "roundedbox.h"

#include <QEvent>
#include <QPainter>

CustomButton::CustomButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}

void CustomButton::setColors(const QColor& normal, const QColor& hover, const QColor& pressed)
{
    m_normal = normal;
    m_hover = hover;
    m_pressed = pressed;
    update();
}

void CustomButton::setTextColor(const QColor& color)
{
    m_text = color;
    update();
}

void CustomButton::setBorderColor(const QColor& color)
{
    m_border = color;
    update();
}

void CustomButton::setRadius(int radius)
{
    m_radius = radius;
    update();
}

bool CustomButton::event(QEvent* e)
{
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
        update();
    return QPushButton::event(e);
}

void CustomButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor bg = m_normal;
    if (!isEnabled())
        bg = QColor(232, 234, 237);
    else if (isDown())
        bg = m_pressed;
    else if (underMouse())
        bg = m_hover;
    paintRoundedBox(p, rect(), bg == QColor(Qt::transparent) ? QBrush(Qt::NoBrush) : QBrush(bg), m_border, m_radius);
    p.setPen(isEnabled() ? m_text : QColor(154, 160, 166));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}
