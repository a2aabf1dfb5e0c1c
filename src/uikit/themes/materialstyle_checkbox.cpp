// Check boxes (animated check mark and partial bar) and combo boxes (field, chevron, text, popup geometry).
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>
#include <cmath>

using app_theme::getColor;

namespace {
// Names the timer child that a check box keeps between paints. Painting compares the stored
// progress with the wanted state and starts this timer; each tick moves the values held in the
// box's dynamic properties and asks for a repaint, until nothing moves and the timer stops. The
// name must differ from those of other timers below the same widget, because the lookup goes by
// name.
const QString kCheckTimer = QStringLiteral("_cb_timer");

// Maps linear progress 0..1 to a curve that starts fast and settles slowly. The ends stay exact (0
// gives 0, 1 gives 1) and halfway gives 0.875, so the stored value can run linearly while the
// drawn one eases.
double easeOutCubic(double v)
{
    const double x = v - 1.0;
    return x * x * x + 1.0;
}

} // namespace

MaterialStyle::IndicatorColors MaterialStyle::indicatorColors(State state)
{
    // Disabled is tested before hover, so a disabled control under the mouse keeps its disabled
    // colours.
    if (!(state & State_Enabled))
        return {getColor(67), getColor(17), getColor(18)};
    if (state & State_MouseOver)
        return {getColor(66), getColor(1), getColor(6)};
    return {getColor(65), getColor(1), getColor(5)};
}

// Blends each channel, alpha included, from the border colour (t = 0) to the accent (t = 1),
// cutting fractions off: a channel going from 100 to 200 is 125 at t = 0.25. t is expected within
// 0..1, since a larger value could push a channel out of range.
QColor MaterialStyle::IndicatorColors::borderTowardsAccent(double t) const
{
    if (t <= 0.01)
        return border;
    auto mix = [t](int from, int to) { return int(from + (to - from) * t); };
    return QColor(mix(border.red(), accent.red()), mix(border.green(), accent.green()),
                  mix(border.blue(), accent.blue()), mix(border.alpha(), accent.alpha()));
}

QFont MaterialStyle::indicatorLabelFont(const QWidget* widget, double dpr)
{
    QFont f = widget ? widget->font() : QApplication::font();
    // At least one pixel, because QFont rejects a pixel size of zero or less. The label is both
    // measured and drawn with this font, so the rectangle matches the text.
    f.setPixelSize(std::max(1, int(12 * dpr)));
    return f;
}

// A square of 16 units, inset by 2 and centred in the height. At a ratio of 1.5 in a row 30 high,
// the side is 24, the left inset 3 and the top inset 3.
QRect MaterialStyle::indicatorRect(const QRect& rect, double dpr)
{
    const int side = int(16 * dpr);
    return QRect(int(rect.left() + 2 * dpr), rect.top() + (rect.height() - side) / 2, side, side);
}

QRect MaterialStyle::indicatorLabelRect(const QRect& rect, const QRect& indicator, const QString& text,
                                        const QWidget* widget, double dpr)
{
    // Without text the rectangle has zero width but keeps the row's height and sits at the
    // indicator's edge.
    if (text.isEmpty())
        return QRect(indicator.right(), rect.top(), 0, rect.height());
    const QFontMetrics fm(indicatorLabelFont(widget, dpr));
    // QRect::right() is the last column inside the rectangle, so at ratio 1 an indicator covering
    // columns 2 to 17 puts the text at 25. The width is the text's full advance and is not limited
    // to the given rectangle.
    return QRect(int(indicator.right() + 8 * dpr), rect.top(), fm.horizontalAdvance(text), rect.height());
}

// Multiplies the alpha instead of replacing it, so a theme colour that is already translucent
// stays in proportion: 0.5 scaled by 0.5 becomes 0.25.
QColor MaterialStyle::scaledAlpha(QColor color, double factor)
{
    color.setAlphaF(float(color.alphaF() * factor));
    return color;
}

