// The Controls page: its form, its rows from resolved records, stored references and the draft, the search and its
// empty states, the detail and footer of each kind of row, the row chosen after a removal, edits staged in the draft,
// a program added as a new custom action.
#include "controlstestkit.h"
#include "glimwebsite.h"
#include "importwait.h"
#include "support/testsupport.h"

#include "settingsdialog/capability/capabilitydetailactionswgt.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/controls/controlactioneditormanager.h"
#include "settingsdialog/controls/settingswndcontrolsdetail.h"

#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace controlstest;

namespace {
// Drives SettingsWndPluginsControl through its widgets and compares the views of one state: the
// rows of the list, the detail panel with its footer, and the draft that holds edits until a save.
// The Page fixture feeds the page from a Registry of records, retained references and a service; a
// typical test selects a row, clicks or edits, and reads rows and draft back. kRows is the list
// that the page must return to once a search is cleared, edits are dropped or a composed action is
// deleted. The edit tests also share one SettingsHelper store, so values changed there for a test
// are set back.
const char* const kPageForm[] = {
    "horizontalLayout_workspace | QHBoxLayout | SettingsWndPluginsControl | on SettingsWndPluginsControl |  | s6 "
    "m0,0,0,0",
    "widget_left_panel | QWidget | SettingsWndPluginsControl | horizontalLayout_workspace #0 |  | ",
    "verticalLayout_left | QVBoxLayout | widget_left_panel | on widget_left_panel |  | s6 m0,0,0,0",
    "lineEdit_action_search | QLineEdit | widget_left_panel | verticalLayout_left #0 | Search controls... | ",
    "listView_actions | QListView | widget_left_panel | verticalLayout_left #1 |  | ",
    "horizontalLayout_bottom_actions | QHBoxLayout | - | verticalLayout_left #2 |  | s6 m0,0,0,0",
    "pushButton_add_action | QPushButton | widget_left_panel | horizontalLayout_bottom_actions #0 | Add | ",
    "pushButton_browse_controls | QPushButton | widget_left_panel | horizontalLayout_bottom_actions #1 |  | ",
    "frame_right | QFrame | SettingsWndPluginsControl | horizontalLayout_workspace #1 |  | ",
    "verticalLayout_right | QVBoxLayout | frame_right | on frame_right |  | s6 m0,0,0,0",
    "stackedWidget_detail | QStackedWidget | frame_right | verticalLayout_right #0 |  | ",
    "page_detail_placeholder | QWidget | stackedWidget_detail | page 0 |  | ",
    "layout_detail_placeholder | QVBoxLayout | page_detail_placeholder | on page_detail_placeholder |  | s6 "
    "m11,11,11,11",
    " | QSpacerItem | - | layout_detail_placeholder #0 |  | 20x40 1/7",
    "label_placeholder | QLabel | page_detail_placeholder | layout_detail_placeholder #1 | Select an action to view "
    "details | ",
    " | QSpacerItem | - | layout_detail_placeholder #2 |  | 20x40 1/7",
    "page_detail_canonical | QWidget | stackedWidget_detail | page 1 |  | hidden",
    "layout_detail_canonical | QVBoxLayout | page_detail_canonical | on page_detail_canonical |  | s6 m0,0,0,0",
    "page_detail_custom | QWidget | stackedWidget_detail | page 2 |  | hidden",
    "layout_detail_custom | QVBoxLayout | page_detail_custom | on page_detail_custom |  | s6 m0,0,0,0",
};

// Searches the whole tree below o by object name and type and gives null when nothing matches. The
// callers use the result without a check, so the names passed in must stay in step with the object
// names in the form.
template <class T> T* child(QObject* o, const char* name)
{
    return o->findChild<T*>(QLatin1String(name));
}

// A page over the fixture registry, standalone unless a coordinator binds it.
struct Page {
    // registry stands before page so that it is built first and destroyed last: the page is handed
    // pointers to its records and service, and these must outlive it.
    Registry registry;
    SettingsWndPluginsControl page;
    // With withServices false, setServices isn't called at all. Tests that want a page without a
    // registry then call it themselves with null pointers, which is a different state from a page
    // that was merely initialised. extra adds stored items to those of the fixture.
    explicit Page(bool withServices = true, QVariantList extra = {}) : registry(std::move(extra))
    {
        page.init(1.0);
        if (withServices)
            page.setServices(registry.records(), registry.service.get(), registry.retained());
    }
    SettingsWndPluginsDetail* panel() { return page.detailPanel(); }
    CapabilityDetailActionsWgt* footer() { return page.footer(); }
    QString title() { return child<QLabel>(panel(), "label_hero_title")->text(); }
    QString emptyTitle() { return child<QLabel>(panel(), "label_detail_empty_title")->text(); }
    QCheckBox* closeBox() { return child<QCheckBox>(panel(), "checkBox_close_after_success"); }
};

// A row reads as its id followed by its title, with " off" at the end when it is disabled. The
// first five rows, two headers and three built-in controls, are what remains without services,
// which is why tests compare with mid(0, 5). Behind them come the plug-in, the two custom actions
// and last the retained reference.
const QStringList kRows{
    "section:builtin Built-in Controls",
    "builtin:open_with_default Open with default application",
    "builtin:reveal_in_explorer Display in the file manager",
    "builtin:same_type_navigation Enable navigation off",
    "section:custom Controls",
    "canonical:acme.share Acme Share",
    "custom:user.control.stored viewlog",
    "custom:legacy.control.old Old Action",
    "retained:gone.plugin gone.plugin off",
};

} // namespace

