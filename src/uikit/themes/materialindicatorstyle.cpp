/*
 * Paints check box and radio button indicators with their labels, and animates a change of state
 * through values stored on the widget itself. A control call draws the indicator through the
 * style's proxy and then the label. The indicator's paint compares the stored value with the state
 * being drawn and starts or stops the widget's timer; a tick moves the value, stores it and asks
 * for a repaint, which reads it back. Geometry is computed in pixels scaled by the widget's ratio,
 * and painting converts it back to unscaled units under a scaled painter.
 */
#include "uikit/themes/materialindicatorstyle.h"

#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadioButton>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>
#include <cmath>

using app_theme::getColor;

namespace {
// Object names under which runIndicatorTimer finds a widget's timer again; without a stable name
// every paint during an animation would create another timer.
const QString kCheckTimer = QStringLiteral("_cb_timer");
const QString kRadioTimer = QStringLiteral("_rb_timer");

// Fast start and slow end for v from 0 to 1: 0.5 gives (-0.5)^3 + 1 = 0.875. The result stays
// within 0 to 1, so it can serve directly as an opacity.
double easeOutCubic(double v)
{
    const double x = v - 1.0;
    return x * x * x + 1.0;
}

// Runs from 0 to 1 but overshoots on the way: 0.5 gives about 1.09. A caller that needs a
// fraction, such as for mixing colours, has to clamp the result.
double easeOutBack(double x)
{
    const double c1 = 1.70158, c3 = c1 + 1;
    const double y = x - 1;
    return 1 + c3 * y * y * y + c1 * y * y;
}

} // namespace

// Keeps a reference to the style, which therefore has to outlive this object.
MaterialIndicatorStyle::MaterialIndicatorStyle(const MaterialStyle& style) : m_style(style) {}

MaterialIndicatorStyle::IndicatorColors MaterialIndicatorStyle::indicatorColors(QStyle::State state)
{
    // Tested before hovering, so a disabled control under the mouse keeps its disabled colours.
    if (!(state & QStyle::State_Enabled))
        return {getColor(67), getColor(17), getColor(18)};
    if (state & QStyle::State_MouseOver)
        return {getColor(66), getColor(1), getColor(6)};
    return {getColor(65), getColor(1), getColor(5)};
}

QColor MaterialIndicatorStyle::IndicatorColors::borderTowardsAccent(double t) const
{
    // Close to rest the border colour is returned untouched. Above that the four channels are
    // mixed linearly, so t must not exceed 1 or a channel could leave the range QColor accepts;
    // the radio button clamps its overshooting value for this reason.
    if (t <= 0.01)
        return border;
    auto mix = [t](int from, int to) { return int(from + (to - from) * t); };
    return QColor(mix(border.red(), accent.red()), mix(border.green(), accent.green()),
                  mix(border.blue(), accent.blue()), mix(border.alpha(), accent.alpha()));
}

// Used both to measure the label and to draw it; if the two differed, the label would no longer
// fit its rectangle. The lower bound of 1 keeps the pixel size valid for a very small ratio.
QFont MaterialIndicatorStyle::indicatorLabelFont(const QWidget* widget, double dpr)
{
    QFont f = widget ? widget->font() : QApplication::font();
    f.setPixelSize(std::max(1, int(12 * dpr)));
    return f;
}

// At a ratio of 1.5, a rectangle at 0,0 that is 30 high gives a side of 24 at x = 3 and y = (30 -
// 24) / 2 = 3.
QRect MaterialIndicatorStyle::indicatorRect(const QRect& rect, double dpr)
{
    const int side = int(16 * dpr);
    return QRect(int(rect.left() + 2 * dpr), rect.top() + (rect.height() - side) / 2, side, side);
}

QRect MaterialIndicatorStyle::indicatorLabelRect(const QRect& rect, const QRect& indicator, const QString& text,
                                                 const QWidget* widget, double dpr)
{
    // Without text the label is a rectangle of no width at the indicator's edge, so no gap is
    // added.
    if (text.isEmpty())
        return QRect(indicator.right(), rect.top(), 0, rect.height());
    const QFontMetrics fm(indicatorLabelFont(widget, dpr));
    return QRect(int(indicator.right() + 8 * dpr), rect.top(), fm.horizontalAdvance(text), rect.height());
}

// Leaves the painter saved and scaled, so the caller must call restore() once after a successful
// start. At a ratio of 1.5 an indicator at 3,3 with side 24 comes back as 2,2 with side 16, and
// the pen widths and radii that follow are written for that unscaled square.
QRect MaterialIndicatorStyle::beginIndicatorPaint(QPainter* painter, const QRect& indicator, double dpr)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->scale(dpr, dpr);
    const QPoint tl(qRound(indicator.left() / dpr), qRound(indicator.top() / dpr));
    const int s = std::min(qRound(indicator.width() / dpr), qRound(indicator.height() / dpr));
    return QRect(tl, QSize(s, s));
}

