/*
 * Paints item view rows and tree branches, computes their rectangles and sizes, and clips views to
 * the rounded corners of the frame around them. A row or branch paint first refreshes the mask and
 * then fills the background; a row goes on with icon and text, whose offsets have to agree with
 * the size computed for it. The mask in force is remembered as a text key in a dynamic property of
 * the masked widget, so repeated paints of an unchanged view leave it alone. Corner paths,
 * background colour and opacity are free functions that need no style object.
 */
#include "uikit/themes/materialitemviewstyle.h"

#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"
#include "uikit/themes/themelog.h"

#include <QAbstractItemView>
#include <QDebug>
#include <QFrame>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegion>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cmath>

using app_theme::getColor;

namespace {
constexpr double kBranch = 17; // glyph size and disclosure width
constexpr const char* kMaskKey = "_glim_item_view_mask";

// Accepts the view or a direct child such as its viewport; a widget nested deeper gives null. A
// QHeaderView is an item view itself, so it is returned as its own view.
QAbstractItemView* itemViewFor(QWidget* widget)
{
    if (!widget)
        return nullptr;
    if (auto* v = qobject_cast<QAbstractItemView*>(widget))
        return v;
    return qobject_cast<QAbstractItemView*>(widget->parentWidget());
}

// A header is masked as a whole. For other views the viewport is masked, which leaves the view's
// own frame and scroll bars unclipped.
QWidget* itemViewMaskTarget(QWidget* widget, QAbstractItemView* view)
{
    if (auto* header = qobject_cast<QHeaderView*>(widget))
        return header;
    return view ? view->viewport() : nullptr;
}

// A styled panel qualifies by its shape alone; another frame shape needs both colour properties.
// Item views are frames too, so a view can qualify itself.
bool isThemedFrame(const QWidget* w)
{
    auto* frame = qobject_cast<const QFrame*>(w);
    if (!frame || frame->frameStyle() == 0)
        return false;
    if (frame->frameShape() == QFrame::StyledPanel)
        return true;
    // The colours are dynamic properties: asking for them by name searches every declared property first, for each
    // frame around every cell painted.
    const QList<QByteArray> names = frame->dynamicPropertyNames();
    if (!names.contains("theme_background_color") || !names.contains("theme_border_color"))
        return false;
    return frame->property("theme_background_color").isValid() && frame->property("theme_border_color").isValid();
}

// Starts at the view and goes outwards, so the nearest match wins. The cast holds because
// isThemedFrame has already found w to be a QFrame.
QFrame* findThemedFrame(QWidget* view)
{
    for (QWidget* w = view; w; w = w->parentWidget()) {
        if (isThemedFrame(w))
            return static_cast<QFrame*>(w);
    }
    return nullptr;
}

void clearItemViewMask(QWidget* w)
{
    // Asked for by every cell painted: nothing to do for a view that never had a mask.
    if (!w || (w->mask().isEmpty() && !w->dynamicPropertyNames().contains(kMaskKey)))
        return;
    w->clearMask();
    // An invalid value removes the dynamic property. If the old key stayed, a later request for
    // the same mask would look already applied and be skipped.
    w->setProperty(kMaskKey, QVariant());
}

void clearItemViewMasks(QWidget* widget, QAbstractItemView* view)
{
    QWidget* t = (widget && view) ? itemViewMaskTarget(widget, view) : nullptr;
    clearItemViewMask(t ? t : widget);
    // When the widget is the view itself, the target above was its viewport, so the view is
    // cleared as well. For a header the two are the same and one call is enough.
    if (widget && widget == view && widget != t)
        clearItemViewMask(widget);
}

// Everything the mask's shape depends on. The size belongs here because a resized view needs a new
// mask even when its corners stay the same.
struct MaskParams {
    bool tl = false, tr = false, br = false, bl = false;
    double radius = 0;
    QSize size;
    friend bool operator==(const MaskParams&, const MaskParams&) = default;
};

// Every cell of a paint asks for the same mask: the key of the last request is kept rather than formatted again.
const QString& maskKey(const MaskParams& m)
{
    static MaskParams last;
    static QString key;
    // The empty key stands for the first request, which could otherwise equal the default values
    // in last and return an empty string. Rounded top corners with radius 8 on a 300 by 200 widget
    // give "1,1,0,0,8,300x200".
    if (key.isEmpty() || !(m == last)) {
        last = m;
        key = QStringLiteral("%1,%2,%3,%4,%5,%6x%7")
                  .arg(int(m.tl))
                  .arg(int(m.tr))
                  .arg(int(m.br))
                  .arg(int(m.bl))
                  .arg(m.radius, 0, 'g', QLocale::FloatingPointShortest)
                  .arg(m.size.width())
                  .arg(m.size.height());
    }
    return key;
}

// Rebuilds the polygon and region just when the key differs from the one stored on the target. The
// key is stored for a target without rounded corners too, so clearMask() is not repeated for every
// cell either.
void applyItemViewMask(QWidget* target, bool tl, bool tr, bool br, bool bl, double radius)
{
    const QString key = maskKey({tl, tr, br, bl, radius, target->size()});
    if (target->property(kMaskKey).toString() == key)
        return;
    if (radius > 0 && (tl || tr || br || bl)) {
        const QPainterPath path =
            roundedCornerPath(QRectF(0, 0, target->width(), target->height()), tl, tr, br, bl, radius);
        // Widget masks are made of whole pixels, so the curve is flattened to a polygon with
        // integer points.
        const QPolygon poly = path.toFillPolygon(QTransform()).toPolygon();
        target->setMask(QRegion(poly, Qt::OddEvenFill));
    } else {
        target->clearMask();
    }
    target->setProperty(kMaskKey, key);
}

// In a popup the first row rounds its top corners and the last row its bottom ones, to follow the
// popup's outline; a single row is both and rounds all four. An index without a model has no row
// count to compare with, so it gets a plain fill.
void fillItemBackground(QPainter* painter, const QStyleOptionViewItem& option, const QWidget* widget, bool popup,
                        const QRect& rect, const QBrush& brush)
{
    if (!popup || !option.index.model()) {
        painter->fillRect(rect, brush);
        return;
    }
    const int row = option.index.row();
    const bool first = row == 0;
    const bool last = row == option.index.model()->rowCount(option.index.parent()) - 1;
    const double radius = isPreWindows11 ? 0.0 : 4 * app_theme::getWidgetDpr(widget);
    if (radius > 0 && (first || last)) {
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(brush);
        painter->drawPath(roundedCornerPath(QRectF(rect), first, first, last, last, radius));
        painter->restore();
    } else {
        painter->fillRect(rect, brush);
    }
}
} // namespace

