/*
 * Lays out and paints scroll bars and sliders. MaterialStyle forwards its complex control calls
 * here: the subControlRect methods turn range and position into rectangles, and the draw methods
 * paint into those rectangles. The draw methods fetch them through m_style.proxy() instead of
 * calling their neighbours directly, so a style laid over MaterialStyle can still change the
 * geometry. The one member is the reference to that style, which must outlive this object.
 */
#include "uikit/themes/materialsliderstyle.h"

#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"
#include "uikit/themes/rowbands.h"

#include <QPainter>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

using app_theme::getColor;

MaterialSliderStyle::MaterialSliderStyle(const MaterialStyle& style) : m_style(style) {}

QRect MaterialSliderStyle::subControlRect_scrollbar(const QStyleOptionSlider* option, QStyle::SubControl sc,
                                                    const QWidget* widget) const
{
    const QRect r = option->rect;
    const bool horizontal = option->orientation == Qt::Horizontal;
    if (sc == QStyle::SC_ScrollBarGroove) {
        // PM_ScrollBarExtent gives the thickness, already scaled by MaterialStyle::pixelMetric.
        // The groove takes the full length of the option rectangle, since there are no arrows to
        // leave room for.
        const int t = m_style.proxy()->pixelMetric(QStyle::PM_ScrollBarExtent, option, widget);
        return horizontal ? QRect(r.left(), r.top(), r.width(), t) : QRect(r.left(), r.top(), t, r.height());
    }
    const QRect G = m_style.proxy()->subControlRect(QStyle::CC_ScrollBar, option, QStyle::SC_ScrollBarGroove, widget);
    const int m = m_style.proxy()->pixelMetric(QStyle::PM_ScrollBarSliderMin, option, widget);
    const double span = horizontal ? G.width() : G.height();
    // The range is taken from the minimum; an empty range (nothing to scroll) shows a slider over the whole groove
    // instead of dividing by zero.
    const double range = double(qint64(option->maximum) - option->minimum);
    double L = span;
    double offset = 0;
    if (range > 0) {
        // The slider takes the share of the groove that one page has of the whole content, but at
        // least the minimum m. With a groove of 400, a range of 300 and a page of 100 it is 400 *
        // 100 / 400 = 100 long; a range of 380 with a page of 20 would give 20 and is raised to m.
        L = std::max(span * option->pageStep / (range + option->pageStep), double(m));
        L = std::min(L, span); // a slider never longer than its groove
        // The position is spread over the space the slider leaves free, not over the whole groove,
        // so the maximum puts its end at the groove's end. With span 400, L 100, range 300 and
        // position 150 the offset is 150 * 300 / 300 = 150. The qint64 casts keep the subtraction
        // from overflowing int when the range spans most of it.
        offset = std::round(double(qint64(option->sliderPosition) - option->minimum) * (span - L) / range);
    }
    if (horizontal)
        return QRect(int(G.left() + offset), G.top(), int(L), G.height());
    return QRect(G.left(), int(G.top() + offset), G.width(), int(L));
}

bool MaterialSliderStyle::drawComplexControl_scrollbar(const QStyleOptionSlider* option, QPainter* painter,
                                                       const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    // Without a widget, or without this property, the colour is invalid: no groove is painted and
    // the application theme picks the slider colour.
    const QColor bg = widget ? widget->property("theme_background_color").value<QColor>() : QColor();
    const bool hasBg = bg.isValid() && bg.alpha() > 0;
    if ((option->subControls & QStyle::SC_ScrollBarGroove) && hasBg) {
        const QRect groove =
            m_style.proxy()->subControlRect(QStyle::CC_ScrollBar, option, QStyle::SC_ScrollBarGroove, widget);
        if (!groove.isEmpty())
            painter->fillRect(groove, bg);
    }
    if (option->subControls & QStyle::SC_ScrollBarSlider) {
        // A widget with its own background gets slider colours that suit that background, whatever
        // the application theme is: lightness below 0.5 selects theme 1, the rest theme 0.
        const int theme = hasBg ? (bg.lightnessF() < 0.5 ? 1 : 0) : app_theme::currentTheme();
        int id = 45;
        // Pressed is tested before hovered because a slider being dragged usually has both states.
        if (option->state & QStyle::State_Sunken)
            id = 47;
        else if (option->state & QStyle::State_MouseOver)
            id = 46;
        const QColor color = app_theme::getColorForTheme(id, theme);
        QRect S = m_style.proxy()->subControlRect(QStyle::CC_ScrollBar, option, QStyle::SC_ScrollBarSlider, widget);
        // The inset is across the bar only, so the painted length still matches the rectangle from
        // subControlRect_scrollbar. At ratio 1 a bar 16 thick shows a slider 14 thick.
        const int in = int(dpr);
        if (option->orientation == Qt::Horizontal)
            S.adjust(0, in, 0, -in);
        else
            S.adjust(in, 0, -in, 0);
        painter->setBrush(color);
        // A long vertical slider has two or three spans a row.
        paintInRowBands(painter, QRectF(S).adjusted(-2, 0, 2, 0), [&] {
            if (isPreWindows11)
                painter->drawRect(S);
            else
                painter->drawRoundedRect(QRectF(S), 4 * dpr, 4 * dpr);
        });
    }
    painter->restore();
    return true;
}