// Saves the painter and leaves it scaled by the ratio, so the caller must call restore() once it
// has finished drawing. The returned square is in unscaled units: at 1.5, a 24 pixel indicator
// comes back as 16, and pen widths and radii given afterwards grow with the ratio.
QRect MaterialStyle::beginIndicatorPaint(QPainter* painter, const QRect& indicator, double dpr)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->scale(dpr, dpr);
    const QPoint tl(qRound(indicator.left() / dpr), qRound(indicator.top() / dpr));
    const int s = std::min(qRound(indicator.width() / dpr), qRound(indicator.height() / dpr));
    return QRect(tl, QSize(s, s));
}

// Moves value by at most one step without overshooting and tells whether it changed. The last
// small remainder is snapped to the target and still reported as a change, so that the caller
// stores the exact end value; the following call then returns false.
bool MaterialStyle::stepTowards(double& value, double target, double step)
{
    if (std::abs(value - target) > 0.005) {
        value = value < target ? std::min(target, value + step) : std::max(target, value - step);
        return true;
    }
    if (value != target) {
        value = target;
        return true;
    }
    return false;
}

// Called from painting to start or stop the named timer as needed. The timer is a child of the
// widget, so it is destroyed along with it.
void MaterialStyle::runIndicatorTimer(QWidget* widget, const QString& name, bool moving,
                                      const std::function<void(QTimer*)>& tick)
{
    QTimer* timer = findNamedTimer(widget, name);
    if (!moving) {
        if (timer && timer->isActive())
            timer->stop();
        return;
    }
    if (!timer) {
        timer = new QTimer(widget);
        timer->setObjectName(name);
        timer->setTimerType(Qt::PreciseTimer);
        // Connected once, when the timer is created: a tick passed on later calls is ignored, so
        // it must not depend on values captured for one particular paint. The timer is handed to
        // the tick so that it can stop itself.
        connect(timer, &QTimer::timeout, widget, [tick, timer] { tick(timer); });
    }
    // start() on a running timer would restart its interval, and frequent repaints could then keep
    // postponing the tick.
    if (!timer->isActive())
        timer->start(16);
}

bool MaterialStyle::drawIndicatorControl(PrimitiveElement indicator, SubElement contents,
                                         const QStyleOptionButton* option, QPainter* painter,
                                         const QWidget* widget) const
{
    // Goes through proxy() so that a style wrapped around this one can still replace the indicator
    // or the label geometry.
    proxy()->drawPrimitive(indicator, option, painter, widget);
    if (option->text.isEmpty())
        return true;
    painter->save();
    painter->setPen(option->palette.color(QPalette::WindowText));
    painter->setFont(indicatorLabelFont(widget, app_theme::getWidgetDpr(widget)));
    painter->drawText(proxy()->subElementRect(contents, option, widget), Qt::AlignLeft | Qt::AlignVCenter,
                      option->text);
    painter->restore();
    return true;
}

// Shared geometry, with the caller naming its own three sub-elements. The contents are placed from
// the indicator's rectangle, which is asked for through proxy(), so a changed indicator takes its
// label along.
QRect MaterialStyle::indicatorSubElementRect(SubElement element, SubElement indicator, SubElement contents,
                                             SubElement focus, const QStyleOption* option, const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    const QRect rect = option->rect;
    if (element == indicator)
        return indicatorRect(rect, dpr);
    if (element == contents) {
        auto* opt = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (!opt)
            return rect;
        return indicatorLabelRect(rect, proxy()->subElementRect(indicator, option, widget), opt->text, widget, dpr);
    }
    // An empty rectangle leaves no area for a focus frame around the label.
    if (element == focus)
        return QRect();
    return rect;
}

