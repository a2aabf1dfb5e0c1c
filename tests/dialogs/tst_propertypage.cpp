// The Properties page over a real settings folder and extension state: its entries and rows, the search, the
// selection after a removal, switching, reordering, formats and arguments with the entry script, adding a file, and
// the same edits reaching stand-in pages through a real coordinator (and theirs reaching it).
#include "extensiontestkit.h"
#include "importwait.h"
#include "propertypagekit.h"
#include "support/testsupport.h"

#include "settingsdialog/capability/capabilityargumentseditor.h"
#include "settingsdialog/capability/capabilitydetailactionswgt.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace CapabilityItemRole;
using propkit::Folder;
using propkit::Package;

namespace {

// Equal orderings: the registry's order.
QList<Package> three()
{
    return {Package("p.alpha"), Package("p.beta"), Package("p.gamma")};
}

int rowOf(const SettingsWndPluginsProperty& page, const QString& key)
{
    for (int row = 0; row < page.model()->rowCount(); ++row)
        if (page.model()->index(row).data(ReferenceIdRole).toString() == key)
            return row;
    return -1;
}

// A page set up and given the folder's services, without a coordinator.
struct Page {
    SettingsWndPluginsProperty page;
    explicit Page(const Folder& f)
    {
        page.init(1.0);
        page.setServices(f.records(), f.service.get(), f.retained());
    }
    SettingsWndPluginsProperty* operator->() { return &page; }
};

const PropertyEntry* entryOf(const SettingsWndPluginsProperty& page, const QString& id)
{
    for (const PropertyEntry& e : page.entries())
        if (e.id == id)
            return &e;
    return nullptr;
}

void drag(SettingsWndPluginsProperty& page, int from, int row, int parentRow)
{
    PropertyListModel* model = page.model();
    std::unique_ptr<QMimeData> data(model->mimeData({model->index(from)}));
    const QModelIndex parent = parentRow < 0 ? QModelIndex() : model->index(parentRow);
    QVERIFY(model->dropMimeData(data.get(), Qt::MoveAction, row, 0, parent));
}

} // namespace

class TestPropertyPage : public QObject {
    Q_OBJECT
private slots:
    // Installed plug-ins by their Property ordering, disabled ones too; retained references have ordering 0 and
    // come after the installed entries of the same ordering.
    void entriesAndRows()
    {
        Package off("p.off");
        off.enabled = false;
        off.ordering = 1;
        Package one("p.one");
        one.ordering = 2;
        Package two("p.two");
        Package gone("p.gone");
        gone.missing = true;
        Folder f({one, gone, off, two});
        Page p(f);
        QCOMPARE(propkit::visibleKeys(p.page), QStringLiteral("p.two|p.gone|p.off|p.one"));
        const PropertyListModel* m = p->model();
        QCOMPARE(m->index(0).data(RowIdRole).toString(), QStringLiteral("canonical:p.two"));
        QCOMPARE(m->index(0).data(Qt::DisplayRole).toString(), QStringLiteral("p.two name"));
        QCOMPARE(m->index(2).data(StatusTextRole).toString(), QStringLiteral("Disabled"));
        const QModelIndex r = m->index(1);
        QCOMPARE(r.data(RowIdRole).toString(), QStringLiteral("retained:p.gone"));
        QCOMPARE(r.data(StatusTextRole).toString(), QStringLiteral("Unavailable"));
        QVERIFY(r.data(FixedRole).toBool());
        QVERIFY(r.data(Qt::DecorationRole).isValid());
        QVERIFY(!(m->flags(r) & Qt::ItemIsDragEnabled));
        const PropertyEntry* retained = entryOf(p.page, "p.gone");
        QVERIFY(retained && retained->retained && !retained->diagnostics.isEmpty());
        QCOMPARE(r.data(DescriptionRole).toString(), retained->diagnostics.join('\n'));
        QCOMPARE(retained->detailData.value("path").toString(), f.installRoot + "/p.gone");
        // The first row is selected and shown; the placeholder page is gone for good.
        QCOMPARE(propkit::currentKey(p.page), QStringLiteral("p.two"));
        QCOMPARE(p->form()->stackedWidget_detail->currentWidget(), p->form()->page_detail);
        QCOMPARE(p->detail()->detail().title, QStringLiteral("p.two name"));
        QVERIFY(p->footer()->removeButton()->isVisibleTo(p->footer()));
        QCOMPARE(p->footer()->removeButton()->toolTip(), QStringLiteral("Delete property plugin \"p.two name\""));

        // A retained entry: unavailable, its first diagnostic line, no switch, but deletable.
        propkit::select(p.page, "p.gone");
        const CapabilityDetailData& shown = p->detail()->detail();
        QCOMPARE(shown.stateText, QStringLiteral("Unavailable"));
        QVERIFY(!shown.available);
        QCOMPARE(shown.subtitle, retained->diagnostics.first().trimmed());
        QVERIFY(!p->footer()->enabledCheckBox()->isEnabled());
        QVERIFY(!p->footer()->isEnabledChecked());
        QVERIFY(p->footer()->removeButton()->isEnabled());
    }

