/*
 * Paints a button in one pass: buttonColors() picks colours from the state, a resting or hovered
 * button then has them replaced by a fade, and the widget's colour properties come last, so they
 * win over both. The fade's progress and target live as dynamic properties on the widget, since
 * the functions are static and keep nothing between paints. drawButton() sets the target and
 * starts a named timer; each tick runs hoverStep(), which moves the progress and asks for a
 * repaint, and that repaint reads the progress again.
 */
#include "uikit/themes/materialbuttonstyle.h"

#include "uikit/themes/apptheme.h"
#include "uikit/themes/blendcolor.h"
#include "uikit/themes/materialstyle.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

using app_theme::getColor;

namespace {
// The timer is looked up by this name when painting, so a button keeps one timer however often it
// is drawn.
const QString kHoverTimer = QStringLiteral("_btn_hover_timer");

QColor accentWithAlpha(double alpha)
{
    QColor c = getColor(1);
    c.setAlphaF(float(alpha));
    return c;
}
} // namespace

// The order of the tests decides: disabled comes before checked, checked before pressed, pressed
// before hovered, so a disabled checked button looks disabled. The border stays transparent, which
// drawButton() takes as no border.
MaterialButtonStyle::ButtonColors MaterialButtonStyle::buttonColors(const QStyleOption& option)
{
    ButtonColors c;
    c.border = Qt::transparent;
    const QStyle::State s = option.state;
    if (!(s & QStyle::State_Enabled)) {
        c.background = getColor(37);
        c.text = getColor(33);
    } else if (s & QStyle::State_On) {
        c.text = getColor(32);
        if (s & QStyle::State_Sunken)
            c.background = accentWithAlpha(0.18);
        else if (s & QStyle::State_MouseOver)
            c.background = accentWithAlpha(0.14);
        else
            c.background = accentWithAlpha(0.10);
    } else if (s & QStyle::State_Sunken) {
        c.background = getColor(36);
        c.text = getColor(31);
    } else if (s & QStyle::State_MouseOver) {
        c.background = getColor(35);
        c.text = getColor(31);
    } else {
        c.background = getColor(34);
        c.text = getColor(30);
    }
    return c;
}

// Moves the progress by 0.05 towards 1 or 0 and clamps it there. At one tick per 16 ms a full fade
// takes about 20 steps, some 320 ms; reversing halfway goes on from the progress reached, without
// a jump. A disabled button fades out whatever its stored target.
void MaterialButtonStyle::hoverStep(QWidget* widget, QTimer* timer)
{
    if (!widget || !timer)
        return;
    const bool target = widget->property("_btn_hover_target").toBool() && widget->isEnabled();
    double p = widget->property("_btn_hover_progress").toDouble();
    p = target ? std::min(1.0, p + 0.05) : std::max(0.0, p - 0.05);
    widget->setProperty("_btn_hover_progress", p);
    widget->update();
    if ((target && p >= 1.0) || (!target && p <= 0.0))
        timer->stop();
}

