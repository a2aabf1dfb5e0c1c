/*
 * Paints the boxes behind input fields, text views, frames and menus, and both measures and paints
 * menu rows. A bool result tells whether the request was taken on: false means nothing was
 * painted, while true can also mean that nothing needs painting. The painting methods choose fill
 * and border from the widget's state, then draw through the small shared helpers between a save
 * and a restore of the painter. Menu rows depend on two methods that must agree:
 * sizeFromContents_menu_item reserves the columns that drawControl_menu_item later fills. The only
 * state is a reference to the owning style, used to reach the base style's geometry.
 */
#include "uikit/themes/materialpanelstyle.h"

#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOption>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

using app_theme::getColor;

namespace {

// Replaces the alpha outright, whatever the colour carried before; c is a copy, so the caller's
// colour stays as it was.
QColor atAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

// A stroke is centred on its path, so a one-unit pen on the bare rectangle would spill half a unit
// outside it. A 100 x 24 rect at the origin becomes 99 x 23 at (0.5, 0.5), which puts such a
// stroke on whole pixels.
QRectF halfInset(const QRect& r)
{
    return QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
}

QPen plainPen(const QColor& c, double w)
{
    return QPen(c, w, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// Fills and strokes with whatever brush and pen the painter holds, so set both first. Corners are
// square when isPreWindows11 is set, whatever radius is passed.
void drawRounded(QPainter* p, const QRectF& r, double radius)
{
    if (isPreWindows11 || radius <= 0)
        p->drawRect(r);
    else
        p->drawRoundedRect(r, radius, radius);
}

// Measuring and drawing of menu rows both take their font from here; a different font in one of
// them would make the reserved width wrong for the text. The lower bound of 1 is there because Qt
// rejects a pixel size of zero or less.
QFont menuFont(double dpr)
{
    QFont f = QApplication::font();
    f.setPixelSize(std::max(1, int(12 * dpr)));
    return f;
}

} // namespace

// Only a reference is kept, so the style must outlive this object.
MaterialPanelStyle::MaterialPanelStyle(const MaterialStyle& style) : m_style(style) {}

// Leaves its brush and pen set on the painter and does not turn on antialiasing; the callers here
// do that inside their own save and restore.
void MaterialPanelStyle::drawFieldBox(QPainter* painter, const QRectF& rect, const QColor& fill, const QColor& border,
                                      double radius, double dpr)
{
    painter->setBrush(fill);
    painter->setPen(plainPen(border, 1 * dpr));
    drawRounded(painter, rect, radius);
}

bool MaterialPanelStyle::drawPrimitive_lineedit_panel(const QStyleOption* option, QPainter* painter,
                                                      const QWidget* widget) const
{
    // The cast also yields null for a null widget, so the dereferences below need no check of
    // their own.
    auto* edit = qobject_cast<const QLineEdit*>(widget);
    if (!edit)
        return false;
    // The editor inside a combo box or spin box gets no box of its own. Returning true reports the
    // panel as handled, with nothing painted.
    if (qobject_cast<const QComboBox*>(edit->parentWidget()) ||
        qobject_cast<const QAbstractSpinBox*>(edit->parentWidget()))
        return true;
    // The first matching state wins: disabled, read-only, input_no_match, focus, then hover. A
    // focused field with input_no_match set therefore keeps border 68 and does not change to the
    // focus border 1.
    int fill = 5, border = 65;
    if (!edit->isEnabled()) {
        fill = 18;
        border = 67;
    } else if (edit->isReadOnly()) {
        fill = 6;
        border = 25;
    } else if (edit->property("input_no_match").toBool()) {
        fill = 5;
        border = 68;
    } else if (option->state & QStyle::State_HasFocus) {
        fill = 5;
        border = 1;
    } else if (option->state & QStyle::State_MouseOver) {
        fill = 6;
        border = 66;
    }
    const double dpr = app_theme::getWidgetDpr(widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    drawFieldBox(painter, halfInset(option->rect), getColor(fill), getColor(border), 4 * dpr, dpr);
    painter->restore();
    return true;
}

QRect MaterialPanelStyle::subElementRect_lineedit(const QStyleOption* option, const QWidget* widget) const
{
    auto* edit = qobject_cast<const QLineEdit*>(widget);
    // The editor of a combo box uses its whole rectangle, without the side padding added below.
    if (edit && qobject_cast<const QComboBox*>(edit->parentWidget()))
        return option->rect;
    // The qualified name makes this a non-virtual call, so it runs the QProxyStyle version even if
    // MaterialStyle overrides subElementRect. A virtual call could lead back here and recurse.
    QRect r = m_style.QProxyStyle::subElementRect(QStyle::SE_LineEditContents, option, widget);
    if (edit) {
        // The padding is truncated to whole units: a dpr of 1.25 gives int(7.5) = 7 on each side.
        const int d = int(6 * app_theme::getWidgetDpr(widget));
        r.adjust(d, 0, -d, 0);
    }
    return r;
}

// Draws a cross on a transparent pixmap. The size is in logical units and the pixmap holds size
// times dpr pixels, at least 1 x 1, since a painter cannot open on an empty pixmap.
QPixmap MaterialPanelStyle::clearGlyphPixmap(const QSize& size, double dpr, const QColor& color)
{
    QPixmap pm(std::max(1, qRound(size.width() * dpr)), std::max(1, qRound(size.height() * dpr)));
    pm.fill(Qt::transparent);
    // Set before the painter is opened, so that the coordinates below are logical units and need
    // no further scaling by dpr.
    pm.setDevicePixelRatio(dpr);
    QPainter p(&pm);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const double s = std::min(size.width(), size.height());
    // For a side of 16 the margin is 4.8, the pen 1.6 wide and h 0.8, so the strokes run from
    // (4.8, 5.6) to (10.4, 11.2) and from (10.4, 5.6) to (4.8, 11.2). The 1.25 minimum keeps the
    // strokes visible at small sizes.
    const double m = 0.3 * s;
    const double w = std::max(1.25, 0.1 * s);
    const double h = w / 2;
    p.setPen(QPen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    p.drawLine(QPointF(m, m + h), QPointF(s - m - h, s - m));
    p.drawLine(QPointF(s - m - h, m + h), QPointF(m, s - m));
    return pm;
}

// Supplies a pixmap for each of the four icon modes, so QIcon need not derive the disabled or
// selected look from the normal one.
QIcon MaterialPanelStyle::standardIcon_lineedit_clear(const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    const int e = std::max(12, qRound(16 * dpr));
    const QSize size(e, e);
    QIcon icon;
    icon.addPixmap(clearGlyphPixmap(size, dpr, atAlpha(getColor(4), 0.55)), QIcon::Normal, QIcon::Off);
    icon.addPixmap(clearGlyphPixmap(size, dpr, atAlpha(getColor(4), 0.78)), QIcon::Active, QIcon::Off);
    icon.addPixmap(clearGlyphPixmap(size, dpr, atAlpha(getColor(3), 0.9)), QIcon::Selected, QIcon::Off);
    icon.addPixmap(clearGlyphPixmap(size, dpr, atAlpha(getColor(17), 0.45)), QIcon::Disabled, QIcon::Off);
    return icon;
}

bool MaterialPanelStyle::drawPrimitive_textedit_frame(const QStyleOption* option, QPainter* painter,
                                                      const QWidget* widget) const
{
    bool readOnly = false;
    // QPlainTextEdit and QTextEdit are unrelated apart from their scroll area base, which has no
    // isReadOnly, so each is asked by its own type. Anything else, a null widget included, is left
    // to the caller.
    if (auto* pe = qobject_cast<const QPlainTextEdit*>(widget))
        readOnly = pe->isReadOnly();
    else if (auto* te = qobject_cast<const QTextEdit*>(widget))
        readOnly = te->isReadOnly();
    else
        return false;
    // A text view without a frame gets none: its viewport and scroll bars would cover the box anyway, and an
    // antialiased window-sized box is work for every paint of the view (Qt hands such fills to its thread pool).
    if (static_cast<const QFrame*>(widget)->frameShape() == QFrame::NoFrame)
        return true;
    // As in the line edit, disabled goes before read-only and read-only before focus, so a
    // read-only view looks the same with and without focus.
    QColor fill = getColor(5), border = getColor(25);
    if (!widget->isEnabled()) {
        fill = getColor(18);
        border = getColor(17);
    } else if (readOnly) {
        fill = getColor(6);
        border = MaterialStyle::scaledAlpha(getColor(25), 0.82);
    } else if (option->state & QStyle::State_HasFocus) {
        border = MaterialStyle::scaledAlpha(getColor(1), 0.9);
    } else if (option->state & QStyle::State_MouseOver) {
        fill = getColor(6);
        border = getColor(4);
        border.setAlpha(140);
    }
    const double dpr = app_theme::getWidgetDpr(widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    drawFieldBox(painter, halfInset(option->rect), fill, border, 4 * dpr, dpr);
    painter->restore();
    return true;
}

bool MaterialPanelStyle::drawPrimitive_frame(const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (!widget || !widget->inherits("QFrame"))
        return false;
    const double dpr = app_theme::getWidgetDpr(widget);
    // The combo popup container is a private Qt class with no public header, hence the test by
    // class name. It comes before the frame style test so that the popup gets its box whatever its
    // frame style is.
    if (widget->inherits("QComboBoxPrivateContainer")) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setBrush(getColor(60));
        painter->setPen(plainPen(getColor(25), 1 * dpr));
        drawRounded(painter, halfInset(option->rect), 4 * dpr);
        painter->restore();
        return true;
    }
    auto* frame = qobject_cast<const QFrame*>(widget);
    // The value is zero only when shape and shadow are both zero. NoFrame with a Plain shadow is
    // 16, so it goes on and can still be painted through the two theme properties.
    if (!frame || frame->frameStyle() == 0)
        return false;
    const QRect rect = option->rect;
    // Separator lines run through the middle of the rectangle: with top 10 and height 3, y is
    // 11.5.
    if (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine) {
        painter->save();
        painter->setPen(plainPen(MaterialStyle::scaledAlpha(getColor(26), 0.85), 1 * dpr));
        if (frame->frameShape() == QFrame::HLine) {
            const double y = QRectF(rect).center().y();
            painter->drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
        } else {
            const double x = QRectF(rect).center().x();
            painter->drawLine(QPointF(x, rect.top()), QPointF(x, rect.bottom()));
        }
        painter->restore();
        return true;
    }
    QColor fill, border;
    const QVariant bgProp = widget->property("theme_background_color");
    const QVariant borderProp = widget->property("theme_border_color");
    // Both properties must be present to take effect, and then they override the frame shape. With
    // just one of them, a StyledPanel keeps its standard colours and other shapes are refused.
    if (bgProp.isValid() && borderProp.isValid()) {
        fill = bgProp.value<QColor>();
        border = borderProp.value<QColor>();
    } else if (frame->frameShape() == QFrame::StyledPanel) {
        fill = getColor(24);
        border = getColor(25);
    } else {
        return false;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(fill);
    painter->setPen(plainPen(border, 1 * dpr));
    drawRounded(painter, halfInset(rect), 8 * dpr);
    painter->restore();
    return true;
}

bool MaterialPanelStyle::drawPrimitive_menu_panel(const QStyleOption* option, QPainter* painter,
                                                  const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(getColor(60));
    painter->setPen(plainPen(getColor(25), 1 * dpr));
    // Half the pen width, so the border stays inside the rectangle at any scale: at a dpr of 2 the
    // pen is 2 wide and the inset 1. The corners outside the rounding are left unpainted, which
    // needs a translucent window, as polish_popup sets up.
    const double in = 0.5 * dpr;
    drawRounded(painter, QRectF(option->rect).adjusted(in, in, -in, -in), 4 * dpr);
    painter->restore();
    return true;
}

bool MaterialPanelStyle::drawPrimitive_menu_frame(const QStyleOption*, QPainter*, const QWidget*) const
{
    return true; // the panel already carries the border
}

// Never returns less than the incoming size, except for a separator, whose height is replaced by a
// thin line's.
QSize MaterialPanelStyle::sizeFromContents_menu_item(const QStyleOptionMenuItem* option, const QSize& size,
                                                     const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    if (option->menuItemType == QStyleOptionMenuItem::Separator)
        return QSize(size.width(), int(1 * dpr));
    // Label and shortcut arrive in one string, split by a tab. value() returns an empty string for
    // a missing part, so text without a tab simply has no shortcut.
    const QStringList parts = option->text.split(QLatin1Char('\t'));
    const QString label = parts.value(0);
    const QString shortcut = parts.value(1);
    const QFontMetricsF fm(menuFont(dpr));
    // At dpr 1 a label 80 wide and a shortcut 40 wide need 16 + 80 + 48 + 48 = 192. Drawing takes
    // 32 on the left and 72 on the right, which leaves 88 for the label. Change these numbers only
    // together with drawControl_menu_item.
    double width = 16 * dpr + fm.horizontalAdvance(label) + 24 * dpr + 24 * dpr;
    if (!shortcut.isEmpty())
        width += fm.horizontalAdvance(shortcut) + 8 * dpr;
    const double height = std::max(30 * dpr, 10 * dpr + fm.height() + 1 * dpr);
    return size.expandedTo(QSize(int(width), int(height)));
}

bool MaterialPanelStyle::drawControl_menu_item(const QStyleOptionMenuItem* option, QPainter* painter,
                                               const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    const QRect rect = option->rect;
    painter->save();
    if (option->menuItemType == QStyleOptionMenuItem::Separator) {
        painter->setPen(MaterialStyle::scaledAlpha(getColor(26), 0.85));
        const double y = QRectF(rect).center().y();
        // The line starts where the labels start and ends before the submenu arrow column.
        painter->drawLine(QPointF(rect.left() + 32 * dpr, y), QPointF(rect.right() - 24 * dpr, y));
        painter->restore();
        return true;
    }
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const bool selected = option->state & QStyle::State_Selected;
    const bool disabled = !(option->state & QStyle::State_Enabled);
    // A disabled row can still be the current one, but it gets no highlight and keeps the disabled
    // text colour.
    if (selected && !disabled) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(getColor(63));
        const QRectF hl = QRectF(rect).adjusted(4 * dpr, 2 * dpr, -4 * dpr, -2 * dpr);
        if (isPreWindows11)
            painter->fillRect(hl, getColor(63));
        else
            painter->drawRoundedRect(hl, 4 * dpr, 4 * dpr);
    }
    const QColor T = getColor(disabled ? 17 : (selected ? 62 : 61));
    const QColor S = disabled ? getColor(17) : MaterialStyle::scaledAlpha(getColor(4), selected ? 0.92 : 0.88);
    const QStringList parts = option->text.split(QLatin1Char('\t'));
    const QString label = parts.value(0);
    const QString shortcut = parts.value(1);
    const QFont font = menuFont(dpr);
    painter->setFont(font);
    const QFontMetricsF fm(font);
    const double sw = shortcut.isEmpty() ? 0 : fm.horizontalAdvance(shortcut);
    // The right 24 units belong to the submenu arrow, in rows without one too, so shortcuts line
    // up. A shortcut 40 wide makes the reserve 72: it is drawn from right - 72 to right - 32,
    // leaving a gap of 8 before the arrow column, and the label stops where it begins.
    double reserve = 24 * dpr;
    if (sw > 0)
        reserve += sw + 8 * dpr;
    painter->setPen(T);
    painter->drawText(rect.adjusted(int(32 * dpr), 0, -int(reserve), 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    if (!shortcut.isEmpty()) {
        painter->setPen(S);
        painter->drawText(QRectF(rect.right() - reserve, rect.top(), sw, rect.height()),
                          Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, shortcut);
        painter->setPen(T);
    }
    if (option->checked || !option->icon.isNull()) {
        painter->setRenderHints(QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        painter->setPen(T);
        // The check mark and the icon share the 32-wide left column, so a checked entry shows the
        // mark in place of its icon. The mark switches the painter to the icon font, which is why
        // label and shortcut are drawn earlier.
        if (option->checked) {
            painter->setFont(app_theme::iconFont(int(16 * dpr)));
            painter->drawText(QRect(rect.left(), rect.y(), int(32 * dpr), rect.height()), Qt::AlignCenter,
                              QString(QChar(0xE91F)));
        } else {
            const int side = int(16 * dpr);
            // Centred by hand: 16 in a column of 32 leaves 8 at the left, and in a row 30 high it
            // leaves 7 above.
            option->icon.paint(
                painter,
                QRect(int(rect.left() + 8 * dpr), int(rect.top() + (rect.height() - 16 * dpr) / 2), side, side),
                Qt::AlignCenter, QIcon::Normal, QIcon::Off);
        }
    }
    if (option->menuItemType == QStyleOptionMenuItem::SubMenu) {
        painter->setFont(app_theme::iconFont(int(16 * dpr)));
        painter->setPen(getColor(disabled ? 17 : (selected ? 62 : 4)));
        painter->drawText(QRect(int(rect.right() - 24 * dpr), rect.y(), int(24 * dpr), rect.height()), Qt::AlignCenter,
                          QString(QChar(0xE929)));
    }
    painter->restore();
    return true;
}

// Call it before the popup is shown, because setWindowFlags hides a visible widget. On Windows a
// translucent background also needs the frameless flag, so the two belong together.
void MaterialPanelStyle::polish_popup(QWidget* widget) const
{
    widget->setAttribute(Qt::WA_TranslucentBackground);
    widget->setAttribute(Qt::WA_NoSystemBackground);
    widget->setAutoFillBackground(false);
    widget->setWindowFlags(widget->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
}

bool MaterialPanelStyle::drawPrimitive_scrollarea_corner(const QStyleOption* option, QPainter* painter,
                                                         const QWidget* widget) const
{
    auto* view = qobject_cast<const QAbstractItemView*>(widget);
    if (!view)
        return false;
    const double dpr = app_theme::getWidgetDpr(widget);
    const QRect W = widget->rect();
    painter->save();
    // Without a frame an opaque viewport and the scroll bars cover all of the view but the corner between the bars:
    // the rest of a fill as tall as the view would only be painted over (and Qt's raster engine hands the spans of
    // so tall a fill to pool threads and waits for them, at every paint).
    const QWidget* viewport = view->viewport();
    // All three conditions are needed: with a frame, or a viewport that does not fill itself
    // opaquely, parts of the view outside the corner would show the missing fill. The clip is set
    // after save, so restore removes it, and it trims the edge lines below as well.
    if (option && view->frameWidth() == 0 && viewport->autoFillBackground() &&
        viewport->palette().color(viewport->backgroundRole()).alpha() == 255)
        painter->setClipRect(option->rect, Qt::IntersectClip);
    painter->fillRect(W, getColor(57));
    painter->setPen(plainPen(getColor(58), 1 * dpr));
    // QRect's bottom is top + height - 1, so adding 0.5 hits the centre of the last pixel row: a
    // view 200 high gets its line at 199.5. The right edge works the same way.
    painter->drawLine(QPointF(W.left(), W.bottom() + 0.5), QPointF(W.right(), W.bottom() + 0.5));
    painter->drawLine(QPointF(W.right() + 0.5, W.top()), QPointF(W.right() + 0.5, W.bottom()));
    painter->restore();
    return true;
}
