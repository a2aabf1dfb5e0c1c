/*
 * Builds the whole widget tree of the Keyboard page from two static tables, one for the tabs and
 * one for the shortcut rows. setupUi() makes the trigger group first, then a scrollable grid per
 * tab, then the rows, which go into those grids by tab index, and last a stretching spacer under
 * each grid. Widgets are created without text; retranslateUi() fills it in at the end by walking
 * the tables and the lists of built widgets side by side, so both must keep the same order. The
 * object names given here matter beyond this code: the shortcut editors are found by type and
 * matched to their settings through their names.
 */
#include "settingsdialog/keys/settingswndkeyform.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QMetaObject>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

// Yields the plain literal, so the static tables hold the English source text. The lookup happens
// in tr(), each time retranslateUi() runs, and finds a translation only if the context here and
// the one in tr() are the same.
#define KEY_TR(text) QT_TRANSLATE_NOOP("SettingsWndKey", text)

namespace {
// These values are indexes into tabs(), tabPages and nextRow, so their order must match the
// entries of tabs(). The numbers inside the object names don't follow it: Media is 3 but its page
// is "tab_4", and Web is 6 but its page is "tab_1".
enum { Common, Folder, Image, Media, Text, Pdf, Web };

// The form is not a QObject and has no tr() of its own. A text without a translation comes back
// unchanged in English.
QString tr(const char* text)
{
    return QCoreApplication::translate("SettingsWndKey", text, nullptr);
}

// Returns the same pointer with its type kept, so an object can be created, named and handed to a
// layout in one expression.
template <class T> T* named(T* object, const QByteArray& name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// Passing the parent to the constructor installs the layout on it, so the parent must not have a
// layout yet. The zero margins keep nested rows from being indented against their container.
QHBoxLayout* bareRow(QWidget* parent, const QByteArray& name)
{
    auto* l = named(new QHBoxLayout(parent), name);
    l->setContentsMargins(0, 0, 0, 0);
    return l;
}
} // namespace

// An entry's position is its tab index, for the enum above as well as for the tab bar. The last
// field is the preferred height of the spacer below the rows; Web alone has one other than 0.
const QList<SettingsWndKeyForm::TabDef>& SettingsWndKeyForm::tabs()
{
    static const QList<TabDef> t{
        {KEY_TR("Common"), "tab_common", "scrollArea", "scrollAreaWidgetContents", "gridLayout_2", 0},
        {KEY_TR("Folder"), "tab_2", "scrollArea_2", "scrollAreaWidgetContents_2", "gridLayout", 0},
        {KEY_TR("Image"), "tab_3", "scrollArea_4", "scrollAreaWidgetContents_5", "gridLayout_4", 0},
        {KEY_TR("Media"), "tab_4", "scrollArea_3", "scrollAreaWidgetContents_3", "gridLayout_3", 0},
        {KEY_TR("Text"), "tab_6", "scrollArea_6", "scrollAreaWidgetContents_4", "gridLayout_7", 0},
        {KEY_TR("PDF"), "tab_5", "scrollArea_5", "scrollAreaWidgetContents_6", "gridLayout_5", 0},
        {KEY_TR("Web"), "tab_1", "scrollArea_7", "scrollAreaWidgetContents_7", "gridLayout_6", 441},
    };
    return t;
}

// Rows of one tab appear in the order they have here. The name of an editor row is also its
// settings key: "img_flip_h" becomes the object "keySequenceEdit_img_flip_h", which initSC() turns
// into "Keyboard/img_flip_h". Rename it without renaming the stored key and initSC() logs an error
// and skips the editor, so it is neither loaded nor saved.
const QList<SettingsWndKeyForm::RowDef>& SettingsWndKeyForm::rows()
{
    // Captions may repeat, as "Goto:" does in Folder, but editor names must be unique over all
    // tabs: they are keys of one hash, where a second editor of the same name would replace the
    // first and leave it out of saving.
    static const QList<RowDef> r{
        {Common, KEY_TR("File Property:"), "property", nullptr},
        {Common, KEY_TR("Focus (global):"), "get_focus", nullptr},
        {Common, KEY_TR("Reload:"), "reload", nullptr},
        {Common, KEY_TR("Show Settings Window:"), "show_settings_wnd", nullptr},
        {Common, KEY_TR("Reveal In File Manager:"), "reveal_in_explorer", nullptr},
        {Common, KEY_TR("Open With Default App:"), "open_with_def", nullptr},
        {Common, KEY_TR("Find:"), "search", nullptr},
        {Common, KEY_TR("Separate/Pin:"), "separate_window", nullptr},
        {Common, KEY_TR("Close All Sub:"), "close_all_pinned_window", nullptr},
        {Common, KEY_TR("Previous:"), "go_prev", nullptr},
        {Common, KEY_TR("Next:"), "go_next", nullptr},
        {Common, KEY_TR("Previous Type File:"), "go4type_prev", nullptr},
        {Common, KEY_TR("Next Type File:"), "go4type_next", nullptr},
        {Common, KEY_TR("Reduce Window Size:"), "reduce_window_size", nullptr},
        {Common, KEY_TR("Increase Window Size:"), "increase_window_size", nullptr},
        {Common, KEY_TR("Maximize / Restore:"), "maximum_restore_window", nullptr},
        {Common, KEY_TR("Close:"), "label_right_close", KEY_TR("Esc / Ctrl+W")},

        {Folder, KEY_TR("Tree View:"), "folder_tree_view", nullptr},
        {Folder, KEY_TR("Column View:"), "folder_column_view", nullptr},
        {Folder, KEY_TR("Gallery View:"), "folder_gallery_view", nullptr},
        {Folder, KEY_TR("Details View:"), "folder_info_view", nullptr},
        {Folder, KEY_TR("Open Selected Item:"), "folder_open_with_def", nullptr},
        {Folder, KEY_TR("Reveal Selected Item:"), "folder_reveal", nullptr},
        {Folder, KEY_TR("Open Selected Item With Glim:"), "folder_open_with_glim", nullptr},
        {Folder, KEY_TR("Goto:"), "folder_open_in_glim", nullptr},
        {Folder, KEY_TR("Sorting Options:"), "folder_sort", nullptr},
        {Folder, KEY_TR("Collapse All:"), "folder_collapse_all", nullptr},
        {Folder, KEY_TR("Copy Absolute Path:"), "folder_copy_absolute_path", nullptr},
        {Folder, KEY_TR("Copy Relative Path:"), "folder_copy_relative_path", nullptr},
        {Folder, KEY_TR("Copy Selected Item:"), "folder_copy_selected_item", nullptr},
        {Folder, KEY_TR("Open Clicked Item:"), "label_right", KEY_TR("Shift + Click")},
        {Folder, KEY_TR("Reveal Clicked Item:"), "label_right_2", KEY_TR("Alt + Click")},
        {Folder, KEY_TR("Open Clicked Item With Glim:"), "label_right_3", KEY_TR("Shift + Alt + Click")},
        {Folder, KEY_TR("Goto:"), "label_right_5", KEY_TR("Ctrl + Click")},
        {Folder, KEY_TR("Navigation:"), "label_right_10", KEY_TR("Alt + Arrow Key")},

        {Image, KEY_TR("Rotate Left:"), "img_rotate_left", nullptr},
        {Image, KEY_TR("Rotate Right:"), "img_rotate_right", nullptr},
        {Image, KEY_TR("Fit Width:"), "img_fit_width", nullptr},
        {Image, KEY_TR("Fit Height:"), "img_fit_height", nullptr},
        {Image, KEY_TR("Actual Size:"), "img_actual_size", nullptr},
        {Image, KEY_TR("Fit Window:"), "img_fit_window", nullptr},
        {Image, KEY_TR("Change View:"), "img_change_view", nullptr},
        {Image, KEY_TR("Expand:"), "img_expand", nullptr},
        {Image, KEY_TR("Flip Horizontal:"), "img_flip_h", nullptr},
        {Image, KEY_TR("Flip Vertical:"), "img_flip_v", nullptr},
        {Image, KEY_TR("Toggle Minimap:"), "img_minimap", nullptr},
        {Image, KEY_TR("Cycle Background:"), "img_cycle_background", nullptr},
        {Image, KEY_TR("Zoom In:"), "img_zoom_in", nullptr},
        {Image, KEY_TR("Zoom Out:"), "img_zoom_out", nullptr},
        {Image, KEY_TR("View Source:"), "img_view_source", nullptr},
        {Image, KEY_TR("Export Selected Image:"), "img_ico_export", nullptr},
        {Image, KEY_TR("Center:"), "label_right_7", KEY_TR("Enter / Return")},
        {Image, KEY_TR("Restore:"), "label_right_4", KEY_TR("Double click")},

        {Media, KEY_TR("Play / Pause:"), "media_play_pause", nullptr},
        {Media, KEY_TR("Loop:"), "media_loop", nullptr},
        {Media, KEY_TR("Mute:"), "media_mute", nullptr},
        {Media, KEY_TR("Rotate Left:"), "media_rotate_l", nullptr},
        {Media, KEY_TR("Rotate Right:"), "media_rotate_r", nullptr},
        {Media, KEY_TR("Decrease Speed:"), "media_speed_decrease", nullptr},
        {Media, KEY_TR("Increase Speed:"), "media_speed_increase", nullptr},
        {Media, KEY_TR("Forward:"), "media_forward", nullptr},
        {Media, KEY_TR("Backward:"), "media_backward", nullptr},
        {Media, KEY_TR("Forward 5x:"), "media_forward_5", nullptr},
        {Media, KEY_TR("Backward 5x:"), "media_backward_5", nullptr},
        {Media, KEY_TR("Forward 15x:"), "media_forward_15", nullptr},
        {Media, KEY_TR("Backward 15x:"), "media_backward_15", nullptr},
        {Media, KEY_TR("Previous Frame:"), "media_frame_prev", nullptr},
        {Media, KEY_TR("Next Frame:"), "media_frame_next", nullptr},
        {Media, KEY_TR("Previous 5 Frames:"), "media_frame_prev_5", nullptr},
        {Media, KEY_TR("Next 5 Frames:"), "media_frame_next_5", nullptr},
        {Media, KEY_TR("Go To Beginning:"), "media_go_start", nullptr},
        {Media, KEY_TR("Reset Speed:"), "media_speed_reset", nullptr},
        {Media, KEY_TR("Reset Rotation:"), "media_rotate_reset", nullptr},
        {Media, KEY_TR("Switch Audio View Mode:"), "media_view_mode", nullptr},
        {Media, KEY_TR("Percent Locate:"), "label_right_6", KEY_TR("0-9")},

        {Text, KEY_TR("Word Wrap:"), "text_wrap", nullptr},
        {Text, KEY_TR("Line Number:"), "text_line_num", nullptr},
        {Text, KEY_TR("Toggle Minimap:"), "text_minimap", nullptr},
        {Text, KEY_TR("Render:"), "text_render", nullptr},
        {Text, KEY_TR("Show Whitespace:"), "text_whitespace", nullptr},
        {Text, KEY_TR("Format:"), "text_format", nullptr},
        {Text, KEY_TR("Locate:"), "text_locate", nullptr},
        {Text, KEY_TR("Zoom In:"), "text_zoom_in", nullptr},
        {Text, KEY_TR("Zoom Out:"), "text_zoom_out", nullptr},

        {Pdf, KEY_TR("Rotate Left:"), "pdf_rotate_left", nullptr},
        {Pdf, KEY_TR("Rotate Right:"), "pdf_rotate_right", nullptr},
        {Pdf, KEY_TR("Fit Width:"), "pdf_fit_width", nullptr},
        {Pdf, KEY_TR("Fit Height:"), "pdf_fit_height", nullptr},
        {Pdf, KEY_TR("Actual Size:"), "pdf_actual_size", nullptr},
        {Pdf, KEY_TR("Annotation:"), "pdf_annot", nullptr},
        {Pdf, KEY_TR("Color Mode:"), "pdf_color_mode", nullptr},
        {Pdf, KEY_TR("Sidebar:"), "pdf_sidebar", nullptr},
        {Pdf, KEY_TR("Previous Page:"), "pdf_prev_page", nullptr},
        {Pdf, KEY_TR("Next Page:"), "pdf_next_page", nullptr},
        {Pdf, KEY_TR("Toggle Minimap:"), "pdf_minimap", nullptr},
        {Pdf, KEY_TR("Page Gap Style:"), "pdf_page_gap", nullptr},
        {Pdf, KEY_TR("Locate in Thumbnails:"), "pdf_locate_in_thumbnail", nullptr},
        {Pdf, KEY_TR("Zoom In:"), "pdf_zoom_in", nullptr},
        {Pdf, KEY_TR("Zoom Out:"), "pdf_zoom_out", nullptr},
        {Pdf, KEY_TR("Go To Page:"), "pdf_goto_page", nullptr},
        {Pdf, KEY_TR("First Page:"), "pdf_home", nullptr},
        {Pdf, KEY_TR("Last Page:"), "pdf_end", nullptr},
        {Pdf, KEY_TR("Page Layout:"), "pdf_page_layout", nullptr},
        {Pdf, KEY_TR("Page Overview:"), "pdf_overview", nullptr},

        {Web, KEY_TR("Table of Contents:"), "web_md_toc", nullptr},
        {Web, KEY_TR("Zoom In:"), "web_zoom_in", nullptr},
        {Web, KEY_TR("Zoom Out:"), "web_zoom_out", nullptr},
        {Web, KEY_TR("View Source:"), "web_view_source", nullptr},
        {Web, KEY_TR("Save as PDF:"), "web_save_as_pdf", nullptr},
        {Web, KEY_TR("View as Image:"), "web_view_image", nullptr},
    };
    return r;
}

// Meant to run once per form, because tabPages and shortcuts are appended to and not cleared
// first. The widgets end up owned by the page through Qt's parent chain; the form keeps plain
// pointers that are valid only while the page lives.
void SettingsWndKeyForm::setupUi(QWidget* page)
{
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("SettingsWndKey"));
    page->resize(596, 626);
    // A page base may already have given the page its column; the form adopts it.
    verticalLayout = qobject_cast<QVBoxLayout*>(page->layout());
    // A widget holds one layout at a time, so a new column is made only when there is none to
    // adopt. The cast also gives null for a page without a layout.
    if (!verticalLayout)
        verticalLayout = new QVBoxLayout(page);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    frame_trigger = named(new QFrame(page), "frame_trigger");
    Layout_trigger_key_container = named(new QVBoxLayout(frame_trigger), "Layout_trigger_key_container");
    Layout_trigger_key_container->setContentsMargins(0, 0, 0, 0);

