#include "settingsdialog/extensions/taglabel.h"

#include "uikit/themes/apptheme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

TagLabel::TagLabel(const QString& text, double dpr, int theme, QWidget* parent)
    : QWidget(parent), m_text(text), m_dpr(dpr), m_theme(theme)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TagLabel::setRemovable(bool removable)
{
    if (removable == m_removable)
        return;
    m_removable = removable;
    updateGeometry();
    update();
}

void TagLabel::updateTheme(int theme)
{
    m_theme = theme;
    update();
}

void TagLabel::updateDPR(double ratio)
{
    m_dpr = ratio;
    updateGeometry();
    update();
}

QSize TagLabel::sizeHint() const
{
    const double width = QFontMetricsF(font()).horizontalAdvance(m_text) + 16 * m_dpr + (m_removable ? 16 * m_dpr : 0);
    return QSize(int(width), int(24 * m_dpr));
}

QRectF TagLabel::removeRect() const
{
    const double side = 12 * m_dpr;
    return QRectF(width() - 6 * m_dpr - side, (height() - side) / 2, side, side);
}

void TagLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool dark = m_theme == 1;
    p.setPen(QPen(app_theme::getColorForTheme(25, m_theme), 1.0));
    p.setBrush(dark ? app_theme::getColorForTheme(5, m_theme) : QColor(243, 244, 246));
    p.drawRoundedRect(r, 4 * m_dpr, 4 * m_dpr);
    p.setPen(app_theme::getColorForTheme(3, m_theme));
    QRectF textRect = r.adjusted(8 * m_dpr, 0, -8 * m_dpr, 0);
    if (m_removable)
        textRect.setRight(removeRect().left() - 2 * m_dpr);
    p.drawText(textRect, Qt::AlignCenter, m_text);
    if (m_removable) {
        const QRectF x = removeRect().adjusted(3 * m_dpr, 3 * m_dpr, -3 * m_dpr, -3 * m_dpr);
        p.setPen(QPen(app_theme::getColorForTheme(4, m_theme), 1.2 * m_dpr));
        p.drawLine(x.topLeft(), x.bottomRight());
        p.drawLine(x.topRight(), x.bottomLeft());
    }
}

void TagLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_removable && event->button() == Qt::LeftButton && removeRect().contains(event->position())) {
        emit sigRemove(m_text);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
