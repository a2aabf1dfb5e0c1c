// The Viewers page over a real settings file, extension state service and coordinator, with stand-in Controls and
// Properties pages: its form and metrics, the navigation states, the rows and table of the bound page, edits routed
// to the other pages (never echoed back), drag orderings, deleting, the roads of an added file, and the catalog.
#include "dialogs/extensiontestkit.h"
#include "dialogs/formwalk.h"
#include "dialogs/importwait.h"
#include "support/testsupport.h"

#include "plugins/viewerpresentation.h"
#include "settings/settingshelper.h"
#include "settingsdialog/capability/progressbutton.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/install/settingswndpluginsinstall.h"
#include "settingsdialog/viewers/plugincatalog.h"
#include "settingsdialog/viewers/pluginlistdelegates.h"
#include "settingsdialog/viewers/settingswndplugins.h"
#include "settingsdialog/viewers/settingswndpluginsavailable.h"
#include "settingsdialog/viewers/settingswndpluginslocal.h"
#include "ui_settingswndplugins.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using extkit::StandInPage;
using namespace glim_settings_plugin::plugin_list;

namespace {

QVariantList installed(const extkit::Store& store, const QStringList& ids)
{
    QVariantList items;
    for (const QString& id : ids) {
        const QString root = store.installRoot + "/" + id;
        QJsonObject manifest = extkit::previewOnly();
        manifest.insert("version", "1.0");
        statekit::writePackage(root, id, manifest);
        items << statekit::canonicalItem(id, root);
    }
    return items;
}

// A store with packages installed under these ids (and further registry items), and the page bound to it through
// a coordinator, as the dialog does: init first, then binding; stand-in Controls and Properties pages beside it.
struct Bound {
    extkit::Store store;
    SettingsExtensionCoordinator coordinator;
    StandInPage controls{Controls};
    StandInPage properties{Properties};
    SettingsWndPlugins page;

    explicit Bound(const QStringList& ids, const QVariantList& extra = {})
    {
        // The page reads the install folder from the settings service, as the dialog's pages do.
        SettingsHelper::instance()->setIni("Plugins/install_dir", store.installRoot);
        store.settings->setValue("Plugins/registry", installed(store, ids) + extra);
        store.settings->sync();
        store.service->reload(store.context());
        coordinator.setSettingsStore(store.settings.get());
        coordinator.setServices(&store.service->snapshotResult()->records, store.service.get(),
                                store.service->retainedReferences());
        page.init(1.0);
        coordinator.bindViewersPage(&page);
        coordinator.bindPage(&controls);
        coordinator.bindPage(&properties);
        controls.take();
        properties.take();
    }
    QStringList rowIds() const
    {
        QStringList ids;
        for (const InstalledPluginRow& r : page.installedRows())
            ids << r.id;
        return ids;
    }
    MapInfo itemMap(int row) const { return page.localModel()->item(row)->data(RowMapRole).toMap(); }
    int rowOf(const QString& id) const
    {
        for (int r = 0; r < page.localModel()->rowCount(); ++r)
            if (itemMap(r).value("extension_id").toString() == id)
                return r;
        return -1;
    }
    void select(const QString& id) { page.form()->tableView->setCurrentIndex(page.localModel()->index(rowOf(id), 0)); }
};

// A registry item of a package that is gone, as a refresh leaves it: a Preview plug-in by its hints.
QVariantMap gone(const QString& id)
{
    return statekit::canonicalItem(id, "/nonexistent/" + id, {{"capability_hints", QVariantList{0}}});
}

QString formRow(const char* name, const char* cls, const char* parent, const char* place, const char* text = "")
{
    // Places are written "layout @index": the number sign itself in these literals trips moc.
    return formwalk::line(QLatin1String(name), cls, QLatin1String(parent),
                          QString::fromLatin1(place).replace(QLatin1Char('@'), QChar(0x23)), QLatin1String(text));
}

} // namespace

class TestViewersPage : public QObject {
    Q_OBJECT
    QTemporaryDir m_installRoot;

private slots:
    void initTestCase()
    {
        QVERIFY(SettingsHelper::init(false, 0));
        QVERIFY(m_installRoot.isValid());
    }
    void init() { SettingsHelper::instance()->setIni("Plugins/install_dir", m_installRoot.path()); }
    void cleanup() { glim_settings_plugin::catalog::setCatalogSource({}); }