    // The second source of retained entries: only canonical references, and none for an id already listed.
    void referencesWithoutService()
    {
        Folder f(three());
        ExtensionRegistryReference dup;
        dup.id = "p.alpha";
        dup.capabilityHints = {ExtensionCapability::Property};
        ExtensionRegistryReference legacy;
        legacy.id = "old.prop";
        legacy.executionContract = ExecutionContract::Legacy;
        legacy.capabilityHints = {ExtensionCapability::Property};
        ExtensionRegistryReference lost;
        lost.id = "p.lost";
        lost.displayName = "";
        lost.capabilityHints = {ExtensionCapability::Property};
        ExtensionRegistryReference viewer;
        viewer.id = "v.lost";
        viewer.capabilityHints = {ExtensionCapability::Preview};
        const QList<ExtensionRegistryReference> refs{dup, legacy, lost, viewer};
        SettingsWndPluginsProperty page;
        page.init(1.0);
        page.setServices(f.records(), nullptr, &refs);
        QCOMPARE(propkit::visibleKeys(page), QStringLiteral("p.alpha|p.beta|p.gamma|p.lost"));
        QCOMPARE(page.model()->index(3).data(Qt::DisplayRole).toString(), QStringLiteral("p.lost"));
    }

    void search_data()
    {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<QString>("visible");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("listState"); // -1: a detail is shown
        QTest::newRow("state text in any case") << "UNAVAILABLE"
                                                << "p.gone"
                                                << "p.gone" << -1;
        QTest::newRow("disabled ones") << "disabled"
                                       << "p.beta"
                                       << "p.beta" << -1;
        QTest::newRow("part of an id") << "lph"
                                       << "p.alpha"
                                       << "p.alpha" << -1;
        QTest::newRow("title, kept current") << " name "
                                             << "p.alpha|p.beta|p.gamma|p.gone"
                                             << "p.gamma" << -1;
        QTest::newRow("no result") << "nothing like it"
                                   << ""
                                   << "" << 2;
    }
    void search()
    {
        QFETCH(QString, needle);
        QFETCH(QString, visible);
        QFETCH(QString, current);
        QFETCH(int, listState);
        QList<Package> packages = three();
        packages[1].enabled = false;
        Package gone("p.gone");
        gone.missing = true;
        packages << gone;
        Folder f(packages);
        Page p(f);
        propkit::select(p.page, "p.gamma");
        p->form()->lineEdit_property_search->setText(needle);
        QCOMPARE(propkit::visibleKeys(p.page), visible);
        QCOMPARE(propkit::currentKey(p.page), current);
        // While searching nothing is dragged.
        QVERIFY(!p->form()->listView_properties->dragEnabled());
        QVERIFY(p->model()->isFilterActive());
        QVERIFY(!(p->model()->flags(p->model()->index(0)) & Qt::ItemIsDragEnabled));
        QCOMPARE(p->detail()->detail().title.isEmpty(), listState >= 0);
        QCOMPARE(p->footer()->removeButton()->isVisibleTo(p->footer()), listState < 0);
        QCOMPARE(p->form()->stackedWidget_detail->currentWidget(), p->form()->page_detail);
        p->form()->lineEdit_property_search->clear();
        QVERIFY(p->form()->listView_properties->dragEnabled());
        QVERIFY(p->model()->flags(p->model()->index(0)) & Qt::ItemIsDragEnabled);
        QCOMPARE(propkit::visibleKeys(p.page), QStringLiteral("p.alpha|p.beta|p.gamma|p.gone"));
    }

