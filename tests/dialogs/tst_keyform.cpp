// The Keyboard page's form right after it is built: the trigger group object by object, and every one of the 110
// shortcut rows with its tab, position, caption and editor or fixed text.
#include "formwalk.h"
#include "support/testsupport.h"

#include "settingsdialog/keys/settingswndkey.h"

#include <QGridLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>

namespace {
// Builds the form of the Keyboard settings page and turns what it finds into plain text lines,
// which are compared as whole lists with the tables below. kTriggerRows is matched against a walk
// over the page's objects, kTabs against one line per tab and kRows against one line per shortcut
// row. Each test builds its own page, so the tests share nothing but the tables and lines() and do
// not depend on their order. Since all fields are compared as text, a changed name, caption,
// position or size shows up as a differing line.
const char* const kTriggerRows[] = {
    "verticalLayout | QVBoxLayout | SettingsWndKey | on SettingsWndKey | ",
    "frame_trigger | QFrame | SettingsWndKey | verticalLayout #0 | ",
    "Layout_trigger_key_container | QVBoxLayout | frame_trigger | on frame_trigger | ",
    "widget_display_title | QWidget | frame_trigger | Layout_trigger_key_container #0 | ",
    "Layout_widget_title | QHBoxLayout | widget_display_title | on widget_display_title | ",
    "label_group_trigger_key | QLabel | widget_display_title | Layout_widget_title #0 | Trigger Keys",
    " | QSpacerItem | - | Layout_widget_title #1 | 40x20 Expanding/Minimum",
    "widget_key | QWidget | frame_trigger | Layout_trigger_key_container #1 | ",
    "Layout_checkboxs | QHBoxLayout | widget_key | on widget_key | ",
    "label_normal | QLabel | widget_key | Layout_checkboxs #0 | Normal:",
    "checkBox_trigger_c | QCheckBox | widget_key | Layout_checkboxs #1 | Control",
    "label_key_spacer | QLabel | widget_key | Layout_checkboxs #2 | ",
    "checkBox_trigger_s | QCheckBox | widget_key | Layout_checkboxs #3 | Shift",
    "label_key_spacer_2 | QLabel | widget_key | Layout_checkboxs #4 | ",
    "checkBox_trigger_a | QCheckBox | widget_key | Layout_checkboxs #5 | Alt",
    " | QSpacerItem | - | Layout_checkboxs #6 | 417x20 Expanding/Minimum",
    "label_key_res_normal | QLabel | widget_key | Layout_checkboxs #7 | ",
    "widget_full | QWidget | frame_trigger | Layout_trigger_key_container #2 | ",
    "Layout_checkboxs_full | QHBoxLayout | widget_full | on widget_full | ",
    "label_full | QLabel | widget_full | Layout_checkboxs_full #0 | Fullscreen:",
    "checkBox_trigger_c_f | QCheckBox | widget_full | Layout_checkboxs_full #1 | Control",
    "label_key_spacer_3 | QLabel | widget_full | Layout_checkboxs_full #2 | ",
    "checkBox_trigger_s_f | QCheckBox | widget_full | Layout_checkboxs_full #3 | Shift",
    "label_key_spacer_4 | QLabel | widget_full | Layout_checkboxs_full #4 | ",
    "checkBox_trigger_a_f | QCheckBox | widget_full | Layout_checkboxs_full #5 | Alt",
    " | QSpacerItem | - | Layout_checkboxs_full #6 | 417x20 Expanding/Minimum",
    "label_key_res_fullscreen | QLabel | widget_full | Layout_checkboxs_full #7 | ",
    "tabWidget | QTabWidget | SettingsWndKey | verticalLayout #1 | ",
};

// Tab title | page | scroll area | contents | grid | bottom spacer height.
const char* const kTabs[] = {
    "Common | tab_common | scrollArea | scrollAreaWidgetContents | gridLayout_2 | 0",
    "Folder | tab_2 | scrollArea_2 | scrollAreaWidgetContents_2 | gridLayout | 0",
    "Image | tab_3 | scrollArea_4 | scrollAreaWidgetContents_5 | gridLayout_4 | 0",
    "Media | tab_4 | scrollArea_3 | scrollAreaWidgetContents_3 | gridLayout_3 | 0",
    "Text | tab_6 | scrollArea_6 | scrollAreaWidgetContents_4 | gridLayout_7 | 0",
    "PDF | tab_5 | scrollArea_5 | scrollAreaWidgetContents_6 | gridLayout_5 | 0",
    "Web | tab_1 | scrollArea_7 | scrollAreaWidgetContents_7 | gridLayout_6 | 441",
};

// Tab | position | caption | editor, or fixed label = fixed text.
const char* const kRows[] = {
    "Common | 1 | File Property: | keySequenceEdit_property",
    "Common | 2 | Focus (global): | keySequenceEdit_get_focus",
    "Common | 3 | Reload: | keySequenceEdit_reload",
    "Common | 4 | Show Settings Window: | keySequenceEdit_show_settings_wnd",
    "Common | 5 | Reveal In File Manager: | keySequenceEdit_reveal_in_explorer",
    "Common | 6 | Open With Default App: | keySequenceEdit_open_with_def",
    "Common | 7 | Find: | keySequenceEdit_search",
    "Common | 8 | Separate/Pin: | keySequenceEdit_separate_window",
    "Common | 9 | Close All Sub: | keySequenceEdit_close_all_pinned_window",
    "Common | 10 | Previous: | keySequenceEdit_go_prev",
    "Common | 11 | Next: | keySequenceEdit_go_next",
    "Common | 12 | Previous Type File: | keySequenceEdit_go4type_prev",
    "Common | 13 | Next Type File: | keySequenceEdit_go4type_next",
    "Common | 14 | Reduce Window Size: | keySequenceEdit_reduce_window_size",
    "Common | 15 | Increase Window Size: | keySequenceEdit_increase_window_size",
    "Common | 16 | Maximize / Restore: | keySequenceEdit_maximum_restore_window",
    "Common | 17 | Close: | label_right_close = Esc / Ctrl+W",
    "Folder | 1 | Tree View: | keySequenceEdit_folder_tree_view",
    "Folder | 2 | Column View: | keySequenceEdit_folder_column_view",
    "Folder | 3 | Gallery View: | keySequenceEdit_folder_gallery_view",
    "Folder | 4 | Details View: | keySequenceEdit_folder_info_view",
    "Folder | 5 | Open Selected Item: | keySequenceEdit_folder_open_with_def",
    "Folder | 6 | Reveal Selected Item: | keySequenceEdit_folder_reveal",
    "Folder | 7 | Open Selected Item With Glim: | keySequenceEdit_folder_open_with_glim",
    "Folder | 8 | Goto: | keySequenceEdit_folder_open_in_glim",
    "Folder | 9 | Sorting Options: | keySequenceEdit_folder_sort",
    "Folder | 10 | Collapse All: | keySequenceEdit_folder_collapse_all",
    "Folder | 11 | Copy Absolute Path: | keySequenceEdit_folder_copy_absolute_path",
    "Folder | 12 | Copy Relative Path: | keySequenceEdit_folder_copy_relative_path",
    "Folder | 13 | Copy Selected Item: | keySequenceEdit_folder_copy_selected_item",
    "Folder | 14 | Open Clicked Item: | label_right = Shift + Click",
    "Folder | 15 | Reveal Clicked Item: | label_right_2 = Alt + Click",
    "Folder | 16 | Open Clicked Item With Glim: | label_right_3 = Shift + Alt + Click",
    "Folder | 17 | Goto: | label_right_5 = Ctrl + Click",
    "Folder | 18 | Navigation: | label_right_10 = Alt + Arrow Key",
    "Image | 1 | Rotate Left: | keySequenceEdit_img_rotate_left",
    "Image | 2 | Rotate Right: | keySequenceEdit_img_rotate_right",
    "Image | 3 | Fit Width: | keySequenceEdit_img_fit_width",
    "Image | 4 | Fit Height: | keySequenceEdit_img_fit_height",
    "Image | 5 | Actual Size: | keySequenceEdit_img_actual_size",
    "Image | 6 | Fit Window: | keySequenceEdit_img_fit_window",
    "Image | 7 | Change View: | keySequenceEdit_img_change_view",
    "Image | 8 | Expand: | keySequenceEdit_img_expand",
    "Image | 9 | Flip Horizontal: | keySequenceEdit_img_flip_h",
    "Image | 10 | Flip Vertical: | keySequenceEdit_img_flip_v",
    "Image | 11 | Toggle Minimap: | keySequenceEdit_img_minimap",
    "Image | 12 | Cycle Background: | keySequenceEdit_img_cycle_background",
    "Image | 13 | Zoom In: | keySequenceEdit_img_zoom_in",
    "Image | 14 | Zoom Out: | keySequenceEdit_img_zoom_out",
    "Image | 15 | View Source: | keySequenceEdit_img_view_source",
    "Image | 16 | Export Selected Image: | keySequenceEdit_img_ico_export",
    "Image | 17 | Center: | label_right_7 = Enter / Return",
    "Image | 18 | Restore: | label_right_4 = Double click",
    "Media | 1 | Play / Pause: | keySequenceEdit_media_play_pause",
    "Media | 2 | Loop: | keySequenceEdit_media_loop",
    "Media | 3 | Mute: | keySequenceEdit_media_mute",
    "Media | 4 | Rotate Left: | keySequenceEdit_media_rotate_l",
    "Media | 5 | Rotate Right: | keySequenceEdit_media_rotate_r",
    "Media | 6 | Decrease Speed: | keySequenceEdit_media_speed_decrease",
    "Media | 7 | Increase Speed: | keySequenceEdit_media_speed_increase",
    "Media | 8 | Forward: | keySequenceEdit_media_forward",
    "Media | 9 | Backward: | keySequenceEdit_media_backward",
    "Media | 10 | Forward 5x: | keySequenceEdit_media_forward_5",
    "Media | 11 | Backward 5x: | keySequenceEdit_media_backward_5",
    "Media | 12 | Forward 15x: | keySequenceEdit_media_forward_15",
    "Media | 13 | Backward 15x: | keySequenceEdit_media_backward_15",
    "Media | 14 | Previous Frame: | keySequenceEdit_media_frame_prev",
    "Media | 15 | Next Frame: | keySequenceEdit_media_frame_next",
    "Media | 16 | Previous 5 Frames: | keySequenceEdit_media_frame_prev_5",
    "Media | 17 | Next 5 Frames: | keySequenceEdit_media_frame_next_5",
    "Media | 18 | Go To Beginning: | keySequenceEdit_media_go_start",
    "Media | 19 | Reset Speed: | keySequenceEdit_media_speed_reset",
    "Media | 20 | Reset Rotation: | keySequenceEdit_media_rotate_reset",
    "Media | 21 | Switch Audio View Mode: | keySequenceEdit_media_view_mode",
    "Media | 22 | Percent Locate: | label_right_6 = 0-9",
    "Text | 1 | Word Wrap: | keySequenceEdit_text_wrap",
    "Text | 2 | Line Number: | keySequenceEdit_text_line_num",
    "Text | 3 | Toggle Minimap: | keySequenceEdit_text_minimap",
    "Text | 4 | Render: | keySequenceEdit_text_render",
    "Text | 5 | Show Whitespace: | keySequenceEdit_text_whitespace",
    "Text | 6 | Format: | keySequenceEdit_text_format",
    "Text | 7 | Locate: | keySequenceEdit_text_locate",
    "Text | 8 | Zoom In: | keySequenceEdit_text_zoom_in",
    "Text | 9 | Zoom Out: | keySequenceEdit_text_zoom_out",
    "PDF | 1 | Rotate Left: | keySequenceEdit_pdf_rotate_left",
    "PDF | 2 | Rotate Right: | keySequenceEdit_pdf_rotate_right",
    "PDF | 3 | Fit Width: | keySequenceEdit_pdf_fit_width",
    "PDF | 4 | Fit Height: | keySequenceEdit_pdf_fit_height",
    "PDF | 5 | Actual Size: | keySequenceEdit_pdf_actual_size",
    "PDF | 6 | Annotation: | keySequenceEdit_pdf_annot",
    "PDF | 7 | Color Mode: | keySequenceEdit_pdf_color_mode",
    "PDF | 8 | Sidebar: | keySequenceEdit_pdf_sidebar",
    "PDF | 9 | Previous Page: | keySequenceEdit_pdf_prev_page",
    "PDF | 10 | Next Page: | keySequenceEdit_pdf_next_page",
    "PDF | 11 | Toggle Minimap: | keySequenceEdit_pdf_minimap",
    "PDF | 12 | Page Gap Style: | keySequenceEdit_pdf_page_gap",
    "PDF | 13 | Locate in Thumbnails: | keySequenceEdit_pdf_locate_in_thumbnail",
    "PDF | 14 | Zoom In: | keySequenceEdit_pdf_zoom_in",
    "PDF | 15 | Zoom Out: | keySequenceEdit_pdf_zoom_out",
    "PDF | 16 | Go To Page: | keySequenceEdit_pdf_goto_page",
    "PDF | 17 | First Page: | keySequenceEdit_pdf_home",
    "PDF | 18 | Last Page: | keySequenceEdit_pdf_end",
    "PDF | 19 | Page Layout: | keySequenceEdit_pdf_page_layout",
    "PDF | 20 | Page Overview: | keySequenceEdit_pdf_overview",
    "Web | 1 | Table of Contents: | keySequenceEdit_web_md_toc",
    "Web | 2 | Zoom In: | keySequenceEdit_web_zoom_in",
    "Web | 3 | Zoom Out: | keySequenceEdit_web_zoom_out",
    "Web | 4 | View Source: | keySequenceEdit_web_view_source",
    "Web | 5 | Save as PDF: | keySequenceEdit_web_save_as_pdf",
    "Web | 6 | View as Image: | keySequenceEdit_web_view_image",
};

// Turns a half-open range of table entries into a QStringList, decoded as UTF-8. With string lists
// on both sides QCOMPARE can name the first index where they differ. Order and length count too:
// an extra line, a missing line or two swapped lines all fail.
QStringList lines(const char* const* begin, const char* const* end)
{
    QStringList out;
    for (auto it = begin; it != end; ++it)
        out << QString::fromUtf8(*it);
    return out;
}
} // namespace

