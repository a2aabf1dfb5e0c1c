#include "settingsdialog/capability/taglabel.h"

#include "uikit/themes/apptheme.h"

#include <QMouseEvent>
#include <QPainter>

ChipColors chipColors(int theme)
{
    if (theme == 0)
        return {QColor(0xFF, 0xFF, 0xFF), QColor(0xE5, 0xE7, 0xEB), QColor(0x1F, 0x29, 0x37)};
    return {app_theme::getColorForTheme(6, theme), app_theme::getColorForTheme(65, theme),
            app_theme::getColorForTheme(3, theme)};
}

void paintChip(QPainter& p, const QWidget* widget, double radius, const ChipColors& colors)
{
    const QRectF r = QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.background);
    p.drawRoundedRect(r, radius, radius, Qt::AbsoluteSize);
    p.setPen(QPen(colors.border, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, radius, radius, Qt::AbsoluteSize);
}

TagLabel::TagLabel(const QString& text, double dpr, int theme, QWidget* parent) : ThemedPainting(text, parent)
{
    m_dpr = dpr;
    m_theme = theme;
    setAlignment(Qt::AlignCenter);
}

void TagLabel::setRemovable(bool removable)
{
    if (removable == m_removable)
        return;
    m_removable = removable;
    if (!removable && m_hovered) {
        m_hovered = false;
        unsetCursor();
        setToolTip(QString());
    }
    update();
}

void TagLabel::setRemoveToolTip(const QString& text)
{
    m_removeToolTip = text;
}

void TagLabel::setTextVisible(bool visible)
{
    if (visible == m_textVisible)
        return;
    m_textVisible = visible;
    update();
}

QSize TagLabel::sizeHint() const
{
    const QSize base = QLabel::sizeHint();
    const int width = std::max(int(base.width() + 18 * m_dpr), int(32 * m_dpr));
    return QSize(width, int(base.height() + 8 * m_dpr));
}

void TagLabel::enterEvent(QEnterEvent* event)
{
    if (m_removable) {
        m_hovered = true;
        setCursor(Qt::PointingHandCursor);
        if (!m_removeToolTip.isEmpty())
            setToolTip(m_removeToolTip);
        update();
    }
    QWidget::enterEvent(event);
}

void TagLabel::leaveEvent(QEvent* event)
{
    if (m_removable) {
        m_hovered = false;
        unsetCursor();
        setToolTip(QString());
        update();
    }
    QWidget::leaveEvent(event);
}

void TagLabel::mousePressEvent(QMouseEvent* event)
{
    if (m_removable && event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void TagLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_removable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        emit sigRemoveClicked();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void TagLabel::paintEvent(QPaintEvent*)
{
    const ChipColors colors = chipColors(m_theme);
    QPainter p(this);
    paintChip(p, this, 8 * m_dpr, colors);
    if (m_removable && m_hovered) {
        p.setPen(app_theme::getColorForTheme(4, m_theme));
        p.setFont(app_theme::iconFont(qRound(13 * m_dpr)));
        p.drawText(rect(), Qt::AlignCenter, QString(QChar(char16_t(0xE910))));
        return;
    }
    if (!m_textVisible)
        return;
    QRect textRect = rect();
    const int inset = indent() < 1 ? int(6 * m_dpr) : indent();
    if (alignment() & Qt::AlignLeft)
        textRect.setLeft(textRect.left() + inset);
    else if (alignment() & Qt::AlignRight)
        textRect.setRight(textRect.right() - inset);
    p.setPen(colors.text);
    p.setFont(font());
    p.drawText(textRect, int(alignment()), text());
}
