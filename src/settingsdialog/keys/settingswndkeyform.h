#pragma once
// The Keyboard page's widget tree: the trigger group (a normal and a full-screen row of Control, Shift and Alt boxes
// with a result label each) and seven tabs of shortcut rows built from one table. A row is a caption
// ("fixed_width_label_...") with either an editor ("keySequenceEdit_<name>") or a fixed text ("label_right...").
// Texts are translated once, in the context "SettingsWndKey", while the form is built.

#include <QList>
#include <QString>

class QCheckBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QKeySequenceEdit;
class QLabel;
class QScrollArea;
class QSpacerItem;
class QTabWidget;
class QVBoxLayout;
class QWidget;

class SettingsWndKeyForm {
public:
    // One row of the shortcut table, in tab order.
    struct RowDef {
        int tab;
        const char* text;  // caption, translated in "SettingsWndKey"
        const char* name;  // shortcut name (editor row) or the fixed label's object name
        const char* fixed; // fixed text, or null for an editor row
    };
    struct TabDef {
        const char* title;
        const char* page;
        const char* scrollArea;
        const char* contents;
        const char* grid;
        int spacerHeight;
    };
    static const QList<RowDef>& rows();
    static const QList<TabDef>& tabs();

    struct Row {
        QHBoxLayout* layout = nullptr;
        QLabel* caption = nullptr;
        QKeySequenceEdit* editor = nullptr; // editor rows
        QLabel* fixed = nullptr;            // fixed-text rows
        QSpacerItem* spacer = nullptr;      // fixed-text rows
    };
    struct Tab {
        QWidget* page = nullptr;
        QVBoxLayout* layout = nullptr;
        QScrollArea* scrollArea = nullptr;
        QWidget* contents = nullptr;
        QGridLayout* grid = nullptr;
        QSpacerItem* bottomSpacer = nullptr;
    };

    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);

    QVBoxLayout* verticalLayout = nullptr;
    QFrame* frame_trigger = nullptr;
    QVBoxLayout* Layout_trigger_key_container = nullptr;
    QWidget* widget_display_title = nullptr;
    QHBoxLayout* Layout_widget_title = nullptr;
    QLabel* label_group_trigger_key = nullptr;
    QSpacerItem* horizontalSpacer_title = nullptr;
    QWidget* widget_key = nullptr;
    QHBoxLayout* Layout_checkboxs = nullptr;
    QLabel* label_normal = nullptr;
    QCheckBox* checkBox_trigger_c = nullptr;
    QLabel* label_key_spacer = nullptr;
    QCheckBox* checkBox_trigger_s = nullptr;
    QLabel* label_key_spacer_2 = nullptr;
    QCheckBox* checkBox_trigger_a = nullptr;
    QSpacerItem* horizontalSpacer_key = nullptr;
    QLabel* label_key_res_normal = nullptr;
    QWidget* widget_full = nullptr;
    QHBoxLayout* Layout_checkboxs_full = nullptr;
    QLabel* label_full = nullptr;
    QCheckBox* checkBox_trigger_c_f = nullptr;
    QLabel* label_key_spacer_3 = nullptr;
    QCheckBox* checkBox_trigger_s_f = nullptr;
    QLabel* label_key_spacer_4 = nullptr;
    QCheckBox* checkBox_trigger_a_f = nullptr;
    QSpacerItem* horizontalSpacer_full = nullptr;
    QLabel* label_key_res_fullscreen = nullptr;
    QTabWidget* tabWidget = nullptr;
    QWidget* tab_common = nullptr;
    QLabel* label_right_close = nullptr;

    QList<Tab> tabPages;  // in tab order
    QList<Row> shortcuts; // in the order of rows()
};