// The tests create SettingsWndKey directly and load nothing into it, so they see the state the
// form has by itself: boxes unchecked, editors empty and the current tab as built.
class TestKeyForm : public QObject {
    Q_OBJECT
private slots:
    // Keeps the walked lines up to the tab widget and compares them with kTriggerRows. A line
    // gives name, class, parent, place in a layout, and text or spacer size. The normal Control
    // box, for example, is item #1 of Layout_checkboxs but has widget_key as its parent, because a
    // layout arranges widgets without being their parent widget.
    void triggerGroup()
    {
        SettingsWndKey page;
        QStringList walked = formwalk::walk(&page);
        // The tabs are compared row by row below.
        const qsizetype tabs = walked.indexOf(QRegularExpression(QStringLiteral("^tabWidget .*")));
        // QStringList::indexOf with a regular expression needs the whole string to match, hence
        // the .* at the end of the pattern; the space after the name rules out longer names. A
        // result of -1 would turn the cut below into mid(0, 0), an empty list, so a missing tab
        // widget is reported here first.
        QVERIFY(tabs >= 0);
        // The index plus one keeps the tabWidget line itself, the last entry of kTriggerRows. It
        // is expected at index 27, so mid(0, 28) takes all 28 lines.
        walked = walked.mid(0, tabs + 1);
        QCOMPARE(walked, lines(std::begin(kTriggerRows), std::end(kTriggerRows)));
        for (const char* box : {"checkBox_trigger_c", "checkBox_trigger_s", "checkBox_trigger_a",
                                "checkBox_trigger_c_f", "checkBox_trigger_s_f", "checkBox_trigger_a_f"})
            QVERIFY(!page.findChild<QAbstractButton*>(QLatin1String(box))->isChecked());
    }