// Walks clockwise from the top edge; a rounded corner is a quadratic curve with its control point
// at the corner, and an unrounded one runs to the corner itself. An empty rectangle gives an empty
// path.
QPainterPath roundedCornerPath(const QRectF& rect, bool tl, bool tr, bool br, bool bl, double radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    if (radius <= 0 || !(tl || tr || br || bl)) {
        path.addRect(rect);
        return path;
    }
    const double left = rect.left(), top = rect.top(), right = rect.left() + rect.width(),
                 bottom = rect.top() + rect.height();
    // Limits the radius to half the shorter side, so that neighbouring curves cannot cross: in a
    // 20 by 10 rectangle a radius of 8 becomes 5.
    const double r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
    path.moveTo(left + (tl ? r : 0), top);
    path.lineTo(right - (tr ? r : 0), top);
    if (tr)
        path.quadTo(right, top, right, top + r);
    path.lineTo(right, bottom - (br ? r : 0));
    if (br)
        path.quadTo(right, bottom, right - r, bottom);
    path.lineTo(left + (bl ? r : 0), bottom);
    if (bl)
        path.quadTo(left, bottom, left, bottom - r);
    path.lineTo(left, top + (tl ? r : 0));
    if (tl)
        path.quadTo(left, top, left + r, top);
    path.closeSubpath();
    return path;
}

