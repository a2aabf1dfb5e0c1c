#include "viewers/text/textsidebarbase.h"

#include "syntax/theme.h"
#include "viewers/text/textviewpanelbase.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

TextSidebarBase::TextSidebarBase(TextViewPanelBase* panel) : QWidget(panel), m_panel(panel) {}

TextSidebarBase::~TextSidebarBase() = default;

QFont TextSidebarBase::viewFont() const
{
    if (m_panel && m_panel->viewport())
        return m_panel->viewport()->font();
    return font();
}

QFont TextSidebarBase::numberFont() const
{
    // A tenth smaller than the text, never under 11 device-independent pixels (nor above the text): a fixed
    // reduction left a 12 px text with numbers whose digits were 6 px high.
    QFont f = viewFont();
    const double ratio = m_panel ? std::max(1.0, m_panel->dpr()) : 1.0;
    if (f.pixelSize() > 0) {
        const int text = f.pixelSize();
        f.setPixelSize(std::max({1, int(std::lround(text * 0.9)), std::min(text, int(11 * ratio))}));
    } else if (f.pointSizeF() > 0) {
        const double text = f.pointSizeF();
        f.setPointSizeF(std::max({1.0, text * 0.9, std::min(text, 8.25 * ratio)}));
    }
    return f;
}

double TextSidebarBase::lineHeight() const
{
    // The viewport's own integer row height, so the numbers stay level with the text over thousands of rows.
    return QFontMetrics(viewFont()).height();
}

double TextSidebarBase::marginWidth() const
{
    return QFontMetricsF(numberFont()).horizontalAdvance(QLatin1Char('9')) / 2.0;
}

double TextSidebarBase::sidebarWidth() const
{
    const double m = marginWidth();
    if (!m_panel || !m_panel->lineNumVisible())
        return m;
    // Room for one digit more than the line count needs; 64-bit so that a file of billions of lines still fits.
    const qint64 widest = m_panel->lineCount() * 10;
    return 2 * m + QFontMetricsF(numberFont()).horizontalAdvance(QString::number(widest));
}

void TextSidebarBase::updateWidth()
{
    setFixedWidth(int(sidebarWidth()));
    update();
}

void TextSidebarBase::setColors(const QColor& currentNumber, const QColor& number, const QColor& background)
{
    m_currentNumberColor = currentNumber;
    m_numberColor = number;
    m_backgroundColor = background;
    update();
}

void TextSidebarBase::setColors(const glim_syntax::Theme& theme)
{
    using KSyntaxHighlighting::Theme;
    setColors(QColor::fromRgba(theme.editorColor(Theme::CurrentLineNumber)),
              QColor::fromRgba(theme.editorColor(Theme::LineNumbers)),
              QColor::fromRgba(theme.editorColor(Theme::IconBorder)));
}

void TextSidebarBase::wheelEvent(QWheelEvent* event)
{
    const double steps = event->angleDelta().y() / 120.0;
    const int dy = int(std::lround(steps)); // halves away from zero
    const auto action = dy < 0 ? QScrollBar::SliderSingleStepAdd : QScrollBar::SliderSingleStepSub;
    for (int i = 0; i < std::abs(dy); ++i)
        emit sigScrollVertial(action);
    event->accept();
}