// One tick of the animation. Checked and partial progress are separate values that move together,
// so going from partial to checked fades the bar out while the mark is drawn in.
void MaterialStyle::stepCheckBoxAnimation(QCheckBox* box, QTimer* timer)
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
        // stepTowards comes first in the expression: with changed in front, the || would skip the
        // second value whenever the first had moved. A step of 16/150 is about 0.107, so a full
        // change takes ten ticks, roughly 160 ms.
        changed = stepTowards(values[i], targets[i], 16.0 / 150.0) || changed;
    }
    if (changed) {
        // The values are stored before update(), since the next paint reads its progress from
        // these properties.
        box->setProperty(names[0], values[0]);
        box->setProperty(names[1], values[1]);
        box->update();
    } else {
        timer->stop();
    }
}

bool MaterialStyle::drawPrimitive_checkbox_indicator(const QStyleOption* option, QPainter* painter,
                                                     const QWidget* widget) const
{
    auto* opt = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (!opt)
        return false;
    const double dpr = app_theme::getWidgetDpr(widget);
    const QRect B = beginIndicatorPaint(painter, proxy()->subElementRect(SE_CheckBoxIndicator, opt, widget), dpr);
    const int s = B.width();

    const IndicatorColors colors = indicatorColors(opt->state);

    // The wanted end values. They are drawn directly, without animation, when the widget is not a
    // QCheckBox or is null.
    const double cT = (opt->state & State_On) ? 1.0 : 0.0;
    const double pT = (opt->state & State_NoChange) ? 1.0 : 0.0;
    double c = cT;
    double p = pT;
    // The const is cast away because the progress is kept on the widget. The first paint seeds the
    // properties with the current state, so a box that first appears checked shows its mark at
    // once instead of animating it.
    if (auto* box = qobject_cast<QCheckBox*>(const_cast<QWidget*>(widget))) {
        if (!box->property("_cb_checked_val").isValid())
            box->setProperty("_cb_checked_val", cT);
        if (!box->property("_cb_partial_val").isValid())
            box->setProperty("_cb_partial_val", pT);
        const double cv = box->property("_cb_checked_val").toDouble();
        const double pv = box->property("_cb_partial_val").toDouble();
        // The tick holds a guarded pointer, which turns null if the box is destroyed;
        // stepCheckBoxAnimation tests for that.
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
    // Fill and border follow the stronger of the two values, so the accent does not drop to
    // nothing while the bar gives way to the mark.
    const double t = std::max(c, p);
    if (t > 0.01)
        painter->fillPath(path, scaledAlpha(colors.accent, t));

    painter->setPen(QPen(colors.borderTowardsAccent(t), 1.05 + 0.1 * t, Qt::SolidLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);

    const double left = B.left(), right = B.right(), top = B.top(), bottom = B.bottom();
    const QPointF center = B.center();
    if (c > 0.01) {
        const QPointF p1(left + 0.25 * s, center.y());
        const QPointF p2(left + 0.45 * s, bottom - 0.25 * s);
        const QPointF p3(right - 0.2 * s, top + 0.3 * s);
        const double l1 = std::hypot(p2.x() - p1.x(), p2.y() - p1.y());
        const double l2 = std::hypot(p3.x() - p2.x(), p3.y() - p2.y());
        // The mark is drawn as a pen stroke of length d along its two legs. For a 16 unit square
        // at the origin the legs are about 5.1 and 7.7 long; at c = 0.5, d is 6.4, so the first
        // leg is complete and about 17% of the second is visible.
        const double d = c * (l1 + l2);
        QPainterPath mark(p1);
        if (l1 >= d) {
            mark.lineTo(p1 + (p2 - p1) * (d / l1));
        } else {
            mark.lineTo(p2);
            mark.lineTo(p2 + (p3 - p2) * ((d - l1) / l2));
        }
        painter->setPen(QPen(scaledAlpha(getColor(9), c), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPath(mark);
    }
    if (p > 0.01) {
        const double x1 = left + 0.28 * s, x2 = right - 0.28 * s;
        // Half the bar's full length; scaled by p, it makes the bar grow from the centre to both
        // sides.
        const double h = (x2 - x1) * 0.5;
        painter->setPen(QPen(scaledAlpha(getColor(9), p), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        painter->drawLine(QPointF(center.x() - h * p, center.y()), QPointF(center.x() + h * p, center.y()));
    }
    // Undoes the save() and the scaling made by beginIndicatorPaint.
    painter->restore();
    return true;
}

bool MaterialStyle::drawControl_checkbox(const QStyleOptionButton* option, QPainter* painter,
                                         const QWidget* widget) const
{
    return drawIndicatorControl(PE_IndicatorCheckBox, SE_CheckBoxContents, option, painter, widget);
}

QRect MaterialStyle::subElementRect_checkbox(SubElement element, const QStyleOption* option,
                                             const QWidget* widget) const
{
    return indicatorSubElementRect(element, SE_CheckBoxIndicator, SE_CheckBoxContents, SE_CheckBoxFocusRect, option,
                                   widget);
}

// The fixed 20 units are the indicator's 16 plus 2 on each side. At a ratio of 1.5 a label 100
// pixels wide asks for 30 + 100 + 12 = 142 by 30.
QSize MaterialStyle::sizeFromContents_checkbox(const QStyleOptionButton* option, const QWidget* widget) const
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

bool MaterialStyle::drawComplexControl_combobox(const QStyleOptionComboBox* option, QPainter* painter,
                                                const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    QLineEdit* lineEdit = nullptr;
    if (auto* combo = qobject_cast<const QComboBox*>(widget); combo && combo->isEditable())
        lineEdit = combo->lineEdit();
    // An editable combo's line edit shows the text itself, so the field must not draw it as well.
    const bool editing = option->editable && lineEdit;

    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QStyle::State s = option->state;
    const bool enabled = s & State_Enabled;
    // The line edit is a child lying over the field, so the mouse or the focus may be on it rather
    // than on the combo; both are counted as the field's own.
    const bool hover = (s & State_MouseOver) || (lineEdit && lineEdit->underMouse());
    const bool open = s & State_Open;
    const bool focus = (s & State_HasFocus) || (lineEdit && lineEdit->hasFocus());
    const double r = isPreWindows11 ? 0.0 : 4 * dpr;

    // The first matching branch wins: disabled, inactive window, open or selected, focus, hover. A
    // focused field under the mouse therefore keeps its focus colours, and a field in an inactive
    // window shows no hover.
    QColor fill = getColor(5), border = getColor(65), chevron = getColor(4);
    if (!enabled) {
        border = getColor(67);
        fill = getColor(18);
        chevron = getColor(17);
    } else if (!(s & State_Active)) {
        border = getColor(51);
        fill = getColor(5);
        chevron = getColor(4);
    } else if (open || (s & State_Selected) || (s & State_On)) {
        border = getColor(1);
        fill = editing ? getColor(5) : (open ? getColor(60) : getColor(5));
        chevron = getColor(1);
    } else if (focus) {
        border = getColor(1);
        if (!editing)
            border.setAlphaF(float(border.alphaF() * 0.82));
        fill = getColor(5);
        chevron = getColor(4);
    } else if (hover) {
        border = getColor(66);
        if (editing) {
            const QColor tint = getColor(53);
            // Shifts the tint away from its own extreme: a dark one is made lighter, a light one
            // slightly darker, so hover stays visible in either theme.
            fill = tint.lightness() <= 128 ? tint.lighter(160) : tint.darker(105);
        } else {
            fill = getColor(6);
        }
        chevron = getColor(4);
    }

    painter->setBrush(fill);
    painter->setPen(QPen(border, 1, Qt::SolidLine));
    // Inset by half a pixel so that the one pixel border falls on whole pixels instead of blurring
    // across two.
    const QRectF body = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (r > 0)
        painter->drawRoundedRect(body, r, r);
    else
        painter->drawRect(body);

    const QRect R = option->rect;
    // While open, the bottom border is painted over in the fill colour between the rounded
    // corners. This must follow the body, or the border would cover it again.
    if (!isPreWindows11 && open) {
        painter->setPen(QPen(fill, 1 * dpr, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawLine(QPointF(R.left() + r, R.bottom()), QPointF(R.right() - r, R.bottom()));
    }

    painter->setPen(QPen(chevron, 1.4 * dpr, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    const QRect A = subControlRect_combobox(option, SC_ComboBoxArrow, widget);
    const QPointF c = QRectF(A).center() + QPointF(0, 0.35 * dpr);
    const double w = 3.15 * dpr, h = 1.85 * dpr;
    QPainterPath chev(QPointF(c.x() - w, c.y() - 0.45 * h));
    chev.lineTo(c.x(), c.y() + h);
    chev.lineTo(c.x() + w, c.y() - 0.45 * h);
    painter->drawPath(chev);

    if (!editing && !option->currentText.isEmpty()) {
        if (widget)
            painter->setFont(widget->font());
        painter->setPen(getColor(enabled ? 3 : 17));
        painter->drawText(subControlRect_combobox(option, SC_ComboBoxEditField, widget),
                          int(option->textAlignment) | Qt::TextSingleLine, option->currentText);
    }
    painter->restore();
    return true;
}

bool MaterialStyle::drawControl_combobox_label(const QStyleOptionComboBox*, QPainter*, const QWidget*) const
{
    return true; // the field already drew the current text
}

QRect MaterialStyle::subControlRect_combobox(const QStyleOptionComboBox* option, SubControl sc,
                                             const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    const QRect R = option->rect;
    switch (sc) {
    case SC_ComboBoxFrame:
        return R;
    case SC_ComboBoxEditField:
        // Of the 36 units taken off the width, 8 lie before the text and 28 after it, for the
        // arrow's 20 and a gap of 8. A field 120 wide at ratio 1 has text in columns 8 to 91 and
        // the arrow in 100 to 119.
        return QRect(int(R.left() + 8 * dpr), R.top() + 1, R.width() - int(36 * dpr), R.height() - 2);
    case SC_ComboBoxArrow: {
        const int w = int(20 * dpr);
        return QRect(R.right() - w + 1, R.top(), w, R.height());
    }
    case SC_ComboBoxListBoxPopup:
        if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
            // The popup is measured in the list's own font, which may differ from the field's. It
            // takes the widest item plus 20 units, but is at least as wide as the combo.
            const QFontMetricsF fm(combo->view() ? combo->view()->font() : combo->font());
            double widest = 0;
            for (int i = 0; i < combo->count(); ++i)
                widest = std::max(widest, fm.horizontalAdvance(combo->itemText(i)));
            const double width = std::max(widest + 8 * dpr * 2.5, double(combo->width()));
            return QRect(0, 0, int(width), R.height());
        }
        return R;
    default:
        return QProxyStyle::subControlRect(CC_ComboBox, option, sc, widget);
    }
}

// Adds back the same 36 units that the edit field's rectangle takes off, so the current text just
// fits: 60 pixels at 1.5 gives 114 by 36. Only the current text counts, not the longest item.
QSize MaterialStyle::sizeFromContents_combobox(const QStyleOptionComboBox* option, const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    const QFontMetrics fm = widget ? widget->fontMetrics() : QFontMetrics(QApplication::font());
    const double tw =
        option->editable ? fm.boundingRect(option->currentText).width() : fm.horizontalAdvance(option->currentText);
    return QSize(int(tw + 36 * dpr), int(24 * dpr));
}

// Expects a non-null line edit; one whose parent is not an editable combo is left alone.
void MaterialStyle::polish_combobox_lineedit(QLineEdit* lineEdit) const
{
    auto* combo = qobject_cast<QComboBox*>(lineEdit->parentWidget());
    if (!combo || !combo->isEditable() || !combo->lineEdit())
        return;
    QLineEdit* edit = combo->lineEdit();
    const double dpr = app_theme::getWidgetDpr(combo);
    // The combo paints the border and the hover look for the whole field, so the edit's own frame
    // and its hover repaints are turned off.
    edit->setFrame(false);
    edit->setAttribute(Qt::WA_Hover, false);
    edit->setPlaceholderText(combo->placeholderText());
    edit->setTextMargins(0, 0, int(4 * dpr), 0);
}
