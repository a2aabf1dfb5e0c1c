// Radio buttons (animated ring and dot), scroll bars (arrowless, slider only) and sliders (thin groove, two-disc
// handle).
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"
#include "uikit/themes/rowbands.h"

#include <QApplication>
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
const QString kRadioTimer = QStringLiteral("_rb_timer");

// Maps 0 to 0 and 1 to 1 but passes 1 on the way: the peak is about 1.10 near x = 0.58. Callers
// that need a 0..1 value must clamp the result.
double easeOutBack(double x)
{
    const double c1 = 1.70158, c3 = c1 + 1;
    const double y = x - 1;
    return 1 + c3 * y * y * y + c1 * y * y;
}

} // namespace

QRect MaterialStyle::subElementRect_radiobutton(SubElement element, const QStyleOption* option,
                                                const QWidget* widget) const
{
    return indicatorSubElementRect(element, SE_RadioButtonIndicator, SE_RadioButtonContents, SE_RadioButtonFocusRect,
                                   option, widget);
}

QSize MaterialStyle::sizeFromContents_radiobutton(const QStyleOptionButton* option, const QWidget* widget) const
{
    // The text is measured in the widget's own font, or in the application font when there is no
    // widget. Text and fixed parts are scaled together: an advance of 50 at a ratio of 1.5 gives
    // (50 + 28) * 1.5 = 117 by 30.
    const double dpr = app_theme::getWidgetDpr(widget);
    const QFontMetrics fm = widget ? widget->fontMetrics() : QFontMetrics(QApplication::font());
    const int a = fm.horizontalAdvance(option->text);
    return QSize(int((a + 28) * dpr), int(20 * dpr));
}

bool MaterialStyle::drawControl_radiobutton(const QStyleOptionButton* option, QPainter* painter,
                                            const QWidget* widget) const
{
    return drawIndicatorControl(PE_IndicatorRadioButton, SE_RadioButtonContents, option, painter, widget);
}

// One tick of the indicator timer. It only moves the stored progress and asks for a repaint; the
// drawing itself happens in drawPrimitive_radiobutton_indicator, which reads the same property.
void MaterialStyle::stepRadioAnimation(QRadioButton* button, QTimer* timer)
{
    // The button arrives through a QPointer and is null once the widget has been destroyed.
    if (!button || !timer)
        return;
    // The target is read again on each tick, so a button toggled halfway turns round from its
    // current progress instead of jumping to an end.
    const double target = button->isChecked() ? 1.0 : 0.0;
    double v = button->property("_rb_anim_val").toDouble();
    if (stepTowards(v, target, 16.0 / 110.0)) {
        button->setProperty("_rb_anim_val", v);
        button->update();
    } else {
        timer->stop();
    }
}

// Each paint reads the progress kept in the button's "_rb_anim_val" property, tells
// runIndicatorTimer whether that progress still differs from the checked state, and derives ring
// and dot from it. No animation state is held in the style, so one style object can serve many
// buttons.
bool MaterialStyle::drawPrimitive_radiobutton_indicator(const QStyleOption* option, QPainter* painter,
                                                        const QWidget* widget) const
{
    // An option of another type is refused before the painter is touched, so there is nothing to
    // restore on this path.
    auto* opt = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (!opt)
        return false;
    const double dpr = app_theme::getWidgetDpr(widget);
    const QRect sq = beginIndicatorPaint(painter, proxy()->subElementRect(SE_RadioButtonIndicator, opt, widget), dpr);
    const int s = sq.width();

    const IndicatorColors colors = indicatorColors(opt->state);
    const bool checked = opt->state & State_On;
    const double target = checked ? 1.0 : 0.0;
    double P = target;
    // The style receives a const widget, yet the progress has to be stored on it, hence the cast.
    // With no widget, or one that is not a QRadioButton, P stays at the target and the indicator
    // is drawn in its final state.
    if (auto* button = qobject_cast<QRadioButton*>(const_cast<QWidget*>(widget))) {
        // The first paint starts at the target, so a button that is already checked when it
        // appears does not animate.
        if (!button->property("_rb_anim_val").isValid())
            button->setProperty("_rb_anim_val", target);
        const double v = button->property("_rb_anim_val").toDouble();
        // The callback can outlive this paint, so it holds a guarded pointer rather than the raw
        // button.
        QPointer<QRadioButton> guard(button);
        runIndicatorTimer(button, kRadioTimer, std::abs(v - target) > 0.01,
                          [guard](QTimer* timer) { stepRadioAnimation(guard.data(), timer); });
        // Checking overshoots and settles, unchecking shrinks without overshoot. At v = 0.5 the
        // first gives about 1.09 and the second 0.125.
        P = checked ? easeOutBack(v) : v * v * v;
    }
    // Ring colour and pen width need a fraction within 0..1, so they use the clamped copy. The dot
    // keeps the unclamped P, which is what lets it swell past its final size.
    const double c = std::clamp(P, 0.0, 1.0);
    painter->setBrush(colors.fill);
    painter->setPen(QPen(colors.borderTowardsAccent(c), 1.05 + 0.1 * c, Qt::SolidLine));
    painter->drawEllipse(sq);
    if (P > 0.01) {
        // k is the dot's inset from each side of the square. For s = 20 it is 10 - 3.8 * P: no dot
        // at P = 0, an inset of 6.2 and a diameter of 7.6 at P = 1, and a diameter of about 8.4 at
        // the overshoot of 1.1.
        const double k = s / 2.0 - (s / 2.0 - 0.31 * s) * P;
        painter->setPen(Qt::NoPen);
        painter->setBrush(colors.accent);
        painter->drawEllipse(QRectF(sq).adjusted(k, k, -k, -k));
    }
    // This function saves no painter state itself; the restore pairs with the save expected from
    // beginIndicatorPaint.
    painter->restore();
    return true;
}

