/*
 * Builds the whole tree in one setupUi call, creating each container before the widgets that go
 * into it; the order of the add calls is the order on screen. The member pointers are null until
 * then, so neither they nor retranslateUi may be used earlier. Each widget is created with a
 * parent and each layout or spacer ends up inside another layout or a widget, so Qt frees them
 * with the dialog and the class deletes nothing itself.
 */
#pragma once
// The widget tree of the settings dialog: the navigation column (header, spacer label, eight entries), the title
// area and page stack on the right, and the bottom bar with the message line and the two buttons. Texts, sizes and
// colours are the dialog's business.

#include "settingsdialog/settingsdlgnavbtn.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Ui {
class SettingsDlg {
public:
    // The dialog's own layout, one column with two rows: row 0 holds the navigation and the
    // right-hand column, row 1 the bottom bar.
    QGridLayout* gridLayout_2 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QWidget* wnd_nav_btns = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    ::SettingsDlgNavBtn* pushButton_title = nullptr;
    QLabel* label_spacer = nullptr;
    ::SettingsDlgNavBtn* pushButton_general = nullptr;
    ::SettingsDlgNavBtn* pushButton_keyboard = nullptr;
    ::SettingsDlgNavBtn* pushButton_file_type = nullptr;
    ::SettingsDlgNavBtn* pushButton_plugins = nullptr;
    ::SettingsDlgNavBtn* pushButton_controls = nullptr;
    ::SettingsDlgNavBtn* pushButton_script = nullptr;
    ::SettingsDlgNavBtn* pushButton_system = nullptr;
    ::SettingsDlgNavBtn* pushButton_explorers = nullptr;
    // A spacer is no QObject and has no parent; the layout it is added to owns it and deletes it.
    QSpacerItem* verticalSpacer = nullptr;
    QVBoxLayout* verticalLayout_right = nullptr;
    QWidget* widget_titlebar = nullptr;
    QGridLayout* gridLayout = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QWidget* widget_btm = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* label_msg = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QLabel* label_msg_close = nullptr;
    QPushButton* pushButton_confirm = nullptr;
    QPushButton* pushButton_close = nullptr;

    void setupUi(QDialog* dlg)
    {
        // A name the caller has already given the dialog is kept.
        if (dlg->objectName().isEmpty())
            dlg->setObjectName("SettingsDlg");
        dlg->resize(667, 422);
        gridLayout_2 = new QGridLayout(dlg);
        gridLayout_2->setObjectName("gridLayout_2");
        // Made without a parent because the dialog already has gridLayout_2 as its layout and a
        // widget takes only one; the addLayout call further down gives it its place and its owner.
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName("horizontalLayout");
        wnd_nav_btns = new QWidget(dlg);
        wnd_nav_btns->setObjectName("wnd_nav_btns");
        wnd_nav_btns->setMinimumSize(50, 0);
        verticalLayout = new QVBoxLayout(wnd_nav_btns);
        verticalLayout->setObjectName("verticalLayout");
        // With no spacing and no margins the entries touch each other and fill the column's full
        // width.
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        // navButton appends to verticalLayout at once, so it needs wnd_nav_btns and verticalLayout
        // to exist, and moving one of these calls moves the entry on screen.
        pushButton_title = navButton("pushButton_title");
        label_spacer = new QLabel(wnd_nav_btns);
        label_spacer->setObjectName("label_spacer");
        verticalLayout->addWidget(label_spacer);
        pushButton_general = navButton("pushButton_general");
        pushButton_keyboard = navButton("pushButton_keyboard");
        pushButton_file_type = navButton("pushButton_file_type");
        pushButton_plugins = navButton("pushButton_plugins");
        pushButton_controls = navButton("pushButton_controls");
        pushButton_script = navButton("pushButton_script");
        pushButton_system = navButton("pushButton_system");
        pushButton_explorers = navButton("pushButton_explorers");
        // Expanding vertically, it takes the spare height below the last entry; without it the
        // column would spread that height among the buttons and the label.
        verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout->addItem(verticalSpacer);
        horizontalLayout->addWidget(wnd_nav_btns);

        verticalLayout_right = new QVBoxLayout();
        verticalLayout_right->setObjectName("verticalLayout_right");
        widget_titlebar = new QWidget(dlg);
        widget_titlebar->setObjectName("widget_titlebar");
        gridLayout = new QGridLayout(widget_titlebar);
        gridLayout->setObjectName("gridLayout");
        verticalLayout_right->addWidget(widget_titlebar);
        // The stack starts without pages, so its current index is -1 and its current widget null
        // until one is added.
        stackedWidget = new QStackedWidget(dlg);
        stackedWidget->setObjectName("stackedWidget");
        verticalLayout_right->addWidget(stackedWidget);
        horizontalLayout->addLayout(verticalLayout_right);
        gridLayout_2->addLayout(horizontalLayout, 0, 0, 1, 1);

        widget_btm = new QWidget(dlg);
        widget_btm->setObjectName("widget_btm");
        horizontalLayout_2 = new QHBoxLayout(widget_btm);
        horizontalLayout_2->setObjectName("horizontalLayout_2");
        label_msg = new QLabel(widget_btm);
        label_msg->setObjectName("label_msg");
        horizontalLayout_2->addWidget(label_msg);
        // Takes the spare width of the bar, which keeps label_msg at the left and pushes
        // label_msg_close and the two buttons to the right.
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout_2->addItem(horizontalSpacer);
        label_msg_close = new QLabel(widget_btm);
        label_msg_close->setObjectName("label_msg_close");
        horizontalLayout_2->addWidget(label_msg_close);
        pushButton_confirm = new QPushButton(widget_btm);
        pushButton_confirm->setObjectName("pushButton_confirm");
        horizontalLayout_2->addWidget(pushButton_confirm);
        pushButton_close = new QPushButton(widget_btm);
        pushButton_close->setObjectName("pushButton_close");
        horizontalLayout_2->addWidget(pushButton_close);
        gridLayout_2->addWidget(widget_btm, 1, 0, 1, 1);

        // Has to come after the labels and buttons are created, since retranslateUi dereferences
        // them without a null check.
        retranslateUi(dlg);
        // Connects slots of the dialog named on_<object name>_<signal> to the children bearing
        // those names. It sees just the children that exist and are named by now, so pages added
        // to the stack later are not covered, and changing an object name above silently drops a
        // matching slot.
        QMetaObject::connectSlotsByName(dlg);
    }

    // Empties three labels and two buttons, so calling it again later wipes whatever text the
    // dialog has put there; the navigation entries are left alone.
    void retranslateUi(QDialog*)
    {
        for (QLabel* l : {label_spacer, label_msg, label_msg_close})
            l->setText(QString());
        pushButton_confirm->setText(QString());
        pushButton_close->setText(QString());
    }

private:
    ::SettingsDlgNavBtn* navButton(const char* name)
    {
        auto* b = new ::SettingsDlgNavBtn(wnd_nav_btns);
        b->setObjectName(name);
        // Width is left free and height is at least 30, a fixed number that takes no scale into
        // account.
        b->setMinimumSize(0, 30);
        verticalLayout->addWidget(b);
        return b;
    }
};
} // namespace Ui
