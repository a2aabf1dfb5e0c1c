/*
 * Paints one command-line token as a rounded chip and tells the layout how much room it wants. The
 * token lives in m_text: sizeHint() measures it and paintEvent() draws it, both with the same font
 * and padding, so a change to one needs the same change in the other. Setters that alter the
 * measured size call updateGeometry(), which makes the layout ask for the hint again.
 */
#include "settingsdialog/capability/commandtag.h"
#include "settingsdialog/capability/taglabel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

CommandTag::CommandTag(const QString& text, double dpr, int theme, int charLimit, QWidget* parent)
    : QLabel(parent), m_text(text), m_dpr(dpr), m_theme(theme), m_charLimit(charLimit)
{
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (m_text.size() > m_charLimit)
        setToolTip(m_text);
}

void CommandTag::setText(const QString& text)
{
    m_text = text;
    QLabel::setText(text);
    setToolTip(text.size() > m_charLimit ? text : QString());
    updateGeometry();
    update();
}

void CommandTag::setTheme(int theme)
{
    m_theme = theme;
    update();
}

void CommandTag::setDPR(double dpr)
{
    m_dpr = dpr;
    updateGeometry();
    update();
}

void CommandTag::setMaxWidth(int width)
{
    if (width <= 0 || width == m_maxWidth)
        return;
    m_maxWidth = width;
    updateGeometry();
}

QSize CommandTag::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const int p = padding();
    // Rounded up from the exact advance: the painting elides against the real text width, and a token that is a
    // fraction of a pixel too wide for its chip would lose its middle.
    const int natural = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_text))) + 2 * p;
    // With no maximum set, the cap comes from the character limit: for 40 characters, an "M" of 10
    // pixels and ratio 1 it is 40 * 10 + 2 * 14 = 428 pixels.
    const int cap = m_maxWidth > 0 ? m_maxWidth : fm.horizontalAdvance(QString(m_charLimit, QLatin1Char('M'))) + 2 * p;
    return QSize(std::min(natural, cap), fm.height() + int(8 * m_dpr));
}

void CommandTag::paintEvent(QPaintEvent*)
{
    const ChipColors colors = chipColors(m_theme);
    QPainter p(this);
    paintChip(p, this, 4 * m_dpr, colors);
    // Takes off the same two paddings that sizeHint() added, so a chip given its natural width
    // shows the token whole.
    const QRect textRect = rect().adjusted(padding(), 0, -padding(), 0);
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideMiddle, textRect.width());
    p.setPen(colors.text);
    p.setFont(font());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}
