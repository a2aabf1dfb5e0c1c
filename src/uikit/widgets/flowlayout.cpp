/*
 * One pass, doLayout(), both measures and places the items: heightForWidth() runs it without
 * moving anything, and setGeometry() runs it again to move them, so the same width gives the same
 * rows both times. Style-dependent spacing is looked up on each pass instead of being stored. The
 * layout owns its items from addItem() until takeAt() hands them out.
 */
#include "uikit/widgets/flowlayout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent), hSpace(hSpacing), vSpace(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::FlowLayout(int margin, int hSpacing, int vSpacing) : hSpace(hSpacing), vSpace(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::~FlowLayout()
{
    // Frees the layout items, not the widgets they wrap. takeAt(0) returns null once the list is
    // empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    itemList.append(item);
}

int FlowLayout::count() const
{
    return int(itemList.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < itemList.size() ? itemList.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= itemList.size())
        return nullptr;
    return itemList.takeAt(index);
}

void FlowLayout::setSpacing(int spacing)
{
    hSpace = spacing;
    vSpace = spacing;
    invalidate();
}

void FlowLayout::setHorizontalSpacing(int spacing)
{
    hSpace = spacing;
    invalidate();
}

void FlowLayout::setVerticalSpacing(int spacing)
{
    vSpace = spacing;
    invalidate();
}

int FlowLayout::horizontalSpacing() const
{
    return hSpace >= 0 ? hSpace : smartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::verticalSpacing() const
{
    return vSpace >= 0 ? vSpace : smartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), true);
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

QSize FlowLayout::sizeHint() const
{
    // Covers the largest single item only; the height of the wrapped rows comes from
    // heightForWidth().
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    // Width and height grow separately: minimums of 80x20 and 30x40 give 80x40.
    for (const QLayoutItem* item : itemList)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    size += QSize(m.left() + m.right(), m.top() + m.bottom());
    return size;
}

int FlowLayout::doLayout(const QRect& rect, bool testOnly) const
{
    int left, top, right, bottom;
    getContentsMargins(&left, &top, &right, &bottom);
    const QRect E = rect.adjusted(+left, +top, -right, -bottom);
    int x = E.x();
    int y = E.y();
    int lineHeight = 0;
    for (QLayoutItem* item : itemList) {
        const QWidget* wid = item->widget();
        int sx = horizontalSpacing();
        if (sx == -1 && wid)
            sx = wid->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
        int sy = verticalSpacing();
        if (sy == -1 && wid)
            sy = wid->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Vertical);
        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + sx;
        // The gap after an item needs no room, so sx is taken off again. The first item of a row
        // stays there even when it is too wide. With width 100, no margins, spacing 5 and 40x20
        // items, two start at x 0 and 45; the third would reach 130, so it moves to x 0, y 25.
        if (nextX - sx > E.right() && lineHeight > 0) {
            x = E.x();
            y = y + lineHeight + sy;
            nextX = x + hint.width() + sx;
            lineHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = std::max(lineHeight, hint.height());
    }
    // y already includes the top margin, so only the bottom one is added; the example above gives
    // 25 + 20 = 45.
    return y + lineHeight - rect.y() + bottom;
}

// Without a parent the result is -1, which makes doLayout() ask the style of each item's widget. A
// nested layout takes its parent layout's spacing.
int FlowLayout::smartSpacing(QStyle::PixelMetric pm) const
{
    QObject* parentObject = parent();
    if (!parentObject)
        return -1;
    if (parentObject->isWidgetType()) {
        auto* pw = static_cast<QWidget*>(parentObject);
        return pw->style()->pixelMetric(pm, nullptr, pw);
    }
    return static_cast<QLayout*>(parentObject)->spacing();
}
