#include "customprogressbar.h"

#include "setup/setupprofile.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

CustomProgressBar::CustomProgressBar(QWidget* parent) : QWidget(parent)
{
    setFixedSize(300, 8);
}

void CustomProgressBar::setRange(int minimum, int maximum)
{
    m_min = minimum;
    m_max = maximum;
    update();
}

void CustomProgressBar::setValue(int value)
{
    m_value = value;
    update();
}

int CustomProgressBar::fillWidth() const
{
    if (m_max <= m_min || m_value <= m_min)
        return 0;
    const double fraction = std::min(1.0, double(m_value - m_min) / double(m_max - m_min));
    return int(width() * fraction);
}

void CustomProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(232, 234, 237));
    p.drawRoundedRect(rect(), 4, 4);
    const int fill = fillWidth();
    if (fill <= 0)
        return;
    const QRect filled(0, 0, fill, height());
    p.setBrush(QColor::fromString(QLatin1String(glim_setup::profile::kAccentColor)));
    p.drawRoundedRect(filled, 4, 4);
    p.setClipRect(filled);
    QLinearGradient shine(m_shine, 0, m_shine + 80, 0);
    shine.setColorAt(0, QColor(255, 255, 255, 0));
    shine.setColorAt(0.5, QColor(255, 255, 255, 100));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(m_shine, 0, 80, height()), shine);
}

void CustomProgressBar::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    m_timer = startTimer(30, Qt::CoarseTimer);
}

void CustomProgressBar::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    if (m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
}

void CustomProgressBar::timerEvent(QTimerEvent*)
{
    m_shine += 3;
    if (m_shine > width())
        m_shine = -100;
    update();
}
