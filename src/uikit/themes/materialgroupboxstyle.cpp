/*
 * Paints a title box in the window colour and a frame whose top edge runs level with the middle of
 * the title. The frame is one open path: it starts at the title's left, goes round by the left,
 * bottom and right sides, and ends at the title's right, so no line is drawn behind the text.
 */
#include "uikit/themes/materialgroupboxstyle.h"

#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include <algorithm>

using app_theme::getColor;

bool MaterialGroupBoxStyle::drawComplexControl_groupbox(const QStyleOptionGroupBox* option, QPainter* painter,
                                                        const QWidget* widget)
{
    const double dpr = app_theme::getWidgetDpr(widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QFont font = widget ? widget->font() : QApplication::font();
    font.setPixelSize(std::max(1, int(14 * dpr - 1 * dpr)));
    const QFontMetricsF fm(font);
    const double h = fm.height() + 6 * dpr;
    const double w = fm.horizontalAdvance(option->text) + 8 * dpr;
    // Text 60 wide in a font 17 high gives a box of 68 by 23 at ratio 1, and the frame's top then
    // lies 11.5 below the top of the rect.
    const QRectF Tr(option->rect.left() + 12 * dpr, option->rect.top(), w, h);
    painter->fillRect(Tr, widget ? widget->palette().window().color() : getColor(2));

    const QRectF F = QRectF(option->rect).adjusted(0.5, h / 2, -0.5, -0.5);
    painter->setPen(
        QPen(MaterialStyle::scaledAlpha(getColor(25), 0.8), 1 * dpr, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    const double c = isPreWindows11 ? 0.0 : 8 * dpr;
    // An empty title still leaves a gap 8 * dpr wide.
    QPainterPath path(QPointF(Tr.left(), F.top()));
    // With c at 0 the straight lines already meet in the corners, so the curves are left out.
    path.lineTo(F.left() + c, F.top());
    if (c > 0)
        path.quadTo(F.left(), F.top(), F.left(), F.top() + c);
    path.lineTo(F.left(), F.bottom() - c);
    if (c > 0)
        path.quadTo(F.left(), F.bottom(), F.left() + c, F.bottom());
    path.lineTo(F.right() - c, F.bottom());
    if (c > 0)
        path.quadTo(F.right(), F.bottom(), F.right(), F.bottom() - c);
    path.lineTo(F.right(), F.top() + c);
    if (c > 0)
        path.quadTo(F.right(), F.top(), F.right() - c, F.top());
    path.lineTo(Tr.right(), F.top());
    painter->drawPath(path);

    painter->setPen(MaterialStyle::scaledAlpha(getColor(4), 0.95));
    painter->setFont(font);
    painter->drawText(Tr, Qt::AlignCenter, option->text);
    painter->restore();
    return true;
}
