#include "settingsdialog/capability/tabstrip.h"

#include <QPainter>

namespace {

void paintRounded(QWidget* widget, const QColor& color, double radius)
{
    // Nothing shows before the owner gives a colour (an invalid one would paint black).
    if (!color.isValid())
        return;
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(widget->rect(), radius, radius, Qt::AbsoluteSize);
}

} // namespace

TabContainer::TabContainer(QWidget* parent) : QWidget(parent) {}

void TabContainer::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void TabContainer::setDPR(double dpr)
{
    m_dpr = dpr;
    update();
}

void TabContainer::paintEvent(QPaintEvent*)
{
    paintRounded(this, m_color, 6 * m_dpr);
}

TabButton::TabButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
}

void TabButton::setColors(const QColor& active, const QColor& normal)
{
    m_active = active;
    m_normal = normal;
    update();
}

void TabButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void TabButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

void TabButton::paintEvent(QPaintEvent*)
{
    const QColor color = isChecked() || m_hovered ? m_active : m_normal;
    if (!color.isValid())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(color);
    QFont f = font();
    f.setBold(isChecked());
    p.setFont(f);
    p.drawText(rect(), Qt::AlignCenter, text());
}

TabIndicator::TabIndicator(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TabIndicator::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void TabIndicator::setDPR(double dpr)
{
    m_dpr = dpr;
    update();
}

void TabIndicator::paintEvent(QPaintEvent*)
{
    paintRounded(this, m_color, 4 * m_dpr);
}
