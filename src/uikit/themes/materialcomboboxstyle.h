#pragma once
// Combo boxes of the application style: the field with its chevron and current text, the popup's geometry and the
// editor of an editable box.

#include <QStyle>

class MaterialStyle;
class QLineEdit;
class QStyleOptionComboBox;

class MaterialComboBoxStyle {
public:
    explicit MaterialComboBoxStyle(const MaterialStyle& style);

    bool drawComplexControl_combobox(const QStyleOptionComboBox* option, QPainter* painter,
                                     const QWidget* widget) const;
    bool drawControl_combobox_label(const QStyleOptionComboBox* option, QPainter* painter, const QWidget* widget) const;
    QRect subControlRect_combobox(const QStyleOptionComboBox* option, QStyle::SubControl sc,
                                  const QWidget* widget) const;
    QSize sizeFromContents_combobox(const QStyleOptionComboBox* option, const QWidget* widget) const;
    void polish_combobox_lineedit(QLineEdit* lineEdit) const;

private:
    const MaterialStyle& m_style;
};