// Checks the widget tree twice: as the constructor leaves it and after init has applied the ratio.
// Keeping the two apart shows which of them is responsible for a value that changes.
class TestControlsPageForm : public QObject {
    Q_OBJECT
private slots:
    void formAsBuilt()
    {
        // init is deliberately not called here, so the sizes, tool tips and current page below are
        // those of the constructor alone.
        SettingsWndPluginsControl page;
        QCOMPARE(page.objectName(), QStringLiteral("SettingsWndPluginsControl"));
        QCOMPARE(page.size(), QSize(700, 500));
        QCOMPARE(page.layout()->objectName(), QStringLiteral("horizontalLayout_workspace"));
        // The columns of a row are object name, class, parent widget, place in a layout or stack,
        // text and extras. "verticalLayout_left #1" is the second item of that layout, and "s6
        // m0,0,0,0" means spacing 6 with no margins. Pages 1 and 2 of the stack are listed as
        // hidden because page 0 is current.
        QStringList expected;
        for (const char* row : kPageForm)
            expected << QString::fromUtf8(row);
        const QStringList rows = walkForm(&page);
        // The loop runs over the longer of the two lists, and value() gives an empty string past
        // the end. A missing or extra widget therefore fails on its own row, with its text in the
        // message, instead of reading out of range.
        for (int i = 0; i < qMax(rows.size(), expected.size()); ++i)
            QCOMPARE(rows.value(i), expected.value(i));
        auto* stack = child<QStackedWidget>(&page, "stackedWidget_detail");
        QCOMPARE(stack->currentIndex(), 0);
        auto* list = listOf(&page);
        QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        auto* add = child<QPushButton>(&page, "pushButton_add_action");
        auto* browse = child<QPushButton>(&page, "pushButton_browse_controls");
        QCOMPARE(add->toolTip(), QStringLiteral("Add Control"));
        QCOMPARE(browse->toolTip(), QStringLiteral("Browse Controls Online"));
        QVERIFY(browse->text().isEmpty());
        QCOMPARE(add->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(add->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(browse->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(browse->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(child<QLabel>(&page, "label_placeholder")->alignment(), Qt::AlignCenter);
    }

    void afterInit_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::newRow("1") << 1.0;
        QTest::newRow("1.5") << 1.5;
    }
    void afterInit()
    {
        QFETCH(double, ratio);
        SettingsWndPluginsControl page;
        page.init(ratio);
        // Expected sizes are the base value times the ratio, cut to an int. At 1.5, 30 becomes 45,
        // 22 becomes 33 and 14 becomes 21. The base values used here are even, so nothing is lost
        // in the cut; an odd one would be rounded down.
        auto r = [ratio](int v) { return int(v * ratio); };
        // init moves the stack from the placeholder page, which was current after construction, to
        // the canonical one. The texts for an empty selection are from then on shown by the detail
        // panel.
        QCOMPARE(child<QStackedWidget>(&page, "stackedWidget_detail")->currentWidget()->objectName(),
                 QStringLiteral("page_detail_canonical"));
        auto* browse = child<QPushButton>(&page, "pushButton_browse_controls");
        // The button had no text before init. The character comes from the private use area of
        // Unicode, so it shows a symbol only in a font that defines one there.
        QCOMPARE(browse->text(), QString(QChar(0xE917)));
        QCOMPARE(browse->toolTip(), glim_site::page(QStringLiteral("/glim/fwd/control-bar.html")));
        QCOMPARE(browse->size(), QSize(r(30), r(30)));
        QCOMPARE(browse->font().pixelSize(), r(22));
        QCOMPARE(child<QLineEdit>(&page, "lineEdit_action_search")->height(), r(30));
        QCOMPARE(child<QPushButton>(&page, "pushButton_add_action")->height(), r(30));
        auto* frame = child<QFrame>(&page, "frame_right");
        // frameStyle() holds shape and shadow in one number; the mask drops the shadow so that the
        // shape alone is compared.
        QCOMPARE(frame->frameStyle() & QFrame::Shape_Mask, int(QFrame::StyledPanel));
        QCOMPARE(frame->layout()->contentsMargins(), QMargins(r(16), r(14), 0, r(6)));
        QCOMPARE(frame->layout()->spacing(), r(18));
        QCOMPARE(child<QWidget>(&page, "widget_left_panel")->layout()->spacing(), r(10));
        auto* workspace = qobject_cast<QBoxLayout*>(page.layout());
        // The stretch factors share out the width between list and detail as 4 to 6. They are
        // proportions, so they stay the same at both ratios while the spacing grows.
        QCOMPARE(workspace->stretch(0), 4);
        QCOMPARE(workspace->stretch(1), 6);
        QCOMPARE(workspace->spacing(), r(16));
        // Unchanged by the ratio.
        QCOMPARE(child<QWidget>(&page, "page_detail_placeholder")->layout()->contentsMargins(),
                 QMargins(11, 11, 11, 11));
        // The row of buttons is reached as item 2 of the left panel's layout, the place that
        // kPageForm gives horizontalLayout_bottom_actions. Adding an item above it in the form
        // means changing this index too.
        QCOMPARE(qobject_cast<QBoxLayout*>(
                     child<QPushButton>(&page, "pushButton_add_action")->parentWidget()->layout()->itemAt(2)->layout())
                     ->spacing(),
                 6);
        auto* list = listOf(&page);
        QVERIFY(list->dragEnabled());
        QVERIFY(list->acceptDrops());
        QVERIFY(list->showDropIndicator());
        QCOMPARE(list->defaultDropAction(), Qt::MoveAction);
        QCOMPARE(list->dragDropMode(), QAbstractItemView::InternalMove);
        // Standalone without services: the headers and the built-in rows, the first built-in row shown.
        QCOMPARE(rowsOf(&page), kRows.mid(0, 5));
        QCOMPARE(currentRowId(&page), QStringLiteral("builtin:open_with_default"));
    }
};

// Covers what the list shows and what is current: rows built from records and draft, the search,
// the detail of each kind of row and the choice of the next row after a removal.
class TestControlsPageEntries : public QObject {
    Q_OBJECT
private slots:
    void rowsFromRecordsAndReferences()
    {
        Page p;
        QCOMPARE(rowsOf(&p.page), kRows);
        // The first row that is no header and no built-in row is shown.
        QCOMPARE(currentRowId(&p.page), QStringLiteral("canonical:acme.share"));
        // Headers and built-in controls are rows but not entries, so nine rows give four entries:
        // the plug-in at 0, the stored action at 1, the older one at 2 and the retained reference
        // at 3.
        QCOMPARE(p.page.entries().size(), 4);
        const ControlActionEntry* canonical = &p.page.entries().at(0);
        QCOMPARE(canonical->kind, int(ControlActionEntry::Canonical));
        QVERIFY(canonical->registered);
        // The entry script is put in front of the plug-in's own arguments, so the shown list
        // starts with bin/main.py.
        QCOMPARE(canonical->metadata.value("arguments").toStringList(),
                 (QStringList{"bin/main.py", "--share", "${input_file}"}));
        const ControlActionEntry& retained = p.page.entries().at(3);
        // A retained entry is switched off, yet it still carries a description and a path, so its
        // detail has more to show than the bare id.
        QVERIFY(retained.retained && !retained.enabled);
        QVERIFY(!retained.metadata.value("description").toString().isEmpty());
        QCOMPARE(retained.metadata.value("path").toString(), p.registry.dir.filePath("plugins/gone"));
        // The custom actions of the records are the manager's, in their order.
        QCOMPARE(p.page.userActions().size(), 1);
        QCOMPARE(p.page.userActions().first().first, QStringLiteral("user.control.stored"));
    }

    void rowIconsFollowTheTheme()
    {
        Page p;
        // Looks the row up by id on each call, because updateTheme may rebuild the rows and an
        // index kept from before could be stale. The icon is turned into a QImage since QIcon and
        // QPixmap have no compare by content.
        auto icon = [&p](const char* rowId) {
            return p.page.listModel()
                ->index(rowOf(&p.page, rowId))
                .data(Qt::DecorationRole)
                .value<QIcon>()
                .pixmap(20)
                .toImage();
        };
        const QImage builtinLight = icon("builtin:open_with_default");
        const QImage retainedLight = icon("retained:gone.plugin");
        QVERIFY(!builtinLight.isNull() && !retainedLight.isNull());
        // The global theme is set back before the first check, as a failing QVERIFY leaves the
        // function at once and would otherwise pass theme 1 on to later tests. It also means that
        // the icons must have been changed by updateTheme(1), since theme 0 is current again when
        // they are read.
        app_theme::setCurrentTheme(1);
        p.page.updateTheme(1);
        app_theme::setCurrentTheme(0);
        QVERIFY(icon("builtin:open_with_default") != builtinLight);
        QVERIFY(icon("retained:gone.plugin") != retainedLight);
        QCOMPARE(currentRowId(&p.page), QStringLiteral("canonical:acme.share"));
    }

    void rowsFollowTheDraft()
    {
        Page p;
        // The edits go straight into the draft, without the page's own handlers;
        // reloadActions(true) is what brings them into the rows.
        ExtensionSettingsDraft& d = p.page.draft();
        d.setPendingDeletion(QStringLiteral("legacy.control.old"), true);
        d.setEnabled(QStringLiteral("acme.share"), false);
        // The negative order puts the stored action in front of acme.share, which has no override
        // and keeps its own place.
        d.setOrdering(QStringLiteral("user.control.stored"), ExtensionCapability::Control, -1);
        // A new action exists in the draft and in no record. It is listed behind the recorded ones
        // but ahead of the retained reference, and its title "pending" is the program's file name
        // without the suffix.
        d.newUserControlActions().append(
            {QStringLiteral("user.control.pending"),
             UserControlAction{QStringLiteral("/opt/tools/pending.sh"), {}, {QStringLiteral("txt")}, {}}});
        // The draft's version replaces the recorded one under the same id. The program is still
        // viewlog.sh, so the title stays while the arguments change.
        d.userControlActions().insert(
            QStringLiteral("user.control.stored"),
            UserControlAction{QStringLiteral("/opt/tools/viewlog.sh"), {"-f"}, {QStringLiteral("rtfd")}, {}});
        p.page.reloadActions(true);
        QCOMPARE(rowsOf(&p.page), (QStringList{
                                      "section:builtin Built-in Controls",
                                      "builtin:open_with_default Open with default application",
                                      "builtin:reveal_in_explorer Display in the file manager",
                                      "builtin:same_type_navigation Enable navigation off",
                                      "section:custom Controls",
                                      "custom:user.control.stored viewlog",
                                      "canonical:acme.share Acme Share off",
                                      "custom:user.control.pending pending",
                                      "retained:gone.plugin gone.plugin off",
                                  }));
        // The entries now run stored action, acme.share, pending action, retained reference. Index
        // 0 therefore carries the draft's "-f", and index 3 is the retained one, which counts as
        // not registered.
        QCOMPARE(p.page.entries().at(0).action.arguments, QStringList{"-f"});
        QVERIFY(!p.page.entries().at(3).registered);
        // A reload without kept edits drops the page's own draft.
        p.page.reloadActions(false);
        QCOMPARE(rowsOf(&p.page), kRows);
    }

    void searchAndEmptyStates_data()
    {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<QStringList>("visible"); // row ids
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("emptyTitle"); // empty: a row's detail is shown
        // The needle is trimmed before use, so spaces alone are no search: both headers stay
        // visible and no filter becomes active.
        QTest::newRow("spaces only") << "   " << QStringList{"section:builtin",
                                                             "builtin:open_with_default",
                                                             "builtin:reveal_in_explorer",
                                                             "builtin:same_type_navigation",
                                                             "section:custom",
                                                             "canonical:acme.share",
                                                             "custom:user.control.stored",
                                                             "custom:legacy.control.old",
                                                             "retained:gone.plugin"}
                                     << "canonical:acme.share"
                                     << "";
        // A search that leaves only a built-in row selects nothing.
        QTest::newRow("a built-in name") << "FILE MANAGER" << QStringList{"builtin:reveal_in_explorer"} << ""
                                         << "Select a capability to view its details";
        // The search covers the whole path of the program and not just the title, so a folder
        // finds both custom actions. The headers are hidden along with the rows that don't match.
        QTest::newRow("a program folder")
            << "/opt/tools" << QStringList{"custom:user.control.stored", "custom:legacy.control.old"}
            << "custom:user.control.stored"
            << "";
        QTest::newRow("an argument") << "${input_file}"
                                     << QStringList{"canonical:acme.share", "custom:user.control.stored",
                                                    "custom:legacy.control.old"}
                                     << "canonical:acme.share"
                                     << "";
        QTest::newRow("a format") << "rtfd" << QStringList{"custom:user.control.stored"} << "custom:user.control.stored"
                                  << "";
        QTest::newRow("an entry script") << "main.py" << QStringList{"canonical:acme.share"} << "canonical:acme.share"
                                         << "";
        QTest::newRow("a retained id") << "gone" << QStringList{"retained:gone.plugin"} << "retained:gone.plugin"
                                       << "";
        // The two empty states differ: "No results" appears when no row matches, while the prompt
        // to select something appears when a row matches but can't be chosen by the search, as
        // with the built-in one above.
        QTest::newRow("nothing") << "zzz-none" << QStringList{} << ""
                                 << "No results";
    }
    void searchAndEmptyStates()
    {
        QFETCH(QString, needle);
        QFETCH(QStringList, visible);
        QFETCH(QString, current);
        QFETCH(QString, emptyTitle);
        Page p;
        child<QLineEdit>(&p.page, "lineEdit_action_search")->setText(needle);
        QStringList shown;
        // The filter hides rows in the view and leaves them in the model. The loop therefore walks
        // the model and asks the list which rows are hidden; counting model rows alone would find
        // all nine for any needle.
        for (int i = 0; i < p.page.listModel()->rowCount(); ++i)
            if (!listOf(&p.page)->isRowHidden(i))
                shown << p.page.listModel()->items().at(i).rowId;
        QCOMPARE(shown, visible);
        QCOMPARE(currentRowId(&p.page), current);
        const bool filtering = !needle.trimmed().isEmpty();
        QCOMPARE(p.page.listModel()->isFilterActive(), filtering);
        // Dragging is off for as long as a filter is active. The model refuses drops during a
        // search as well, so the order can't change while part of the list is hidden.
        QCOMPARE(listOf(&p.page)->dragEnabled(), !filtering);
        if (!emptyTitle.isEmpty()) {
            QCOMPARE(p.emptyTitle(), emptyTitle);
            // The page is never put on screen, so isVisible() would be false for everything.
            // isVisibleTo() tells whether the button would show if the page did. With no row
            // current the footer has nothing to act on: Delete is hidden and the switch is
            // disabled.
            QVERIFY(!p.footer()->removeButton()->isVisibleTo(&p.page));
            QVERIFY(!p.footer()->enabledCheckBox()->isEnabled());
        }
        // Clearing the search brings every row back and shows the first ordinary row.
        child<QLineEdit>(&p.page, "lineEdit_action_search")->clear();
        QCOMPARE(rowsOf(&p.page), kRows);
        // The fallback to the first ordinary row is checked just for searches that left nothing
        // selected. After the others a row was already current, for instance retained:gone.plugin
        // after "gone", and the test makes no demand about it.
        if (current.isEmpty())
            QCOMPARE(currentRowId(&p.page), QStringLiteral("canonical:acme.share"));
    }

    void detailPerRow_data()
    {
        QTest::addColumn<QString>("rowId");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("checkEnabled");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("checkName");
        QTest::addColumn<bool>("closeVisible");
        QTest::addColumn<bool>("closeEnabled");
        QTest::addColumn<QString>("closeText");
        QTest::addColumn<QString>("removeTip"); // empty: no Delete button
        QTest::newRow("built-in on") << "builtin:open_with_default"
                                     << "Open with default application" << true << true << "checkBox_enabled" << false
                                     << false << ""
                                     << "";
        // Same kind of row as the one before, but switched off: the state changes the check mark
        // alone. Built-in controls have neither a close option nor a Delete button.
        QTest::newRow("built-in off") << "builtin:same_type_navigation"
                                      << "Enable navigation" << true << false << "checkBox_enabled" << false << false
                                      << ""
                                      << "";
        QTest::newRow("plug-in") << "canonical:acme.share"
                                 << "Acme Share" << true << true << "checkBox_enabled" << true << true
                                 << "Close preview after successful execution"
                                 << "Delete control \"Acme Share\"";
        // For a custom action the check box takes an object name that contains the action's id, so
        // a lookup by "checkBox_enabled" finds it just for the other kinds of row. The close
        // option speaks of a launch here and of an execution for plug-ins.
        QTest::newRow("stored action") << "custom:user.control.stored"
                                       << "viewlog" << true << true << "action_enabled_user.control.stored" << true
                                       << true << "Close preview after successful launch"
                                       << "Delete control \"viewlog\"";
        // A retained reference can't be switched on or given a behaviour, so both boxes are
        // disabled, but it can still be deleted.
        QTest::newRow("retained") << "retained:gone.plugin"
                                  << "gone.plugin" << false << false << "checkBox_enabled" << true << false
                                  << "Close preview after successful execution"
                                  << "Delete control \"gone.plugin\"";
    }
    void detailPerRow()
    {
        QFETCH(QString, rowId);
        QFETCH(QString, title);
        QFETCH(bool, checkEnabled);
        QFETCH(bool, checked);
        QFETCH(QString, checkName);
        QFETCH(bool, closeVisible);
        QFETCH(bool, closeEnabled);
        QFETCH(QString, closeText);
        QFETCH(QString, removeTip);
        Page p;
        QSignalSpy enabledSpy(&p.page, &SettingsPluginPage::sigEnabledChanged);
        // Selecting a row loads its values into the same check boxes that the user clicks. The
        // page must not take that for an edit, which is why the spy is connected first and the
        // draft has to be empty at the end.
        select(&p.page, rowId);
        QCOMPARE(currentRowId(&p.page), rowId);
        QCOMPARE(p.title(), title);
        // Built-in, plug-in, custom and retained rows share one stack page; the difference between
        // them lies in what the panel and the footer show.
        QCOMPARE(child<QStackedWidget>(&p.page, "stackedWidget_detail")->currentWidget()->objectName(),
                 QStringLiteral("page_detail_canonical"));
        QCheckBox* check = p.footer()->enabledCheckBox();
        QCOMPARE(check->isEnabled(), checkEnabled);
        QCOMPARE(check->isChecked(), checked);
        QCOMPARE(check->objectName(), checkName);
        QCOMPARE(p.closeBox()->isVisibleTo(&p.page), closeVisible);
        if (closeVisible) {
            QCOMPARE(p.closeBox()->isEnabled(), closeEnabled);
            QCOMPARE(p.closeBox()->text(), closeText);
        }
        QCOMPARE(p.footer()->removeButton()->isVisibleTo(&p.page), !removeTip.isEmpty());
        if (!removeTip.isEmpty())
            QCOMPARE(p.footer()->removeButton()->toolTip(), removeTip);
        // A custom action shows its own editor in the panel; other rows none.
        SettingsWndControlsDetail* shown = p.page.editorManager()->shownEditor();
        // The test by prefix holds for the rows of this table. The older action also starts with
        // "custom:" but has no editor, so adding its row here would need another condition.
        QCOMPARE(shown != nullptr, rowId.startsWith(QLatin1String("custom:")));
        if (shown)
            QVERIFY(shown->isVisibleTo(p.panel()));
        QCOMPARE(enabledSpy.size(), 0); // showing stages nothing
        QVERIFY(p.page.draft().isEmpty());
    }

    void headerClickKeepsTheRow()
    {
        Page p;
        select(&p.page, QStringLiteral("custom:user.control.stored"));
        // The header is made current through the list itself, as a click would do. The page has to
        // go back to the previous row, and the detail must not be cleared on the way.
        listOf(&p.page)->setCurrentIndex(p.page.listModel()->index(rowOf(&p.page, "section:custom")));
        QCOMPARE(currentRowId(&p.page), QStringLiteral("custom:user.control.stored"));
        QCOMPARE(p.title(), QStringLiteral("viewlog"));
    }

    // Which row is current after the current row was deleted.
    void selectionAfterRemoval_data()
    {
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("deleted"); // the id marked for deletion, empty for none
        QTest::newRow("plug-in: the next row moves up") << "canonical:acme.share"
                                                        << ""
                                                        << "custom:user.control.stored"
                                                        << "acme.share";
        QTest::newRow("stored action") << "custom:user.control.stored"
                                       << ""
                                       << "custom:legacy.control.old"
                                       << "user.control.stored";
        // There is no row behind the last one, so the choice moves up to the row before it.
        QTest::newRow("the last row") << "retained:gone.plugin"
                                      << ""
                                      << "custom:legacy.control.old"
                                      << "gone.plugin";
        // The other rows still exist but are hidden by the search, and a hidden row must not
        // become current. The result is an empty selection and the text for no matches.
        QTest::newRow("the only match of a search") << "retained:gone.plugin"
                                                    << "gone"
                                                    << ""
                                                    << "gone.plugin";
    }
    void selectionAfterRemoval()
    {
        QFETCH(QString, removed);
        QFETCH(QString, search);
        QFETCH(QString, next);
        QFETCH(QString, deleted);
        Page p;
        // The search is set before the row is selected, because a change of the search picks a
        // current row of its own and would undo the selection.
        child<QLineEdit>(&p.page, "lineEdit_action_search")->setText(search);
        select(&p.page, removed);
        QSignalSpy gone(&p.page, &SettingsPluginPage::sigReferenceDeleted);
        QTest::mouseClick(p.footer()->removeButton(), Qt::LeftButton);
        // The row leaves the list at once, while the deletion itself is just marked in the draft
        // and waits for a save.
        QCOMPARE(rowOf(&p.page, removed), -1);
        QCOMPARE(currentRowId(&p.page), next);
        if (next.isEmpty())
            QCOMPARE(p.emptyTitle(), QStringLiteral("No results"));
        else
            QVERIFY(!p.title().isEmpty());
        QCOMPARE(gone.size(), deleted.isEmpty() ? 0 : 1);
        QVERIFY(p.page.draft().isPendingDeletion(deleted));
    }

    // A batch file or a PowerShell script can't run here: choosing one says so at once and adds nothing.
    void windowsScriptRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("bat") << "/opt/tools/run.bat";
        // The suffix is compared without regard to case, so RUN.CMD is refused in the same way as
        // run.bat.
        QTest::newRow("cmd, upper case") << "/opt/tools/RUN.CMD";
        QTest::newRow("ps1") << "/opt/tools/run.ps1";
    }
    void windowsScriptRefused()
    {
        QFETCH(QString, path);
        Page p(false);
        // Null services leave the headers and the built-in rows, so a program that was taken by
        // mistake would show up as an extra row in the compare with before.
        p.page.setServices(nullptr, nullptr, nullptr);
        const QStringList before = rowsOf(&p.page);
        QSignalSpy said(&p.page, &SettingsPluginPage::sigImportMessage);
        QVERIFY(!p.page.addFromFile(path));
        QCOMPARE(said.size(), 1);
        const QString message = said.first().first().toString();
        // QVERIFY2 prints the message itself on failure; a plain QVERIFY would say no more than
        // that the condition was false.
        QVERIFY2(message.contains(QFileInfo(path).fileName()) && message.contains("Windows script"),
                 qPrintable(message));
        QCOMPARE(said.first().at(1).toLongLong(), 0); // stays until dismissed
        QCOMPARE(rowsOf(&p.page), before);
        // An empty source path means that no composed action was started, which the rows alone
        // wouldn't prove.
        QVERIFY(p.page.draft().newActionSourcePath().isEmpty());
    }

    void removingEveryControlLeavesTheLastBuiltInRow()
    {
        Page p(false);
        p.page.setServices(nullptr, nullptr, nullptr);
        // A program without a suffix is accepted and starts a composed action under the row id
        // custom:new. No service is needed for that.
        QVERIFY(p.page.addFromFile(QStringLiteral("/opt/tools/run")));
        QCOMPARE(currentRowId(&p.page), QStringLiteral("custom:new"));
        QTest::mouseClick(p.footer()->removeButton(), Qt::LeftButton);
        // The row above the deleted one is the header of the custom section, which can't be
        // current, so the choice goes on up to the last built-in row. That differs from a freshly
        // opened page, which starts on the first built-in row.
        QCOMPARE(currentRowId(&p.page), QStringLiteral("builtin:same_type_navigation"));
        QVERIFY(p.page.draft().newActionSourcePath().isEmpty());
        // The value must be unset and not just false; a leftover choice would be taken over by the
        // next action composed on this page.
        QVERIFY(!p.page.draft().newActionEnabled().has_value());
        QCOMPARE(rowsOf(&p.page), kRows.mid(0, 5));
    }
};

// Covers the way of an edit from the widget into the draft and on to the store. The tests also
// check which edits bypass the draft, which signals are sent, and what stays staged when a save
// fails.
class TestControlsPageEdits : public QObject {
    Q_OBJECT
private slots:
    // The tests below read and write through SettingsHelper, so its main store has to exist first.
    // When a check fails here, Qt Test doesn't run the test functions of the class.
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("GlimControlsTest"));
        QVERIFY(SettingsHelper::init(false, 0));
        QVERIFY(SettingsHelper::instance()->mainStore());
    }

