#pragma once
// Item views of the application style: row backgrounds, icons, item text with highlight runs, tree branch glyphs,
// item geometry and the rounded masks that keep a view inside a rounded frame.

#include <QColor>
#include <QPainterPath>
#include <QStyle>

class MaterialStyle;
class QStyleOptionViewItem;

class MaterialItemViewStyle {
public:
    explicit MaterialItemViewStyle(const MaterialStyle& style);

    bool drawControl_itemview_item(const QStyleOptionViewItem* option, QPainter* painter, const QWidget* widget) const;
    bool drawPrimitive_itemview_panel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    bool drawPrimitive_itemview_branch(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    QRect subElementRect_itemview(QStyle::SubElement element, const QStyleOption* option, const QWidget* widget) const;
    int pixelMetric_itemview(const QWidget* widget) const;
    QSize sizeFromContents_itemview_item(const QStyleOptionViewItem* option, const QWidget* widget) const;

private:
    const MaterialStyle& m_style;
};

// Shared by the item view and header drawing.
QPainterPath roundedCornerPath(const QRectF& rect, bool topLeft, bool topRight, bool bottomRight, bool bottomLeft,
                               double radius);
void updateItemViewMask(const QWidget* widget);
QColor itemBackgroundColor(const QStyleOptionViewItem& option);
float itemOpacity(const QStyleOptionViewItem& option);