    void formTree()
    {
        SettingsWndPlugins page;
        const QStringList expected{
            formRow("_1", "QHBoxLayout", "SettingsWndPlugins", "on SettingsWndPlugins"),
            formRow("widget_left", "QWidget", "SettingsWndPlugins", "_1 @0"),
            formRow("_", "QVBoxLayout", "widget_left", "on widget_left"),
            formRow("lineEdit_search", "QLineEdit", "widget_left", "_ @0"),
            formRow("widget_tabs", "TabContainer", "widget_left", "_ @1"),
            formRow("_4", "QHBoxLayout", "widget_tabs", "on widget_tabs"),
            formRow("pushButton_tab_local", "TabButton", "widget_tabs", "_4 @0", "Local"),
            formRow("pushButton_tab_avail", "TabButton", "widget_tabs", "_4 @1", "Available"),
            formRow("stackedWidget_left", "QStackedWidget", "widget_left", "_ @2"),
            formRow("page_left_local", "QWidget", "stackedWidget_left", "page 0"),
            formRow("_5", "QVBoxLayout", "page_left_local", "on page_left_local"),
            formRow("tableView", "QTableView", "page_left_local", "_5 @0"),
            formRow("widget_local_bottom_actions", "QWidget", "page_left_local", "_5 @1"),
            formRow("_6", "QHBoxLayout", "widget_local_bottom_actions", "on widget_local_bottom_actions"),
            formRow("pushButton_add_local", "QPushButton", "widget_local_bottom_actions", "_6 @0", "Add from local"),
            formRow("", "QSpacerItem", "-", "_6 @1", "0x0 Expanding/Minimum"),
            formRow("pushButton_help", "QPushButton", "widget_local_bottom_actions", "_6 @2"),
            formRow("page_left_avail", "QWidget", "stackedWidget_left", "page 1"),
            formRow("_7", "QVBoxLayout", "page_left_avail", "on page_left_avail"),
            formRow("listView_available", "QListView", "page_left_avail", "_7 @0"),
            formRow("pushButton_nav_tasks", "ProgressButton", "page_left_avail", "_7 @1", "Tasks"),
            formRow("frame_right", "QFrame", "SettingsWndPlugins", "_1 @1"),
            formRow("_2", "QVBoxLayout", "frame_right", "on frame_right"),
            formRow("wnd_right_title", "QWidget", "frame_right", "_2 @0"),
            formRow("_9", "QHBoxLayout", "wnd_right_title", "on wnd_right_title"),
            formRow("label_group_title_right", "QLabel", "wnd_right_title", "_9 @0", "Local"),
            formRow("", "QSpacerItem", "-", "_9 @1", "40x20 Expanding/Minimum"),
            formRow("stackedWidget", "QStackedWidget", "frame_right", "_2 @1"),
            formRow("page_local", "QWidget", "stackedWidget", "page 0"),
            formRow("_10", "QVBoxLayout", "page_local", "on page_local"),
            formRow("page_available_discover", "QWidget", "stackedWidget", "page 1"),
            formRow("_11", "QVBoxLayout", "page_available_discover", "on page_available_discover"),
            formRow("page_available_tasks", "QWidget", "stackedWidget", "page 2"),
            formRow("_12", "QVBoxLayout", "page_available_tasks", "on page_available_tasks"),
        };
        QCOMPARE(formwalk::walk(&page), expected);
        QCOMPARE(page.size(), QSize(592, 467));
        QVERIFY(page.form()->pushButton_tab_local->isCheckable());
        QVERIFY(page.form()->pushButton_tab_avail->isCheckable());
    }

