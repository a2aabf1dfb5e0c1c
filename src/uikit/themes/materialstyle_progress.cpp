// Progress bars (thin track, shimmer, busy segment), splitter handles, spin boxes and group boxes.
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSplitterHandle>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>
#include <cmath>

using app_theme::getColor;

namespace {
// Name by which a later paint finds the timer an earlier one created, so that a bar gets one timer
// and not one per paint.
const QString kProgressTimer = QStringLiteral("_pb_anim");

// Replaces the alpha outright, unlike scaledAlpha, which multiplies the one the colour already
// has.
QColor atAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

void addRounded(QPainterPath& path, const QRectF& r, double radius)
{
    if (isPreWindows11 || radius <= 0)
        path.addRect(r);
    else
        path.addRoundedRect(r, radius, radius);
}
} // namespace

double MaterialStyle::progressBarRadius(const QWidget* widget)
{
    // Comes to 3 units per ratio, half of the track's greatest thickness of 6, which gives a full
    // track completely round ends.
    return isPreWindows11 ? 0.0 : 4 * app_theme::getWidgetDpr(widget) * 0.75;
}

// Groove and contents arrive as separate calls and derive the same track rectangle T, so the
// filled part lies exactly over the groove. Painting the contents also starts or stops the
// animation timer.
bool MaterialStyle::drawControl_progressbar(const QStyleOptionProgressBar* option, ControlElement element,
                                            QPainter* painter, const QWidget* widget) const
{
    if (!option)
        return false;
    const double dpr = app_theme::getWidgetDpr(widget);
    // Qt's convention for a bar of unknown length: minimum and maximum both zero.
    const bool busy = option->minimum == 0 && option->maximum == 0;
    const bool enabled = option->state & State_Enabled;
    QRectF T = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // Keeps the track between 4 and 6 units thick. At ratio 1, a bar 20 high gets 6, while one
    // only 3 high still gets 4 and reaches slightly beyond its rectangle. The centre is read next,
    // before setTop changes T.
    const double t = std::max(4 * dpr, std::min(T.height(), 6 * dpr));
    const double cy = T.center().y();
    T.setTop(cy - t / 2);
    T.setHeight(t);
    const double radius = progressBarRadius(widget);

    if (element == CE_ProgressBarGroove) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        painter->setBrush(scaledAlpha(getColor(enabled ? 38 : 39), 0.95));
        QPainterPath path;
        addRounded(path, T, radius);
        painter->drawPath(path);
        painter->restore();
        return true;
    }
    if (element == CE_ProgressBarLabel)
        return true; // no percentage text
    if (element != CE_ProgressBarContents)
        return false;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(getColor(enabled ? 40 : 41));
    QRectF C = T;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (busy) {
        // The segment starts just outside the left end and leaves at the right every 4 seconds,
        // cut to the track by intersected(). On a track 300 wide at ratio 1 it is 72 long and
        // travels 372, so halfway through the cycle its left edge is at 114.
        const double L = std::min(0.38 * T.width(), 72 * dpr);
        const double p = double(now % 4000) / 4000.0;
        const double travel = std::max(1.0, T.width() + L);
        C = QRectF(T.left() - L + travel * p, T.top(), L, T.height()).intersected(T);
    } else {
        // Computed in 64 bits, since the difference of two extreme int values would overflow. An
        // empty range gives an empty bar, and the clamp handles progress outside the range, such
        // as the value below the minimum that a reset QProgressBar reports.
        const qint64 range = qint64(option->maximum) - option->minimum;
        double f = 0;
        if (range >= 1)
            f = std::clamp(double(qint64(option->progress) - option->minimum) / double(range), 0.0, 1.0);
        C.setWidth(T.width() * f);
    }

    if (widget) {
        auto* w = const_cast<QWidget*>(widget);
        // Must agree with the shimmer's condition further down: if the two differ, a highlight is
        // drawn without a timer to move it, or the timer repaints for nothing.
        const bool animate = busy || (C.width() > 6 * dpr && T.width() > C.width());
        QTimer* timer = findNamedTimer(w, kProgressTimer);
        if (animate) {
            if (!timer) {
                timer = new QTimer(w);
                timer->setObjectName(kProgressTimer);
                timer->setTimerType(Qt::CoarseTimer);
                timer->setInterval(48);
                // The tick just asks for a repaint. Positions come from the clock, so late or
                // dropped ticks make the motion coarser but not slower.
                connect(timer, &QTimer::timeout, w, [w] { w->update(); });
            }
            if (!timer->isActive())
                timer->start(48);
        } else if (timer && timer->isActive()) {
            timer->stop();
        }
    }

    QPainterPath path;
    // C is empty at zero progress and at the very start of a busy cycle, when the segment is still
    // outside the track.
    if (!C.isEmpty()) {
        addRounded(path, C, radius);
        painter->drawPath(path);
    }
    // Only a partly filled bar shimmers: a full bar has no running timer, so a highlight would stand still.
    if (!busy && C.width() > 6 * dpr && T.width() > C.width()) {
        // The highlight's centre runs from g before the filled part to g past it in 2.6 seconds,
        // so it enters and leaves fully faded. For a fill 100 wide, g is 24 and halfway through
        // the centre is at 50. Filling the same path keeps it within the bar's rounded shape.
        const double q = double(now % 2600) / 2600.0;
        const double g = 0.24 * C.width();
        const double x = C.left() - g + q * (C.width() + 2 * g);
        QLinearGradient grad(QPointF(x - g, 0), QPointF(x + g, 0));
        grad.setColorAt(0, QColor(255, 255, 255, 0));
        grad.setColorAt(0.5, QColor(255, 255, 255, 70));
        grad.setColorAt(1, QColor(255, 255, 255, 0));
        painter->setBrush(grad);
        painter->setPen(Qt::NoPen);
        painter->drawPath(path);
    }
    painter->restore();
    return true;
}

