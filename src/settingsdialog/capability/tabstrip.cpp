#include "settingsdialog/capability/tabstrip.h"

#include <QPainter>

RoundedPane::RoundedPane(double radius, QWidget* parent) : QWidget(parent), m_radius(radius) {}

void RoundedPane::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void RoundedPane::setDPR(double dpr)
{
    m_dpr = dpr;
    update();
}

void RoundedPane::paintEvent(QPaintEvent*)
{
    // Nothing shows before the owner gives a colour (an invalid one would paint black).
    if (!m_color.isValid())
        return;
    const double radius = m_radius * m_dpr;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawRoundedRect(rect(), radius, radius, Qt::AbsoluteSize);
}

TabContainer::TabContainer(QWidget* parent) : RoundedPane(6, parent) {}

TabButton::TabButton(QWidget* parent) : HoverTracked(parent)
{
    setFlat(true);
}

void TabButton::setColors(const QColor& active, const QColor& normal)
{
    m_active = active;
    m_normal = normal;
    update();
}

void TabButton::paintEvent(QPaintEvent*)
{
    const QColor color = isChecked() || isHovered() ? m_active : m_normal;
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

TabIndicator::TabIndicator(QWidget* parent) : RoundedPane(4, parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