// Rounds the corners of the target that coincide with corners of the frame's contents. Before
// Windows 11, in a combo popup or without a themed frame it falls through to the end and removes
// an earlier mask.
void updateItemViewMask(const QWidget* constWidget)
{
    auto* widget = const_cast<QWidget*>(constWidget);
    if (!widget)
        return;
    QAbstractItemView* view = itemViewFor(widget);
    if (!isPreWindows11 && !app_theme::isInComboPopup(widget)) {
        QFrame* frame = view ? findThemedFrame(view) : nullptr;
        if (frame) {
            QWidget* target = itemViewMaskTarget(widget, view);
            if (!target)
                return;
            const QRect contents = frame->contentsRect();
            // mapTo needs the frame to be the target itself or one of its ancestors, which holds
            // because the frame was found by walking up from the view.
            const QRect T(target->mapTo(frame, QPoint(0, 0)), target->size());
            // One pixel of difference is tolerated. With contents at 1,1 of 398 by 298 and a
            // viewport at 1,31 of 398 by 268, the left, right and bottom edges match but the top
            // does not, so the two bottom corners are rounded.
            const bool left = std::abs(T.left() - contents.left()) <= 1;
            const bool top = std::abs(T.top() - contents.top()) <= 1;
            const bool right = std::abs(T.right() - contents.right()) <= 1;
            const bool bottom = std::abs(T.bottom() - contents.bottom()) <= 1;
            applyItemViewMask(target, left && top, right && top, right && bottom, left && bottom,
                              8 * app_theme::getWidgetDpr(widget));
            return;
        }
    }
    clearItemViewMasks(widget, view);
}

// A usable background from the model wins over selection and hover. Of a brush just the colour is
// kept, so a pattern is lost; an invalid colour or an empty brush falls through to the state
// colours, where selection comes before hover.
QColor itemBackgroundColor(const QStyleOptionViewItem& option)
{
    const QVariant bg = option.index.data(Qt::BackgroundRole);
    if (bg.isValid()) {
        if (bg.canConvert<QColor>() && bg.value<QColor>().isValid())
            return bg.value<QColor>();
        if (bg.canConvert<QBrush>() && bg.value<QBrush>().style() != Qt::NoBrush)
            return bg.value<QBrush>().color();
    }
    if (option.state & QStyle::State_Selected)
        return getColor(option.state & QStyle::State_Active ? 54 : 55);
    if (option.state & QStyle::State_MouseOver)
        return getColor(53);
    return getColor(52);
}

namespace {
// A missing value or one that is not a number counts as fully opaque.
float opacityOf(const QVariant& v)
{
    bool ok = false;
    const float f = v.toFloat(&ok);
    return v.isValid() && ok ? f : 1.0f;
}
} // namespace

float itemOpacity(const QStyleOptionViewItem& option)
{
    return opacityOf(option.index.data(Qt::UserRole + 5000));
}

MaterialItemViewStyle::MaterialItemViewStyle(const MaterialStyle& style) : m_style(style) {}

bool MaterialItemViewStyle::drawControl_itemview_item(const QStyleOptionViewItem* option, QPainter* painter,
                                                      const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    const QVariant opacityRole = option->index.data(Qt::UserRole + 5000);
    const float opacity = opacityOf(opacityRole);
    // Done at every paint, so the mask follows a resize or move of the view without a separate
    // event handler.
    updateItemViewMask(widget);
    painter->save();
    // In a popup, selected and hovered rows share one colour, and itemBackgroundColor is not
    // consulted. A brush in the option takes precedence in both cases.
    const bool popup = app_theme::isInComboPopup(const_cast<QWidget*>(widget));
    QBrush brush;
    if (option->backgroundBrush.style() != Qt::NoBrush)
        brush = option->backgroundBrush;
    else if (popup)
        brush = getColor(option->state & (QStyle::State_Selected | QStyle::State_MouseOver) ? 53 : 60);
    else
        brush = itemBackgroundColor(*option);
    fillItemBackground(painter, *option, widget, popup, option->rect, brush);
    painter->restore();

    // The text starts at the padding when there is no icon. With one, at a ratio of 1, it starts
    // at 5 + 17 + 5 = 27: margin, icon box and gap. sizeFromContents_itemview_item adds up the
    // same parts and has to change together with these.
    const double pad = (popup ? 8 : 12) * dpr;
    double x = option->rect.x() + pad;
    if (!option->icon.isNull()) {
        painter->save();
        painter->setOpacity(opacity);
        painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QRect I = m_style.proxy()->subElementRect(QStyle::SE_ItemViewItemDecoration, option, widget);
        option->icon.paint(painter, I, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
        painter->restore();
        x = I.x() + I.width() + 5 * dpr;
    }
    const QList<app_theme::TextRange> ranges =
        option->index.data(Qt::UserRole + 5001).value<QList<app_theme::TextRange>>();
    app_theme::drawItemText(painter, *option, widget, x, pad, ranges, {popup, dpr, opacityRole});
    return true;
}

// Draws nothing, as the row's background is filled in drawControl_itemview_item.
bool MaterialItemViewStyle::drawPrimitive_itemview_panel(const QStyleOption*, QPainter*, const QWidget*) const
{
    return false;
}

bool MaterialItemViewStyle::drawPrimitive_itemview_branch(const QStyleOption* option, QPainter* painter,
                                                          const QWidget* widget) const
{
    auto* opt = qstyleoption_cast<const QStyleOptionViewItem*>(option);
    if (!opt) {
        GLIM_ERROR(lcTheme);
        return true;
    }
    updateItemViewMask(widget);
    painter->save();
    QBrush brush = itemBackgroundColor(*opt);
    // The option's own brush applies to a row at rest; a selected or hovered row keeps the colour
    // found above.
    if (opt->backgroundBrush.style() != Qt::NoBrush &&
        !(opt->state & (QStyle::State_Selected | QStyle::State_MouseOver)))
        brush = opt->backgroundBrush;
    painter->fillRect(opt->rect, brush);
    painter->restore();
    // A row without children gets just the background. The two glyphs, for open and closed, are
    // private-use characters, so they have meaning only in the icon font set here.
    if (opt->state & QStyle::State_Children) {
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing, true);
        painter->setPen(app_theme::itemTextColor(*opt));
        painter->setBrush(Qt::NoBrush);
        painter->setFont(app_theme::iconFont(int(kBranch * app_theme::getWidgetDpr(widget))));
        painter->drawText(opt->rect, Qt::AlignCenter,
                          QString(QChar(opt->state & QStyle::State_Open ? 0xE928 : 0xE929)));
        painter->restore();
    }
    return true;
}

