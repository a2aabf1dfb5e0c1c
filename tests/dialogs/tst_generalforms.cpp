// The General, Advanced and System page forms, object by object in build order: name, class, parent widget, place,
// text and tooltip right after the page was constructed (its init has not run yet), and what the forms promise
// beyond the tree: hidden store-edition row, slots bound by name, the group-title prefix.
#include "formwalk.h"
#include "support/testsupport.h"

#include "settings/settingshelper.h"
#include "settingsdialog/general/settingswndadvanced.h"
#include "settingsdialog/general/settingswndgeneral.h"
#include "settingsdialog/general/settingswndsystemintegration.h"
#include "settingsdialog/settingsstyle.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMetaMethod>
#include <QTest>

#include <memory>

namespace {
// The rows have a sixth column for the tooltip, so a row without one still ends in a separator and
// a space. They follow the order in which the objects are built, not the grid: the spacer at
// gridLayout (4,0) comes before frame_lan at (3,0). A long row is split into neighbouring literals
// that the compiler joins. No comma may stand between the halves, and the comma after the last one
// must stay, or two rows would merge into one.
const char* const kGeneralRows[] = {
    "gridLayout_3 | QGridLayout | SettingsWndGeneral | on SettingsWndGeneral |  | ",
    "scrollArea | QScrollArea | SettingsWndGeneral | gridLayout_3 (0,0) |  | ",
    "scrollAreaWidgetContents | QWidget | qt_scrollarea_viewport | scroll widget |  | ",
    "gridLayout | QGridLayout | scrollAreaWidgetContents | on scrollAreaWidgetContents |  | ",
    "frame_app | QFrame | scrollAreaWidgetContents | gridLayout (0,0) |  | ",
    "_2 | QVBoxLayout | frame_app | on frame_app |  | ",
    "wnd_app_behavior | QWidget | frame_app | _2 #0 |  | ",
    "_4 | QHBoxLayout | wnd_app_behavior | on wnd_app_behavior |  | ",
    "label_group_title | QLabel | wnd_app_behavior | _4 #0 | Application behavior | ",
    " | QSpacerItem | - | _4 #1 | 40x20 Expanding/Minimum | ",
    "horizontalLayout_themes | QHBoxLayout | - | _2 #1 |  | ",
    "label_theme | QLabel | frame_app | horizontalLayout_themes #0 | Theme: | ",
    " | QSpacerItem | - | horizontalLayout_themes #1 | 40x20 MinimumExpanding/Minimum | ",
    "checkBox_autorun | QCheckBox | frame_app | _2 #2 | Run Glim when system boots | ",
    "wnd_uwp_autorun | QWidget | frame_app | _2 #3 |  | ",
    "horizontalLayout_uwp_autorun | QHBoxLayout | wnd_uwp_autorun | on wnd_uwp_autorun |  | ",
    "label_uwp_autorun | QLabel | wnd_uwp_autorun | horizontalLayout_uwp_autorun #0 | Run Glim when system boots | ",
    "pushButton_open_startup_apps | QPushButton | wnd_uwp_autorun | horizontalLayout_uwp_autorun #1 | Open Windows "
    "Settings | ",
    " | QSpacerItem | - | horizontalLayout_uwp_autorun #2 | 40x20 Expanding/Minimum | ",
    "checkBox_run_admin | QCheckBox | frame_app | _2 #4 | Run as administrator | ",
    "checkBox_auto_update | QCheckBox | frame_app | _2 #5 | Automatically check for updates | ",
    " | QSpacerItem | - | gridLayout (4,0) | 20x40 Minimum/Expanding | ",
    "frame_lan | QFrame | scrollAreaWidgetContents | gridLayout (3,0) |  | ",
    "_3 | QVBoxLayout | frame_lan | on frame_lan |  | ",
    "wnd_app_lan | QWidget | frame_lan | _3 #0 |  | ",
    "horizontalLayout_7 | QHBoxLayout | wnd_app_lan | on wnd_app_lan |  | ",
    "label_group_i18n | QLabel | wnd_app_lan | horizontalLayout_7 #0 | Language | ",
    " | QSpacerItem | - | horizontalLayout_7 #1 | 40x20 Expanding/Minimum | ",
    "listView | QListView | frame_lan | _3 #1 |  | ",
};

// No widget on this page has a tooltip, so the last column is empty throughout. The combo boxes
// have an empty text column as well; their rows pin name, class and place but say nothing about
// entries. Button names matter beyond this table: slotsByName() looks controls up by the names
// inside the page's on_ slots, so renaming such a button means renaming its slot too.
const char* const kAdvancedRows[] = {
    "gridLayout_page | QGridLayout | SettingsWndAdvanced | on SettingsWndAdvanced |  | ",
    "scrollArea | QScrollArea | SettingsWndAdvanced | gridLayout_page (0,0) |  | ",
    "scrollAreaWidgetContents | QWidget | qt_scrollarea_viewport | scroll widget |  | ",
    "gridLayout_contents | QGridLayout | scrollAreaWidgetContents | on scrollAreaWidgetContents |  | ",
    "frame_vis | QFrame | scrollAreaWidgetContents | gridLayout_contents (0,0) |  | ",
    "verticalLayout_vis | QVBoxLayout | frame_vis | on frame_vis |  | ",
    "wnd_title_container_vis | QWidget | frame_vis | verticalLayout_vis #0 |  | ",
    "horizontalLayout_title_vis | QHBoxLayout | wnd_title_container_vis | on wnd_title_container_vis |  | ",
    "label_group_tray_2 | QLabel | wnd_title_container_vis | horizontalLayout_title_vis #0 | Visibility | ",
    " | QSpacerItem | - | horizontalLayout_title_vis #1 | 40x20 Expanding/Minimum | ",
    "horizontalLayout_tray | QHBoxLayout | - | verticalLayout_vis #1 |  | ",
    "checkBox_hide_tray_icon | QCheckBox | frame_vis | horizontalLayout_tray #0 | Hide tray icon | ",
    "pushButton_about_hide_tray_icon | QPushButton | frame_vis | horizontalLayout_tray #1 |  | ",
    " | QSpacerItem | - | horizontalLayout_tray #2 | 40x20 Expanding/Minimum | ",
    "horizontalLayout_keep | QHBoxLayout | - | verticalLayout_vis #2 |  | ",
    "label_keep_wnd_sz_pos | QLabel | frame_vis | horizontalLayout_keep #0 | Window size and position: | ",
    "comboBox_keep_wnd_sz_pos | QComboBox | frame_vis | horizontalLayout_keep #1 |  | ",
    " | QSpacerItem | - | horizontalLayout_keep #2 | 40x20 Expanding/Minimum | ",
    "horizontalLayout_focus | QHBoxLayout | - | verticalLayout_vis #3 |  | ",
    "label_auto_focus | QLabel | frame_vis | horizontalLayout_focus #0 | Preview window focus: | ",
    "comboBox_auto_focus | QComboBox | frame_vis | horizontalLayout_focus #1 |  | ",
    " | QSpacerItem | - | horizontalLayout_focus #2 | 40x20 Expanding/Minimum | ",
    "horizontalLayout_titlebar | QHBoxLayout | - | verticalLayout_vis #4 |  | ",
    "label_titlebar_btn | QLabel | frame_vis | horizontalLayout_titlebar #0 | Titlebar button: | ",
    "comboBox_titlebar_btn | QComboBox | frame_vis | horizontalLayout_titlebar #1 |  | ",
    " | QSpacerItem | - | horizontalLayout_titlebar #2 | 40x20 Expanding/Minimum | ",
    "frame_others | QFrame | scrollAreaWidgetContents | gridLayout_contents (1,0) |  | ",
    "verticalLayout_others | QVBoxLayout | frame_others | on frame_others |  | ",
    "wnd_title_container_others | QWidget | frame_others | verticalLayout_others #0 |  | ",
    "horizontalLayout_title_others | QHBoxLayout | wnd_title_container_others | on wnd_title_container_others |  | ",
    "label_group_title_2 | QLabel | wnd_title_container_others | horizontalLayout_title_others #0 | Others | ",
    " | QSpacerItem | - | horizontalLayout_title_others #1 | 40x20 Expanding/Minimum | ",
    "horizontalLayout_dclicked_by_default | QHBoxLayout | - | verticalLayout_others #1 |  | ",
    "checkBox_dclicked_by_default | QCheckBox | frame_others | horizontalLayout_dclicked_by_default #0 | Double click "
    "to open file with system default application | ",
    " | QSpacerItem | - | horizontalLayout_dclicked_by_default #1 | 40x20 Expanding/Minimum | ",
    "horizontalLayout_load_cloud_files | QHBoxLayout | - | verticalLayout_others #2 |  | ",
    "checkBox_load_cloud_files | QCheckBox | frame_others | horizontalLayout_load_cloud_files #0 | Load cloud "
    "placeholder files | ",
    " | QSpacerItem | - | horizontalLayout_load_cloud_files #1 | 40x20 Expanding/Minimum | ",
    "horizontalLayout_tracking | QHBoxLayout | - | verticalLayout_others #3 |  | ",
    "checkBox_tracking | QCheckBox | frame_others | horizontalLayout_tracking #0 | Track selected file in the file "
    "manager | ",
    " | QSpacerItem | - | horizontalLayout_tracking #1 | 40x20 Expanding/Minimum | ",
    "horizontalLayout_preview_auto_reload | QHBoxLayout | - | verticalLayout_others #4 |  | ",
    "checkBox_preview_auto_reload | QCheckBox | frame_others | horizontalLayout_preview_auto_reload #0 | Auto refresh "
    "preview when file changes | ",
    " | QSpacerItem | - | horizontalLayout_preview_auto_reload #1 | 40x20 Expanding/Minimum | ",
    "horizontalLayout_enable_del | QHBoxLayout | - | verticalLayout_others #5 |  | ",
    "checkBox_enable_del | QCheckBox | frame_others | horizontalLayout_enable_del #0 | Enable \"Delete\" key | ",
    " | QSpacerItem | - | horizontalLayout_enable_del #1 | 40x20 Expanding/Minimum | ",
    "horizontalLayout_injected_keys | QHBoxLayout | - | verticalLayout_others #6 |  | ",
    "checkBox_injected_keys | QCheckBox | frame_others | horizontalLayout_injected_keys #0 | Trigger on "
    "software-generated key events | ",
    " | QSpacerItem | - | horizontalLayout_injected_keys #1 | 40x20 Expanding/Minimum | ",
    "horizontalLayout_backup | QHBoxLayout | - | verticalLayout_others #7 |  | ",
    "label_settings | QLabel | frame_others | horizontalLayout_backup #0 | Backup: | ",
    "pushButton_settings_export | QPushButton | frame_others | horizontalLayout_backup #1 | Export | ",
    "pushButton_settings_import | QPushButton | frame_others | horizontalLayout_backup #2 | Import | ",
    " | QSpacerItem | - | horizontalLayout_backup #3 | 40x20 Expanding/Minimum | ",
    "pushButton_reset | QPushButton | frame_others | horizontalLayout_backup #4 | Reset to default | ",
    "label_reset | QLabel | frame_others | horizontalLayout_backup #5 | Confirm & Restart : | ",
    "pushButton_reset_confirm | QPushButton | frame_others | horizontalLayout_backup #6 |  | ",
    "pushButton_reset_cancel | QPushButton | frame_others | horizontalLayout_backup #7 |  | ",
    "horizontalLayout_user_ini | QHBoxLayout | - | verticalLayout_others #8 |  | ",
    "pushButton_user_ini | QPushButton | frame_others | horizontalLayout_user_ini #0 | User defined | ",
    "pushButton_about_user_ini | QPushButton | frame_others | horizontalLayout_user_ini #1 |  | ",
    " | QSpacerItem | - | horizontalLayout_user_ini #2 | 40x20 Expanding/Minimum | ",
    " | QSpacerItem | - | gridLayout_contents (2,0) | 20x280 Minimum/Expanding | ",
};

// Tooltips are part of the comparison here. The one of checkBox_use_task has line breaks in it, so
// that row is a single string with \n inside, not three rows. All three labels on this page are
// group titles, which matters for the check of a plain label in forms().
const char* const kSystemRows[] = {
    "gridLayout_page | QGridLayout | SettingsWndSystemIntegration | on SettingsWndSystemIntegration |  | ",
    "scrollArea | QScrollArea | SettingsWndSystemIntegration | gridLayout_page (0,0) |  | ",
    "scrollAreaWidgetContents | QWidget | qt_scrollarea_viewport | scroll widget |  | ",
    "gridLayout_contents | QGridLayout | scrollAreaWidgetContents | on scrollAreaWidgetContents |  | ",
    "frame_autostart | QFrame | scrollAreaWidgetContents | gridLayout_contents (0,0) |  | ",
    "verticalLayout_autostart | QVBoxLayout | frame_autostart | on frame_autostart |  | ",
    "wnd_title_autostart | QWidget | frame_autostart | verticalLayout_autostart #0 |  | ",
    "horizontalLayout_title_autostart | QHBoxLayout | wnd_title_autostart | on wnd_title_autostart |  | ",
    "label_group_autostart | QLabel | wnd_title_autostart | horizontalLayout_title_autostart #0 | Run Glim when system "
    "boots | ",
    " | QSpacerItem | - | horizontalLayout_title_autostart #1 | 40x20 Expanding/Minimum | ",
    "checkBox_use_task | QCheckBox | frame_autostart | verticalLayout_autostart #1 | Use a logon task (the desktop's "
    "autostart) | "
    "\u2022 More reliable logon trigger on user sign-in\n\u2022 Immune to registry cleaner or security software "
    "interference\n\u2022 Compatible with laptop battery saver policies",
    "frame_glimviewer | QFrame | scrollAreaWidgetContents | gridLayout_contents (1,0) |  | ",
    "verticalLayout_glimviewer | QVBoxLayout | frame_glimviewer | on frame_glimviewer |  | ",
    "wnd_title_glimviewer | QWidget | frame_glimviewer | verticalLayout_glimviewer #0 |  | ",
    "horizontalLayout_title_glimviewer | QHBoxLayout | wnd_title_glimviewer | on wnd_title_glimviewer |  | ",
    "label_group_glimviewer | QLabel | wnd_title_glimviewer | horizontalLayout_title_glimviewer #0 | Standalone viewer "
    "| ",
    " | QSpacerItem | - | horizontalLayout_title_glimviewer #1 | 40x20 Expanding/Minimum | ",
    "checkBox_context_menu | QCheckBox | frame_glimviewer | verticalLayout_glimviewer #1 | Add \"Open with "
    "GlimViewer\" to the file and folder context menu | ",
    "checkBox_open_with_viewer | QCheckBox | frame_glimviewer | verticalLayout_glimviewer #2 | Register GlimViewer in "
    "the desktop's \"Open with\" menu | Register GlimViewer to appear in the \"Open with\" menu for supported file "
    "formats.",
    "horizontalLayout_viewer_assoc | QHBoxLayout | - | verticalLayout_glimviewer #3 |  | ",
    "pushButton_viewer_assoc | QPushButton | frame_glimviewer | horizontalLayout_viewer_assoc #0 | Set GlimViewer as "
    "the default open-with app... | ",
    " | QSpacerItem | - | horizontalLayout_viewer_assoc #1 | 40x20 Expanding/Minimum | ",
    "frame_remarks | QFrame | scrollAreaWidgetContents | gridLayout_contents (2,0) |  | ",
    "verticalLayout_remarks | QVBoxLayout | frame_remarks | on frame_remarks |  | ",
    "wnd_title_remarks | QWidget | frame_remarks | verticalLayout_remarks #0 |  | ",
    "horizontalLayout_title_remarks | QHBoxLayout | wnd_title_remarks | on wnd_title_remarks |  | ",
    "label_group_remarks | QLabel | wnd_title_remarks | horizontalLayout_title_remarks #0 | File remarks | ",
    " | QSpacerItem | - | horizontalLayout_title_remarks #1 | 40x20 Expanding/Minimum | ",
    "checkBox_remarks | QCheckBox | frame_remarks | verticalLayout_remarks #1 | Enable file remarks in Inspector | "
    "Show and edit notes in the Properties (Inspector) drawer, and indicate remarks with a note icon on the title bar.",
    " | QSpacerItem | - | gridLayout_contents (3,0) | 20x40 Minimum/Expanding | ",
};

// The table arrives as a bare pointer, so its length has to come along; callers pass std::size of
// the same table, which keeps the two in step. Decoding as UTF-8 is needed for the bullets in the
// System page's tooltip.
QStringList expected(const char* const* rows, size_t n)
{
    QStringList out;
    for (size_t i = 0; i < n; ++i)
        out << QString::fromUtf8(rows[i]);
    return out;
}

// formwalk's rows with the widget's tooltip as a last column (empty for layouts and spacers).
QStringList walkWithTips(QWidget* top)
{
    QStringList out;
    for (const QString& row : formwalk::walk(top)) {
        // A spacer row begins with the separator itself, so field 0 is the empty string and field
        // 1 is QSpacerItem; empty fields count and are not skipped. Only these two leading fields
        // are read, so a separator inside a text or further right would not disturb the lookup.
        const QString name = row.section(QStringLiteral(" | "), 0, 0);
        const QString cls = row.section(QStringLiteral(" | "), 1, 1);
        QString tip;
        // A spacer is a layout item and no QObject, so there is nothing to look up by name, and
        // its tooltip column stays empty.
        if (!name.isEmpty() && cls != QLatin1String("QSpacerItem")) {
            // Layout rows get this far too, but the search is limited to widgets, so a layout's
            // name finds nothing and the tip stays empty. The search covers the whole page and
            // takes the first hit, so the column is reliable only while widget names are unique
            // within a page.
            if (auto* w = top->findChild<QWidget*>(name))
                tip = w->toolTip();
        }
        // The column is added even when the tip is empty, to match the trailing separator that the
        // tables carry in each row.
        out << row + QStringLiteral(" | ") + tip;
    }
    return out;
}

// The index is the "which" column of forms_data(). The default branch serves index 2 and also
// gives the function a return value on every path, so a fourth page needs a case of its own;
// otherwise it would be built as the System page.
std::unique_ptr<QWidget> makePage(int which)
{
    switch (which) {
    case 0:
        return std::make_unique<SettingsWndGeneral>();
    case 1:
        return std::make_unique<SettingsWndAdvanced>();
    default:
        return std::make_unique<SettingsWndSystemIntegration>();
    }
}
} // namespace

