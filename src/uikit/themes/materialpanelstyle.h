#pragma once
// The panels and frames of the application style: line edits, text editors, menus, frames (including combo popups
// and separator lines) and the scroll corner.

#include <QStyle>

class MaterialStyle;
class QStyleOptionMenuItem;

class MaterialPanelStyle {
public:
    explicit MaterialPanelStyle(const MaterialStyle& style);

    bool drawPrimitive_lineedit_panel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    QRect subElementRect_lineedit(const QStyleOption* option, const QWidget* widget) const;
    QIcon standardIcon_lineedit_clear(const QWidget* widget) const;
    static QPixmap clearGlyphPixmap(const QSize& size, double dpr, const QColor& color);
    bool drawPrimitive_textedit_frame(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    bool drawPrimitive_frame(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    bool drawPrimitive_menu_panel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    bool drawPrimitive_menu_frame(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    QSize sizeFromContents_menu_item(const QStyleOptionMenuItem* option, const QSize& size,
                                     const QWidget* widget) const;
    bool drawControl_menu_item(const QStyleOptionMenuItem* option, QPainter* painter, const QWidget* widget) const;
    void polish_popup(QWidget* widget) const;
    bool drawPrimitive_scrollarea_corner(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    // The box of a line edit or text editor; the spin box draws its field with it too.
    static void drawFieldBox(QPainter* painter, const QRectF& rect, const QColor& fill, const QColor& border,
                             double radius, double dpr);

private:
    const MaterialStyle& m_style;
};
