#pragma once
// Splitter handles of the application style: a thin line, with a grip while hovered or pressed.

class QPainter;
class QStyleOption;
class QWidget;

class MaterialSplitterStyle {
public:
    static bool drawControl_splitter(const QStyleOption* option, QPainter* painter, const QWidget* widget);
};