// forms() checks each page against its table and then its title style and control states, while
// slotsByName() works on the meta-objects and on a page it builds itself. The two share no page,
// so neither depends on what the other has changed.
class TestGeneralForms : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots, and a failure here keeps them from running,
    // so no page is built unless the settings helper has been initialised.
    void initTestCase() { QVERIFY(SettingsHelper::init(false, 0)); }

    void forms_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<QSize>("designed");
        QTest::addColumn<QStringList>("groupTitles");
        // The group titles must be listed in sorted order, because forms() sorts the names it
        // finds before comparing: label_group_i18n comes before label_group_title.
        QTest::newRow("general") << 0 << expected(kGeneralRows, std::size(kGeneralRows))
                                 << QStringLiteral("SettingsWndGeneral") << QSize(556, 480)
                                 << QStringList{"label_group_i18n", "label_group_title"};
        // Sorted order differs from build order here. The names part after label_group_t, where i
        // sorts before r, so label_group_title_2 stands first although label_group_tray_2 is built
        // first.
        QTest::newRow("advanced") << 1 << expected(kAdvancedRows, std::size(kAdvancedRows))
                                  << QStringLiteral("SettingsWndAdvanced") << QSize(794, 532)
                                  << QStringList{"label_group_title_2", "label_group_tray_2"};
        QTest::newRow("system") << 2 << expected(kSystemRows, std::size(kSystemRows))
                                << QStringLiteral("SettingsWndSystemIntegration") << QSize(556, 480)
                                << QStringList{"label_group_autostart", "label_group_glimviewer",
                                               "label_group_remarks"};
    }

    // One table per form: object, class, parent, place, text, tooltip.
    void forms()
    {
        QFETCH(int, which);
        QFETCH(QStringList, rows);
        QFETCH(QString, pageName);
        QFETCH(QSize, designed);
        QFETCH(QStringList, groupTitles);
        // The page is built anew for each data row, so the style applied further down does not
        // carry over to the page of the next row.
        const auto page = makePage(which);
        QCOMPARE(page->objectName(), pageName);
        // The page is never shown, so no window system or outer layout has resized it, and the
        // size is still the one it was constructed with.
        QCOMPARE(page->size(), designed);
        // The walk has to come before applySettingsPageStyle(), so that the rows show what
        // construction alone has left.
        const QStringList walked = walkWithTips(page.get());
        // The common part is compared first so that a failure shows the row that differs; the
        // length check after it catches objects added or missing at the end.
        for (int i = 0; i < qMin(walked.size(), rows.size()); ++i)
            QCOMPARE(walked.at(i), rows.at(i));
        QCOMPARE(walked.size(), rows.size());

        // Exactly the group titles carry the prefix, so only they get the group-title font.
        QStringList prefixed;
        // findChildren() searches all levels, which is needed because the titles sit several
        // widgets deep, inside the scroll area's frames.
        for (QLabel* l : page->findChildren<QLabel*>())
            if (l->objectName().startsWith(QLatin1String("label_group")))
                prefixed << l->objectName();
        // The search returns labels in the order of the object tree, so they are sorted to be
        // comparable with the alphabetical lists in forms_data().
        prefixed.sort();
        QCOMPARE(prefixed, groupTitles);
        // constLast() must not be called on an empty list. That cannot happen here, since the
        // comparison above has just matched at least two labels. The list is a temporary, but the
        // label belongs to the page, so the pointer stays valid.
        auto* plain = page->findChildren<QLabel*>().constLast();
        // The widget passed in is the content of the scroll area, which holds all the labels in
        // the tables. The checks below then show whether the style picked out the titles by their
        // prefix.
        applySettingsPageStyle(page->findChild<QWidget*>(QStringLiteral("scrollAreaWidgetContents")), 1.0, true, true);
        // The lookup needs no null check, because the names have just been matched against labels
        // found on this page.
        for (const QString& name : groupTitles)
            QCOMPARE(page->findChild<QLabel*>(name)->font().weight(), QFont::Bold);
        // The last label can be a group title itself, and on the System page it has to be, as
        // there are no others. In that case there is no plain label to test and the check is
        // skipped.
        if (!plain->objectName().startsWith(QLatin1String("label_group")))
            QVERIFY(plain->font().weight() != QFont::Bold);

        // Right after building every control is unchecked and shown, except the store-edition row.
        for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
            // The object name is passed as the message, since a bare failure inside the loop would
            // not tell which button it was. Push buttons that are not checkable report false as
            // well, so they can go through the same test.
            QVERIFY2(!b->isChecked(), qPrintable(b->objectName()));
            // The row is recognised by the button's direct parent. In the tables that fits one
            // button, pushButton_open_startup_apps; a button placed deeper inside the row would
            // not be recognised.
            const bool uwp = b->parentWidget()->objectName() == QLatin1String("wnd_uwp_autorun");
            // isVisible() would be false for each button because the page is never shown.
            // isVisibleTo() tells whether the button would appear if the page were, and it takes
            // hidden parents into account, so the button in the hidden row gives false without
            // being hidden itself.
            QCOMPARE(b->isVisibleTo(page.get()), !uwp);
        }
        // Only the General page has this widget, so the test on the index also keeps the lookup
        // from returning null. It checks that the row itself is hidden, label included, where the
        // loop above looks at buttons alone.
        if (which == 0)
            QVERIFY(page->findChild<QWidget*>(QStringLiteral("wnd_uwp_autorun"))->isHidden());
    }

    // The Advanced page's nine slots are each bound to the one control of their name; the other pages bind none.
    void slotsByName()
    {
        SettingsWndAdvanced page;
        const QMetaObject* mo = page.metaObject();
        QStringList bound;
        // Starting at methodOffset() leaves out what is inherited from QWidget and other base
        // classes, so the count below covers only methods the page class declares itself.
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QString name = QString::fromLatin1(mo->method(i).name());
            if (name.startsWith(QLatin1String("on_")))
                bound << name;
        }
        // The number is fixed on purpose of the check: an on_ slot added to or removed from the
        // page means changing it here. A slot with a default argument would count twice, because
        // moc lists the shorter form as a method of its own.
        QCOMPARE(bound.size(), 9);
        // std::as_const keeps the range-for loop from detaching the shared list and copying it.
        for (const QString& slot : std::as_const(bound)) {
            // The names follow the pattern on_object_signal that Qt uses to connect slots by name.
            // The cut is made at the last underscore because object names contain underscores too.
            // For a name such as on_pushButton_reset_clicked, the last one is at index 19, so 16
            // characters are taken from index 3, giving pushButton_reset.
            const QString object = slot.mid(3, slot.lastIndexOf(QLatin1Char('_')) - 3);
            auto* control = page.findChild<QAbstractButton*>(object);
            // A slot whose name matches no button stops the test here with the slot's name, before
            // the pointer is used below.
            QVERIFY2(control, qPrintable(slot));
            // Binding by name can only be clear if the name is unique; with two buttons of the
            // same name it would depend on which one the search met first.
            QCOMPARE(page.findChildren<QAbstractButton*>(object).size(), 1);
            // Exactly one connection to the page: the first disconnect finds it, a second finds none.
            QVERIFY2(QObject::disconnect(control, &QAbstractButton::clicked, &page, nullptr), qPrintable(slot));
            QVERIFY(!QObject::disconnect(control, &QAbstractButton::clicked, &page, nullptr));
        }
        // The static meta-objects are enough to read the method names, so neither of these pages
        // has to be built.
        for (const QMetaObject* other :
             {&SettingsWndGeneral::staticMetaObject, &SettingsWndSystemIntegration::staticMetaObject}) {
            // Again only the class's own methods are looked at. The name is compared as raw bytes,
            // so no conversion to QString is needed.
            for (int i = other->methodOffset(); i < other->methodCount(); ++i)
                QVERIFY(!QByteArray(other->method(i).name()).startsWith("on_"));
        }
    }
};

// The moc include must follow the class, as the generated code refers to its full declaration.
GLIM_TEST_CLASS(TestGeneralForms)
#include "tst_generalforms.moc"
