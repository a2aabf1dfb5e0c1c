/*
 * Paints the text shortened to the contents width while text() stays whole. Resizing and painting
 * both work out m_elided and adjust the tool tip to it. A tool tip equal to text() counts as the
 * label's own and is removed once the text fits.
 */
#include "settingsdialog/capability/elidedlabel.h"

#include <QPainter>
#include <QResizeEvent>

ElidedLabel::ElidedLabel(QWidget* parent, Qt::TextElideMode mode) : QLabel(parent), m_mode(mode)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent, Qt::TextElideMode mode)
    : QLabel(text, parent), m_mode(mode)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    if (mode == m_mode)
        return;
    // The size hints do not depend on the mode, so a repaint is enough.
    m_mode = mode;
    update();
}

// Asks for room for the whole text, while minimumSizeHint lets a layout shrink the label to the
// width of three dots.
QSize ElidedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    const QSize text = fontMetrics().size(0, this->text());
    return QSize(text.width() + m.left() + m.right(), text.height() + m.top() + m.bottom());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    const QFontMetrics fm = fontMetrics();
    return QSize(fm.horizontalAdvance(QStringLiteral("...")) + m.left() + m.right(),
                 fm.height() + m.top() + m.bottom());
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int width = contentsRect().width();
    if (width <= 0)
        return;
    m_elided = fontMetrics().horizontalAdvance(text()) > width;
    if (m_elided)
        setToolTip(text());
    else if (toolTip() == text())
        setToolTip(QString());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    const QRect cr = contentsRect();
    if (cr.width() < 1 || cr.height() < 1)
        return;
    // Measured again here because the text, font or mode may have changed without a resize.
    const QString shown = fontMetrics().elidedText(text(), m_mode, cr.width(), 0);
    m_elided = shown != text();
    // An owner's own tool tip stays while the text fits.
    if (m_elided && toolTip().isEmpty())
        setToolTip(text());
    else if (!m_elided && toolTip() == text())
        setToolTip(QString());
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    p.drawText(cr, int(alignment()), shown);
}