    void metrics_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("spacing");
        QTest::newRow("1.0") << 1.0 << 180 << 30 << 10;
        QTest::newRow("1.25") << 1.25 << 225 << 37 << 12;
        QTest::newRow("1.5") << 1.5 << 270 << 45 << 15;
    }
    void metrics()
    {
        QFETCH(double, ratio);
        QFETCH(int, left);
        QFETCH(int, height);
        QFETCH(int, spacing);
        SettingsWndPlugins page;
        page.init(ratio);
        Ui::SettingsWndPlugins* ui = page.form();
        QCOMPARE(ui->widget_left->width(), left);
        QCOMPARE(ui->widget_left->layout()->spacing(), spacing);
        for (QWidget* w : std::initializer_list<QWidget*>{ui->lineEdit_search, ui->pushButton_tab_local,
                                                          ui->pushButton_tab_avail, ui->pushButton_nav_tasks})
            QCOMPARE(w->height(), height);
        QCOMPARE(ui->pushButton_add_local->size(), QSize(height, height));
        QCOMPARE(ui->wnd_right_title->height(), height);
        QCOMPARE(ui->_2->contentsMargins(), QMargins(int(16 * ratio), int(14 * ratio), 0, int(6 * ratio)));
        QCOMPARE(ui->label_group_title_right->font().pixelSize(), int(15 * ratio));
        QCOMPARE(ui->lineEdit_search->font().pixelSize(), int(12 * ratio));
        QCOMPARE(static_cast<Delegate4PluginTable*>(ui->tableView->itemDelegate())->dpr(), ratio);
        QCOMPARE(page.tabIndicator()->dpr(), ratio);
    }

    // Unbound, the page has no rows and starts on Discover; the tab and navigation states and their titles.
    void navigation()
    {
        glim_settings_plugin::catalog::setCatalogSource(
            [doc = QByteArray("[[\"Foo-Bar-2.0\",\"a\",\"d\",\"https://h/f.zip\"]]")] { return doc; });
        SettingsWndPlugins page;
        page.init(1.0);
        Ui::SettingsWndPlugins* ui = page.form();
        auto state = [&] {
            return QStringList{
                ui->pushButton_tab_local->isChecked() ? "local" : "avail",
                ui->stackedWidget_left->currentWidget()->objectName(), ui->stackedWidget->currentWidget()->objectName(),
                ui->pushButton_nav_tasks->isChecked() ? "tasks on" : "tasks off", ui->label_group_title_right->text()};
        };
        QCOMPARE(state(),
                 QStringList({"avail", "page_left_avail", "page_available_discover", "tasks off", "Available - Foo"}));
        ui->pushButton_tab_avail->click(); // unchanged
        QCOMPARE(state().at(2), QString("page_available_discover"));
        ui->pushButton_nav_tasks->click();
        QCOMPARE(state(),
                 QStringList({"avail", "page_left_avail", "page_available_tasks", "tasks on", "Available - Tasks"}));
        QVERIFY(page.installTasks());
        ui->pushButton_tab_avail->click(); // the Tasks view stays
        QCOMPARE(state().at(2), QString("page_available_tasks"));
        emit page.installTasks()->sigGotoAvailTab();
        QCOMPARE(state().at(2), QString("page_available_discover"));
        // Switching tabs empties the search; clicking the shown tab keeps it.
        ui->lineEdit_search->setText("zz");
        QVERIFY(page.availableModel()->rowCount() == 1 && ui->listView_available->isRowHidden(0));
        ui->pushButton_tab_local->click();
        QCOMPARE(state(), QStringList({"local", "page_left_local", "page_local", "tasks off", "Local"}));
        QCOMPARE(ui->lineEdit_search->text(), QString());
        QVERIFY(!ui->listView_available->isRowHidden(0));
        ui->lineEdit_search->setText("kept");
        ui->pushButton_tab_local->click();
        QCOMPARE(ui->lineEdit_search->text(), QString("kept"));
        // An empty table: the pane shows its empty state with its action.
        QVERIFY(page.localPanel()->record().isEmpty());
    }

    void tasksButton_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<bool>("archive");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("progress");
        QTest::newRow("-1") << -1 << false << "Tasks" << -1;
        QTest::newRow("101") << 101 << false << "Tasks" << 101;
        QTest::newRow("0") << 0 << false << "Tasks (0%)" << 0;
        QTest::newRow("45") << 45 << false << "Tasks (45%)" << 45;
        QTest::newRow("100") << 100 << false << "Tasks (100%)" << 100;
        QTest::newRow("archive from disk leaves it") << 45 << true << "Tasks" << -1;
    }
    void tasksButton()
    {
        QFETCH(int, percent);
        QFETCH(bool, archive);
        QFETCH(QString, text);
        QFETCH(int, progress);
        SettingsWndPlugins page;
        page.init(1.0);
        QSignalSpy active(&page, &SettingsWndPlugins::sigTaskActiveChanged);
        QTemporaryDir dir;
        const QString zip = dir.filePath("p.zip");
        QVERIFY(statekit::writeFile(zip, "not a zip"));
        if (archive) {
            QVERIFY(page.importArchive(zip, Controls));
            QCOMPARE(page.archiveImportSource(), std::optional<int>(Controls));
        }
        page.onInstallProgress(percent);
        QCOMPARE(page.form()->pushButton_nav_tasks->text(), text);
        QCOMPARE(page.form()->pushButton_nav_tasks->progress(), progress);
        QVERIFY(!active.isEmpty());
        QCOMPARE(active.last().first().toBool(), page.isInstallBusy());
        if (archive) {
            page.onInstallProgress(-1); // a negative report ends the archive's marker
            QVERIFY(!page.archiveImportSource());
            QTRY_VERIFY(!page.isInstallBusy());
        }
    }

    // Records, a disabled one, a reference that can't be resolved and an older library viewer whose file is gone.
    void boundRowsAndTable()
    {
        Bound b(
            {"acme.one", "acme.two"},
            {gone("acme.gone"), statekit::legacyItem("old.dll", statekit::legacyData("dll", "Old", "/nonexistent"))});
        const auto rows = [&b] {
            QStringList got;
            for (int r = 0; r < b.page.localModel()->rowCount(); ++r) {
                QStandardItem* item = b.page.localModel()->item(r);
                const MapInfo map = item->data(RowMapRole).toMap();
                got << QStringLiteral("%1|%2|%3|%4")
                           .arg(map.value("extension_id").toString(),
                                item->data(AvailableRole).toBool() ? "usable" : "unusable",
                                item->data(LegacyRole).toBool() ? "legacy" : "-",
                                item->data(Qt::AccessibleDescriptionRole).toString());
            }
            return got;
        };
        QCOMPARE(rows().size(), 4);
        QVERIFY2(rows().contains("acme.one|usable|-|Enabled"), qPrintable(rows().join('\n')));
        QVERIFY2(rows().contains("acme.gone|unusable|-|Unavailable"), qPrintable(rows().join('\n')));
        // The older entry's program file is looked for on a worker; the row follows the answer.
        QTRY_VERIFY2(rows().contains("old.dll|unusable|legacy|Unavailable"), qPrintable(rows().join('\n')));
        // Rows bound: Local shown and the first row selected into the pane.
        QVERIFY(b.page.form()->pushButton_tab_local->isChecked());
        QCOMPARE(b.page.form()->tableView->currentIndex().row(), 0);
        QCOMPARE(b.page.localPanel()->record().value("extension_id"), b.itemMap(0).value("extension_id"));
        // Search: trimmed, any case, also a format.
        b.page.form()->lineEdit_search->setText("  ACME.T ");
        int shown = 0;
        for (int r = 0; r < b.page.localModel()->rowCount(); ++r)
            shown += b.page.form()->tableView->isRowHidden(r) ? 0 : 1;
        QCOMPARE(shown, 1);
        b.page.form()->lineEdit_search->setText("ABC"); // the older entry's format
        QVERIFY(!b.page.form()->tableView->isRowHidden(b.rowOf("old.dll")));
        b.page.form()->lineEdit_search->setText("nothing at all");
        QVERIFY(!b.page.form()->tableView->selectionModel()->hasSelection());
        QVERIFY(b.page.localPanel()->record().isEmpty());
    }

    // An edit in the pane goes to the draft and to the other pages once; an edit from another page is shown here
    // and not sent again.
    void editsAreRoutedOnce()
    {
        Bound b({"acme.one", "acme.two"});
        QSignalSpy enabledOut(&b.page, &SettingsPluginPage::sigEnabledChanged);
        b.select("acme.one");
        QCheckBox* box = b.page.localPanel()->enabledBox();
        QVERIFY(box->isVisible() || !b.page.isVisible());
        box->setChecked(false);
        QCOMPARE(b.coordinator.draft().enabledOverride("acme.one"), std::optional<bool>(false));
        QCOMPARE(b.controls.take(), QStringList{"enabled acme.one 0"});
        QCOMPARE(b.properties.take(), QStringList{"enabled acme.one 0"});
        QCOMPARE(enabledOut.size(), 1);
        QCOMPARE(b.itemMap(b.rowOf("acme.one")).value("enabled").toBool(), false);

        emit b.controls.sigEnabledChanged("acme.two", false);
        QCOMPARE(enabledOut.size(), 1); // not echoed
        QCOMPARE(b.properties.take(), QStringList{"enabled acme.two 0"});
        QVERIFY(b.controls.take().isEmpty());
        QCOMPARE(b.itemMap(b.rowOf("acme.two")).value("enabled").toBool(), false);

        // Formats edited: the validated list is the override the others get; arguments travel nowhere.
        QSignalSpy overrideOut(&b.page, &SettingsPluginPage::sigExtensionsOverrideChanged);
        SettingsWndPluginsDetail* detail = b.page.localPanel()->detailPanel();
        emit detail->sigFormatsEdited({"txt", "md", "NEW"});
        QCOMPARE(overrideOut.size(), 1);
        // The enabled edit the draft holds goes with the override, to every page.
        QCOMPARE(b.controls.take(), QStringList({"enabled acme.one 0", "override acme.one txt,md,new"}));
        QCOMPARE(b.itemMap(b.rowOf("acme.one")).value("formats").toStringList(), QStringList({"txt", "md", "new"}));
        emit detail->sigArgumentsEdited({"--flag", "${input_file}"});
        QCOMPARE(overrideOut.size(), 1);
        QVERIFY(b.controls.take().isEmpty());
        QCOMPARE(b.itemMap(b.rowOf("acme.one")).value("args").toStringList(), QStringList({"--flag", "${input_file}"}));
        // Back to the manifest's list: a reset, not an override.
        QSignalSpy resetOut(&b.page, &SettingsPluginPage::sigExtensionsOverrideReset);
        emit detail->sigFormatsEdited({"txt", "md"});
        QCOMPARE(resetOut.size(), 1);
        QCOMPARE(b.controls.take(), QStringList{"reset acme.one"});
        // A refused list: the user is told, nothing travels.
        QSignalSpy info(&b.page, &SettingsPage::sigShowInfoText);
        emit detail->sigFormatsEdited({""});
        QCOMPARE(info.size(), 1);
        QCOMPARE(info.first().first().toString(), QString("Extension override elements cannot be empty."));
        QVERIFY(b.controls.take().isEmpty());
    }

    // The window chrome a plug-in's pane submits reaches the draft as its preview state, for a canonical and an
    // older entry alike; an older entry's edits become its legacy draft and its row, and the stored list follows.
    void policyAndLegacyEdits()
    {
        QTemporaryDir dir;
        QVERIFY(statekit::writeFile(dir.filePath("conv.sh"), "#!/bin/sh\n"));
        Bound b({"acme.one"}, {statekit::legacyItem("old.conv", statekit::legacyData("convert", "Old", dir.path()))});
        QCOMPARE(b.rowIds().size(), 2);
        ExtensionSettingsDraft& draft = b.coordinator.draft();

        // Canonical: the chrome policy only.
        b.select("acme.one");
        MapInfo one = b.itemMap(b.rowOf("acme.one"));
        setRecordTitleCtrlVisibility(one, true);
        emit b.page.localPanel()->sigPolicySubmit(one);
        QVERIFY(draft.previewState("acme.one").has_value());
        QCOMPARE(draft.previewState("acme.one")->titleCtrlVisibility, int(recordTitleCtrlVisibility(one)));
        QCOMPARE(b.itemMap(b.rowOf("acme.one")).value("title_ctrl_visibility"), one.value("title_ctrl_visibility"));
        QVERIFY(!draft.hasLegacyDraft("acme.one"));

        // Older converter: its own edits travel whole, as the legacy draft of its id.
        b.select("old.conv");
        MapInfo old = b.itemMap(b.rowOf("old.conv"));
        old.insert("args", QStringList{"--quiet", "${input_file}"});
        old.insert("no_cache", true);
        emit b.page.localPanel()->sigLegacyDraftChanged(old);
        const std::optional<QVariantMap> legacy = draft.legacyDraft("old.conv");
        QVERIFY(legacy.has_value());
        QCOMPARE(legacy->value("args").toStringList(), QStringList({"--quiet", "${input_file}"}));
        QCOMPARE(legacy->value("no_cache").toBool(), true);
        QVERIFY(!legacy->contains(glim_settings_plugin::installed_rows::kProjectionId));
        QCOMPARE(b.itemMap(b.rowOf("old.conv")).value("args").toStringList(),
                 QStringList({"--quiet", "${input_file}"}));
        QCOMPARE(b.page.legacyMaps().size(), 1);
        QCOMPARE(b.page.legacyMaps().first().value("args").toStringList(), QStringList({"--quiet", "${input_file}"}));
        // Its chrome policy takes the policy road too, and leaves the legacy edits as they are.
        setRecordTitleCtrlVisibility(old, true);
        emit b.page.localPanel()->sigPolicySubmit(old);
        QVERIFY(draft.previewState("old.conv").has_value());
        QCOMPARE(draft.legacyDraft("old.conv")->value("args").toStringList(),
                 QStringList({"--quiet", "${input_file}"}));
        // A reload lays the pending edits over the stored entry.
        b.page.reloadFromState();
        QCOMPARE(b.itemMap(b.rowOf("old.conv")).value("args").toStringList(),
                 QStringList({"--quiet", "${input_file}"}));
    }

    // An older manifest added to the bound page goes into the extension state as a reference of its own: a new row;
    // the same version again is refused with the reason; a later version replaces the entry, keeping the user's
    // formats and arguments edited meanwhile.
    void boundLegacyAddAndUpgrade()
    {
        Bound b({"acme.one"});
        QTemporaryDir dir;
        QVERIFY(statekit::writeFile(dir.filePath("conv"), "#!/bin/sh\n"));
        const auto manifest = [&dir](const QString& version) {
            const QString path = dir.filePath("plugin-" + version + ".json");
            statekit::writeFile(path, QJsonDocument(QJsonObject{{"name", "Old"},
                                                                {"version", version},
                                                                {"type", "convert"},
                                                                {"entry", "conv"},
                                                                {"formats", "abc"},
                                                                {"args", "%i"}})
                                          .toJson());
            return path;
        };
        QSignalSpy messages(&b.page, &SettingsPluginPage::sigImportMessage);
        QVERIFY(importwait::importAndWait(b.page, manifest("1.0")));
        const auto oldRow = [&b]() -> MapInfo {
            for (int r = 0; r < b.page.localModel()->rowCount(); ++r)
                if (b.itemMap(r).value("name").toString() == "Old")
                    return b.itemMap(r);
            return {};
        };
        QCOMPARE(b.page.localModel()->rowCount(), 2);
        QCOMPARE(oldRow().value("version").toString(), QString("1.0"));
        const QString id = oldRow().value("extension_id").toString();
        QVERIFY(!id.isEmpty());

        QVERIFY(!importwait::importAndWait(b.page, manifest("1.0")));
        QCOMPARE(messages.last().first().toString(), QString("Plugin is already installed."));
        QCOMPARE(b.page.localModel()->rowCount(), 2);

        // The user's edits survive the upgrade.
        MapInfo edited = oldRow();
        edited.insert("formats", QStringList{"abc", "xyz"});
        edited.insert("args", QStringList{"--fast", "${input_file}"});
        emit b.page.localPanel()->sigLegacyDraftChanged(edited);
        QVERIFY(importwait::importAndWait(b.page, manifest("2.0")));
        QCOMPARE(b.page.localModel()->rowCount(), 2);
        QCOMPARE(oldRow().value("extension_id").toString(), id);
        QCOMPARE(oldRow().value("version").toString(), QString("2.0"));
        QCOMPARE(oldRow().value("formats").toStringList(), QStringList({"abc", "xyz"}));
        QCOMPARE(oldRow().value("args").toStringList(), QStringList({"--fast", "${input_file}"}));
        QCOMPARE(b.coordinator.draft().legacyDraft(id)->value("version").toString(), QString("2.0"));
    }

    void dragOrderings()
    {
        Bound b({"p.a", "p.b", "p.c", "p.d"}, {gone("p.gone")});
        QCOMPARE(b.rowIds().size(), 5);
        const QStringList before = b.rowIds();
        b.page.form()->tableView->verticalHeader()->moveSection(2, 0);
        QStringList expected = before;
        expected.move(2, 0);
        QCOMPARE(b.rowIds(), expected);
        for (int i = 0; i < expected.size(); ++i) {
            const std::optional<int> order =
                b.coordinator.draft().orderingOverride(expected.at(i), ExtensionCapability::Preview);
            if (expected.at(i) == "p.gone")
                QVERIFY(!order); // retained: keeps its position, no ordering
            else
                QCOMPARE(order, std::optional<int>(i));
        }
        // A reload keeps the order the draft holds.
        b.page.reloadFromState();
        QCOMPARE(b.rowIds(), expected);
    }

    void deletingAndReimporting()
    {
        Bound b({"acme.one", "acme.two", "acme.three"});
        b.select("acme.two");
        const int at = b.rowOf("acme.two");
        b.page.localPanel()->findChild<QPushButton*>("pushButton_detail_del")->click();
        ExtensionSettingsDraft& draft = b.coordinator.draft();
        QVERIFY(draft.isPendingDeletion("acme.two"));
        // The folder is checked on a worker; Okay waits for the answer meanwhile.
        QTRY_COMPARE(draft.pendingPackageDeletions().size(), 1);
        QVERIFY(!b.page.isImporting());
        QCOMPARE(draft.pendingPackageDeletions().first().directory, b.store.installRoot + "/acme.two");
        QCOMPARE(b.rowOf("acme.two"), -1);
        QCOMPARE(b.controls.take(), QStringList{"deleted acme.two"});
        QCOMPARE(b.page.form()->tableView->currentIndex().row(), at); // the next row, now at that position
        // A reload does not bring it back while it is pending deletion.
        b.page.reloadFromState();
        QCOMPARE(b.rowOf("acme.two"), -1);
        // Imported again while the dialog is open: neither the id nor its folder stays pending.
        glim_plugin::PreparedPackage again;
        again.reference.id = "acme.two";
        again.reference.packageRoot = b.store.installRoot + "/acme.two";
        again.reference.manifestRelativePath = "plugin.json";
        again.reference.capabilityHints = {ExtensionCapability::Preview};
        again.packagePath =
            glim_plugin::PackagePath::withFields(b.store.installRoot, b.store.installRoot + "/acme.two");
        b.coordinator.adoptPreparedPackage(again);
        QVERIFY(!draft.isPendingDeletion("acme.two"));
        QVERIFY(draft.pendingPackageDeletions().isEmpty());
    }

    // The roads of an added file on an unbound page.
    void addedFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("ZIP in capitals: the archive road") << "Package.ZIP" << QByteArray("PK") << true << "";
        QTest::newRow("array") << "a.json" << QByteArray("[1]") << false << "Invalid plugin manifest.";
        QTest::newRow("not JSON") << "a.json" << QByteArray("{nope") << false << "Invalid plugin manifest.";
        QTest::newRow(".zip.json is a manifest")
            << "p.zip.json" << QByteArray("[]") << false << "Invalid plugin manifest.";
        QTest::newRow("older manifest") << "plugin.json"
                                        << QJsonDocument(QJsonObject{{"name", "Old"},
                                                                     {"version", "1.2"},
                                                                     {"type", "convert"},
                                                                     {"entry", "conv"},
                                                                     {"formats", "abc"},
                                                                     {"args", "%i"}})
                                               .toJson()
                                        << true << "";
    }
    void addedFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, result);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(statekit::writeFile(path, content));
        QVERIFY(statekit::writeFile(dir.filePath("conv"), "#!/bin/sh\n")); // the older manifest's program
        SettingsWndPlugins page;
        page.init(1.0);
        QSignalSpy messages(&page, &SettingsPluginPage::sigImportMessage);
        QVERIFY(!page.importPluginFile(QString()));
        QVERIFY(messages.isEmpty());
        QVERIFY2(importwait::importAndWait(page, path) == result,
                 messages.isEmpty() ? "" : qPrintable(messages.last().first().toString()));
        if (!message.isEmpty()) {
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages.first().first().toString(), message);
        }
        if (name.endsWith("ZIP")) {
            QCOMPARE(page.archiveImportSource(), std::optional<int>(Viewers));
            QVERIFY(page.isInstallBusy());
            // A second archive while one runs is refused and keeps the marker.
            QVERIFY(!page.importArchive(path, Controls));
            QCOMPARE(messages.last().first().toString(), QString("Installation is in progress."));
            QCOMPARE(page.archiveImportSource(), std::optional<int>(Viewers));
            QTRY_VERIFY(!page.isInstallBusy());
        }
        if (name == "plugin.json") {
            QCOMPARE(page.legacyMaps().size(), 1);
            QCOMPARE(page.localModel()->rowCount(), 1);
            QCOMPARE(importwait::importAndWait(page, path), false); // the same name and version again
            QCOMPARE(messages.last().first().toString(), QString("Plugin is already installed."));
        }
    }

    // The catalog: display names, install states against the rows, the filter, and the install request's refusals.
    void catalog()
    {
        const QString digest(64, 'a');
        glim_settings_plugin::catalog::setCatalogSource(
            [doc = QByteArray(
                 QJsonDocument(QJsonArray{QJsonArray{"Foo-Bar-2.0.1", "fb", "desc", "https://h/fb.zip", digest},
                                          QJsonArray{"acme.one-1.0", "txt", "", "https://h/one.zip", digest},
                                          QJsonArray{"acme.two-3.0", "md", "", "https://h/two.zip", digest},
                                          QJsonArray{"Plain", "pl", "in <b>markup</b>", "http://h/p.zip", digest}})
                     .toJson())] { return doc; });
        Bound b({"acme.one", "acme.two"});
        b.page.form()->pushButton_tab_avail->click();
        QStandardItemModel* model = b.page.availableModel();
        QCOMPARE(model->rowCount(), 4);
        QStringList shown;
        for (int r = 0; r < model->rowCount(); ++r)
            shown << model->item(r)->text() + ":" + QString::number(model->item(r)->data(InstallStateRole).toInt());
        // The installed packages are at 1.0 (the manifests' version).
        QCOMPARE(shown, QStringList({"Foo-Bar:0", "acme.one:1", "acme.two:2", "Plain:0"}));
        QCOMPARE(b.page.availablePanel()->name(), QString("Foo-Bar"));
        // The filter looks into the markup too; nothing found empties the pane.
        b.page.form()->lineEdit_search->setText("MARKUP");
        QCOMPARE(b.page.availablePanel()->name(), QString("Plain"));
        b.page.form()->lineEdit_search->setText("zzz");
        QCOMPARE(b.page.availablePanel()->name(), QString());
        b.page.form()->lineEdit_search->clear();

        QSignalSpy messages(&b.page, &SettingsPluginPage::sigImportMessage);
        b.page.onInstallRequested("acme.one", "txt", "https://h/one.zip");
        QCOMPARE(messages.last().first().toString(), QString("Plugin acme.one is already installed."));
        b.page.onInstallRequested("Plain", "pl", "http://h/p.zip");
        QVERIFY(messages.last().first().toString().contains("cannot be installed automatically"));
        QVERIFY(!b.page.isInstallBusy());
        // An upgrade goes to the Tasks view.
        b.page.onInstallRequested("acme.two", "md", "https://h/two.zip");
        QVERIFY(b.page.form()->pushButton_nav_tasks->isChecked());
        QCOMPARE(b.page.form()->stackedWidget->currentWidget(), b.page.form()->page_available_tasks);
        QVERIFY(b.page.isInstallBusy());
        QCOMPARE(b.page.installTasks()->queue().first().sha256, digest);
        b.page.cancelInstallTasks();
        QTRY_VERIFY(!b.page.isInstallBusy());
    }
};

GLIM_TEST_CLASS(TestViewersPage)
#include "tst_viewerspage.moc"
