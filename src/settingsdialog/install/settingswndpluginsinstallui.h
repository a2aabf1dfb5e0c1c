#pragma once
// The widget tree of the installation tasks page: an idle page (explanation and a button to the available
// plug-ins) and the install page (title, progress row with the cancel button, and the log). No texts of its own.

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

namespace Ui {
class SettingsWndPluginsInstall {
public:
    QGridLayout* gridLayout_2 = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QWidget* page_idle = nullptr;
    QGridLayout* gridLayout_6 = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* label_idle = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QPushButton* pushButton_idle_goto = nullptr;
    QWidget* page_install = nullptr;
    QGridLayout* gridLayout_3 = nullptr;
    QWidget* widget_progress_grp = nullptr;
    QGridLayout* gridLayout_5 = nullptr;
    QLabel* label_group_title_task = nullptr;
    QWidget* widget_progress = nullptr;
    QHBoxLayout* horizontalLayout_6 = nullptr;
    QPushButton* pushButton_cancel = nullptr;
    QWidget* widget_info = nullptr;
    QGridLayout* gridLayout = nullptr;
    QTextBrowser* textBrowser = nullptr;

    void setupUi(QWidget* w)
    {
        if (w->objectName().isEmpty())
            w->setObjectName("SettingsWndPluginsInstall");
        w->resize(400, 300);
        gridLayout_2 = grid(w, "gridLayout_2");
        stackedWidget = new QStackedWidget(w);
        stackedWidget->setObjectName("stackedWidget");

        page_idle = page("page_idle");
        gridLayout_6 = grid(page_idle, "gridLayout_6");
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName("verticalLayout");
        verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName("horizontalLayout");
        label_idle = new QLabel(page_idle);
        label_idle->setObjectName("label_idle");
        centred(horizontalLayout, label_idle);
        verticalLayout->addLayout(horizontalLayout);
        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName("horizontalLayout_2");
        pushButton_idle_goto = new QPushButton(page_idle);
        pushButton_idle_goto->setObjectName("pushButton_idle_goto");
        centred(horizontalLayout_2, pushButton_idle_goto);
        verticalLayout->addLayout(horizontalLayout_2);
        verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        gridLayout_6->addLayout(verticalLayout, 0, 0, 1, 1);

        page_install = page("page_install");
        gridLayout_3 = grid(page_install, "gridLayout_3");
        widget_progress_grp = new QWidget(page_install);
        widget_progress_grp->setObjectName("widget_progress_grp");
        widget_progress_grp->setMinimumSize(0, 100);
        gridLayout_5 = grid(widget_progress_grp, "gridLayout_5");
        label_group_title_task = new QLabel(widget_progress_grp);
        label_group_title_task->setObjectName("label_group_title_task");
        gridLayout_5->addWidget(label_group_title_task, 1, 0, 1, 1);
        widget_progress = new QWidget(widget_progress_grp);
        widget_progress->setObjectName("widget_progress");
        horizontalLayout_6 = new QHBoxLayout(widget_progress);
        horizontalLayout_6->setObjectName("horizontalLayout_6");
        horizontalLayout_6->setSpacing(0);
        horizontalLayout_6->setContentsMargins(0, 0, 0, 0);
        pushButton_cancel = new QPushButton(widget_progress);
        pushButton_cancel->setObjectName("pushButton_cancel");
        horizontalLayout_6->addWidget(pushButton_cancel);
        gridLayout_5->addWidget(widget_progress, 1, 1, 1, 1);
        gridLayout_3->addWidget(widget_progress_grp, 1, 0, 1, 1);
        widget_info = new QWidget(page_install);
        widget_info->setObjectName("widget_info");
        gridLayout = grid(widget_info, "gridLayout");
        textBrowser = new QTextBrowser(widget_info);
        textBrowser->setObjectName("textBrowser");
        gridLayout->addWidget(textBrowser, 0, 0, 1, 1);
        gridLayout_3->addWidget(widget_info, 3, 0, 1, 1);

        gridLayout_2->addWidget(stackedWidget, 0, 0, 1, 1);
        stackedWidget->setCurrentIndex(0);
        QMetaObject::connectSlotsByName(w);
    }

private:
    static QGridLayout* grid(QWidget* on, const char* name)
    {
        auto* g = new QGridLayout(on);
        g->setObjectName(name);
        return g;
    }
    QWidget* page(const char* name)
    {
        auto* p = new QWidget();
        p->setObjectName(name);
        stackedWidget->addWidget(p);
        return p;
    }
    static void centred(QHBoxLayout* row, QWidget* w)
    {
        row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        row->addWidget(w);
        row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    }
};
} // namespace Ui
