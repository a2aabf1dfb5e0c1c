/*
 * Paints line numbers and fold markers from two maps keyed by text block, and turns mouse releases
 * into signals. setPaintData replaces the maps and asks for a repaint; paintEvent and
 * mouseReleaseEvent then read the same maps and the same width methods, so the clickable column
 * stays where the markers are drawn. The enter, move and leave handlers keep the hover state that
 * decides which markers show and in what colour.
 */
#include "viewers/text/FeaturedView/featuredsidebar.h"

#include "uikit/themes/apptheme.h"
#include "viewers/text/textlog.h"
#include "viewers/text/textviewpanelbase.h"

#include <QFontInfo>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>

FeaturedSidebar::FeaturedSidebar(TextViewPanelBase* panel) : TextSidebarBase(panel)
{
    // Without tracking, Qt sends move events only while a button is held, and the marker under the
    // mouse would not change colour.
    setMouseTracking(true);
}

FeaturedSidebar::~FeaturedSidebar() = default;

void FeaturedSidebar::setPaintData(QMap<QTextBlock, QRectF> geometries, QMap<QTextBlock, bool> folds,
                                   int currentBlockNumber)
{
    m_geometries = std::move(geometries);
    m_folds = std::move(folds);
    m_currentBlockNumber = currentBlockNumber;
    update();
}

double FeaturedSidebar::sidebarWidth() const
{
    const double base = TextSidebarBase::sidebarWidth();
    // With a base of 40, a line height of 18 and a margin of 4, the width is 62 with folds and 40
    // without.
    return m_foldEnabled ? base + foldMarkerWidth() + marginWidth() : base;
}

double FeaturedSidebar::foldMarkerWidth() const
{
    return lineHeight();
}

void FeaturedSidebar::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), backgroundColor());

    const double margin = marginWidth();
    const double markerWidth = foldMarkerWidth();
    const double fullWidth = sidebarWidth();
    // Both cases give the numbers the same width, so they do not shift when folding is switched
    // on: 62 - 8 - 18 and 40 - 4 are both 36.
    const double numberWidth = m_foldEnabled ? fullWidth - 2 * margin - markerWidth : fullWidth - margin;
    const bool numbers = panel() && panel()->lineNumVisible();
    const QFont numbers_font = numberFont();
    const QFont text = viewFont();
    // pixelSize is -1 for a font set in points; QFontInfo then supplies the size really used.
    const int iconPixels = text.pixelSize() > 0 ? text.pixelSize() : QFontInfo(text).pixelSize();
    // The position the mouse events reported: asking the window system (QCursor::pos) would cost a round trip to
    // the X server on every repaint, scrolling included.
    const QPointF mouse = m_hovered ? m_mousePos : QPointF(-1, -1);
    // The digits are shaped once per number font, not every number on every paint.
    if (numbers && (!m_numberPainter || m_numberPainter->font() != numbers_font))
        m_numberPainter.emplace(numbers_font);

    for (auto it = m_geometries.cbegin(); it != m_geometries.cend(); ++it) {
        const QTextBlock& block = it.key();
        if (!block.isVisible())
            continue;
        const double y = it.value().top();
        double h = it.value().height();
        // A wrapped block's rectangle covers all its rows, but the number and marker belong to the
        // first. With three rows of 18, h becomes 18 instead of 54; a block without laid-out lines
        // keeps its full height.
        if (const QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0) {
            const QTextLine first = layout->lineForTextPosition(0);
            if (first.isValid())
                h = first.height();
        }
        const QRectF numberRect(0, y, numberWidth, h);
        if (numbers) {
            painter.setPen(block.blockNumber() == m_currentBlockNumber ? currentNumberColor() : numberColor());
            m_numberPainter->draw(painter, numberRect, block.blockNumber() + 1);
        }
        if (!m_foldEnabled)
            continue;
        const auto fold = m_folds.constFind(block);
        // A block missing from the map starts no foldable region, which differs from an entry
        // holding false, an open fold.
        if (fold == m_folds.cend())
            continue;
        const bool closed = fold.value();
        // Open folds show their marker only while the mouse is over the strip; closed ones always.
        if (!m_hovered && !closed)
            continue;
        // With the widths above the square begins at 36 + 4 = 40, which is also where
        // mouseReleaseEvent starts the marker column.
        const QRectF square(numberRect.width() + margin, y, h, h);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setPen(app_theme::getColor(square.contains(mouse) ? 1 : 4));
        painter.setFont(app_theme::iconFont(iconPixels));
        painter.drawText(square, Qt::AlignCenter, QString(QChar(closed ? 0xE929 : 0xE928)));
    }
}

void FeaturedSidebar::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    for (auto it = m_geometries.cbegin(); it != m_geometries.cend(); ++it) {
        // The bottom edge is excluded, so a click at y 18 between blocks at 0 to 18 and 18 to 36
        // goes to the second. The whole rectangle counts, so a click beside a wrapped row still
        // finds its block.
        if (pos.y() < it.value().top() || pos.y() >= it.value().bottom())
            continue;
        if (m_foldEnabled && pos.x() >= sidebarWidth() - foldMarkerWidth() - marginWidth()) {
            if (m_folds.contains(it.key()))
                emit sigMarkerClicked(it.key());
            // A click in the marker column beside a block without a fold does nothing, rather than
            // selecting the line.
            return;
        }
        emit sigLnClicked(it.key());
        return;
    }
    GLIM_ERROR(lcText) << pos.y();
}

void FeaturedSidebar::mouseMoveEvent(QMouseEvent* event)
{
    m_mousePos = event->position();
    TextSidebarBase::mouseMoveEvent(event);
    update();
}

void FeaturedSidebar::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    // Storing the position here lets the first paint after entering colour the right marker before
    // any move arrives.
    m_mousePos = event->position();
    update();
    TextSidebarBase::enterEvent(event);
}

void FeaturedSidebar::leaveEvent(QEvent* event)
{
    // m_mousePos keeps its old value; paintEvent ignores it while m_hovered is false.
    m_hovered = false;
    update();
    TextSidebarBase::leaveEvent(event);
}
