/*
 * Paints the header sections of item views, the table's corner button and the empty area beside
 * the sections. drawControl_itemview_headerSection() does all the work for a section in one call:
 * background, lines, text and sort arrow, so the separate label and arrow calls have nothing left
 * to draw. Which outer corners are rounded depends on the section's position and on whether the
 * table's other header is visible. Measuring uses the same font helper as drawing, so a change to
 * the font size reaches both.
 */
#include "uikit/themes/materialheaderstyle.h"

#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialitemviewstyle.h"
#include "uikit/themes/materialstyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QTableView>

#include <algorithm>
#include <cmath>

using app_theme::getColor;

namespace {

QPen linePen(double dpr, Qt::PenCapStyle cap = Qt::SquareCap)
{
    return QPen(getColor(58), 1 * dpr, Qt::SolidLine, cap, Qt::BevelJoin);
}

// Qt doesn't accept a pixel size of 0, hence the floor of 1 for very small ratios.
QFont headerFont(const QWidget* widget, double dpr)
{
    QFont f = widget ? widget->font() : QApplication::font();
    f.setPixelSize(std::max(1, int(12 * dpr)));
    return f;
}

// Tells whether a section reacts to the mouse, which decides if hover and press colours are used.
// The header must be clickable, and inside an item view a click must also have a use: sorting or
// selecting columns for a horizontal header, selecting rows for a vertical one. A horizontal
// header over a view that selects rows and doesn't sort is therefore not interactive. A clickable
// header outside an item view is.
bool isInteractive(const QWidget* widget)
{
    auto* header = qobject_cast<const QHeaderView*>(widget);
    if (!header || !header->sectionsClickable())
        return false;
    auto* view = qobject_cast<const QAbstractItemView*>(header->parentWidget());
    if (!view)
        return true;
    const auto behaviour = view->selectionBehavior();
    if (header->orientation() == Qt::Horizontal)
        return view->property("sortingEnabled").toBool() || behaviour == QAbstractItemView::SelectColumns ||
               behaviour == QAbstractItemView::SelectItems;
    return behaviour == QAbstractItemView::SelectRows || behaviour == QAbstractItemView::SelectItems;
}

// The rectangle with a rounded top-left corner (arc in the square of side 2r).
QPainterPath topLeftRounded(const QRectF& rf, double r)
{
    QPainterPath path;
    path.moveTo(rf.right(), rf.top());
    path.lineTo(rf.left() + r, rf.top());
    // Angles count anticlockwise from three o'clock, so this arc starts at the top (90) and sweeps
    // 90 degrees to the left side (180), where the next line goes on.
    path.arcTo(QRectF(rf.left(), rf.top(), 2 * r, 2 * r), 90, 90);
    path.lineTo(rf.left(), rf.bottom());
    path.lineTo(rf.right(), rf.bottom());
    path.closeSubpath();
    return path;
}

} // namespace

// The reference is used at each paint to reach the proxy, so the style must outlive this object.
MaterialHeaderStyle::MaterialHeaderStyle(const MaterialStyle& style) : m_style(style) {}

