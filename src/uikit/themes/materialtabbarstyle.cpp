/*
 * Paints the labels, plates, underline and base line of a tab bar through static functions that
 * return false for what they leave to the caller. The underline's glide is kept on the tab bar
 * widget itself, as dynamic properties for its source, destination and start time. A paint of the
 * selected tab notices a new destination, records it and starts a timer. The timer only requests
 * repaints; each paint works out the position from the clock, and the one that finds the glide
 * finished stops the timer.
 */
#include "uikit/themes/materialtabbarstyle.h"

#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"

#include <QDateTime>
#include <QPainter>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

using app_theme::getColor;

namespace {
const QString kUnderlineTimer = QStringLiteral("_tab_ul_timer");
constexpr double kGlideMs = 200;

// A function-local static is built on first use, so the clock can be set or read at any point of
// start-up.
std::function<qint64()>& glideClock()
{
    static std::function<qint64()> clock;
    return clock;
}

double nowMs()
{
    return double(glideClock() ? glideClock()() : QDateTime::currentMSecsSinceEpoch());
}

// Fast at first, slow at the end: halfway through the time, 0.9375 of the distance is covered.
double easeOutQuart(double x)
{
    const double y = 1 - x;
    return 1 - y * y * y * y;
}

QPointF lerp(const QPointF& a, const QPointF& b, double t)
{
    return a + (b - a) * t;
}
} // namespace

void MaterialTabBarStyle::setTabGlideClock(std::function<qint64()> clock)
{
    glideClock() = std::move(clock);
}

bool MaterialTabBarStyle::drawControl_tabbar_tab(const QStyleOptionTab* option, QStyle::ControlElement element,
                                                 QPainter* painter, const QWidget* widget)
{
    if (!option || !widget)
        return false;
    const double dpr = app_theme::getWidgetDpr(widget);
    const bool selected = option->state & QStyle::State_Selected;
    const bool hover = option->state & QStyle::State_MouseOver;
    const bool enabled = option->state & QStyle::State_Enabled;
    const QRect rect = option->rect;

    if (element == QStyle::CE_TabBarTabLabel) {
        QColor color;
        if (!enabled)
            color = getColor(17);
        else if (selected)
            color = getColor(3);
        else if (hover)
            color = MaterialStyle::scaledAlpha(getColor(3), 0.98);
        else
            color = MaterialStyle::scaledAlpha(getColor(4), 0.92);
        painter->save();
        QFont font = widget->font();
        // Qt accepts only pixel sizes above zero, hence the floor of 1.
        font.setPixelSize(std::max(1, int(12 * dpr)));
        painter->setFont(font);
        painter->setPen(color);
        // The selected tab's label area ends higher, which leaves room for the underline.
        const QRectF tr = QRectF(rect).adjusted(12 * dpr, 0, -12 * dpr, selected ? -2 * dpr : -1 * dpr);
        painter->drawText(tr, Qt::AlignCenter | Qt::TextSingleLine, option->text);
        painter->restore();
        return true;
    }
    if (element != QStyle::CE_TabBarTabShape)
        return false;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRectF I = QRectF(rect).adjusted(2 * dpr, 4 * dpr, -2 * dpr, -3 * dpr);
    if (hover && !selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(MaterialStyle::scaledAlpha(getColor(6), 0.22));
        if (isPreWindows11)
            painter->drawRect(I);
        else
            painter->drawRoundedRect(I, 4 * dpr, 4 * dpr);
    }
    if (selected) {
        auto* bar = const_cast<QWidget*>(widget);
        const double y = rect.bottom() - 1 * dpr;
        // The point is a pair of x coordinates, the underline's left and right ends. A tab from 0
        // to 100 at a ratio of 1 gives (8, 92).
        const QPointF T(I.left() + 6 * dpr, I.right() - 6 * dpr);
        QPointF S = bar->property("_tab_ul_src").toPointF();
        QPointF D = bar->property("_tab_ul_dst").toPointF();
        double t0 = bar->property("_tab_ul_t0").toDouble();
        const bool differs = !qFuzzyCompare(T.x(), D.x()) || !qFuzzyCompare(T.y(), D.y());
        // A null destination means that no underline has been drawn on this bar yet. A differing
        // one means that another tab was selected or that the tab moved or changed width.
        if (D.isNull() || differs) {
            const double now = nowMs();
            if (!D.isNull() && t0 > 0) {
                // A change in mid-glide continues from where the underline is now. Going from 8 to
                // 108 and interrupted after 100 ms, it starts again at 8 + 100 * 0.9375 = 101.75.
                const double p = std::clamp((now - t0) / kGlideMs, 0.0, 1.0);
                S = p < 1 ? lerp(S, D, easeOutQuart(p)) : D;
            } else {
                // The first underline appears in place, without a glide.
                S = T;
            }
            D = T;
            t0 = now;
            bar->setProperty("_tab_ul_src", S);
            bar->setProperty("_tab_ul_dst", D);
            bar->setProperty("_tab_ul_t0", t0);
            QTimer* timer = findNamedTimer(bar, kUnderlineTimer);
            // The timer is created once per bar and found again by name. As a child of the bar it
            // dies with it, so the captured pointer stays valid.
            if (!timer) {
                timer = new QTimer(bar);
                timer->setObjectName(kUnderlineTimer);
                timer->setTimerType(Qt::PreciseTimer);
                timer->setInterval(16);
                QObject::connect(timer, &QTimer::timeout, bar, [bar] { bar->update(); });
            }
            if (!timer->isActive())
                timer->start(16);
        }
        // Progress follows elapsed time rather than ticks, so late repaints do not lengthen the
        // glide.
        const double p = std::clamp((nowMs() - t0) / kGlideMs, 0.0, 1.0);
        const QPointF E = lerp(S, D, easeOutQuart(p));
        if (p >= 1) {
            if (QTimer* timer = findNamedTimer(bar, kUnderlineTimer))
                timer->stop();
        }
        painter->setPen(QPen(getColor(1), 2 * dpr, Qt::SolidLine, Qt::RoundCap));
        painter->drawLine(QPointF(E.x(), y), QPointF(E.y(), y));
    }
    painter->restore();
    return true;
}

bool MaterialTabBarStyle::drawPrimitive_tabwidget_frame(const QStyleOption*, QPainter*, const QWidget*)
{
    return false; // the base style draws the pane frame
}

bool MaterialTabBarStyle::drawPrimitive_tabbar_base(const QStyleOption* option, QPainter* painter,
                                                    const QWidget* widget)
{
    // Without an option there is no rectangle to draw in, yet the element still counts as handled.
    if (!option)
        return true;
    const double dpr = app_theme::getWidgetDpr(widget);
    const QRect r = option->rect;
    painter->save();
    painter->setPen(
        QPen(MaterialStyle::scaledAlpha(getColor(26), 0.9), 1 * dpr, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawLine(QPointF(r.left(), r.bottom() - 0.5), QPointF(r.right(), r.bottom() - 0.5));
    painter->restore();
    return true;
}