// The min and max stop a step at the target instead of passing it. With the check box's step of
// 16/150, about 0.107, going from 0 to 1 takes ten calls: nine reach 0.96 and the tenth lands on
// exactly 1. The next call returns false, which tells the tick to stop its timer.
bool MaterialIndicatorStyle::stepTowards(double& value, double target, double step)
{
    if (std::abs(value - target) > 0.005) {
        value = value < target ? std::min(target, value + step) : std::max(target, value - step);
        return true;
    }
    // A remainder too small for a step is snapped to the target and still reported as a move, so
    // the final value gets stored and painted.
    if (value != target) {
        value = target;
        return true;
    }
    return false;
}

void MaterialIndicatorStyle::runIndicatorTimer(QWidget* widget, const QString& name, bool moving,
                                               const std::function<void(QTimer*)>& tick)
{
    QTimer* timer = findNamedTimer(widget, name);
    if (!moving) {
        if (timer && timer->isActive())
            timer->stop();
        return;
    }
    if (!timer) {
        // Parented to the widget, so it is destroyed with it. The tick is connected just once, at
        // creation: a function passed in on later calls is ignored while the timer exists, so it
        // must not capture anything that belongs to a single paint.
        timer = new QTimer(widget);
        timer->setObjectName(name);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, widget, [tick, timer] { tick(timer); });
    }
    // A running timer is left alone, since starting it again at every repaint would push back its
    // next timeout.
    if (!timer->isActive())
        timer->start(16);
}

// The indicator and the contents rectangle are requested through proxy(), so a proxy style laid
// over this one can replace either. The label is drawn afterwards with its own save and restore,
// because the indicator's scaling must not apply to it.
bool MaterialIndicatorStyle::drawIndicatorControl(QStyle::PrimitiveElement indicator, QStyle::SubElement contents,
                                                  const QStyleOptionButton* option, QPainter* painter,
                                                  const QWidget* widget) const
{
    m_style.proxy()->drawPrimitive(indicator, option, painter, widget);
    if (option->text.isEmpty())
        return true;
    painter->save();
    painter->setPen(option->palette.color(QPalette::WindowText));
    painter->setFont(indicatorLabelFont(widget, app_theme::getWidgetDpr(widget)));
    painter->drawText(m_style.proxy()->subElementRect(contents, option, widget), Qt::AlignLeft | Qt::AlignVCenter,
                      option->text);
    painter->restore();
    return true;
}

QRect MaterialIndicatorStyle::indicatorSubElementRect(QStyle::SubElement element, QStyle::SubElement indicator,
                                                      QStyle::SubElement contents, QStyle::SubElement focus,
                                                      const QStyleOption* option, const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    const QRect rect = option->rect;
    if (element == indicator)
        return indicatorRect(rect, dpr);
    // The indicator's rectangle is fetched through the proxy, so the label follows an indicator
    // that a proxy style has moved. An option that is not a button has no text to measure and gets
    // the whole rectangle.
    if (element == contents) {
        auto* opt = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (!opt)
            return rect;
        return indicatorLabelRect(rect, m_style.proxy()->subElementRect(indicator, option, widget), opt->text, widget,
                                  dpr);
    }
    if (element == focus)
        return QRect();
    return rect;
}

// Reads the state from the box at every tick, so a click in mid-animation turns the values round
// from where they are. Going from checked to partially checked, one value falls while the other
// rises.
void MaterialIndicatorStyle::stepCheckBoxAnimation(QCheckBox* box, QTimer* timer)
{
    if (!box || !timer)
        return;
    const Qt::CheckState st = box->checkState();
    const double targets[2] = {st == Qt::Checked ? 1.0 : 0.0, st == Qt::PartiallyChecked ? 1.0 : 0.0};
    const char* names[2] = {"_cb_checked_val", "_cb_partial_val"};
    bool changed = false;
    double values[2];
    for (int i = 0; i < 2; ++i) {
        values[i] = box->property(names[i]).toDouble();
        // stepTowards stands to the left of the || so that it runs for both values; the other way
        // round, a moving check value would keep the partial one from advancing.
        changed = stepTowards(values[i], targets[i], 16.0 / 150.0) || changed;
    }
    if (changed) {
        box->setProperty(names[0], values[0]);
        box->setProperty(names[1], values[1]);
        box->update();
    } else {
        timer->stop();
    }
}