    // Deleting the current row: the row that moves into its place, else the nearest one above, hidden rows
    // skipped; the id goes to the pending deletions with its managed folder, and its signal goes out once.
    void selectionAfterRemoval_data()
    {
        QTest::addColumn<QString>("packages"); // "!" before an id: folder missing; "^": outside the install folder
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("current");
        const QString four = "p.red p.rose p.blue !p.gone";
        QTest::newRow("first") << four << ""
                               << "p.red"
                               << "p.rose|p.blue|p.gone"
                               << "p.rose";
        QTest::newRow("middle") << four << ""
                                << "p.rose"
                                << "p.red|p.blue|p.gone"
                                << "p.blue";
        QTest::newRow("last installed, retained below") << four << ""
                                                        << "p.blue"
                                                        << "p.red|p.rose|p.gone"
                                                        << "p.gone";
        QTest::newRow("last row") << four << ""
                                  << "p.gone"
                                  << "p.red|p.rose|p.blue"
                                  << "p.blue";
        QTest::newRow("rows below hidden") << four << "p.r"
                                           << "p.rose"
                                           << "p.red"
                                           << "p.red";
        QTest::newRow("all others hidden") << four << "rose"
                                           << "p.rose"
                                           << ""
                                           << "";
        QTest::newRow("retained outside") << "p.red ^p.far"
                                          << ""
                                          << "p.far"
                                          << "p.red"
                                          << "p.red";
    }
    void selectionAfterRemoval()
    {
        QFETCH(QString, packages);
        QFETCH(QString, search);
        QFETCH(QString, deleted);
        QFETCH(QString, after);
        QFETCH(QString, current);
        QList<Package> list;
        for (const QString& id : packages.split(' ')) {
            Package p(id.startsWith('!') || id.startsWith('^') ? id.mid(1) : id);
            p.missing = id.startsWith('!');
            p.outside = id.startsWith('^');
            list << p;
        }
        Folder f(list);
        Page p(f);
        QSignalSpy deletedSpy(&p.page, &SettingsPluginPage::sigReferenceDeleted);
        p->form()->lineEdit_property_search->setText(search);
        p->form()->listView_properties->setCurrentIndex(p->model()->index(rowOf(p.page, deleted)));
        QCOMPARE(propkit::currentKey(p.page), deleted);
        p->footer()->removeButton()->click();
        QCOMPARE(propkit::visibleKeys(p.page), after);
        QCOMPARE(propkit::currentKey(p.page), current);
        if (current.isEmpty()) {
            QVERIFY(!p->footer()->removeButton()->isVisibleTo(p->footer()));
        } else {
            QCOMPARE(p->detail()->detail().id, current);
            QCOMPARE(p->footer()->removeButton()->toolTip(),
                     QStringLiteral("Delete property plugin \"%1 name\"").arg(current));
        }
        QCOMPARE(deletedSpy.size(), 1);
        QCOMPARE(deletedSpy.at(0).at(0).toString(), deleted);
        QVERIFY(p->draft().isPendingDeletion(deleted));
        // Its folder is queued when it is one of the install folder's (whether it is still there the commit sees).
        const bool managed = !packages.contains("^" + deleted);
        const QList<glim_plugin::PackagePath> queued = p->draft().pendingPackageDeletions();
        QCOMPARE(queued.size(), managed ? 1 : 0);
        if (managed)
            QCOMPARE(queued.first(),
                     glim_plugin::PackagePath::withFields(f.installRoot, f.installRoot + "/" + deleted));
        // It does not come back on a reload while pending.
        p->form()->lineEdit_property_search->clear();
        p->reloadFromService();
        QVERIFY(!propkit::visibleKeys(p.page).split('|').contains(deleted));
    }

