/*
 * Builds the dialog's widgets in one pass and keeps a pointer to each. The dialog's grid holds
 * wnd_bg, which stacks the title bar above an empty area for content. All pointers are null until
 * setupUi has run, so it must come before any use of them.
 */
#pragma once
// The widget tree of the frameless dialog frame. The pointers belong to their Qt parents; deleting the record
// deletes none of them.

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

class BaseDlgUi {
public:
    QGridLayout* Layout = nullptr;
    // The visible card; the margins of Layout around it are left for the caller to set.
    QWidget* wnd_bg = nullptr;
    QVBoxLayout* Layout_bg = nullptr;
    QWidget* wnd_title = nullptr;
    QHBoxLayout* Layout_title = nullptr;
    // Hiding this also removes the spacer inside it, so the title moves to the left.
    QWidget* widget_left = nullptr;
    QHBoxLayout* Layout_title_left = nullptr;
    QSpacerItem* spacer_left = nullptr;
    QLabel* label_title_text = nullptr;
    QWidget* widget_right = nullptr;
    QHBoxLayout* Layout_title_right_btns = nullptr;
    QSpacerItem* spacer_right = nullptr;
    QPushButton* pushButton_close = nullptr;
    QWidget* widget = nullptr;
    // Starts empty; content widgets are added here.
    QGridLayout* Layout_child = nullptr;

    // Expects a non-null dialog that has no layout yet, and is meant to run once per dialog.
    void setupUi(QDialog* dlg)
    {
        // A name chosen by the caller is kept, so style rules bound to it still match.
        if (dlg->objectName().isEmpty())
            dlg->setObjectName("BaseDlg");
        dlg->resize(326, 230);
        Layout = new QGridLayout(dlg);
        Layout->setObjectName("Layout");
        Layout->setSpacing(0);
        wnd_bg = new QWidget(dlg);
        wnd_bg->setObjectName("wnd_bg");
        wnd_bg->setAutoFillBackground(false);
        Layout_bg = new QVBoxLayout(wnd_bg);
        Layout_bg->setObjectName("Layout_bg");
        Layout_bg->setSpacing(0);
        // One pixel on each side stays free of children, leaving room for a border.
        Layout_bg->setContentsMargins(1, 1, 1, 1);

        wnd_title = new QWidget(wnd_bg);
        wnd_title->setObjectName("wnd_title");
        Layout_title = new QHBoxLayout(wnd_title);
        Layout_title->setObjectName("Layout_title");
        Layout_title->setSpacing(0);
        Layout_title->setContentsMargins(0, 0, 0, 0);

        widget_left = new QWidget(wnd_title);
        widget_left->setObjectName("widget_left");
        widget_left->setMinimumSize(0, 0);
        Layout_title_left = new QHBoxLayout(widget_left);
        Layout_title_left->setObjectName("Layout_title_left");
        Layout_title_left->setSpacing(0);
        Layout_title_left->setContentsMargins(0, 0, 0, 0);
        // This spacer and spacer_right both expand, so they share the spare width and hold the
        // title near the middle.
        spacer_left = new QSpacerItem(215, 23, QSizePolicy::Expanding, QSizePolicy::Minimum);
        Layout_title_left->addItem(spacer_left);
        Layout_title->addWidget(widget_left);

        label_title_text = new QLabel(wnd_title);
        label_title_text->setObjectName("label_title_text");
        Layout_title->addWidget(label_title_text);

        widget_right = new QWidget(wnd_title);
        widget_right->setObjectName("widget_right");
        widget_right->setMinimumSize(0, 0);
        Layout_title_right_btns = new QHBoxLayout(widget_right);
        Layout_title_right_btns->setObjectName("Layout_title_right_btns");
        Layout_title_right_btns->setSpacing(0);
        Layout_title_right_btns->setContentsMargins(0, 0, 0, 0);
        spacer_right = new QSpacerItem(214, 23, QSizePolicy::Expanding, QSizePolicy::Minimum);
        Layout_title_right_btns->addItem(spacer_right);
        pushButton_close = new QPushButton(widget_right);
        pushButton_close->setObjectName("pushButton_close");
        Layout_title_right_btns->addWidget(pushButton_close);
        Layout_title->addWidget(widget_right);
        Layout_bg->addWidget(wnd_title);

        widget = new QWidget(wnd_bg);
        widget->setObjectName("widget");
        Layout_child = new QGridLayout(widget);
        Layout_child->setObjectName("Layout_child");
        Layout_child->setSpacing(0);
        Layout_child->setContentsMargins(0, 0, 0, 0);
        Layout_bg->addWidget(widget);

        Layout->addWidget(wnd_bg, 0, 0, 1, 1);
        label_title_text->setText(QString());
        // Has to come last: it finds slots named on_object_signal through the object names of the
        // children, so they must exist and be named by now.
        QMetaObject::connectSlotsByName(dlg);
    }
};
