#pragma once
// Spin boxes of the application style: the field of a line edit with up and down chevrons at its end.

class MaterialStyle;
class QPainter;
class QStyleOptionSpinBox;
class QWidget;

class MaterialSpinBoxStyle {
public:
    explicit MaterialSpinBoxStyle(const MaterialStyle& style);

    bool drawComplexControl_spinbox(const QStyleOptionSpinBox* option, QPainter* painter, const QWidget* widget) const;

private:
    const MaterialStyle& m_style;
};