    // Checks the parts that hold each tab's rows. What must be the same for each tab is checked
    // inside the loop; what differs, the names, the title and the spacer height, goes into a line
    // and is compared with kTabs at the end.
    void tabs()
    {
        SettingsWndKey page;
        auto* tabWidget = page.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
        // The index counts from zero, so 5 is the PDF tab, the sixth line of kTabs. This holds for
        // the bare form; the Keyboard page test expects index 0 once the page is built through its
        // fixture.
        QCOMPARE(tabWidget->currentIndex(), 5);
        QStringList got;
        for (int i = 0; i < tabWidget->count(); ++i) {
            QWidget* tab = tabWidget->widget(i);
            const QList<QScrollArea*> areas = tab->findChildren<QScrollArea*>();
            // findChildren searches at any depth, so a size of 1 also rules out a scroll area
            // nested in the contents. It makes areas.first() valid as well, which must not be
            // called on an empty list.
            QCOMPARE(areas.size(), 1);
            QScrollArea* area = areas.first();
            // With widgetResizable on, the scroll area stretches its contents widget to the
            // viewport. Otherwise the expanding spacer under the rows would have no spare height
            // to take up.
            QVERIFY(area->widgetResizable());
            QCOMPARE(tab->layout()->count(), 1);
            QCOMPARE(tab->layout()->contentsMargins(), QMargins());
            auto* grid = qobject_cast<QGridLayout*>(area->widget()->layout());
            QVERIFY(grid);
            QCOMPARE(grid->columnCount(), 1);
            // Under the last row the spacer that keeps the rows at the top.
            QSpacerItem* spacer = grid->itemAtPosition(grid->rowCount() - 1, 0)->spacerItem();
            // spacerItem() returns null for a cell that holds a widget or a nested layout, so this
            // fails if a shortcut row ends the grid. rows() relies on that when it leaves out the
            // last grid row without looking at it.
            QVERIFY(spacer);
            QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
            QCOMPARE(spacer->sizeHint().width(), 0);
            // The height is a number and goes in through an arg() call of its own, after the one
            // that fills %1 to %5 with strings. It is 441 for the Web tab and 0 for the other six,
            // so it needs a table column, unlike the width, which is 0 throughout.
            got << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6")
                       .arg(tabWidget->tabText(i), tab->objectName(), area->objectName(), area->widget()->objectName(),
                            grid->objectName())
                       .arg(spacer->sizeHint().height());
        }
        QCOMPARE(got, lines(std::begin(kTabs), std::end(kTabs)));
    }