    void builtinSwitches()
    {
        Page p;
        select(&p.page, QStringLiteral("builtin:same_type_navigation"));
        QSignalSpy enabledSpy(&p.page, &SettingsPluginPage::sigEnabledChanged);
        // The click is aimed at the left end of the box, 6 pixels in and at half height, where the
        // indicator is. The default target is the centre of the widget, which in a wide check box
        // can lie beyond the part that reacts.
        QTest::mouseClick(p.footer()->enabledCheckBox(), Qt::LeftButton, {},
                          QPoint(6, p.footer()->enabledCheckBox()->height() / 2));
        // The built-in switches are kept by the editor manager and not by the draft, so the change
        // sends no signal and leaves the draft empty. They reach the store through
        // saveBuiltinControls().
        QVERIFY(p.page.editorManager()->sameTypeNavigationEnabled());
        QCOMPARE(enabledSpy.size(), 0);
        QVERIFY(p.page.draft().isEmpty());
        select(&p.page, QStringLiteral("builtin:open_with_default"));
        p.footer()->enabledCheckBox()->setChecked(false);
        QVERIFY(!p.page.editorManager()->openWithDefaultEnabled());
        p.page.saveBuiltinControls();
        SettingsHelper* s = SettingsHelper::instance();
        QCOMPARE(s->getIni("Controls/open_with_default_btn"), QVariant(false));
        QCOMPARE(s->getIni("Controls/reveal_in_explorer_btn"), QVariant(true));
        QCOMPARE(s->getIni("Controls/same_type_nav_btn"), QVariant(true));
        // A new page reads them back.
        Page again;
        // mid(1, 3) skips the first header and takes the three built-in rows. The two that were
        // switched have traded states compared with kRows.
        QCOMPARE(rowsOf(&again.page).mid(1, 3),
                 (QStringList{"builtin:open_with_default Open with default application off",
                              "builtin:reveal_in_explorer Display in the file manager",
                              "builtin:same_type_navigation Enable navigation"}));
        // The store is shared with the tests that follow, and they compare with kRows, where
        // opening with the default application is on and navigation is off.
        s->setIni("Controls/open_with_default_btn", true);
        s->setIni("Controls/same_type_nav_btn", false);
    }