QRect MaterialStyle::subControlRect_scrollbar(const QStyleOptionSlider* option, SubControl sc,
                                              const QWidget* widget) const
{
    const QRect r = option->rect;
    const bool horizontal = option->orientation == Qt::Horizontal;
    // There are no arrow buttons, so the groove runs the whole length of the option's rectangle
    // and only its thickness comes from the metric.
    if (sc == SC_ScrollBarGroove) {
        const int t = proxy()->pixelMetric(PM_ScrollBarExtent, option, widget);
        return horizontal ? QRect(r.left(), r.top(), r.width(), t) : QRect(r.left(), r.top(), t, r.height());
    }
    const QRect G = proxy()->subControlRect(CC_ScrollBar, option, SC_ScrollBarGroove, widget);
    const int m = proxy()->pixelMetric(PM_ScrollBarSliderMin, option, widget);
    const double span = horizontal ? G.width() : G.height();
    // The range is taken from the minimum; an empty range (nothing to scroll) shows a slider over the whole groove
    // instead of dividing by zero.
    const double range = double(qint64(option->maximum) - option->minimum);
    // These defaults, full length and no offset, are what an empty range keeps.
    double L = span;
    double offset = 0;
    if (range > 0) {
        // The slider takes the share of the groove that a page takes of the whole content. With a
        // groove of 200, a range of 300 and a page of 100 it is 200 * 100 / 400 = 50 long. The
        // minimum length is applied before the cap below, so in a groove shorter than that minimum
        // the groove wins.
        L = std::max(span * option->pageStep / (range + option->pageStep), double(m));
        L = std::min(L, span); // a slider never longer than its groove
        // The slider travels only over what its own length leaves free, so at the maximum it ends
        // flush with the groove. In the example above, position 150 gives 150 * (200 - 50) / 300 =
        // 75. Widening to qint64 before subtracting avoids int overflow for extreme ranges.
        offset = std::round(double(qint64(option->sliderPosition) - option->minimum) * (span - L) / range);
    }
    if (horizontal)
        return QRect(int(G.left() + offset), G.top(), int(L), G.height());
    return QRect(G.left(), int(G.top() + offset), G.width(), int(L));
}

bool MaterialStyle::drawComplexControl_scrollbar(const QStyleOptionSlider* option, QPainter* painter,
                                                 const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    // A widget can announce the colour behind its scroll bar through this property. When it is
    // unset the colour is invalid and no groove is painted.
    const QColor bg = widget ? widget->property("theme_background_color").value<QColor>() : QColor();
    const bool hasBg = bg.isValid() && bg.alpha() > 0;
    if ((option->subControls & SC_ScrollBarGroove) && hasBg) {
        const QRect groove = proxy()->subControlRect(CC_ScrollBar, option, SC_ScrollBarGroove, widget);
        if (!groove.isEmpty())
            painter->fillRect(groove, bg);
    }
    if (option->subControls & SC_ScrollBarSlider) {
        // With a known background, its lightness picks the palette, whatever the current theme is:
        // a dark one selects 1, a light one 0.
        const int theme = hasBg ? (bg.lightnessF() < 0.5 ? 1 : 0) : app_theme::currentTheme();
        int id = 45;
        // Pressed is tested before hover because both states can be set during a drag.
        if (option->state & State_Sunken)
            id = 47;
        else if (option->state & State_MouseOver)
            id = 46;
        const QColor color = app_theme::getColorForTheme(id, theme);
        QRect S = proxy()->subControlRect(CC_ScrollBar, option, SC_ScrollBarSlider, widget);
        // The slider is inset only across the bar, so its ends still match the rectangle used for
        // hit testing.
        const int in = int(dpr);
        if (option->orientation == Qt::Horizontal)
            S.adjust(0, in, 0, -in);
        else
            S.adjust(in, 0, -in, 0);
        painter->setBrush(color);
        // A long vertical slider has two or three spans a row.
        paintInRowBands(painter, QRectF(S).adjusted(-2, 0, 2, 0), [&] {
            // This runs once for each band, so it must only draw and must not change anything that
            // the next run depends on.
            if (isPreWindows11)
                painter->drawRect(S);
            else
                painter->drawRoundedRect(QRectF(S), 4 * dpr, 4 * dpr);
        });
    }
    painter->restore();
    return true;
}