    // Reads each grid from top to bottom and writes one line per row. A grid cell holds a nested
    // layout: the caption, then either a key sequence editor or a label with fixed text, and
    // behind such a label a spacer. Counts and object names are gathered on the way and checked
    // after the loops.
    void rows()
    {
        SettingsWndKey page;
        auto* tabWidget = page.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
        QStringList got;
        QStringList names;
        int editors = 0;
        int fixed = 0;
        for (int t = 0; t < tabWidget->count(); ++t) {
            QWidget* contents = tabWidget->widget(t)->findChild<QScrollArea*>()->widget();
            auto* grid = qobject_cast<QGridLayout*>(contents->layout());
            // The last grid row is the spacer checked in tabs(), so the loop stops one short of
            // rowCount(). The Web tab has seven grid rows: r runs from 0 to 5, and r + 1 gives the
            // positions 1 to 6 used in kRows.
            for (int r = 0; r + 1 < grid->rowCount(); ++r) {
                QLayout* row = grid->itemAtPosition(r, 0)->layout();
                QVERIFY(row);
                auto* caption = qobject_cast<QLabel*>(row->itemAt(0)->widget());
                QVERIFY(caption);
                // The metrics test of the Keyboard page picks out captions by the start of this
                // name, so a caption named otherwise would escape its width and height checks.
                QVERIFY2(caption->objectName().startsWith(QLatin1String("fixed_width_label_")),
                         qPrintable(caption->objectName()));
                // Widgets in a nested layout belong to the widget that carries the outer layout.
                // The parent must be the contents widget itself, so that the row scrolls with it
                // and is deleted with it.
                QCOMPARE(caption->parentWidget(), contents);
                names << caption->objectName();
                QWidget* right = row->itemAt(1)->widget();
                QCOMPARE(right->parentWidget(), contents);
                QString what = right->objectName();
                if (auto* edit = qobject_cast<QKeySequenceEdit*>(right)) {
                    ++editors;
                    QVERIFY(edit->keySequence().isEmpty());
                    QVERIFY(edit->isEnabled());
                    // Two items mean that no spacer shares the row's width with the editor. A
                    // fixed text has a third item, an expanding spacer, that takes the spare width
                    // instead of the label.
                    QCOMPARE(row->count(), 2);
                } else {
                    auto* label = qobject_cast<QLabel*>(right);
                    QVERIFY(label);
                    ++fixed;
                    what += QStringLiteral(" = ") + label->text();
                    QCOMPARE(row->count(), 3);
                    QSpacerItem* s = row->itemAt(2)->spacerItem();
                    QVERIFY(s);
                    QCOMPARE(s->sizeHint(), QSize(40, 20));
                    QCOMPARE(s->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
                }
                names << right->objectName();
                got << QStringLiteral("%1 | %2 | %3 | %4")
                           .arg(tabWidget->tabText(t))
                           .arg(r + 1)
                           .arg(caption->text(), what);
            }
        }
        QCOMPARE(got, lines(std::begin(kRows), std::end(kRows)));
        // 17 Common, 18 Folder, 18 Image, 22 Media, 9 Text, 20 PDF and 6 Web rows make 110. The
        // list comparison would still pass if a row were dropped from both the form and the table;
        // the literal numbers would not.
        QCOMPARE(got.size(), 110);
        QCOMPARE(editors, 101);
        QCOMPARE(fixed, 9);
        // Object names are unique over the page, so every shortcut has exactly one editor.
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
        // This counts over the whole page, not over the grid rows. The same 101 as above means
        // that no editor lies outside the rows the loops visited.
        QCOMPARE(page.findChildren<QKeySequenceEdit*>().size(), 101);
    }
};

GLIM_TEST_CLASS(TestKeyForm)
#include "tst_keyform.moc"