QRect MaterialItemViewStyle::subElementRect_itemview(QStyle::SubElement element, const QStyleOption* option,
                                                     const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    const QRect R = option->rect;
    switch (element) {
    // A square at the right edge, no taller than the header. In a 100 by 30 section at a ratio of
    // 1 it is 22 wide and starts at 99 - 22 + 1 = 78; the 1 is added because right() is the last
    // column inside.
    case QStyle::SE_HeaderArrow: {
        const int s = std::min(qRound(22 * dpr), R.height());
        return QRect(R.right() - s + 1, R.top() + (R.height() - s) / 2, s, s);
    }
    case QStyle::SE_TreeViewDisclosureItem:
        return QRect(R.left(), R.top(), int(kBranch * dpr), R.height());
    case QStyle::SE_ItemViewItemDecoration: {
        // Laid out for icons on the left; other positions keep the same box at the left edge.
        return QRect(int(R.left() + 5 * dpr), R.top(), int(kBranch * dpr), R.height());
    }
    // The whole rectangle is returned; the room for icon and padding is taken off when the text is
    // drawn.
    case QStyle::SE_ItemViewItemText:
    default:
        return R;
    }
}

// The fraction is cut off: a ratio of 1.25 gives 27, not 27.5.
int MaterialItemViewStyle::pixelMetric_itemview(const QWidget* widget) const
{
    return int(22 * app_theme::getWidgetDpr(widget));
}

QSize MaterialItemViewStyle::sizeFromContents_itemview_item(const QStyleOptionViewItem* option,
                                                            const QWidget* widget) const
{
    const double dpr = app_theme::getWidgetDpr(widget);
    const double pad = (app_theme::isInComboPopup(const_cast<QWidget*>(widget)) ? 8 : 12) * dpr;
    QFont font = option->font;
    font.setPixelSize(std::max(1, int(12 * dpr)));
    const QFontMetricsF fm(font);
    // With an icon at a ratio of 1 this is 17 + 10 + 12 = 39: the 27 before the text and the
    // padding after it. Without one it is the padding on both sides, 24.
    const double extra = option->icon.isNull() ? 2 * pad : kBranch * dpr + 2 * 5 * dpr + pad;
    // Wide enough for the painting to show the whole text: it elides to a whole-pixel width measured from the
    // rectangle's last pixel column (right()), so the advance is rounded up and one pixel added.
    const double advance = std::ceil(fm.horizontalAdvance(option->text));
    // A text 80.3 wide without an icon at a ratio of 1 gives 81 + 24 + 1 = 106. The height is the
    // font's plus 7 scaled pixels above and below.
    return QSize(int(std::ceil(advance + extra)) + 1, int(fm.height() + 2 * 7 * dpr));
}
