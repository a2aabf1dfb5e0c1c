#include "footerwidget.h"

#include <QLinearGradient>
#include <QPainter>

FooterWidget::FooterWidget(QWidget* parent) : QWidget(parent) {}

void FooterWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor::fromString("#FAFBFB"));
    g.setColorAt(1, QColor::fromString("#F3F4F6"));
    p.setBrush(g);
    p.drawRoundedRect(rect(), 8, 8, Qt::AbsoluteSize);
    p.drawRect(QRect(0, 0, width(), 16));
}
