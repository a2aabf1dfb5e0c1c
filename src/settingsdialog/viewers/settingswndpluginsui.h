/*
 * Builds the whole page in one pass, the left column first, then the right frame, and sets the
 * texts last. The form holds pointers only: ownership lies with the Qt parent tree under the
 * widget given to setupUi(). Its two stacks are independent, so whoever switches a tab has to
 * change the left and the right one together. The three right-hand pages get empty layouts here,
 * which ViewersCatalogList and ViewersInstallRequests later fill through layout().
 */
#pragma once
// The widget tree of the Viewers page: on the left the search box, the Local/Available tab strip and a stack of the
// installed table (with the add and help buttons) and the catalog list (with the Tasks button); on the right a
// framed column with the title line and a stack of the three right-hand pages, which the page fills itself.

#include "settingsdialog/capability/progressbutton.h"
#include "settingsdialog/capability/tabstrip.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

namespace Ui {
class SettingsWndPlugins {
public:
    // All of these stay null until setupUi() has run, and they dangle once the page widget is
    // destroyed.
    QHBoxLayout* _1 = nullptr;
    QWidget* widget_left = nullptr;
    QVBoxLayout* _ = nullptr;
    QLineEdit* lineEdit_search = nullptr;
    TabContainer* widget_tabs = nullptr;
    QHBoxLayout* _4 = nullptr;
    TabButton* pushButton_tab_local = nullptr;
    TabButton* pushButton_tab_avail = nullptr;
    QStackedWidget* stackedWidget_left = nullptr;
    QWidget* page_left_local = nullptr;
    QVBoxLayout* _5 = nullptr;
    QTableView* tableView = nullptr;
    QWidget* widget_local_bottom_actions = nullptr;
    QHBoxLayout* _6 = nullptr;
    QPushButton* pushButton_add_local = nullptr;
    QPushButton* pushButton_help = nullptr;
    QWidget* page_left_avail = nullptr;
    QVBoxLayout* _7 = nullptr;
    QListView* listView_available = nullptr;
    ProgressButton* pushButton_nav_tasks = nullptr;
    QFrame* frame_right = nullptr;
    QVBoxLayout* _2 = nullptr;
    QWidget* wnd_right_title = nullptr;
    QHBoxLayout* _9 = nullptr;
    QLabel* label_group_title_right = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QWidget* page_local = nullptr;
    QVBoxLayout* _10 = nullptr;
    QWidget* page_available_discover = nullptr;
    QVBoxLayout* _11 = nullptr;
    QWidget* page_available_tasks = nullptr;
    QVBoxLayout* _12 = nullptr;