bool MaterialStyle::drawControl_splitter(const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    auto* handle = qobject_cast<const QSplitterHandle*>(widget);
    if (!handle || !option)
        return false;
    const double dpr = app_theme::getWidgetDpr(widget);
    const bool hover = option->state & State_MouseOver;
    const bool pressed = option->state & State_Sunken;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QColor line =
        pressed ? getColor(1) : (hover ? scaledAlpha(getColor(4), 0.75) : scaledAlpha(getColor(26), 0.55));
    painter->setPen(QPen(line, 1 * dpr, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const QRectF R(option->rect);
    const double cx = R.center().x(), cy = R.center().y(), e = 4 * dpr;
    // A horizontal splitter places its panes side by side, so its handle is a vertical line; both
    // ends stop 4 units short of the edge.
    const bool horizontal = handle->orientation() == Qt::Horizontal;
    if (horizontal)
        painter->drawLine(QPointF(cx, R.top() + e), QPointF(cx, R.bottom() - e));
    else
        painter->drawLine(QPointF(R.left() + e, cy), QPointF(R.right() - e, cy));
    if (hover || pressed) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(pressed ? atAlpha(getColor(1), 0.14) : atAlpha(getColor(6), 0.5));
        // Half of the grip's thickness of 3 units; used as the corner radius too, it makes the
        // ends fully round.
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

bool MaterialStyle::drawComplexControl_spinbox(const QStyleOptionSpinBox* option, QPainter* painter,
                                               const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    auto* spin = qobject_cast<const QAbstractSpinBox*>(widget);
    // Theme colour numbers, chosen by the first matching state: disabled, read-only, focus, hover.
    // A read-only field thus does not show focus, and a focused one keeps the normal fill under
    // the mouse.
    int fill = 5, border = 65;
    if (!(option->state & State_Enabled)) {
        fill = 18;
        border = 67;
    } else if (spin && spin->isReadOnly()) {
        fill = 6;
        border = 25;
    } else if (option->state & State_HasFocus) {
        border = 1;
    } else if (option->state & State_MouseOver) {
        fill = 6;
        border = 66;
    }
    const QRectF R = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = isPreWindows11 ? 0.0 : 4 * dpr;
    const QRect up = proxy()->subControlRect(CC_SpinBox, option, SC_SpinBoxUp, widget);
    const QRect down = proxy()->subControlRect(CC_SpinBox, option, SC_SpinBoxDown, widget);
    const QRect buttons = up.united(down);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    drawFieldBox(painter, R, getColor(fill), getColor(border), r, dpr);
    // If both button rectangles are empty, their union is invalid and the divider, fills and
    // chevrons are skipped.
    if (buttons.isValid()) {
        // Taken right after the field box, before the chevrons set a pen of their own, so the
        // divider uses the pen the painter holds at this point.
        const QPen fieldPen = painter->pen();
        const QRectF B = QRectF(buttons).adjusted(0, 0, -0.5, -0.5);
        const double pw = 1 * dpr;
        const QColor H = scaledAlpha(getColor(35), 0.55);
        // Gives an invalid colour when the button is not the active sub-control or is neither
        // pressed nor hovered; the callers then fill nothing. Pressed wins over hover.
        auto fillFor = [&](SubControl sc) -> QColor {
            if (!(option->activeSubControls & sc))
                return {};
            if (option->state & State_Sunken)
                return getColor(36);
            if (option->state & State_MouseOver)
                return H;
            return {};
        };
        const QColor upFill = fillFor(SC_SpinBoxUp);
        const QColor downFill = fillFor(SC_SpinBoxDown);
        if (r > 0) {
            // Keeps the button fills inside the field's rounded corners. Clipping is switched off
            // again before the lines are drawn, and the final restore() brings back the clip the
            // painter came with.
            QPainterPath clip;
            clip.addRoundedRect(R, r, r);
            painter->setClipPath(clip, Qt::ReplaceClip);
        }
        if (upFill.isValid() && upFill.alpha() > 0)
            painter->fillRect(QRectF(up).adjusted(0, pw, -1, 0), upFill);
        if (downFill.isValid() && downFill.alpha() > 0)
            painter->fillRect(QRectF(down).adjusted(0, 0, -1, -pw), downFill);
        painter->setClipping(false);

        painter->setPen(fieldPen);
        const double y = up.bottom();
        painter->drawLine(QPointF(B.left() + 2 * dpr, y), QPointF(B.right() - 2 * dpr, y));

        painter->setPen(QPen(getColor(option->state & State_Enabled ? 4 : 17), 1.4 * dpr, Qt::SolidLine, Qt::RoundCap,
                             Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        // Half width and height of the chevrons. Each tip lies b from the button's centre and the
        // arms end b/2 on the other side; at a ratio of 1.5 that is 4.5 to each side, 3 to the tip
        // and 1.5 back.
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

bool MaterialStyle::drawComplexControl_groupbox(const QStyleOptionGroupBox* option, QPainter* painter,
                                                const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QFont font = widget ? widget->font() : QApplication::font();
    font.setPixelSize(std::max(1, int(14 * dpr - 1 * dpr)));
    const QFontMetricsF fm(font);
    // The title's height also places the frame: its top edge runs at h / 2, through the middle of
    // the title. A font 16 high at ratio 1 gives h = 22 and a top edge 11 below the box's top.
    const double h = fm.height() + 6 * dpr;
    const double w = fm.horizontalAdvance(option->text) + 8 * dpr;
    const QRectF Tr(option->rect.left() + 12 * dpr, option->rect.top(), w, h);
    painter->fillRect(Tr, widget ? widget->palette().window().color() : getColor(2));

    const QRectF F = QRectF(option->rect).adjusted(0.5, h / 2, -0.5, -0.5);
    painter->setPen(QPen(scaledAlpha(getColor(25), 0.8), 1 * dpr, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    const double c = isPreWindows11 ? 0.0 : 8 * dpr;
    // The outline is left open. It starts at the title's left edge, runs left, down, along the
    // bottom and up the right side, and ends at the title's right edge, so no line crosses the
    // text. The title begins 12 units in, beyond the 8 unit corner, which leaves room for the
    // short first piece.
    QPainterPath path(QPointF(Tr.left(), F.top()));
    path.lineTo(F.left() + c, F.top());
    // With square corners c is zero and the straight lines already meet at the corner, so the
    // curves are left out.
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

    painter->setPen(scaledAlpha(getColor(4), 0.95));
    painter->setFont(font);
    painter->drawText(Tr, Qt::AlignCenter, option->text);
    painter->restore();
    return true;
}
