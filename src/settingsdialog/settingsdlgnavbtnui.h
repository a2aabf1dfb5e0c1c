/*
 * Builds the entry's labels and their row layout on a given widget and publishes them as plain
 * pointers. The entry calls setupUi once in its constructor, before it touches a label; texts,
 * fonts and widths come later from the entry itself.
 */
#pragma once
// The widget tree of one navigation entry: five labels in a row (margin, glyph, gap, text, margin).

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QWidget>

namespace Ui {
class SettingsDlgNavBtn {
public:
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* label_l = nullptr;
    QLabel* label_icon = nullptr;
    QLabel* label_m = nullptr;
    QLabel* label_text = nullptr;
    QLabel* label_r = nullptr;

    void setupUi(QWidget* w)
    {
        if (w->objectName().isEmpty())
            w->setObjectName("SettingsDlgNavBtn");
        w->resize(337, 74);
        horizontalLayout = new QHBoxLayout(w);
        horizontalLayout->setObjectName("horizontalLayout");
        // The order of these calls is the order from left to right, because add appends to the
        // layout. The layout must therefore exist first.
        label_l = add(w, "label_l");
        label_icon = add(w, "label_icon");
        label_m = add(w, "label_m");
        label_text = add(w, "label_text");
        label_r = add(w, "label_r");
        retranslateUi(w);
        QMetaObject::connectSlotsByName(w);
    }

    void retranslateUi(QWidget*)
    {
        for (QLabel* l : {label_l, label_icon, label_m, label_text, label_r})
            l->setText(QString());
    }

private:
    QLabel* add(QWidget* w, const char* name)
    {
        // The parent widget owns the label, so deleting this Ui object does not delete it.
        auto* label = new QLabel(w);
        label->setObjectName(name);
        horizontalLayout->addWidget(label);
        return label;
    }
};
} // namespace Ui