void MaterialButtonStyle::drawButton(const QRect& rect, const QString& text, const QStyleOption* option,
                                     QPainter* painter, const QWidget* widget)
{
    const double dpr = app_theme::getWidgetDpr(widget);
    ButtonColors colors = buttonColors(*option);
    const QStyle::State s = option->state;

    // Pressed, checked and disabled buttons skip the fade and change at once; a timer already
    // running goes on towards the last target stored.
    if (widget && (s & QStyle::State_Enabled) && !(s & QStyle::State_Sunken) && !(s & QStyle::State_On)) {
        auto* w = const_cast<QWidget*>(widget);
        const bool hovered = s & QStyle::State_MouseOver;
        w->setProperty("_btn_hover_target", hovered);
        const double p = w->property("_btn_hover_progress").toDouble();
        const double t = hovered ? 1.0 : 0.0;
        QTimer* timer = findNamedTimer(w, kHoverTimer);
        // The tolerance of 0.02 is smaller than one step of 0.05, so it only absorbs rounding: at
        // 0.95 the fade still goes on.
        if (std::abs(p - t) > 0.02) {
            if (!timer) {
                // As a child of the widget, the timer is deleted along with it.
                timer = new QTimer(w);
                timer->setObjectName(kHoverTimer);
                timer->setInterval(16);
                timer->setTimerType(Qt::PreciseTimer);
                QPointer<QWidget> guard(w);
                QObject::connect(timer, &QTimer::timeout, w, [guard, timer] { hoverStep(guard.data(), timer); });
            }
            if (!timer->isActive())
                timer->start();
        } else if (timer) {
            timer->stop();
        }
        colors.background = blendColor(getColor(34), getColor(35), p);
        colors.text = blendColor(getColor(30), getColor(31), p);
    }

    if (widget) {
        const QVariant textColor = widget->property("btn_text_color");
        if (textColor.isValid() && textColor.value<QColor>().isValid())
            colors.text = textColor.value<QColor>();
        const QVariant mask = widget->property("btn_mask_color");
        // A button marked btn_no_bg gets no background even if a mask colour is set.
        if (widget->property("btn_no_bg").toBool())
            colors.background = Qt::transparent;
        else if (mask.isValid() && mask.value<QColor>().isValid())
            colors.background = mask.value<QColor>();
        const QVariant border = widget->property("theme_border_color");
        if (border.isValid() && border.value<QColor>().isValid())
            colors.border = border.value<QColor>();
    }

    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter->setFont(widget ? widget->font() : QApplication::font());
    painter->setBrush(colors.background);
    QRectF body(rect);
    if (colors.border.alpha() == 0) {
        painter->setPen(Qt::NoPen);
    } else {
        QPen pen(colors.border, 1 * dpr, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        painter->setPen(pen);
        // The pen is centred on the path; moving in by half its width keeps the whole stroke
        // inside rect.
        const double in = 0.5 * dpr;
        body = body.adjusted(in, in, -in, -in);
    }
    const bool square = isPreWindows11 || (widget && widget->property("btn_mask_color").isValid());
    if (square)
        painter->drawRect(body);
    else
        painter->drawRoundedRect(body, 4 * dpr, 4 * dpr);

    QIcon icon;
    QSize iconSize;
    // A tool button shows its text beside its icon only where its style asks for it, as Qt's own styles do: a
    // button sized for its icon would cut the text off.
    bool iconOnly = false;
    if (auto* tb = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
        icon = tb->icon;
        iconSize = tb->iconSize;
        iconOnly = tb->toolButtonStyle == Qt::ToolButtonIconOnly;
    } else if (auto* b = qstyleoption_cast<const QStyleOptionButton*>(option)) {
        icon = b->icon;
        iconSize = b->iconSize;
    }

    painter->setPen(colors.text);
    // A button's '&' marks its mnemonic, as Qt's own styles treat it: never drawn, nor measured ("&&" is one '&').
    QString label;
    label.reserve(text.size());
    // "&Open" becomes "Open" and "A && B" becomes "A & B"; a lone '&' at the very end has nothing
    // to mark and is kept.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        label += text.at(i);
    }
    if (icon.isNull()) {
        painter->drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, label);
    } else if (text.isEmpty() || iconOnly) {
        const QRect box(rect.x() + (rect.width() - iconSize.width()) / 2,
                        rect.y() + (rect.height() - iconSize.height()) / 2, iconSize.width(), iconSize.height());
        icon.paint(painter, box, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    } else {
        const QFontMetricsF fm(painter->font());
        const QSizeF ts = fm.size(Qt::TextSingleLine, label);
        const double g = 8 * dpr;
        // Icon, gap and text are centred as one group. In a rect 100 wide starting at 0, at ratio
        // 1, a 16 wide icon and 40 wide text give w = 64 and x0 = 18, and the text starts at 18 +
        // 16 + 8 = 42.
        const int w = int(iconSize.width() + g + ts.width());
        const int h = std::max(iconSize.height(), int(ts.height()));
        const int x0 = rect.x() + (rect.width() - w) / 2;
        const int y0 = rect.y() + (rect.height() - h) / 2;
        const QRect iconBox(x0, y0 + (h - iconSize.height()) / 2, iconSize.width(), iconSize.height());
        icon.paint(painter, iconBox, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
        const QRectF textBox(int(x0 + iconSize.width() + g), y0 + (h - ts.height()) / 2, ts.width(), ts.height());
        painter->drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    }
    painter->restore();
}