QRect MaterialSliderStyle::subControlRect_slider(const QStyleOptionSlider* option, QStyle::SubControl sc,
                                                 const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    // The qualified call skips MaterialStyle's override, which would lead straight back here and
    // recurse without end. The base style supplies the position along the groove; only the
    // thickness and the handle size are replaced below.
    QRect r = m_style.QProxyStyle::subControlRect(QStyle::CC_Slider, option, sc, widget);
    const bool horizontal = option->orientation == Qt::Horizontal;
    if (sc == QStyle::SC_SliderGroove) {
        if (horizontal)
            r.setHeight(int(4 * dpr));
        else
            r.setWidth(int(4 * dpr));
    } else {
        // setSize and setHeight keep the top left corner, so the rectangle is off centre across
        // the slider until moveCenter below puts it on the middle of the option rectangle.
        r.setSize(QSize(int(16 * dpr), int(16 * dpr)));
    }
    const QPoint oc = option->rect.center();
    if (horizontal)
        r.moveCenter(QPoint(r.center().x(), oc.y()));
    else
        r.moveCenter(QPoint(oc.x(), r.center().y()));
    return r;
}

bool MaterialSliderStyle::drawComplexControl_slider(const QStyleOptionSlider* option, QPainter* painter,
                                                    const QWidget* widget) const
{
    const bool disabled = !(option->state & QStyle::State_Enabled);
    const QColor grooveColor = getColor(disabled ? 39 : 38);
    const QColor filledColor = getColor(disabled ? 41 : 40);
    const QColor dot = disabled ? MaterialStyle::scaledAlpha(getColor(42), 0.55) : getColor(42);
    const QColor outer = disabled ? MaterialStyle::scaledAlpha(getColor(43), 0.4) : getColor(43);
    const bool horizontal = option->orientation == Qt::Horizontal;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRect G = m_style.proxy()->subControlRect(QStyle::CC_Slider, option, QStyle::SC_SliderGroove, widget);
    // Half the thinner side as radius gives fully round ends in both orientations.
    const int q = std::min(G.width(), G.height()) / 2;
    painter->setPen(Qt::NoPen);
    painter->setBrush(grooveColor);
    painter->drawRoundedRect(QRectF(G), q, q);

    // An empty range leaves the fraction at 0, which avoids a division by zero and paints no
    // filled part worth a whole pixel step.
    double f = 0;
    if (option->minimum < option->maximum)
        f = double(qint64(option->sliderPosition) - option->minimum) /
            double(qint64(option->maximum) - option->minimum);
    // A horizontal slider fills from the left, a vertical one from the bottom. With a length of
    // 200 and f = 0.25 the right edge moves by 50 - 200 = -150, or the top edge by 150, and 50
    // stay filled either way.
    const QRect filled = horizontal ? G.adjusted(0, 0, int(G.width() * f - G.width()), 0)
                                    : G.adjusted(0, int(G.height() * (1 - f)), 0, 0);
    painter->setBrush(filledColor);
    painter->drawRoundedRect(QRectF(filled), q, q);

    painter->setPen(Qt::transparent);
    const QRectF H(m_style.proxy()->subControlRect(QStyle::CC_Slider, option, QStyle::SC_SliderHandle, widget));
    const QPointF h = H.center();
    // One pixel stays free around the outer disc: a handle 16 wide gives a radius of 7.
    const double ro = (H.width() - 2) / 2;
    painter->setBrush(outer);
    painter->drawEllipse(h, ro, ro);
    double rho;
    // The property, when set on the widget, wins over the state, so the inner disc can take sizes
    // between the fixed ones below. The ratio applies to the diameter of the outer disc: for a
    // handle 16 wide, 0.27 gives a radius of 3.78 and 0.4 gives 5.6.
    const QVariant ratio = widget ? widget->property("_glim_slider_handle_ratio") : QVariant();
    if (ratio.isValid())
        rho = ratio.toReal();
    else if (option->state & QStyle::State_Sunken)
        rho = 0.4;
    else if (option->state & QStyle::State_MouseOver)
        rho = 0.33;
    else
        rho = 0.27;
    const double ri = (H.width() - 2) * rho;
    painter->setBrush(dot);
    painter->drawEllipse(h, ri, ri);
    painter->restore();
    return true;
}