    widget_display_title = named(new QWidget(frame_trigger), "widget_display_title");
    Layout_widget_title = bareRow(widget_display_title, "Layout_widget_title");
    label_group_trigger_key = named(new QLabel(widget_display_title), "label_group_trigger_key");
    Layout_widget_title->addWidget(label_group_trigger_key);
    // Takes up the free width, which keeps the title at the left edge.
    horizontalSpacer_title = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    Layout_widget_title->addItem(horizontalSpacer_title);
    Layout_trigger_key_container->addWidget(widget_display_title);

    // Describes a trigger row by the addresses of the form members to fill, in left-to-right
    // order, so one loop can build both rows. There are ten pointers but nine names, because a
    // QSpacerItem is not a QObject and has no object name; names[8] therefore belongs to the
    // result label.
    struct TriggerRow {
        QWidget** widget;
        QHBoxLayout** layout;
        QLabel** title;
        QCheckBox** c;
        QLabel** gap1;
        QCheckBox** s;
        QLabel** gap2;
        QCheckBox** a;
        QSpacerItem** spacer;
        QLabel** result;
        const char* names[9];
    };
    const TriggerRow triggerRows[] = {
        {&widget_key,
         &Layout_checkboxs,
         &label_normal,
         &checkBox_trigger_c,
         &label_key_spacer,
         &checkBox_trigger_s,
         &label_key_spacer_2,
         &checkBox_trigger_a,
         &horizontalSpacer_key,
         &label_key_res_normal,
         {"widget_key", "Layout_checkboxs", "label_normal", "checkBox_trigger_c", "label_key_spacer",
          "checkBox_trigger_s", "label_key_spacer_2", "checkBox_trigger_a", "label_key_res_normal"}},
        {&widget_full,
         &Layout_checkboxs_full,
         &label_full,
         &checkBox_trigger_c_f,
         &label_key_spacer_3,
         &checkBox_trigger_s_f,
         &label_key_spacer_4,
         &checkBox_trigger_a_f,
         &horizontalSpacer_full,
         &label_key_res_fullscreen,
         {"widget_full", "Layout_checkboxs_full", "label_full", "checkBox_trigger_c_f", "label_key_spacer_3",
          "checkBox_trigger_s_f", "label_key_spacer_4", "checkBox_trigger_a_f", "label_key_res_fullscreen"}},
    };
    for (const TriggerRow& t : triggerRows) {
        // The chained assignment stores the new widget in the form member behind the pointer and
        // keeps a local copy for use as parent of the rest of the row.
        QWidget* w = *t.widget = named(new QWidget(frame_trigger), t.names[0]);
        QHBoxLayout* l = *t.layout = bareRow(w, t.names[1]);
        l->addWidget(*t.title = named(new QLabel(w), t.names[2]));
        l->addWidget(*t.c = named(new QCheckBox(w), t.names[3]));
        l->addWidget(*t.gap1 = named(new QLabel(w), t.names[4]));
        l->addWidget(*t.s = named(new QCheckBox(w), t.names[5]));
        l->addWidget(*t.gap2 = named(new QLabel(w), t.names[6]));
        l->addWidget(*t.a = named(new QCheckBox(w), t.names[7]));
        // Separates the boxes from the result label, which is pushed to the right edge however
        // wide the row gets.
        l->addItem(*t.spacer = new QSpacerItem(417, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        l->addWidget(*t.result = named(new QLabel(w), t.names[8]));
        Layout_trigger_key_container->addWidget(w);
    }
    verticalLayout->addWidget(frame_trigger);

    tabWidget = named(new QTabWidget(page), "tabWidget");
    for (const TabDef& def : tabs()) {
        Tab tab;
        // Created without a parent; addTab() below hands it over to the tab widget.
        tab.page = named(new QWidget(), def.page);
        tab.layout = named(new QVBoxLayout(tab.page), "verticalLayout_" + QByteArray(def.page));
        tab.layout->setContentsMargins(0, 0, 0, 0);
        tab.scrollArea = named(new QScrollArea(tab.page), def.scrollArea);
        // Lets the contents follow the size of the viewport, so the editors widen with the dialog
        // and the bottom spacer has spare height to absorb.
        tab.scrollArea->setWidgetResizable(true);
        tab.contents = named(new QWidget(), def.contents);
        tab.grid = named(new QGridLayout(tab.contents), def.grid);
        // The scroll area takes ownership of the contents here. The grid is already installed on
        // them, as QScrollArea expects the layout to be in place before this call; the rows can
        // follow later.
        tab.scrollArea->setWidget(tab.contents);
        tab.layout->addWidget(tab.scrollArea);
        // The title stays empty until retranslateUi() sets it.
        tabWidget->addTab(tab.page, QString());
        tabPages.append(tab);
    }
    // Relies on Common being the first entry of tabs(). onShortcutEdited() uses this page to
    // decide whether a shortcut is checked against all tabs or just its own and Common.
    tab_common = tabPages.first().page;

    // One counter of used grid rows per tab. Common has 17 entries, which take grid rows 0 to 16,
    // so its counter ends at 17, the row its bottom spacer gets.
    QList<int> nextRow(tabPages.size(), 0);
    for (const RowDef& def : rows()) {
        // The index comes straight from the table, so each entry's tab must be one of the enum
        // values.
        Tab& tab = tabPages[def.tab];
        const QByteArray name(def.name);
        Row row;
        // Has no parent yet; addLayout() below makes it a child of the grid. The widgets in it get
        // the contents as parent directly.
        row.layout = named(new QHBoxLayout(), "horizontalLayout_" + name);
        row.caption = named(new QLabel(tab.contents), "fixed_width_label_" + name);
        row.layout->addWidget(row.caption);
        if (def.fixed) {
            row.fixed = named(new QLabel(tab.contents), def.name);
            row.layout->addWidget(row.fixed);
            row.spacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
            row.layout->addItem(row.spacer);
            // Compares the text, not the pointer. This one fixed label is also exposed as a member
            // of its own.
            if (name == "label_right_close")
                label_right_close = row.fixed;
        } else {
            // initSC() collects the editors by type and cuts off this prefix to get the shortcut
            // name, so the prefix must stay the same in both places.
            row.editor = named(new QKeySequenceEdit(tab.contents), "keySequenceEdit_" + name);
            row.layout->addWidget(row.editor);
        }
        tab.grid->addLayout(row.layout, nextRow[def.tab]++, 0);
        // Fixed rows are appended too, although they have no editor. Otherwise shortcuts[i] would
        // no longer belong to rows()[i], and retranslateUi() would put captions on the wrong rows.
        shortcuts.append(row);
    }
    for (qsizetype i = 0; i < tabPages.size(); ++i) {
        Tab& tab = tabPages[i];
        // Comes after the row loop, when nextRow[i] is the first free grid row. The spacer takes
        // the leftover height, so a short tab keeps its rows together at the top instead of
        // spreading them out.
        tab.bottomSpacer = new QSpacerItem(0, tabs().at(i).spacerHeight, QSizePolicy::Minimum, QSizePolicy::Expanding);
        tab.grid->addItem(tab.bottomSpacer, nextRow[i], 0);
    }
    verticalLayout->addWidget(tabWidget);

    // Needs every label and tab to exist, since it goes through the finished lists.
    retranslateUi(page);
    // Index 5 is the PDF tab. The number is a position, so reordering tabs() changes which tab is
    // selected here.
    tabWidget->setCurrentIndex(5);
    // Matches slots by the object names of the page's children, so it has to follow their creation
    // and naming.
    QMetaObject::connectSlotsByName(page);
}

// Works on the members alone, so setupUi() must have filled them. Running it again replaces the
// texts in place, but it also empties the two result labels, wiping whatever they show by then.
void SettingsWndKeyForm::retranslateUi(QWidget*)
{
    label_group_trigger_key->setText(tr(KEY_TR("Trigger Keys")));
    label_normal->setText(tr(KEY_TR("Normal:")));
    label_full->setText(tr(KEY_TR("Fullscreen:")));
    for (QCheckBox* c : {checkBox_trigger_c, checkBox_trigger_c_f})
        c->setText(tr(KEY_TR("Control")));
    for (QCheckBox* s : {checkBox_trigger_s, checkBox_trigger_s_f})
        s->setText(tr(KEY_TR("Shift")));
    for (QCheckBox* a : {checkBox_trigger_a, checkBox_trigger_a_f})
        a->setText(tr(KEY_TR("Alt")));
    for (QLabel* empty : {label_key_spacer, label_key_spacer_2, label_key_spacer_3, label_key_spacer_4,
                          label_key_res_normal, label_key_res_fullscreen})
        empty->setText(QString());
    // Both lists share one index: entry i of the table describes row i of the built widgets.
    for (qsizetype i = 0; i < rows().size(); ++i) {
        const RowDef& def = rows().at(i);
        shortcuts[i].caption->setText(tr(def.text));
        // The same test decided in setupUi() whether the row got a fixed label, so the pointer is
        // set whenever this holds.
        if (def.fixed)
            shortcuts[i].fixed->setText(tr(def.fixed));
    }
    // The tab is looked up by its page rather than by i, so the title reaches the right tab even
    // if its position in the bar differs from the table.
    for (qsizetype i = 0; i < tabPages.size(); ++i)
        tabWidget->setTabText(tabWidget->indexOf(tabPages.at(i).page), tr(tabs().at(i).title));
}
