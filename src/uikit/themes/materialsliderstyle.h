#pragma once
// Scroll bars (arrowless, slider only) and sliders (thin groove, two-disc handle) of the application style.

#include <QStyle>

class MaterialStyle;
class QStyleOptionSlider;

class MaterialSliderStyle {
public:
    explicit MaterialSliderStyle(const MaterialStyle& style);

    bool drawComplexControl_scrollbar(const QStyleOptionSlider* option, QPainter* painter, const QWidget* widget) const;
    QRect subControlRect_scrollbar(const QStyleOptionSlider* option, QStyle::SubControl sc,
                                   const QWidget* widget) const;
    bool drawComplexControl_slider(const QStyleOptionSlider* option, QPainter* painter, const QWidget* widget) const;
    QRect subControlRect_slider(const QStyleOptionSlider* option, QStyle::SubControl sc, const QWidget* widget) const;

private:
    const MaterialStyle& m_style;
};
