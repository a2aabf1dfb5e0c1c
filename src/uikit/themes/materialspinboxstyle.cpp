/*
 * Paints a spin box in one pass: the field box, the tint of the button under the mouse, a divider
 * and two chevrons. The button rectangles come through the style proxy, and MaterialStyle has no
 * case of its own for them, so its base style places them. The embedded line edit adds no panel,
 * because MaterialStyle::drawPrimitive skips it when its parent is a spin box.
 */
#include "uikit/themes/materialspinboxstyle.h"

#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialpanelstyle.h"
#include "uikit/themes/materialstyle.h"

#include <QAbstractSpinBox>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

using app_theme::getColor;

MaterialSpinBoxStyle::MaterialSpinBoxStyle(const MaterialStyle& style) : m_style(style) {}

bool MaterialSpinBoxStyle::drawComplexControl_spinbox(const QStyleOptionSpinBox* option, QPainter* painter,
                                                      const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    auto* spin = qobject_cast<const QAbstractSpinBox*>(widget);
    // The first matching state decides: disabled, read-only, focus, hover. A read-only box with
    // focus therefore keeps border 25 and never shows the focus border.
    int fill = 5, border = 65;
    if (!(option->state & QStyle::State_Enabled)) {
        fill = 18;
        border = 67;
    } else if (spin && spin->isReadOnly()) {
        fill = 6;
        border = 25;
    } else if (option->state & QStyle::State_HasFocus) {
        border = 1;
    } else if (option->state & QStyle::State_MouseOver) {
        fill = 6;
        border = 66;
    }
    // Half a pixel inwards puts a one pixel border on pixel centres, so antialiasing does not
    // smear it over two rows.
    const QRectF R = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = isPreWindows11 ? 0.0 : 4 * dpr;
    const QRect up = m_style.proxy()->subControlRect(QStyle::CC_SpinBox, option, QStyle::SC_SpinBoxUp, widget);
    const QRect down = m_style.proxy()->subControlRect(QStyle::CC_SpinBox, option, QStyle::SC_SpinBoxDown, widget);
    const QRect buttons = up.united(down);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    MaterialPanelStyle::drawFieldBox(painter, R, getColor(fill), getColor(border), r, dpr);
    // Without button rectangles the union is not valid, and the field is left with no divider or
    // chevrons.
    if (buttons.isValid()) {
        // The pen that drawFieldBox leaves on the painter is kept for the divider; the chevrons
        // set their own afterwards.
        const QPen fieldPen = painter->pen();
        const QRectF B = QRectF(buttons).adjusted(0, 0, -0.5, -0.5);
        const double pw = 1 * dpr;
        const QColor H = MaterialStyle::scaledAlpha(getColor(35), 0.55);
        // An invalid colour means no tint. Only the button named in activeSubControls gets one,
        // and pressed comes before hovered.
        auto fillFor = [&](QStyle::SubControl sc) -> QColor {
            if (!(option->activeSubControls & sc))
                return {};
            if (option->state & QStyle::State_Sunken)
                return getColor(36);
            if (option->state & QStyle::State_MouseOver)
                return H;
            return {};
        };
        const QColor upFill = fillFor(QStyle::SC_SpinBoxUp);
        const QColor downFill = fillFor(QStyle::SC_SpinBoxDown);
        // The tints are plain rectangles and would stick out at the rounded corners. With square
        // corners there is nothing to cut off.
        if (r > 0) {
            QPainterPath clip;
            clip.addRoundedRect(R, r, r);
            painter->setClipPath(clip, Qt::ReplaceClip);
        }
        // Each tint stops short of the field's outer edges, by pw at the top or bottom and by one
        // pixel at the right, so the border stays visible.
        if (upFill.isValid() && upFill.alpha() > 0)
            painter->fillRect(QRectF(up).adjusted(0, pw, -1, 0), upFill);
        if (downFill.isValid() && downFill.alpha() > 0)
            painter->fillRect(QRectF(down).adjusted(0, 0, -1, -pw), downFill);
        painter->setClipping(false);

        painter->setPen(fieldPen);
        const double y = up.bottom();
        painter->drawLine(QPointF(B.left() + 2 * dpr, y), QPointF(B.right() - 2 * dpr, y));

        painter->setPen(QPen(getColor(option->state & QStyle::State_Enabled ? 4 : 17), 1.4 * dpr, Qt::SolidLine,
                             Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        // Each chevron is 6 wide and 3 high before scaling. At ratio 1 with its centre at (10, 10)
        // the upper one runs (7, 11), (10, 8), (13, 11); the lower one is its mirror image.
        const double a = 3 * dpr, b = 2 * dpr;
        const QPointF cu = QRectF(up).center();
        const QPointF cd = QRectF(down).center();
        QPainterPath chevUp(QPointF(cu.x() - a, cu.y() + b / 2));
        chevUp.lineTo(cu.x(), cu.y() - b);
        chevUp.lineTo(cu.x() + a, cu.y() + b / 2);
        QPainterPath chevDown(QPointF(cd.x() - a, cd.y() - b / 2));
        chevDown.lineTo(cd.x(), cd.y() + b);
        chevDown.lineTo(cd.x() + a, cd.y() - b / 2);
        painter->drawPath(chevUp);
        painter->drawPath(chevDown);
    }
    painter->restore();
    return true;
}
