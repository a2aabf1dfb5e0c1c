#pragma once
// Header views of the application style: one flat band in the view colour with a thin line under it; only the outer
// top corners are rounded so the header lines up with a view clipped by a rounded mask.

#include <QStyle>

class MaterialStyle;
class QStyleOptionHeader;

class MaterialHeaderStyle {
public:
    explicit MaterialHeaderStyle(const MaterialStyle& style);

    bool drawControl_itemview_headerSection(const QStyleOptionHeader* option, QPainter* painter,
                                            const QWidget* widget) const;
    bool drawControl_itemview_headerLabel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    bool drawControl_itemview_headerEmptyArea(const QStyleOption* option, QPainter* painter,
                                              const QWidget* widget) const;
    bool drawPrimitive_itemview_headerArrow(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    QSize sizeFromContents_itemview_headerSection(const QStyleOptionHeader* option, const QSize& size,
                                                  const QWidget* widget) const;

private:
    const MaterialStyle& m_style;
};