    void setupUi(QWidget* w)
    {
        if (w->objectName().isEmpty())
            w->setObjectName("SettingsWndPlugins");
        w->resize(592, 467);
        _1 = named(new QHBoxLayout(w), "_1");

        widget_left = named(new QWidget(w), "widget_left");
        _ = named(new QVBoxLayout(widget_left), "_");
        lineEdit_search = named(new QLineEdit(widget_left), "lineEdit_search");
        _->addWidget(lineEdit_search);
        widget_tabs = named(new TabContainer(widget_left), "widget_tabs");
        _4 = named(new QHBoxLayout(widget_tabs), "_4");
        pushButton_tab_local = named(new TabButton(widget_tabs), "pushButton_tab_local");
        // Checkable lets a tab button stay down as the mark of the current tab. The form checks
        // neither of them, so the starting tab is the page's choice.
        pushButton_tab_local->setCheckable(true);
        _4->addWidget(pushButton_tab_local);
        pushButton_tab_avail = named(new TabButton(widget_tabs), "pushButton_tab_avail");
        pushButton_tab_avail->setCheckable(true);
        _4->addWidget(pushButton_tab_avail);
        _->addWidget(widget_tabs);
        stackedWidget_left = named(new QStackedWidget(widget_left), "stackedWidget_left");
        page_left_local = named(new QWidget(), "page_left_local");
        _5 = named(new QVBoxLayout(page_left_local), "_5");
        tableView = named(new QTableView(page_left_local), "tableView");
        _5->addWidget(tableView);
        // The add and help buttons belong to the Local page of the stack, not to the left column,
        // so they disappear together with the table when the other page is shown.
        widget_local_bottom_actions = named(new QWidget(page_left_local), "widget_local_bottom_actions");
        _6 = named(new QHBoxLayout(widget_local_bottom_actions), "_6");
        pushButton_add_local = named(new QPushButton(widget_local_bottom_actions), "pushButton_add_local");
        _6->addWidget(pushButton_add_local);
        // A spacer with no size of its own that still expands: it asks for no room in a narrow
        // column and otherwise pushes the help button to the right edge.
        _6->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
        pushButton_help = named(new QPushButton(widget_local_bottom_actions), "pushButton_help");
        _6->addWidget(pushButton_help);
        _5->addWidget(widget_local_bottom_actions);
        stackedWidget_left->addWidget(page_left_local);
        // Second page of the left stack, index 1; the installed table is index 0.
        page_left_avail = named(new QWidget(), "page_left_avail");
        _7 = named(new QVBoxLayout(page_left_avail), "_7");
        listView_available = named(new QListView(page_left_avail), "listView_available");
        _7->addWidget(listView_available);
        // Sits below the list inside the catalog page. ViewersInstallRequests::onProgress()
        // rewrites its text and progress while a catalog install runs.
        pushButton_nav_tasks = named(new ProgressButton(page_left_avail), "pushButton_nav_tasks");
        _7->addWidget(pushButton_nav_tasks);
        stackedWidget_left->addWidget(page_left_avail);
        _->addWidget(stackedWidget_left);
        // Neither column is given a stretch factor, so the split of the width follows from the
        // size hints and policies of the two widgets.
        _1->addWidget(widget_left);

        frame_right = named(new QFrame(w), "frame_right");
        _2 = named(new QVBoxLayout(frame_right), "_2");
        wnd_right_title = named(new QWidget(frame_right), "wnd_right_title");
        _9 = named(new QHBoxLayout(wnd_right_title), "_9");
        label_group_title_right = named(new QLabel(wnd_right_title), "label_group_title_right");
        _9->addWidget(label_group_title_right);
        _9->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        _2->addWidget(wnd_right_title);
        stackedWidget = named(new QStackedWidget(frame_right), "stackedWidget");
        // The right-hand pages have the indexes 0 local, 1 discover and 2 tasks.
        // ViewersCatalogList tells the current one by its pointer, so its check does not depend on
        // this order.
        page_local = named(new QWidget(), "page_local");
        _10 = named(new QVBoxLayout(page_local), "_10");
        stackedWidget->addWidget(page_local);
        page_available_discover = named(new QWidget(), "page_available_discover");
        // This layout must exist although it is empty: ViewersCatalogList::init() calls
        // layout()->addWidget() on the page without a null check, and
        // ViewersInstallRequests::initTasks() does the same with the tasks page.
        _11 = named(new QVBoxLayout(page_available_discover), "_11");
        stackedWidget->addWidget(page_available_discover);
        page_available_tasks = named(new QWidget(), "page_available_tasks");
        _12 = named(new QVBoxLayout(page_available_tasks), "_12");
        stackedWidget->addWidget(page_available_tasks);
        _2->addWidget(stackedWidget);
        _1->addWidget(frame_right);

        // Has to follow the construction of both columns, because it dereferences buttons and
        // labels from each of them.
        retranslateUi();
        QMetaObject::connectSlotsByName(w);
    }

    // Can be called again after a language change. It then also puts the Tasks button back to its
    // plain caption, without a percentage, and the right title back to "Local" whichever tab is
    // open, so the caller has to set those two again.
    void retranslateUi()
    {
        pushButton_tab_local->setText(tr("Local"));
        pushButton_tab_avail->setText(tr("Available"));
        pushButton_add_local->setText(tr("Add from local"));
        pushButton_help->setText(QString());
        pushButton_nav_tasks->setText(tr("Tasks"));
        label_group_title_right->setText(tr("Local"));
    }

private:
    // Looks texts up under the fixed context "SettingsWndPlugins". Texts passed to it must be
    // literals known to the translation file; an unknown one comes back unchanged.
    static QString tr(const char* text) { return QCoreApplication::translate("SettingsWndPlugins", text); }
    // As a class member it hides a function of the same name in namespace Ui, so this header and
    // the one with the pane forms can be included together without a clash.
    template <class T> static T* named(T* object, const char* name)
    {
        object->setObjectName(name);
        return object;
    }
};
} // namespace Ui
