/*
 * Two plain structs of raw pointers, each with a setupUi() that builds one pane's widgets on a
 * widget passed in by the caller. Qt's parent tree owns what is built, so the structs delete
 * nothing and their pointers last only as long as that widget. Both forms have the same shape: a
 * stack with the placeholder at index 0 and the display page at index 1, whose container layout is
 * left empty for the detail panel. setupUi() has to run before any member is used, since they are
 * all null until then.
 */
#pragma once
// The forms of the Viewers page's two detail panes. Each shows a placeholder page or the display page, which holds
// the capability detail panel (made by the pane) and a row of buttons.

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace Ui {

// Names the object and hands back the same pointer with its own type, so creating, naming and
// storing fit in one statement. The names serve style sheet selectors, findChild() and
// connectSlotsByName().
template <class T> T* named(T* object, const char* name)
{
    object->setObjectName(name);
    return object;
}

// The installed plug-in's pane: the detail panel and a footer of an "Enabled" box (added by the pane) and delete.
class SettingsWndPluginsLocal {
public:
    QVBoxLayout* _1 = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QWidget* page_placeholder = nullptr;
    QVBoxLayout* _2 = nullptr;
    QLabel* label_local_detail_placeholder = nullptr;
    QWidget* page_display = nullptr;
    QVBoxLayout* _3 = nullptr;
    QWidget* widget_detail_container = nullptr;
    QVBoxLayout* verticalLayout_container = nullptr;
    QWidget* widget_detail_actions = nullptr;
    QHBoxLayout* _9 = nullptr;
    QPushButton* pushButton_detail_del = nullptr;

    void setupUi(QWidget* w)
    {
        // A name the caller has already given is kept; otherwise the widget gets the class name.
        if (w->objectName().isEmpty())
            w->setObjectName("SettingsWndPluginsLocal");
        w->resize(629, 453);
        // A layout constructed on a widget installs itself there, and a widget holds only one, so
        // setupUi() is meant for one run per widget.
        _1 = named(new QVBoxLayout(w), "_1");
        stackedWidget = named(new QStackedWidget(w), "stackedWidget");
        // Created without a parent; addWidget() on the stack further down reparents the page, and
        // from then on the stack owns it.
        page_placeholder = named(new QWidget(), "page_placeholder");
        _2 = named(new QVBoxLayout(page_placeholder), "_2");
        label_local_detail_placeholder = named(new QLabel(page_placeholder), "label_local_detail_placeholder");
        _2->addWidget(label_local_detail_placeholder);
        stackedWidget->addWidget(page_placeholder);
        page_display = named(new QWidget(), "page_display");
        _3 = named(new QVBoxLayout(page_display), "_3");
        // Without spacing and margins the detail panel reaches the edges of the page.
        _3->setSpacing(0);
        _3->setContentsMargins(0, 0, 0, 0);
        widget_detail_container = named(new QWidget(page_display), "widget_detail_container");
        verticalLayout_container = named(new QVBoxLayout(widget_detail_container), "verticalLayout_container");
        verticalLayout_container->setSpacing(0);
        verticalLayout_container->setContentsMargins(0, 0, 0, 0);
        _3->addWidget(widget_detail_container);
        widget_detail_actions = named(new QWidget(page_display), "widget_detail_actions");
        _9 = named(new QHBoxLayout(widget_detail_actions), "_9");
        _9->setContentsMargins(0, 0, 0, 0);
        // The expanding spacer takes the spare width and holds the delete button at the right
        // edge. A widget inserted at index 0 of this layout lands at the left, while an appended
        // one lands beyond the button.
        _9->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        pushButton_detail_del = named(new QPushButton(widget_detail_actions), "pushButton_detail_del");
        _9->addWidget(pushButton_detail_del);
        _3->addWidget(widget_detail_actions);
        stackedWidget->addWidget(page_display);
        _1->addWidget(stackedWidget);
        // Index 0 is the placeholder, because it was added first; swapping the two addWidget()
        // calls would open the pane on the display page.
        stackedWidget->setCurrentIndex(0);
        // Translated once, while the form is built. The first argument is the translation context,
        // so changing it loses the existing translations of this text.
        label_local_detail_placeholder->setText(
            QCoreApplication::translate("SettingsWndPluginsLocal", "Select a plugin on the left"));
        // Runs last because it looks children up by object name: it connects slots of w named in
        // the pattern on_<object>_<signal>, and a child added later would not be found.
        QMetaObject::connectSlotsByName(w);
    }
};

// A catalog entry's pane: the detail panel over a row of the install and manual-download buttons.
class SettingsWndPluginsAvailable {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QWidget* page_placeholder = nullptr;
    QVBoxLayout* verticalLayout_placeholder = nullptr;
    QLabel* label_detail_placeholder = nullptr;
    QWidget* page_display = nullptr;
    QVBoxLayout* verticalLayout_display = nullptr;
    QWidget* widget_detail_container = nullptr;
    QVBoxLayout* verticalLayout_container = nullptr;
    QWidget* widget_btm = nullptr;
    QHBoxLayout* horizontalLayout_btm = nullptr;
    QToolButton* toolButton_install = nullptr;
    QPushButton* pushButton_manually = nullptr;

    void setupUi(QWidget* w)
    {
        if (w->objectName().isEmpty())
            w->setObjectName("SettingsWndPluginsAvailable");
        w->resize(478, 423);
        verticalLayout = named(new QVBoxLayout(w), "verticalLayout");
        stackedWidget = named(new QStackedWidget(w), "stackedWidget");
        page_placeholder = named(new QWidget(), "page_placeholder");
        verticalLayout_placeholder = named(new QVBoxLayout(page_placeholder), "verticalLayout_placeholder");
        label_detail_placeholder = named(new QLabel(page_placeholder), "label_detail_placeholder");
        label_detail_placeholder->setAlignment(Qt::AlignCenter);
        verticalLayout_placeholder->addWidget(label_detail_placeholder);
        stackedWidget->addWidget(page_placeholder);
        page_display = named(new QWidget(), "page_display");
        verticalLayout_display = named(new QVBoxLayout(page_display), "verticalLayout_display");
        verticalLayout_display->setSpacing(0);
        verticalLayout_display->setContentsMargins(0, 0, 0, 0);
        widget_detail_container = named(new QWidget(page_display), "widget_detail_container");
        verticalLayout_container = named(new QVBoxLayout(widget_detail_container), "verticalLayout_container");
        verticalLayout_container->setSpacing(0);
        verticalLayout_container->setContentsMargins(0, 0, 0, 0);
        verticalLayout_display->addWidget(widget_detail_container);
        widget_btm = named(new QWidget(page_display), "widget_btm");
        horizontalLayout_btm = named(new QHBoxLayout(widget_btm), "horizontalLayout_btm");
        horizontalLayout_btm->setContentsMargins(0, 0, 0, 0);
        // The 554 is only a preferred width. An Expanding spacer may also shrink, so the row still
        // fits when the form starts 478 wide, and any spare width goes to the left of both
        // buttons.
        horizontalLayout_btm->addItem(new QSpacerItem(554, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        toolButton_install = named(new QToolButton(widget_btm), "toolButton_install");
        horizontalLayout_btm->addWidget(toolButton_install);
        pushButton_manually = named(new QPushButton(widget_btm), "pushButton_manually");
        horizontalLayout_btm->addWidget(pushButton_manually);
        verticalLayout_display->addWidget(widget_btm);
        stackedWidget->addWidget(page_display);
        verticalLayout->addWidget(stackedWidget);
        stackedWidget->setCurrentIndex(0);
        label_detail_placeholder->setText(
            QCoreApplication::translate("SettingsWndPluginsAvailable", "Select a plugin on the left"));
        // Both buttons start blank, so their captions depend on the pane setting them for the
        // entry it shows.
        toolButton_install->setText(QString());
        pushButton_manually->setText(QString());
        QMetaObject::connectSlotsByName(w);
    }
};

} // namespace Ui
