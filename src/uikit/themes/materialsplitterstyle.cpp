/*
 * Paints the handle between the panes of a splitter: a line along its middle and, while hovered or
 * pressed, a grip over it. For a widget that is not a QSplitterHandle, or without an option,
 * nothing is painted and false is returned, which makes MaterialStyle::drawControl fall back to
 * the base style.
 */
#include "uikit/themes/materialsplitterstyle.h"

#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"

#include <QPainter>
#include <QSplitterHandle>
#include <QStyleOption>

using app_theme::getColor;

namespace {
// Replaces the alpha outright, unlike MaterialStyle::scaledAlpha, which multiplies the alpha the
// colour already has.
QColor atAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}
} // namespace

bool MaterialSplitterStyle::drawControl_splitter(const QStyleOption* option, QPainter* painter, const QWidget* widget)
{
    auto* handle = qobject_cast<const QSplitterHandle*>(widget);
    if (!handle || !option)
        return false;
    const double dpr = app_theme::getWidgetDpr(widget);
    const bool hover = option->state & QStyle::State_MouseOver;
    const bool pressed = option->state & QStyle::State_Sunken;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Pressed wins over hovered, here and for the grip colour.
    const QColor line = pressed ? getColor(1)
                                : (hover ? MaterialStyle::scaledAlpha(getColor(4), 0.75)
                                         : MaterialStyle::scaledAlpha(getColor(26), 0.55));
    painter->setPen(QPen(line, 1 * dpr, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const QRectF R(option->rect);
    const double cx = R.center().x(), cy = R.center().y(), e = 4 * dpr;
    // A horizontal splitter puts its panes side by side, so its handle stands upright and the line
    // is vertical.
    const bool horizontal = handle->orientation() == Qt::Horizontal;
    if (horizontal)
        painter->drawLine(QPointF(cx, R.top() + e), QPointF(cx, R.bottom() - e));
    else
        painter->drawLine(QPointF(R.left() + e, cy), QPointF(R.right() - e, cy));
    if (hover || pressed) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(pressed ? atAlpha(getColor(1), 0.14) : atAlpha(getColor(6), 0.5));
        // Half the grip's thickness serves both to centre it and as its corner radius, which gives
        // round ends. At ratio 1 the grip is 3 by 28 and fits in the width of 6 from
        // PM_SplitterWidth.
        const double l = 1.5 * dpr;
        const QRectF grip = horizontal ? QRectF(cx - l, cy - 14 * dpr, 3 * dpr, 28 * dpr)
                                       : QRectF(cx - 14 * dpr, cy - l, 28 * dpr, 3 * dpr);
        if (isPreWindows11)
            painter->drawRect(grip);
        else
            painter->drawRoundedRect(grip, l, l);
    }
    painter->restore();
    return true;
}