    void footerAndBehaviourEdits()
    {
        Page p;
        QSignalSpy enabledSpy(&p.page, &SettingsPluginPage::sigEnabledChanged);
        select(&p.page, QStringLiteral("canonical:acme.share"));
        p.footer()->enabledCheckBox()->setChecked(false);
        QCOMPARE(enabledSpy.size(), 1);
        QCOMPARE(enabledSpy.first().at(1).toBool(), false);
        QCOMPARE(p.page.draft().enabledOverride(QStringLiteral("acme.share")), std::optional<bool>(false));
        // The list row and the label in the panel both follow the staged flag at once, without a
        // reload. A page that updated just one of them would show two states for the same control.
        QCOMPARE(p.page.listModel()->index(rowOf(&p.page, "canonical:acme.share")).data(Qt::UserRole + 5).toString(),
                 QStringLiteral("Disabled"));
        QCOMPARE(child<QLabel>(p.panel(), "label_hero_status")->text(), QStringLiteral("Disabled"));
        p.closeBox()->setChecked(false);
        QCOMPARE(p.page.draft().controlBehaviourOverride(QStringLiteral("acme.share")), std::optional<bool>(false));
        // Showing the row again reads the staged values back.
        select(&p.page, QStringLiteral("custom:user.control.stored"));
        // Going to another row and back makes the panel load its boxes again. Without the detour
        // the boxes would merely still hold what was set, and a value missing from the draft would
        // go unnoticed.
        select(&p.page, QStringLiteral("canonical:acme.share"));
        QVERIFY(!p.footer()->enabledCheckBox()->isChecked());
        QVERIFY(!p.closeBox()->isChecked());

        // A stored custom action reports its flag too; one only composed here stays silent.
        select(&p.page, QStringLiteral("custom:user.control.stored"));
        p.footer()->enabledCheckBox()->setChecked(false);
        QCOMPARE(enabledSpy.size(), 2);
    }