    void deletingTheLastEntry()
    {
        Folder f({Package("p.only")});
        Page p(f);
        QSignalSpy actions(p->detail(), &SettingsWndPluginsDetail::sigEmptyStatePrimaryActionRequested);
        p->footer()->removeButton()->click();
        QCOMPARE(p->model()->rowCount(), 0);
        QVERIFY(!p->form()->listView_properties->currentIndex().isValid());
        QVERIFY(p->detail()->detail().title.isEmpty());
        QVERIFY(!p->footer()->removeButton()->isVisibleTo(p->footer()));
        QVERIFY(!p->footer()->enabledCheckBox()->isEnabled());
        QCOMPARE(p->footer()->removeButton()->toolTip(), QStringLiteral("Delete"));
        // The "No capabilities" state offers "Add".
        QPushButton* add = nullptr;
        for (QPushButton* b : p->detail()->findChildren<QPushButton*>())
            if (b->isVisibleTo(p->detail()) && b->text() == QLatin1String("Add"))
                add = b;
        QVERIFY(add);
    }

    void switching()
    {
        Folder f(three());
        Page p(f);
        QSignalSpy changed(&p.page, &SettingsPluginPage::sigEnabledChanged);
        propkit::select(p.page, "p.beta");
        QCheckBox* box = p->footer()->enabledCheckBox();
        QVERIFY(box->isEnabled() && box->isChecked());
        box->click();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("p.beta"));
        QCOMPARE(changed.at(0).at(1).toBool(), false);
        emit p->footer()->sigEnabledToggled(false); // the same state again
        QCOMPARE(changed.size(), 1);
        QCOMPARE(p->draft().enabledOverride("p.beta"), std::optional<bool>(false));
        QCOMPARE(p->model()->index(1).data(StatusTextRole).toString(), QStringLiteral("Disabled"));
        QCOMPARE(p->detail()->detail().stateText.isEmpty(), false);
        // Edits from elsewhere: no signal, the footer follows for the current id.
        p->applyEnabled("p.beta", true);
        QCOMPARE(changed.size(), 1);
        QVERIFY(box->isChecked());
        QCOMPARE(p->model()->index(1).data(StatusTextRole).toString(), QStringLiteral("Enabled"));
    }

    // Dragging the third installed entry to the top: orderings 0, 1, 2 in list order, the retained entry keeps its
    // own; the list stays as the drag left it.
    void reordering()
    {
        QList<Package> packages = three();
        Package gone("p.gone");
        gone.missing = true;
        packages << gone;
        Folder f(packages);
        Page p(f);
        drag(p.page, 2, -1, 0);
        QCOMPARE(propkit::visibleKeys(p.page), QStringLiteral("p.gamma|p.alpha|p.beta|p.gone"));
        QStringList orders;
        for (const PropertyEntry& e : p->entries())
            orders << QStringLiteral("%1=%2").arg(e.id).arg(e.ordering);
        QCOMPARE(orders.join(' '), QStringLiteral("p.gamma=0 p.alpha=1 p.beta=2 p.gone=0"));
        QCOMPARE(p->draft().orderingOverride("p.gamma", ExtensionCapability::Property), std::optional<int>(0));
        QCOMPARE(p->draft().orderingOverride("p.beta", ExtensionCapability::Property), std::optional<int>(2));
        QVERIFY(!p->draft().orderingOverride("p.gone", ExtensionCapability::Property));
        // A reload keeps the new order from the draft; the retained entry follows the installed one of its ordering.
        p->reloadFromService();
        QCOMPARE(propkit::visibleKeys(p.page), QStringLiteral("p.gamma|p.gone|p.alpha|p.beta"));
    }

    // The arguments shown start with the invocation's entry script, as the plug-in is started; a reset restores
    // the manifest's arguments after it. Edits go through the panel's own editors.
    void argumentsWithTheEntryScript()
    {
        Package script("p.script");
        script.entry = "main.py";
        Folder f({script});
        Page p(f);
        QSignalSpy changed(&p.page, &SettingsWndPluginsProperty::sigArgumentsOverrideChanged);
        QSignalSpy reset(&p.page, &SettingsWndPluginsProperty::sigArgumentsOverrideReset);
        QSignalSpy formats(&p.page, &SettingsPluginPage::sigExtensionsOverrideChanged);
        const QStringList manifest{"--json", "${input_file}"};
        QCOMPARE(p->detail()->detail().commandLine.mid(1), QStringList{"main.py"} + manifest);
        QCOMPARE(entryOf(p.page, "p.script")->detailData.value("arguments").toStringList(),
                 QStringList{"main.py"} + manifest);

        QLineEdit* arguments = p->detail()->argumentsEditor()->lineEdit();
        arguments->clear();
        QTest::keyClicks(arguments, "--tree ${input_file}");
        QVERIFY(!changed.isEmpty());
        QCOMPARE(changed.last().at(1).toStringList(), (QStringList{"--tree", "${input_file}"}));
        const PropertyEntry* e = entryOf(p.page, "p.script");
        QCOMPARE(e->arguments, (QStringList{"--tree", "${input_file}"}));
        QCOMPARE(e->detailData.value("arguments").toStringList(), (QStringList{"main.py", "--tree", "${input_file}"}));
        QCOMPARE(formats.size(), 0);

        // A format added keeps the arguments typed: no reset of them.
        changed.clear();
        reset.clear();
        QLineEdit* typed = p->detail()->formatsEditor()->inputLine();
        QTest::keyClicks(typed, "xyz");
        QTest::keyClick(typed, Qt::Key_Return);
        QCOMPARE(formats.size(), 1);
        QCOMPARE(formats.at(0).at(1).toStringList(), (QStringList{"pqr", "xyz"}));
        QCOMPARE(entryOf(p.page, "p.script")->extensions, (QStringList{"pqr", "xyz"}));
        QCOMPARE(reset.size(), 0);
        QCOMPARE(changed.size(), 0);

        emit p->detail()->argumentsEditor()->sigResetClicked();
        QCOMPARE(reset.size(), 1);
        e = entryOf(p.page, "p.script");
        QCOMPARE(e->arguments, manifest);
        QCOMPARE(e->detailData.value("arguments").toStringList(), QStringList{"main.py"} + manifest);
        QVERIFY(!p->draft().overrides().hasCapabilityOverride("p.script", ExtensionCapability::Property));
        QCOMPARE(p->detail()->arguments(), manifest);
        // Typing the manifest's arguments again after another edit is a reset too, not an override.
        arguments->clear();
        QTest::keyClicks(arguments, "--json ${input_file}");
        QCOMPARE(reset.size(), 2);
        QVERIFY(!p->draft().overrides().hasCapabilityOverride("p.script", ExtensionCapability::Property));
    }

    // A format typed but not confirmed is checked before a commit: refused, it names this page, the plug-in and
    // the formats field; the dialog then brings the plug-in back into view.
    void validatingTypedFormats()
    {
        Folder f(three());
        Page p(f);
        propkit::select(p.page, "p.beta");
        SettingsValidationIssue issue;
        QVERIFY(p->validate(&issue));
        QTest::keyClicks(p->detail()->formatsEditor()->inputLine(), "${nope}");
        QVERIFY(!p->validate(&issue));
        QCOMPARE(issue.page, int(Properties));
        QCOMPARE(issue.extensionId, QStringLiteral("p.beta"));
        QCOMPARE(issue.field, 0);
        QCOMPARE(issue.displayName, QStringLiteral("p.beta name"));
        QVERIFY(!issue.message.isEmpty());
        p->form()->lineEdit_property_search->setText("alpha");
        p->focusIssue(issue);
        QVERIFY(p->form()->lineEdit_property_search->text().isEmpty());
        QCOMPARE(propkit::currentKey(p.page), QStringLiteral("p.beta"));
    }

    void addingFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("a package without a coordinator")
            << "pack.zip" << false << "Please select a plugin.json manifest file.";
        QTest::newRow("a program") << "tool.sh" << false << "Please select a plugin.json manifest file.";
        // Upper-case ".JSON" is a manifest path: the import itself refuses the name.
        QTest::newRow("upper-case manifest")
            << "PLUGIN.JSON" << false << "Invalid plugin manifest file: expected plugin.json";
    }
    void addingFiles()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        Folder f(three());
        Page p(f);
        QSignalSpy messages(&p.page, &SettingsPluginPage::sigImportMessage);
        const QString path = name.isEmpty() ? QString() : f.dir.filePath(name);
        if (!path.isEmpty())
            statekit::writeFile(path, "{}");
        QCOMPARE(importwait::importAndWait(p.page, path), accepted);
        QCOMPARE(messages.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            QCOMPARE(messages.at(0).at(0).toString(), message);
            QCOMPARE(messages.at(0).at(1).value<time_t>(), time_t(10000));
        }
    }

    // "Add" asks in Qt's own file dialog (its title and filters); a chosen manifest of a new plug-in is read and
    // copied on a worker while the button is off, then shown and selected. A cancelled dialog adds nothing.
    void addButtonChoosesAFile()
    {
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        Folder f(three());
        Page p(f);
        QVERIFY(
            statekit::writePackage(f.dir.filePath("src/p.new"), "p.new", propkit::propertyManifest(Package("p.new"))));
        const QString source = f.dir.filePath("src/p.new/plugin.json");
        QPushButton* add = p->form()->pushButton_add_property;
        QStringList asked;
        auto answer = [&asked](const QString& file) {
            QTimer::singleShot(0, [&asked, file] {
                auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                asked << dialog->windowTitle() << dialog->nameFilters().join('|');
                if (file.isEmpty()) {
                    dialog->reject();
                    return;
                }
                dialog->selectFile(file);
                QMetaObject::invokeMethod(dialog, "accept");
            });
        };
        QSignalSpy finished(&p.page, &SettingsPluginPage::sigImportFinished);
        answer(QString());
        add->click();
        QCOMPARE(asked, (QStringList{"Choose Property Plugin", "Glim plugin (*.json *.zip)|All Files (*.*)"}));
        QVERIFY(!p->isImporting());
        QCOMPARE(rowOf(p.page, "p.new"), -1);

        importwait::HeldPackages held("p.new");
        answer(source);
        add->click();
        QVERIFY(held.waitHeld());
        QVERIFY(p->isImporting());
        QVERIFY(!add->isEnabled());
        held.release();
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(finished.at(0).at(0).toBool());
        QVERIFY(add->isEnabled());
        QVERIFY(rowOf(p.page, "p.new") >= 0);
        QCOMPARE(propkit::currentKey(p.page), QStringLiteral("p.new"));
    }

    // Deleting a plug-in queues its folder; adding the same folder back takes it out of the queue, or the commit
    // would delete the plug-in just added.
    void reimportKeepsThePackage()
    {
        Folder f(three());
        Page p(f);
        propkit::select(p.page, "p.beta");
        p->footer()->removeButton()->click();
        const glim_plugin::PackagePath folder =
            glim_plugin::PackagePath::withFields(f.installRoot, f.installRoot + "/p.beta");
        QVERIFY(p->draft().pendingPackageDeletions().contains(folder));
        QSignalSpy prepared(&p.page, &SettingsPluginPage::sigPrepared);
        QSignalSpy messages(&p.page, &SettingsPluginPage::sigImportMessage);
        QVERIFY(importwait::importAndWait(p.page, folder.directory + "/plugin.json"));
        QCOMPARE(prepared.size(), 1);
        QVERIFY(!p->draft().pendingPackageDeletions().contains(folder));
        QVERIFY(!p->draft().isPendingDeletion("p.beta"));
        QCOMPARE(propkit::currentKey(p.page), QStringLiteral("p.beta"));
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.at(0).at(0).toString().isEmpty());
    }

    // Through a real coordinator: this page's edits reach the other pages, theirs reach this one without coming
    // back, and a page bound late gets the draft replayed.
    void editsThroughTheCoordinator()
    {
        QList<Package> packages = three();
        Folder f(packages);
        SettingsExtensionCoordinator c;
        c.setSettingsStore(f.settings);
        extkit::StandInPage viewers(Viewers);
        extkit::StandInPage controls(Controls);
        c.bindPage(&viewers);
        c.bindPage(&controls);
        c.setServices(f.records(), f.service.get(), f.retained());
        viewers.take();
        controls.take();
        // Edits made before this page exists are replayed into it when it is bound.
        c.draft().setEnabled("p.gamma", false);
        c.draft().setPendingDeletion("p.alpha", true);
        SettingsWndPluginsProperty page;
        page.init(1.0);
        c.bindPropertiesPage(&page);
        QCOMPARE(page.coordinator(), &c);
        QCOMPARE(propkit::visibleKeys(page), QStringLiteral("p.beta|p.gamma"));
        QCOMPARE(page.model()->index(1).data(StatusTextRole).toString(), QStringLiteral("Disabled"));

        propkit::select(page, "p.beta");
        page.footer()->enabledCheckBox()->click();
        QCOMPARE(viewers.take(), QStringList{"enabled p.beta 0"});
        QCOMPARE(controls.take(), QStringList{"enabled p.beta 0"});
        // An extensions override can change whether a plug-in counts as enabled: the coordinator repeats the flag.
        emit page.detail()->sigFormatsEdited({"pqr", "abc"});
        QCOMPARE(viewers.take(), (QStringList{"enabled p.beta 0", "override p.beta pqr,abc"}));
        QCOMPARE(controls.take(), (QStringList{"enabled p.beta 0", "override p.beta pqr,abc"}));
        emit page.detail()->sigFormatsReset();
        QCOMPARE(viewers.take(), QStringList{"reset p.beta"});
        QCOMPARE(controls.take(), QStringList{"reset p.beta"});
        // Arguments edits stay with this page.
        emit page.detail()->sigArgumentsEdited({"--other"});
        QCOMPARE(viewers.take(), QStringList());
        QCOMPARE(controls.take(), QStringList());
        QVERIFY(c.draft().overrides().hasCapabilityOverride("p.beta", ExtensionCapability::Property));

        // The other way: a stand-in's edit shows here.
        emit controls.sigEnabledChanged("p.gamma", true);
        QCOMPARE(page.model()->index(1).data(StatusTextRole).toString(), QStringLiteral("Enabled"));
        QCOMPARE(viewers.take(), QStringList{"enabled p.gamma 1"});
        QCOMPARE(controls.take(), QStringList());
        QSignalSpy deleted(&page, &SettingsPluginPage::sigReferenceDeleted);
        emit viewers.sigReferenceDeleted("p.gamma");
        QCOMPARE(propkit::visibleKeys(page), QStringLiteral("p.beta"));
        QCOMPARE(deleted.size(), 0);
        viewers.take();
        controls.take();

        // This page's deletion reaches both, once.
        page.footer()->removeButton()->click();
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(viewers.take(), QStringList{"deleted p.beta"});
        QCOMPARE(controls.take(), QStringList{"deleted p.beta"});
        QCOMPARE(page.model()->rowCount(), 0);
    }

    // The order and switch made on the page, committed by the coordinator, are what the registry then holds.
    void commitThroughTheCoordinator()
    {
        Folder f(three());
        SettingsExtensionCoordinator c;
        c.setSettingsStore(f.settings);
        c.setServices(f.records(), f.service.get(), f.retained());
        SettingsWndPluginsProperty page;
        page.init(1.0);
        c.bindPropertiesPage(&page);
        drag(page, 2, -1, 0);
        propkit::select(page, "p.alpha");
        page.footer()->enabledCheckBox()->click();
        QVERIFY2(c.commit(), qPrintable(c.lastCommitError()));
        QVERIFY(!c.hasPageChanges());
        QHash<QString, ExtensionRegistryReference> stored;
        for (const ExtensionRegistryReference& r : ExtensionReferenceStore(f.settings, 0).loadReferences())
            stored.insert(r.id, r);
        QCOMPARE(stored.value("p.gamma").capabilityOrdering.value(ExtensionCapability::Property), 0);
        QCOMPARE(stored.value("p.alpha").capabilityOrdering.value(ExtensionCapability::Property), 1);
        QCOMPARE(stored.value("p.beta").capabilityOrdering.value(ExtensionCapability::Property), 2);
        QVERIFY(!stored.value("p.alpha").enabled);
        QVERIFY(stored.value("p.beta").enabled);
    }
};

GLIM_TEST_CLASS(TestPropertyPage)
#include "tst_propertypage.moc"
