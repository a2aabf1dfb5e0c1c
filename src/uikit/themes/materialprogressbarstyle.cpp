/*
 * Paints a thin progress bar centred in its rectangle, one call each for groove and contents.
 * Animation has no stored position: each paint derives it from the wall clock, and a timer owned
 * by the widget merely asks for the next paint. That paint in turn decides whether the timer goes
 * on, so the timer and the drawing conditions have to agree.
 */
#include "uikit/themes/materialprogressbarstyle.h"

#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>

using app_theme::getColor;

namespace {
// Object name that ties the timer to its widget; creation and lookup must use the same one, or
// further timers would be added.
const QString kProgressTimer = QStringLiteral("_pb_anim");

void addRounded(QPainterPath& path, const QRectF& r, double radius)
{
    if (isPreWindows11 || radius <= 0)
        path.addRect(r);
    else
        path.addRoundedRect(r, radius, radius);
}
} // namespace

// Gives 3 at dpr 1, half of the usual bar thickness of 6, so the ends come out fully round.
double MaterialProgressBarStyle::progressBarRadius(const QWidget* widget)
{
    return isPreWindows11 ? 0.0 : 4 * app_theme::getWidgetDpr(widget) * 0.75;
}

bool MaterialProgressBarStyle::drawControl_progressbar(const QStyleOptionProgressBar* option,
                                                       QStyle::ControlElement element, QPainter* painter,
                                                       const QWidget* widget)
{
    if (!option)
        return false;
    const double dpr = app_theme::getWidgetDpr(widget);
    const bool busy = option->minimum == 0 && option->maximum == 0;
    const bool enabled = option->state & QStyle::State_Enabled;
    QRectF T = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // The thickness lies between 4 and 6 units: a rect 20 high at dpr 1 gives a bar from 7 to 13.
    // A very low rect still gets 4, even if that is more than its height.
    const double t = std::max(4 * dpr, std::min(T.height(), 6 * dpr));
    const double cy = T.center().y();
    T.setTop(cy - t / 2);
    // Must follow setTop, which moves only the upper edge and so changes the height.
    T.setHeight(t);
    const double radius = progressBarRadius(widget);

    if (element == QStyle::CE_ProgressBarGroove) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        painter->setBrush(MaterialStyle::scaledAlpha(getColor(enabled ? 38 : 39), 0.95));
        QPainterPath path;
        addRounded(path, T, radius);
        painter->drawPath(path);
        painter->restore();
        return true;
    }
    if (element == QStyle::CE_ProgressBarLabel)
        return true; // no percentage text
    if (element != QStyle::CE_ProgressBarContents)
        return false;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(getColor(enabled ? 40 : 41));
    QRectF C = T;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (busy) {
        // The segment enters from beyond the left edge and leaves past the right one, so the jump
        // every 4 seconds is not seen. With a groove 100 wide at dpr 1, L is 38 and travel 138;
        // halfway through it covers 31 to 69.
        const double L = std::min(0.38 * T.width(), 72 * dpr);
        const double p = double(now % 4000) / 4000.0;
        const double travel = std::max(1.0, T.width() + L);
        C = QRectF(T.left() - L + travel * p, T.top(), L, T.height()).intersected(T);
    } else {
        // Widened to 64 bits, since maximum minus minimum can overflow an int. An empty or
        // reversed range gives no fill, and the clamp handles progress below the minimum, as after
        // a reset.
        const qint64 range = qint64(option->maximum) - option->minimum;
        double f = 0;
        if (range >= 1)
            f = std::clamp(double(qint64(option->progress) - option->minimum) / double(range), 0.0, 1.0);
        C.setWidth(T.width() * f);
    }

    if (widget) {
        auto* w = const_cast<QWidget*>(widget);
        // Apart from busy, this must stay the same test as the one for the shimmer below.
        const bool animate = busy || (C.width() > 6 * dpr && T.width() > C.width());
        QTimer* timer = findNamedTimer(w, kProgressTimer);
        if (animate) {
            if (!timer) {
                timer = new QTimer(w);
                timer->setObjectName(kProgressTimer);
                timer->setTimerType(Qt::CoarseTimer);
                timer->setInterval(48);
                // The widget is both parent and context object, so the timer and its connection
                // end with it and the lambda never sees a dead pointer.
                QObject::connect(timer, &QTimer::timeout, w, [w] { w->update(); });
            }
            // Starting a running timer restarts its countdown, so frequent repaints would keep
            // pushing the next tick away.
            if (!timer->isActive())
                timer->start(48);
        } else if (timer && timer->isActive()) {
            timer->stop();
        }
    }

    QPainterPath path;
    if (!C.isEmpty()) {
        addRounded(path, C, radius);
        painter->drawPath(path);
    }
    // Only a partly filled bar shimmers: a full bar has no running timer, so a highlight would stand still.
    if (!busy && C.width() > 6 * dpr && T.width() > C.width()) {
        // For a fill 100 wide, g is 24 and the centre x moves from -24 to 124 relative to its left
        // edge. The highlight is thus wholly outside at both ends of the cycle, and reusing the
        // path keeps it within the rounded fill.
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
