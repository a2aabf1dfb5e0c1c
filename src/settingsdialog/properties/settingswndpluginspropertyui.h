#pragma once
// The Properties page's fixed widget tree: a search line, the list and an Add/Browse row on the left; on the right a
// framed two-page stack (a centred placeholder, then the page that takes the capability detail panel).

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

class Ui_SettingsWndPluginsProperty {
public:
    QHBoxLayout* horizontalLayout_workspace;
    QWidget* widget_left_panel;
    QVBoxLayout* verticalLayout_left;
    QLineEdit* lineEdit_property_search;
    QListView* listView_properties;
    QHBoxLayout* horizontalLayout_bottom_actions;
    QPushButton* pushButton_add_property;
    QPushButton* pushButton_browse_properties;
    QFrame* frame_right;
    QVBoxLayout* verticalLayout_right;
    QStackedWidget* stackedWidget_detail;
    QWidget* page_detail_placeholder;
    QVBoxLayout* layout_detail_placeholder;
    QSpacerItem* verticalSpacer_placeholder_top;
    QLabel* label_placeholder;
    QSpacerItem* verticalSpacer_placeholder_bottom;
    QWidget* page_detail;
    QVBoxLayout* layout_detail;

    // The page must have no layout yet: the workspace row is installed on it.
    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);
};

namespace Ui {
class SettingsWndPluginsProperty : public Ui_SettingsWndPluginsProperty {};
} // namespace Ui