bool MaterialHeaderStyle::drawControl_itemview_headerSection(const QStyleOptionHeader* option, QPainter* painter,
                                                             const QWidget* widget) const
{
    updateItemViewMask(widget);
    const double dpr = app_theme::getWidgetDpr(widget);
    const double r = 8 * dpr;
    const QRectF RF(option->rect);
    const bool interactive = isInteractive(widget);
    const bool vertical = option->orientation == Qt::Vertical;

    QColor bg = getColor(52);
    // The pressed colour is for horizontal sections only; a pressed vertical section keeps the
    // hover colour while the mouse is over it.
    if (interactive) {
        if ((option->state & QStyle::State_Sunken) && !vertical)
            bg = getColor(54);
        else if (option->state & QStyle::State_MouseOver)
            bg = getColor(53);
    }

    // The corner button's class is private to Qt, so it can only be recognised by name. It isn't a
    // QHeaderView, so it has to be handled before the code that relies on one.
    if (widget && widget->inherits("QTableCornerButton")) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(getColor(52));
        painter->setBrush(getColor(52));
        painter->drawPath(topLeftRounded(RF, r));
        painter->setPen(linePen(dpr));
        auto* table = qobject_cast<const QTableView*>(widget->parentWidget());
        // QRectF::right() is left plus width, so for a button 40 wide at 0 the line lies at 39.5,
        // the middle of the last pixel column.
        if (table && table->showGrid())
            painter->drawLine(QPointF(RF.right() - 0.5, RF.top()), QPointF(RF.right() - 0.5, RF.bottom()));
        painter->drawLine(QPointF(RF.left(), RF.bottom() - 0.5), QPointF(RF.right(), RF.bottom() - 0.5));
        painter->restore();
        return true;
    }

    auto* header = qobject_cast<const QHeaderView*>(widget);
    // Stays null for a tree or a header on its own; the grid and the other header then count as
    // absent.
    auto* table = header ? qobject_cast<const QTableView*>(header->parentWidget()) : nullptr;
    const bool enabled = option->state & QStyle::State_Enabled;

    if (vertical) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        const bool hasTop = table && table->horizontalHeader() && table->horizontalHeader()->isVisible();
        const bool grid = table && table->showGrid();
        QRectF RS = RF;
        // With a grid the fill stops one unit short of the section's bottom.
        if (grid)
            RS.setHeight(RS.height() - 1);
        const bool first =
            option->position == QStyleOptionHeader::Beginning || option->position == QStyleOptionHeader::OnlyOneSection;
        painter->setPen(bg);
        painter->setBrush(bg);
        // Only the first section can touch the view's top left corner, and only while no
        // horizontal header lies above it.
        if (first && !hasTop)
            painter->drawPath(topLeftRounded(RS, r));
        else
            painter->drawRect(RS);
        if (grid) {
            painter->setPen(linePen(dpr, Qt::RoundCap));
            painter->setBrush(Qt::NoBrush);
            painter->drawLine(QPointF(RF.right() - 0.5, RF.top()), QPointF(RF.right() - 0.5, RF.bottom()));
        }
        painter->restore();

        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing, true);
        QColor color = getColor(4);
        QFont font = headerFont(widget, dpr);
        // Disabled wins over selected for the colour. A selected row's section is bold in either
        // case, but gets the stronger text colour only in an active window.
        if (!enabled)
            color = getColor(17);
        else if (option->state & QStyle::State_On)
            color = getColor(option->state & QStyle::State_Active ? 3 : 4);
        font.setBold(option->state & QStyle::State_On);
        painter->setPen(color);
        painter->setFont(font);
        // int() cuts towards zero on both sides, so the margins stay equal: at ratio 1.25 they are
        // 7 and -7.
        const QRect tr = option->rect.adjusted(int(6 * dpr), 0, int(-6 * dpr), 0);
        const QString text = painter->fontMetrics().elidedText(option->text, Qt::ElideRight, tr.width());
        painter->drawText(tr, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
        return true;
    }

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // A visible vertical header means the corner button takes the top left corner, so the first
    // section must not be rounded there.
    const bool hasLeft = header && header->orientation() == Qt::Horizontal && table && table->verticalHeader() &&
                         table->verticalHeader()->isVisible();
    const auto pos = option->position;
    QPainterPath shape;
    // The order of the tests matters for a single section. Without a vertical header it is caught
    // here and rounded on both sides; with one it falls through to the End case and is rounded on
    // the right only. A first section beside a vertical header ends up as a plain rectangle.
    if (pos == QStyleOptionHeader::OnlyOneSection && !hasLeft) {
        shape.moveTo(RF.left() + r, RF.top());
        shape.lineTo(RF.right() - r, RF.top());
        // A negative sweep runs clockwise: from the top (90) down to the right side (0).
        shape.arcTo(QRectF(RF.right() - 2 * r, RF.top(), 2 * r, 2 * r), 90, -90);
        shape.lineTo(RF.right(), RF.bottom());
        shape.lineTo(RF.left(), RF.bottom());
        shape.lineTo(RF.left(), RF.top() + r);
        shape.arcTo(QRectF(RF.left(), RF.top(), 2 * r, 2 * r), 180, -90);
        shape.closeSubpath();
    } else if ((pos == QStyleOptionHeader::Beginning || pos == QStyleOptionHeader::OnlyOneSection) && !hasLeft) {
        shape.moveTo(RF.left() + r, RF.top());
        shape.lineTo(RF.right(), RF.top());
        shape.lineTo(RF.right(), RF.bottom());
        shape.lineTo(RF.left(), RF.bottom());
        shape.lineTo(RF.left(), RF.top() + r);
        shape.arcTo(QRectF(RF.left(), RF.top(), 2 * r, 2 * r), 180, -90);
        shape.closeSubpath();
    } else if (pos == QStyleOptionHeader::End || pos == QStyleOptionHeader::OnlyOneSection) {
        shape.moveTo(RF.left(), RF.top());
        shape.lineTo(RF.right() - r, RF.top());
        shape.arcTo(QRectF(RF.right() - 2 * r, RF.top(), 2 * r, 2 * r), 90, -90);
        shape.lineTo(RF.right(), RF.bottom());
        shape.lineTo(RF.left(), RF.bottom());
        shape.closeSubpath();
    } else {
        shape.addRect(RF);
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(bg);
    painter->drawPath(shape);
    painter->setPen(linePen(dpr));
    // Drawn after the fill, which would otherwise cover it.
    painter->drawLine(QPointF(RF.left(), RF.bottom() - 0.5), QPointF(RF.right(), RF.bottom() - 0.5));

    const bool sorted = option->sortIndicator != QStyleOptionHeader::None;
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    QColor color = getColor(4);
    // A sorted column keeps the stronger text colour even without the mouse; a disabled header
    // never gets it.
    if (enabled && (sorted || (interactive && (option->state & QStyle::State_MouseOver))))
        color = getColor(3);
    if (!enabled)
        color = getColor(17);
    QFont font = headerFont(widget, dpr);
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(color);
    QRect tr = option->rect.adjusted(int(6 * dpr), 0, int(-6 * dpr), 0);
    // Asked through proxy(), so a style wrapped around this one can still move the arrow.
    const QRect A = m_style.proxy()->subElementRect(QStyle::SE_HeaderArrow, option, widget);
    // The text ends before the arrow. In a section 100 wide at 0, at ratio 1, it may cover columns
    // 6 to 93; with the arrow's left at 80 it stops at 78, and longer text is elided.
    if (sorted)
        tr.setRight(int(A.left() - 2 * dpr));
    // The metrics come from the painter's current font, so the bold font must be set before this.
    const QString text = painter->fontMetrics().elidedText(option->text, Qt::ElideRight, tr.width());
    painter->drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();

    if (sorted) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        const QPointF c = QRectF(A).center() + QPointF(0, 0.5 * dpr);
        const bool down = option->sortIndicator == QStyleOptionHeader::SortDown;
        if (isPreWindows11) {
            // Around a centre of (50, 10) at ratio 1, the downward triangle has its base from
            // (46.5, 8) to (53.5, 8) and its tip at (50, 12); upward it is mirrored about the
            // centre.
            const double w = 3.5 * dpr, h = 2 * dpr;
            painter->setPen(Qt::NoPen);
            painter->setBrush(getColor(3));
            QPolygonF tri;
            if (down)
                tri << QPointF(c.x() - w, c.y() - h) << QPointF(c.x() + w, c.y() - h) << QPointF(c.x(), c.y() + h);
            else
                tri << QPointF(c.x() - w, c.y() + h) << QPointF(c.x() + w, c.y() + h) << QPointF(c.x(), c.y() - h);
            painter->drawPolygon(tri);
        } else {
            // The same shape as the triangle but left open and slightly flatter, drawn as a stroke
            // with round ends.
            const double w = 3.5 * dpr, h = 1.8 * dpr;
            painter->setPen(QPen(getColor(3), 1.5 * dpr, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            QPainterPath chev;
            if (down) {
                chev.moveTo(c.x() - w, c.y() - h);
                chev.lineTo(c.x(), c.y() + h);
                chev.lineTo(c.x() + w, c.y() - h);
            } else {
                chev.moveTo(c.x() - w, c.y() + h);
                chev.lineTo(c.x(), c.y() - h);
                chev.lineTo(c.x() + w, c.y() + h);
            }
            painter->drawPath(chev);
        }
        painter->restore();
    }
    // Closes the outermost save; the text and the arrow each had a nested pair of their own.
    painter->restore();
    return true;
}

bool MaterialHeaderStyle::drawControl_itemview_headerLabel(const QStyleOption*, QPainter*, const QWidget*) const
{
    return true; // the section draws its own label
}

bool MaterialHeaderStyle::drawPrimitive_itemview_headerArrow(const QStyleOption*, QPainter*, const QWidget*) const
{
    return true; // the section draws its own arrow
}

bool MaterialHeaderStyle::drawControl_itemview_headerEmptyArea(const QStyleOption* option, QPainter* painter,
                                                               const QWidget* widget) const
{
    // Without an option there is no rectangle to fill, so nothing is drawn and false is returned.
    if (!option)
        return false;
    updateItemViewMask(widget);
    const double dpr = app_theme::getWidgetDpr(widget);
    const QRectF rf(option->rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(getColor(52));
    painter->drawRect(rf);
    painter->setPen(linePen(dpr));
    auto* header = qobject_cast<const QHeaderView*>(widget);
    // Continues the line the sections draw: down the right side of a vertical header if the table
    // shows its grid, else along the bottom.
    if (header && header->orientation() == Qt::Vertical) {
        auto* table = qobject_cast<const QTableView*>(header->parentWidget());
        if (table && table->showGrid())
            painter->drawLine(QPointF(rf.right() - 0.5, rf.top()), QPointF(rf.right() - 0.5, rf.bottom()));
    } else {
        painter->drawLine(QPointF(rf.left(), rf.bottom() - 0.5), QPointF(rf.right(), rf.bottom() - 0.5));
    }
    painter->restore();
    return true;
}

// Grows the given size to fit the text and never shrinks it. With text 60 wide and 15 high at
// ratio 1, a horizontal section needs 60 + 24 = 84 by 15 + 14 = 29, and 22 more in width when it
// shows a sort arrow. A vertical section has tighter padding: 60 + 18 = 78 by 15 + 10.5, rounded
// to 26.
QSize MaterialHeaderStyle::sizeFromContents_itemview_headerSection(const QStyleOptionHeader* option, const QSize& size,
                                                                   const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    const QFontMetricsF fm(headerFont(widget, dpr));
    QSize s = size;
    if (option->orientation == Qt::Horizontal) {
        s.setHeight(std::max(s.height(), int(qRound(fm.height() + 2 * 7 * dpr))));
        int w = qRound(fm.horizontalAdvance(option->text) + 2 * 12 * dpr);
        if (option->sortIndicator != QStyleOptionHeader::None)
            w += qRound(22 * dpr);
        s.setWidth(std::max(s.width(), w));
    } else {
        s.setWidth(std::max(s.width(), int(qRound(fm.horizontalAdvance(option->text) + 1.5 * 12 * dpr))));
        s.setHeight(std::max(s.height(), int(qRound(fm.height() + 1.5 * 7 * dpr))));
    }
    return s;
}