bool MaterialIndicatorStyle::drawPrimitive_checkbox_indicator(const QStyleOption* option, QPainter* painter,
                                                              const QWidget* widget) const
{
    // Has to come before beginIndicatorPaint, since this early return does not restore the
    // painter.
    auto* opt = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (!opt)
        return false;
    const double dpr = app_theme::getWidgetDpr(widget);
    const QRect B =
        beginIndicatorPaint(painter, m_style.proxy()->subElementRect(QStyle::SE_CheckBoxIndicator, opt, widget), dpr);
    const int s = B.width();

    const IndicatorColors colors = indicatorColors(opt->state);

    // Final values for the state in the option. They are used as they are when the widget is not a
    // QCheckBox, so such an indicator is drawn without animation.
    const double cT = (opt->state & QStyle::State_On) ? 1.0 : 0.0;
    const double pT = (opt->state & QStyle::State_NoChange) ? 1.0 : 0.0;
    double c = cT;
    double p = pT;
    if (auto* box = qobject_cast<QCheckBox*>(const_cast<QWidget*>(widget))) {
        // The first paint stores the target itself, so a box that is already checked when it
        // appears does not animate.
        if (!box->property("_cb_checked_val").isValid())
            box->setProperty("_cb_checked_val", cT);
        if (!box->property("_cb_partial_val").isValid())
            box->setProperty("_cb_partial_val", pT);
        const double cv = box->property("_cb_checked_val").toDouble();
        const double pv = box->property("_cb_partial_val").toDouble();
        // The timer's function outlives this paint, so it holds a guarded pointer, which turns
        // null if the box is destroyed; the step then returns at once.
        QPointer<QCheckBox> guard(box);
        runIndicatorTimer(box, kCheckTimer, std::abs(cv - cT) > 0.01 || std::abs(pv - pT) > 0.01,
                          [guard](QTimer* timer) { stepCheckBoxAnimation(guard.data(), timer); });
        c = easeOutCubic(cv);
        p = easeOutCubic(pv);
    }

    QPainterPath path;
    if (isPreWindows11)
        path.addRect(QRectF(B));
    else
        path.addRoundedRect(QRectF(B), 3, 3);
    painter->fillPath(path, colors.fill);
    // The stronger of the two values colours the box. Halfway from checked to partial both stored
    // values are 0.5 and both ease to 0.875, so the accent dims slightly instead of vanishing
    // between the states.
    const double t = std::max(c, p);
    if (t > 0.01)
        painter->fillPath(path, MaterialStyle::scaledAlpha(colors.accent, t));

    painter->setPen(QPen(colors.borderTowardsAccent(t), 1.05 + 0.1 * t, Qt::SolidLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);

    // QRect's right() and bottom() are the last pixel inside, one less than the left or top plus
    // the side: a square at 2 with side 16 ends at 17.
    const double left = B.left(), right = B.right(), top = B.top(), bottom = B.bottom();
    const QPointF center = B.center();
    if (c > 0.01) {
        const QPointF p1(left + 0.25 * s, center.y());
        const QPointF p2(left + 0.45 * s, bottom - 0.25 * s);
        const QPointF p3(right - 0.2 * s, top + 0.3 * s);
        const double l1 = std::hypot(p2.x() - p1.x(), p2.y() - p1.y());
        const double l2 = std::hypot(p3.x() - p2.x(), p3.y() - p2.y());
        // The mark is drawn as one pen stroke of length d along p1, p2, p3. For a square at 2,2
        // with side 16 the parts are about 5.1 and 7.7 long: c = 0.3 gives d = 3.9, part of the
        // first, while c = 0.5 gives 6.4, the whole first and 1.3 of the second.
        const double d = c * (l1 + l2);
        QPainterPath mark(p1);
        if (l1 >= d) {
            mark.lineTo(p1 + (p2 - p1) * (d / l1));
        } else {
            mark.lineTo(p2);
            mark.lineTo(p2 + (p3 - p2) * ((d - l1) / l2));
        }
        painter->setPen(
            QPen(MaterialStyle::scaledAlpha(getColor(9), c), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPath(mark);
    }
    if (p > 0.01) {
        // The bar grows from the centre to both sides, reaching its full half-length h at p = 1.
        const double x1 = left + 0.28 * s, x2 = right - 0.28 * s;
        const double h = (x2 - x1) * 0.5;
        painter->setPen(
            QPen(MaterialStyle::scaledAlpha(getColor(9), p), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        painter->drawLine(QPointF(center.x() - h * p, center.y()), QPointF(center.x() + h * p, center.y()));
    }
    painter->restore();
    return true;
}

bool MaterialIndicatorStyle::drawControl_checkbox(const QStyleOptionButton* option, QPainter* painter,
                                                  const QWidget* widget) const
{
    return drawIndicatorControl(QStyle::PE_IndicatorCheckBox, QStyle::SE_CheckBoxContents, option, painter, widget);
}

QRect MaterialIndicatorStyle::subElementRect_checkbox(QStyle::SubElement element, const QStyleOption* option,
                                                      const QWidget* widget) const
{
    return indicatorSubElementRect(element, QStyle::SE_CheckBoxIndicator, QStyle::SE_CheckBoxContents,
                                   QStyle::SE_CheckBoxFocusRect, option, widget);
}

// At a ratio of 1.5 a text 80 wide gives 30 + 80 + 12 = 122; without text the gap is left out too.
QSize MaterialIndicatorStyle::sizeFromContents_checkbox(const QStyleOptionButton* option, const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    // The indicator and the gap scale with the ratio; the text's advance is measured in the widget's font, which the
    // pages already size for the ratio: scaled again, a long label at 1.5 asked for half as much room again as it
    // needs and pushed its panel past the page's edge.
    double w = 20 * dpr;
    if (!option->text.isEmpty()) {
        const QFontMetrics fm = widget ? widget->fontMetrics() : QFontMetrics(QApplication::font());
        w += fm.horizontalAdvance(option->text) + 8 * dpr;
    }
    return QSize(int(w), int(20 * dpr));
}
QRect MaterialIndicatorStyle::subElementRect_radiobutton(QStyle::SubElement element, const QStyleOption* option,
                                                         const QWidget* widget) const
{
    return indicatorSubElementRect(element, QStyle::SE_RadioButtonIndicator, QStyle::SE_RadioButtonContents,
                                   QStyle::SE_RadioButtonFocusRect, option, widget);
}

QSize MaterialIndicatorStyle::sizeFromContents_radiobutton(const QStyleOptionButton* option,
                                                           const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    const QFontMetrics fm = widget ? widget->fontMetrics() : QFontMetrics(QApplication::font());
    const int a = fm.horizontalAdvance(option->text);
    return QSize(int((a + 28) * dpr), int(20 * dpr));
}

bool MaterialIndicatorStyle::drawControl_radiobutton(const QStyleOptionButton* option, QPainter* painter,
                                                     const QWidget* widget) const
{
    return drawIndicatorControl(QStyle::PE_IndicatorRadioButton, QStyle::SE_RadioButtonContents, option, painter,
                                widget);
}

// With a step of 16/110, about 0.145, the value reaches its target in seven ticks, roughly 112 ms.
void MaterialIndicatorStyle::stepRadioAnimation(QRadioButton* button, QTimer* timer)
{
    if (!button || !timer)
        return;
    const double target = button->isChecked() ? 1.0 : 0.0;
    double v = button->property("_rb_anim_val").toDouble();
    if (stepTowards(v, target, 16.0 / 110.0)) {
        button->setProperty("_rb_anim_val", v);
        button->update();
    } else {
        timer->stop();
    }
}

bool MaterialIndicatorStyle::drawPrimitive_radiobutton_indicator(const QStyleOption* option, QPainter* painter,
                                                                 const QWidget* widget) const
{
    auto* opt = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (!opt)
        return false;
    const double dpr = app_theme::getWidgetDpr(widget);
    const QRect sq = beginIndicatorPaint(
        painter, m_style.proxy()->subElementRect(QStyle::SE_RadioButtonIndicator, opt, widget), dpr);
    const int s = sq.width();

    const IndicatorColors colors = indicatorColors(opt->state);
    const bool checked = opt->state & QStyle::State_On;
    const double target = checked ? 1.0 : 0.0;
    double P = target;
    if (auto* button = qobject_cast<QRadioButton*>(const_cast<QWidget*>(widget))) {
        if (!button->property("_rb_anim_val").isValid())
            button->setProperty("_rb_anim_val", target);
        const double v = button->property("_rb_anim_val").toDouble();
        QPointer<QRadioButton> guard(button);
        runIndicatorTimer(button, kRadioTimer, std::abs(v - target) > 0.01,
                          [guard](QTimer* timer) { stepRadioAnimation(guard.data(), timer); });
        // Checking overshoots so that the dot swells briefly past its final size; unchecking uses
        // the cube, which shrinks the dot quickly at first.
        P = checked ? easeOutBack(v) : v * v * v;
    }
    const double c = std::clamp(P, 0.0, 1.0);
    painter->setBrush(colors.fill);
    painter->setPen(QPen(colors.borderTowardsAccent(c), 1.05 + 0.1 * c, Qt::SolidLine));
    painter->drawEllipse(sq);
    if (P > 0.01) {
        // Inset of the dot from the square. For a side of 16, P = 0 gives 8, a dot of no size, and
        // P = 1 gives 4.96, a dot about 6 wide; an overshoot to 1.09 makes it about 6.6. That is
        // why P is used here and the clamped c for the border.
        const double k = s / 2.0 - (s / 2.0 - 0.31 * s) * P;
        painter->setPen(Qt::NoPen);
        painter->setBrush(colors.accent);
        painter->drawEllipse(QRectF(sq).adjusted(k, k, -k, -k));
    }
    painter->restore();
    return true;
}