QRect MaterialStyle::subControlRect_slider(const QStyleOptionSlider* option, SubControl sc, const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    // The base style supplies the position along the slider; the code below replaces the thickness
    // and the place across it.
    QRect r = QProxyStyle::subControlRect(CC_Slider, option, sc, widget);
    const bool horizontal = option->orientation == Qt::Horizontal;
    if (sc == SC_SliderGroove) {
        if (horizontal)
            r.setHeight(int(4 * dpr));
        else
            r.setWidth(int(4 * dpr));
    } else {
        r.setSize(QSize(int(16 * dpr), int(16 * dpr)));
    }
    // Resizing keeps the top left corner and so shifts the centre. The recentring across the
    // slider must therefore come after it.
    const QPoint oc = option->rect.center();
    if (horizontal)
        r.moveCenter(QPoint(r.center().x(), oc.y()));
    else
        r.moveCenter(QPoint(oc.x(), r.center().y()));
    return r;
}

bool MaterialStyle::drawComplexControl_slider(const QStyleOptionSlider* option, QPainter* painter,
                                              const QWidget* widget) const
{
    const bool disabled = !(option->state & State_Enabled);
    const QColor grooveColor = getColor(disabled ? 39 : 38);
    const QColor filledColor = getColor(disabled ? 41 : 40);
    const QColor dot = disabled ? scaledAlpha(getColor(42), 0.55) : getColor(42);
    const QColor outer = disabled ? scaledAlpha(getColor(43), 0.4) : getColor(43);
    const bool horizontal = option->orientation == Qt::Horizontal;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRect G = proxy()->subControlRect(CC_Slider, option, SC_SliderGroove, widget);
    // Half the thinner side rounds the groove's ends fully in either orientation.
    const int q = std::min(G.width(), G.height()) / 2;
    painter->setPen(Qt::NoPen);
    painter->setBrush(grooveColor);
    painter->drawRoundedRect(QRectF(G), q, q);

    // An empty range leaves the fraction at 0 and avoids a division by zero.
    double f = 0;
    if (option->minimum < option->maximum)
        f = double(qint64(option->sliderPosition) - option->minimum) /
            double(qint64(option->maximum) - option->minimum);
    // A horizontal groove fills from the left, a vertical one from the bottom. For a length of 200
    // and f = 0.25, the right edge moves in by 150, or the top edge moves down by 150, leaving 50
    // filled.
    const QRect filled = horizontal ? G.adjusted(0, 0, int(G.width() * f - G.width()), 0)
                                    : G.adjusted(0, int(G.height() * (1 - f)), 0, 0);
    painter->setBrush(filledColor);
    painter->drawRoundedRect(QRectF(filled), q, q);

    painter->setPen(Qt::transparent);
    const QRectF H(proxy()->subControlRect(CC_Slider, option, SC_SliderHandle, widget));
    const QPointF h = H.center();
    const double ro = (H.width() - 2) / 2;
    painter->setBrush(outer);
    painter->drawEllipse(h, ro, ro);
    double rho;
    // A valid property on the widget overrides the ratios chosen by state, so the inner disc can
    // be sized from outside the style.
    const QVariant ratio = widget ? widget->property("_glim_slider_handle_ratio") : QVariant();
    if (ratio.isValid())
        rho = ratio.toReal();
    else if (option->state & State_Sunken)
        rho = 0.4;
    else if (option->state & State_MouseOver)
        rho = 0.33;
    else
        rho = 0.27;
    // The ratio applies to the outer disc's diameter, so 0.5 would cover that disc completely. For
    // a handle 16 wide the outer radius is 7 and the inner one 3.78 at rest, 4.62 hovered and 5.6
    // pressed.
    const double ri = (H.width() - 2) * rho;
    painter->setBrush(dot);
    painter->drawEllipse(h, ri, ri);
    painter->restore();
    return true;
}
