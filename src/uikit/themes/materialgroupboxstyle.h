#pragma once
// Group boxes of the application style: a rounded frame broken by the title at its top left.

class QPainter;
class QStyleOptionGroupBox;
class QWidget;

class MaterialGroupBoxStyle {
public:
    static bool drawComplexControl_groupbox(const QStyleOptionGroupBox* option, QPainter* painter,
                                            const QWidget* widget);
};