    void formatsEditOfAPlugin()
    {
        Page p;
        QSignalSpy changed(&p.page, &SettingsPluginPage::sigExtensionsOverrideChanged);
        QSignalSpy reset(&p.page, &SettingsPluginPage::sigExtensionsOverrideReset);
        select(&p.page, QStringLiteral("canonical:acme.share"));
        // The signal is emitted directly instead of typing into the chip field, so what is tested
        // is the page's handling of the list: it is reported, stored as an override and written
        // into the entry that the panel reads.
        emit p.panel()->sigFormatsEdited({QStringLiteral("txt"), QStringLiteral("md"), QStringLiteral("rst")});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(1).toStringList(), (QStringList{"txt", "md", "rst"}));
        QCOMPARE(p.page.draft().overrides().extensionsOverride(QStringLiteral("acme.share")),
                 (QStringList{"txt", "md", "rst"}));
        QCOMPARE(p.page.entries().first().metadata.value("extensions").toStringList(),
                 (QStringList{"txt", "md", "rst"}));
        // Back to the manifest's formats: a reset, not an override.
        emit p.panel()->sigFormatsEdited({QStringLiteral("txt"), QStringLiteral("md")});
        QCOMPARE(reset.size(), 1);
        // The entry script stays first among the shown arguments after a reset.
        emit p.panel()->sigArgumentsReset();
        QCOMPARE(p.page.entries().first().metadata.value("arguments").toStringList(),
                 (QStringList{"bin/main.py", "--share", "${input_file}"}));
    }

    void programBecomesANewAction()
    {
        Page p;
        QString asked;
        QString filter;
        // The replacement answers in place of the file dialog, which would otherwise wait for a
        // user. It is a static function that holds references to asked and filter, so it is
        // cleared right after the click, before a failing compare can leave the test with those
        // references dangling.
        SettingsWndPluginsControl::setOpenFileFunction([&](QWidget*, const QString& title, const QString& f) {
            asked = title;
            filter = f;
            return QStringLiteral("/opt/tools/run");
        });
        // A search for something else is active on purpose: the new row "run" doesn't match
        // "acme", so adding has to clear the search for the row to be visible and current.
        child<QLineEdit>(&p.page, "lineEdit_action_search")->setText(QStringLiteral("acme"));
        QTest::mouseClick(child<QPushButton>(&p.page, "pushButton_add_action"), Qt::LeftButton);
        SettingsWndPluginsControl::setOpenFileFunction({});
        QCOMPARE(asked, QStringLiteral("Choose Control Program or Plugin"));
        // A program here has no suffix: the dialog's first choice shows every file, and none hides dotless names.
        QCOMPARE(filter, QStringLiteral("Programs and Glim plugins (*);;Glim plugin (*.json *.zip)"));
        QVERIFY(!filter.contains(QLatin1String("*.*")));
        QVERIFY(child<QLineEdit>(&p.page, "lineEdit_action_search")->text().isEmpty());
        // While it is being composed, the action stands behind the retained reference at the very
        // end of the list. Its title is the file name of the program.
        QCOMPARE(rowsOf(&p.page).last(), QStringLiteral("custom:new run"));
        QCOMPARE(currentRowId(&p.page), QStringLiteral("custom:new"));
        SettingsWndControlsDetail* editor = p.page.editorManager()->shownEditor();
        QVERIFY(editor);
        QCOMPARE(editor, p.page.editorManager()->newEditor());
        QCOMPARE(editor->executable(), QStringLiteral("/opt/tools/run"));
        // A program alone doesn't complete the action. As long as the list of formats is empty,
        // the editor stays the composing one and the row stays custom:new.
        QVERIFY(editor->extensions().isEmpty());
        QCOMPARE(editor->arguments(), QStringList{"${input_file}"});
        QVERIFY(child<QWidget>(editor, "widget_hero")->isHidden());
        QCOMPARE(p.footer()->removeButton()->toolTip(), QStringLiteral("Delete draft control"));
        // The object name ends in the action's id, and a composed action has none, so nothing
        // follows the underscore.
        QCOMPARE(p.footer()->enabledCheckBox()->objectName(), QStringLiteral("action_enabled_"));
        QCOMPARE(p.closeBox()->text(), QStringLiteral("Close preview after successful launch"));
        QCOMPARE(p.page.displayName(QStringLiteral("custom:new")), QStringLiteral("run"));

        // The composed action keeps its choices until it has a format; then it is an action of its own.
        p.closeBox()->setChecked(false);
        // Without an id the choice can't be filed as an override, so it has its own place in the
        // draft until the action is committed.
        QCOMPARE(p.page.draft().newActionCloseAfterSuccess(), std::optional<bool>(false));
        emit editor->formatsEditor()->sigValuesEdited({QStringLiteral("txt")});
        // The first format completes the action within the same call. The entries go from one to
        // two because the manager already holds user.control.stored; the older action isn't
        // counted.
        QCOMPARE(p.page.editorManager()->entries().size(), 2);
        const QString id = p.page.editorManager()->entries().last().id;
        QVERIFY(id.startsWith(QStringLiteral("user.control.")));
        QCOMPARE(currentRowId(&p.page), QStringLiteral("custom:") + id);
        QCOMPARE(rowOf(&p.page, "custom:new"), -1);
        QCOMPARE(p.page.draft().newUserControlActions().size(), 1);
        QCOMPARE(p.page.draft().newUserControlActions().first().first, id);
        QCOMPARE(p.page.draft().newUserControlActions().first().second.extensions, QStringList{"txt"});
        QCOMPARE(p.page.draft().controlBehaviourOverride(id), std::optional<bool>(false));
        // The override is set to true although the test never touches the switch: adding the
        // program stages the new action as enabled, and the commit carries that over to the id.
        QCOMPARE(p.page.draft().enabledOverride(id), std::optional<bool>(true));
        QVERIFY(!p.page.draft().newActionCloseAfterSuccess().has_value());
        QVERIFY(p.page.draft().newActionSourcePath().isEmpty());
        // The editor object is kept through the commit, so the field that the user is typing in
        // isn't replaced under the cursor.
        QCOMPARE(p.page.editorManager()->shownEditor(), editor);

        // Deleting it leaves no trace in the draft and reports nothing.
        QSignalSpy gone(&p.page, &SettingsPluginPage::sigReferenceDeleted);
        QTest::mouseClick(p.footer()->removeButton(), Qt::LeftButton);
        // Deleting a stored action sends this signal once and marks the id. This action was never
        // saved, so there is no stored reference to remove and a mark would point at nothing.
        QCOMPARE(gone.size(), 0);
        QVERIFY(p.page.draft().newUserControlActions().isEmpty());
        QVERIFY(!p.page.draft().enabledOverride(id));
        QVERIFY(!p.page.draft().isPendingDeletion(id));
        QCOMPARE(rowsOf(&p.page), kRows);
    }

    // An older control action has no editor: edits of other actions leave it alone, and it can be deleted.
    void olderControlActions()
    {
        Page p;
        select(&p.page, QStringLiteral("custom:user.control.stored"));
        // An edit makes the page collect the actions from the manager again. The older action is
        // missing from that set because it has no editor, and its absence must not be read as a
        // deletion.
        p.page.editorManager()->shownEditor()->setNote(QStringLiteral("changed"));
        QCOMPARE(rowsOf(&p.page), kRows);
        QVERIFY(p.page.draft().pendingDeletions().isEmpty());
        QCOMPARE(p.page.draft().userControlActions().value(QStringLiteral("user.control.stored")).note,
                 QStringLiteral("changed"));
        select(&p.page, QStringLiteral("custom:legacy.control.old"));
        // The row is current although no editor is shown for it. Delete therefore has to work from
        // the row's id and not from the shown editor.
        QVERIFY(!p.page.editorManager()->shownEditor());
        QTest::mouseClick(p.footer()->removeButton(), Qt::LeftButton);
        QCOMPARE(rowOf(&p.page, "custom:legacy.control.old"), -1);
        QVERIFY(p.page.draft().isPendingDeletion(QStringLiteral("legacy.control.old")));
        QVERIFY(!p.page.draft().isPendingDeletion(QStringLiteral("user.control.stored")));
        QCOMPARE(currentRowId(&p.page), QStringLiteral("retained:gone.plugin"));
    }

    void importRoutes()
    {
        Page p;
        QSignalSpy messages(&p.page, &SettingsPluginPage::sigImportMessage);
        // An empty path, such as a cancelled file dialog gives, returns false without a message.
        QVERIFY(!p.page.addFromFile(QString()));
        QVERIFY(!p.page.addFromFile(QStringLiteral("/opt/Pack.ZIP"))); // no coordinator: refused silently
        QCOMPARE(messages.size(), 0);
        // A manifest of another capability is refused with the import's message.
        QTemporaryDir dir;
        QFile m(dir.filePath(QStringLiteral("plugin.json")));
        QVERIFY(m.open(QIODevice::WriteOnly));
        m.write(R"({"schema_version":1,"id":"acme.viewer","name":"V","version":"1.0.0","backend":"process",
                    "capabilities":["preview"],"extensions":["txt"],"command":"/usr/bin/env"})");
        // The file is closed before it is copied so that the buffered text is on disk; otherwise
        // the copy could be empty and fail for the wrong reason.
        m.close();
        // The name in capitals checks that the suffix is compared without regard to case. Taken
        // for a program, RUN.JSON would have started a composed action, which the last check of
        // the test rules out.
        const QString upper = dir.filePath(QStringLiteral("RUN.JSON"));
        QVERIFY(QFile::copy(m.fileName(), upper));
        QVERIFY(!importwait::importAndWait(p.page, upper));
        QVERIFY(!messages.isEmpty());
        QVERIFY(rowOf(&p.page, "custom:new") < 0);
    }

    void standaloneSaveWritesTheService()
    {
        Page p;
        select(&p.page, QStringLiteral("canonical:acme.share"));
        p.footer()->enabledCheckBox()->setChecked(false);
        p.page.saveSettings();
        // After a save that worked the draft has to be empty; edits left behind would keep the
        // page marked as changed and be written again by the next save.
        QVERIFY(!p.page.hasPendingChanges());
        QVERIFY(p.page.draft().isEmpty());
        // The service is refreshed before its records are read, so that the flag comes from what
        // was saved and not from records loaded before the save.
        p.registry.service->refresh();
        for (const ExtensionRecord& r : *p.registry.records())
            if (r.id == QStringLiteral("acme.share"))
                QVERIFY(!r.state.enabled);
    }

    void dragStagesTheNewOrder()
    {
        Page p;
        ControlActionListModel* model = p.page.listModel();
        // mimeData() hands the object to the caller, so a unique_ptr owns it. The same data is
        // used for the refused drop and for the accepted one, which leaves the search as the
        // difference between them.
        std::unique_ptr<QMimeData> mime(model->mimeData({model->index(rowOf(&p.page, "custom:legacy.control.old"))}));
        // While a search runs nothing moves.
        child<QLineEdit>(&p.page, "lineEdit_action_search")->setText(QStringLiteral("a"));
        QVERIFY(!model->dropMimeData(mime.get(), Qt::MoveAction, rowOf(&p.page, "canonical:acme.share"), 0, {}));
        child<QLineEdit>(&p.page, "lineEdit_action_search")->clear();
        QVERIFY(model->dropMimeData(mime.get(), Qt::MoveAction, rowOf(&p.page, "canonical:acme.share"), 0, {}));
        QStringList ids;
        for (const ControlActionEntry& e : p.page.entries())
            ids << e.id;
        // The entries were acme.share, stored, older, retained. Dropping the older one on the row
        // of acme.share inserts it in front, and the others move down by one.
        QCOMPARE(ids, (QStringList{"legacy.control.old", "acme.share", "user.control.stored", "gone.plugin"}));
        const ExtensionSettingsDraft& d = p.page.draft();
        // The drop numbers the whole list and not just the moved entry: 0 for the older action, 1
        // for acme.share, 2 for the stored one. An override for the moved entry alone would leave
        // its place dependent on the old numbers of the others.
        QCOMPARE(d.orderingOverride(QStringLiteral("legacy.control.old"), ExtensionCapability::Control),
                 std::optional<int>(0));
        QCOMPARE(d.orderingOverride(QStringLiteral("acme.share"), ExtensionCapability::Control), std::optional<int>(1));
        QCOMPARE(d.orderingOverride(QStringLiteral("user.control.stored"), ExtensionCapability::Control),
                 std::optional<int>(2));
        // The retained entry keeps its place in the count but gets no ordering.
        QVERIFY(!d.orderingOverride(QStringLiteral("gone.plugin"), ExtensionCapability::Control));
        // A freshly loaded page has one user action here. After the drop there are two, as many as
        // there are custom rows, so the older action is now included.
        QCOMPARE(p.page.userActions().size(), 2);
        // A reload with the edits kept shows the same order.
        p.page.reloadActions(true);
        // mid(5, 3) skips the two headers and three built-in rows and takes the three entries that
        // were given an order.
        QCOMPARE(rowsOf(&p.page).mid(5, 3),
                 (QStringList{"custom:legacy.control.old Old Action", "canonical:acme.share Acme Share",
                              "custom:user.control.stored viewlog"}));
    }

    void packageFolderQueuedOnlyWhenManaged_data()
    {
        QTest::addColumn<bool>("underInstallFolder");
        QTest::newRow("under the install folder") << true;
        QTest::newRow("elsewhere") << false;
    }
    void packageFolderQueuedOnlyWhenManaged()
    {
        QFETCH(bool, underInstallFolder);
        Page p;
        SettingsHelper* s = SettingsHelper::instance();
        // Both cases delete the same plug-in; what changes is the install folder. It is either the
        // folder that holds the fixture's plug-ins or one beside it that doesn't contain the
        // package.
        const QString install =
            underInstallFolder ? p.registry.dir.filePath(QStringLiteral("plugins")) : p.registry.dir.filePath("other");
        s->setIni("Plugins/install_dir", install);
        select(&p.page, QStringLiteral("canonical:acme.share"));
        QTest::mouseClick(p.footer()->removeButton(), Qt::LeftButton);
        // The setting is cleared before the worker has been waited for, yet the queued path below
        // is built from install. The page must therefore read the folder during the click; reading
        // it when the worker answers would find an empty one.
        s->setIni("Plugins/install_dir", QString());
        QVERIFY(p.page.draft().isPendingDeletion(QStringLiteral("acme.share")));
        // The folder is checked on a worker: the page counts as busy (Okay waits) until the answer.
        QTRY_VERIFY(!p.page.isImporting());
        const QList<glim_plugin::PackagePath> queued = p.page.draft().pendingPackageDeletions();
        // Outside the install folder the plug-in is still marked for deletion, but its files are
        // not queued and stay where they are.
        QCOMPARE(queued.size(), underInstallFolder ? 1 : 0);
        if (underInstallFolder)
            QVERIFY(queued.first() == glim_plugin::PackagePath::withFields(install, p.registry.packageRoot));
    }

    void storedActionKeepsItsName()
    {
        // The extra item is stored with a name of its own. Without it the title would come from
        // the program lv.sh, so "Log Viewer" in the row shows that the stored name takes
        // precedence.
        Page p(true, {userControlItem(QStringLiteral("user.control.named"), QStringLiteral("/opt/tools/lv.sh"),
                                      {QStringLiteral("txt")}, 3, QStringLiteral("Log Viewer"))});
        QVERIFY(rowsOf(&p.page).contains(QStringLiteral("custom:user.control.named Log Viewer")));
        select(&p.page, QStringLiteral("custom:user.control.named"));
        SettingsWndControlsDetail* editor = p.page.editorManager()->shownEditor();
        QVERIFY(editor);
        // New arguments, same program: the name stays.
        editor->setData(QStringLiteral("/opt/tools/lv.sh"), {QStringLiteral("txt")}, {QStringLiteral("-x")}, {});
        QVERIFY(rowsOf(&p.page).contains(QStringLiteral("custom:user.control.named Log Viewer")));
        QCOMPARE(p.page.draft().userControlActions().value(QStringLiteral("user.control.named")).arguments,
                 QStringList{"-x"});
        // Another program: the row is named after it.
        editor->setData(QStringLiteral("/opt/tools/tail.sh"), {QStringLiteral("txt")}, {QStringLiteral("-x")}, {});
        // The old name belonged to the other program, so it is dropped and the title is derived
        // from tail.sh. The id doesn't change, and so the row stays current.
        QVERIFY(rowsOf(&p.page).contains(QStringLiteral("custom:user.control.named tail")));
        QCOMPARE(currentRowId(&p.page), QStringLiteral("custom:user.control.named"));
        // Edits of a stored action are filed under its existing id in userControlActions(); an
        // entry among the new actions would list it twice.
        QVERIFY(p.page.draft().newUserControlActions().isEmpty());
    }

    void standaloneSaveThatFailsKeepsTheEdits()
    {
        Page p;
        SettingsHelper* s = SettingsHelper::instance();
        // Fixes the starting value, so that the compare at the end can show that the failed save
        // didn't write the switch.
        s->setIni("Controls/reveal_in_explorer_btn", true);
        select(&p.page, QStringLiteral("builtin:reveal_in_explorer"));
        p.footer()->enabledCheckBox()->setChecked(false);
        // The id is unknown to the service, which makes the save fail. It is staged next to a
        // built-in edit that could have been written on its own.
        p.page.draft().setEnabled(QStringLiteral("no.such.plugin"), false);
        QSignalSpy info(&p.page, &SettingsPage::sigShowInfoText);
        p.page.saveSettings();
        QCOMPARE(info.size(), 1);
        QVERIFY(!info.first().at(0).toString().isEmpty());
        QCOMPARE(info.first().at(1).value<time_t>(), time_t(10000));
        QVERIFY(p.page.hasPendingChanges());
        QCOMPARE(p.page.draft().enabledOverride(QStringLiteral("no.such.plugin")), std::optional<bool>(false));
        // The built-in switch was turned off on the page but is still on in the store: a failed
        // save of the draft holds back the built-in controls as well, so the two are not saved by
        // halves.
        QCOMPARE(s->getIni("Controls/reveal_in_explorer_btn"), QVariant(true));
    }
};

// The classes with Q_OBJECT are defined in a source file and not in a header, so the output of moc
// is included at the end, where it can see their definitions.
GLIM_TEST_CLASS(TestControlsPageForm)
GLIM_TEST_CLASS(TestControlsPageEntries)
GLIM_TEST_CLASS(TestControlsPageEdits)
#include "tst_controlspage.moc"
