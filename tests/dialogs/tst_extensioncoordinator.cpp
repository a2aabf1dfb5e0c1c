// The settings extension coordinator over stand-in pages: edits routed to the other pages and replayed into a page
// bound late, prepared candidates replaced and cancelled (their deployed folders really removed), the effective
// viewer records and their name conflict, the order of the checks before a commit, and the import route.
#include "extensiontestkit.h"
#include "heldremoval.h"
#include "importwait.h"
#include "support/testsupport.h"

#include <QThreadPool>

#include "plugins/extensionrecordhelpers.h"
#include "plugins/legacyitems.h"
#include "plugins/manifestloader.h"
#include "plugins/pluginpackagecleaner.h"
#include "settingsdialog/extensions/effectivepreviewrecords.h"
#include "settingsdialog/extensions/pluginimportrunner.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/install/plugininstallertask.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

using extkit::StandInPage;
using extkit::Store;

namespace {

ExtensionRecord canonicalRecord(const QString& manifest)
{
    const QString root = QFileInfo(manifest).absolutePath();
    return *loadCanonicalManifest({manifest, root, QProcessEnvironment::systemEnvironment()}).record;
}

// An older library viewer: it registers under its name.
ExtensionRecord legacyViewer(const QString& id, const QString& name, bool enabled = true)
{
    ExtensionRecord r =
        restoreLegacyRecord(LegacySource::PluginsLocal, statekit::legacyData("dll", name, "/opt/" + id), id, 0)
            .records.first();
    r.state.enabled = enabled;
    return r;
}

glim_plugin::PreparedPackage candidateOf(const QString& manifest, const QString& id = {})
{
    const QString root = QFileInfo(manifest).absolutePath();
    glim_plugin::PreparedPackage p;
    p.packagePath = glim_plugin::PackagePath::withFields(QFileInfo(root).absolutePath(), root);
    p.reference.id = id.isEmpty() ? canonicalRecord(manifest).id : id;
    p.reference.executionContract = ExecutionContract::CanonicalV1;
    p.reference.packageRoot = root;
    p.reference.manifestRelativePath = "plugin.json";
    p.reference.capabilityHints = canonicalRecord(manifest).capabilities;
    return p;
}

// Three stand-in pages bound to one coordinator.
struct Pages {
    SettingsExtensionCoordinator c;
    StandInPage viewers{Viewers};
    StandInPage controls{Controls};
    StandInPage properties{Properties};
    Pages()
    {
        c.bindPage(&viewers);
        c.bindPage(&controls);
        c.bindPage(&properties);
        takeAll();
    }
    StandInPage& page(int kind) { return kind == Viewers ? viewers : kind == Controls ? controls : properties; }
    QList<QStringList> takeAll() { return {viewers.take(), controls.take(), properties.take()}; }
};

QStringList csv(const QString& text)
{
    return text.isEmpty() ? QStringList() : text.split('|');
}

} // namespace

class TestExtensionCoordinator : public QObject {
    Q_OBJECT
private slots:
    // One edit on one page: what each page is told, and what the draft holds after.
    void routing_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("viewers");
        QTest::addColumn<QString>("controls");
        QTest::addColumn<QString>("properties");
        QTest::addColumn<QString>("draft");
        // The draft starts with "on" enabled and "gone" pending deletion.
        QTest::newRow("enabled, to the others") << int(Viewers) << "enabled"
                                                << "x"
                                                << "0"
                                                << ""
                                                << "enabled x 0"
                                                << "enabled x 0"
                                                << "enabled x 0";
        QTest::newRow("enabled of a deleted id") << int(Controls) << "enabled"
                                                 << "gone"
                                                 << "1"
                                                 << ""
                                                 << ""
                                                 << ""
                                                 << "";
        QTest::newRow("enabled without id") << int(Controls) << "enabled"
                                            << ""
                                            << "1"
                                            << ""
                                            << ""
                                            << ""
                                            << "";
        QTest::newRow("override, the flag to all") << int(Viewers) << "override"
                                                   << "on"
                                                   << "a|b"
                                                   << "enabled on 1"
                                                   << "enabled on 1|override on a,b"
                                                   << "enabled on 1|override on a,b"
                                                   << "override on a,b";
        QTest::newRow("override without a flag") << int(Controls) << "override"
                                                 << "y"
                                                 << "md"
                                                 << "override y md"
                                                 << ""
                                                 << "override y md"
                                                 << "override y md";
        QTest::newRow("override of a deleted id") << int(Controls) << "override"
                                                  << "gone"
                                                  << "md"
                                                  << ""
                                                  << ""
                                                  << ""
                                                  << "";
        QTest::newRow("reset") << int(Properties) << "reset"
                               << "on"
                               << ""
                               << "reset on"
                               << "reset on"
                               << ""
                               << "reset on";
        QTest::newRow("deletion, to every page") << int(Controls) << "deleted"
                                                 << "on"
                                                 << ""
                                                 << "deleted on"
                                                 << "deleted on"
                                                 << "deleted on"
                                                 << "deleted on";
    }
    void routing()
    {
        QFETCH(int, source);
        QFETCH(QString, edit);
        QFETCH(QString, id);
        QFETCH(QString, value);
        QFETCH(QString, viewers);
        QFETCH(QString, controls);
        QFETCH(QString, properties);
        QFETCH(QString, draft);
        Pages p;
        p.c.draft().setEnabled("on", true);
        p.c.draft().setPendingDeletion("gone", true);
        StandInPage& from = p.page(source);
        if (edit == "enabled")
            emit from.sigEnabledChanged(id, value == "1");
        else if (edit == "override")
            emit from.sigExtensionsOverrideChanged(id, csv(value));
        else if (edit == "reset")
            emit from.sigExtensionsOverrideReset(id);
        else
            emit from.sigReferenceDeleted(id);
        const QList<QStringList> calls = p.takeAll();
        QCOMPARE(calls.at(0), csv(viewers));
        QCOMPARE(calls.at(1), csv(controls));
        QCOMPARE(calls.at(2), csv(properties));

        // The draft, as the same words, for the id of the row.
        const ExtensionSettingsDraft& d = p.c.draft();
        QStringList held;
        if (d.isPendingDeletion(id) && id != "gone")
            held << "deleted " + id;
        if (id != "on" && d.enabledOverride(id))
            held << QStringLiteral("enabled %1 %2").arg(id).arg(*d.enabledOverride(id));
        if (d.overrides().hasExtensionsOverride(id))
            held << QStringLiteral("override %1 %2").arg(id, d.overrides().extensionsOverride(id).join(','));
        if (d.overrides().isExtensionsReset(id))
            held << "reset " + id;
        QCOMPARE(held, csv(draft));
        QCOMPARE(d.isPendingDeletion("gone"), true);
        QCOMPARE(d.enabledOverride("on"), edit == "deleted" ? std::nullopt : std::optional<bool>(true));
    }

    // A page bound late gets the services, then every pending edit grouped as enabled, override, reset, deletion;
    // a page bound twice is connected once; new services reach every page with a replay; a destroyed page is gone.
    void replay()
    {
        Store s;
        SettingsExtensionCoordinator c;
        StandInPage viewers(Viewers);
        c.bindPage(&viewers);
        c.bindPage(&viewers);
        QCOMPARE(viewers.take(), QStringList{"services none"});
        emit viewers.sigEnabledChanged("a", false);
        emit viewers.sigEnabledChanged("b", true);
        emit viewers.sigExtensionsOverrideChanged("c", {"md", "txt"});
        emit viewers.sigExtensionsOverrideReset("d");
        emit viewers.sigReferenceDeleted("e");
        QCOMPARE(viewers.take(), QStringList{"deleted e"});

        auto grouped = [](const QStringList& calls) {
            QStringList kinds;
            for (const QString& call : calls)
                if (kinds.isEmpty() || kinds.last() != call.section(' ', 0, 0))
                    kinds << call.section(' ', 0, 0);
            return kinds;
        };
        const QSet<QString> expected{"enabled a 0", "enabled b 1", "override c md,txt", "reset d", "deleted e"};
        auto controls = std::make_unique<StandInPage>(Controls);
        c.bindPage(controls.get());
        QStringList calls = controls->take();
        QCOMPARE(calls.takeFirst(), QString("services none"));
        QCOMPARE(QSet<QString>(calls.cbegin(), calls.cend()), expected);
        QCOMPARE(calls.size(), 5);
        QCOMPARE(grouped(calls), (QStringList{"enabled", "override", "reset", "deleted"}));

        c.setServices(nullptr, s.service.get(), nullptr);
        QVERIFY(s.service->isStaging());
        for (StandInPage* page : {&viewers, controls.get()}) {
            calls = page->take();
            QCOMPARE(calls.takeFirst(), QString("services service"));
            QCOMPARE(QSet<QString>(calls.cbegin(), calls.cend()), expected);
        }
        // Bound twice, connected once: one edit reaches the other page once.
        emit viewers.sigEnabledChanged("f", true);
        QCOMPARE(controls->take(), QStringList{"enabled f 1"});

        controls->setPendingChanges(true);
        QVERIFY(c.hasPageChanges());
        controls.reset();
        QVERIFY(!c.hasPageChanges());
        emit viewers.sigEnabledChanged("g", true);
        QVERIFY(viewers.take().isEmpty());
    }

    void freshCoordinator()
    {
        SettingsExtensionCoordinator c;
        QVERIFY(!c.hasPageChanges());
        QVERIFY(!c.isInstallBusy());
        QVERIFY(c.needsRuntimeReload());
        QVERIFY(c.stageCandidates());
        QVERIFY(c.cancelPreparedPackages());
        QVERIFY(!c.preparedManifest(QString()));
        c.adoptPreparedPackage(
            glim_plugin::PreparedPackage{glim_plugin::PackagePath::withFields("/nowhere", "/nowhere/p"), {}, false});
        QVERIFY(!c.stageCandidates()); // a candidate can't be staged without a service
    }

    // Importing the same plug-in again replaces its candidate; the folder the first import deployed goes to the
    // package cleaner, which removes it. The same path twice keeps one candidate that owns the folder if either did.
    void candidatesReplaced_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("firstFolderGone");
        QTest::newRow("same id, letter case aside") << "upper-case id" << 1 << true;
        QTest::newRow("same id again") << "import again" << 1 << true;
        QTest::newRow("same path, not owned") << "same path" << 1 << false;
        QTest::newRow("another id") << "other" << 2 << false;
    }
    void candidatesReplaced()
    {
        QFETCH(QString, second);
        QFETCH(int, count);
        QFETCH(bool, firstFolderGone);
        Store s;
        SettingsExtensionCoordinator c;
        c.setSettingsStore(s.settings.get());
        c.setServices(nullptr, s.service.get(), nullptr);
        StandInPage viewers(Viewers);
        c.bindPage(&viewers);
        const QString source = s.source("acme.view", extkit::previewOnly());
        QVERIFY(importwait::importAndWait(c, source, Viewers));
        const glim_plugin::PreparedPackage first = c.candidates().at(0);
        QVERIFY(first.ownsDirectory);
        QVERIFY(viewers.take().contains("refresh"));
        // Importing again undoes a pending deletion of the id and of its folder.
        c.draft().setPendingDeletion("acme.view", true);
        c.draft().addPackageDeletion(first.packagePath);

        if (second == "upper-case id") {
            c.adoptPreparedPackage(candidateOf(source, "ACME.VIEW"));
        } else if (second == "import again") {
            QVERIFY(importwait::importAndWait(c, source, Viewers));
        } else if (second == "same path") {
            glim_plugin::PreparedPackage again = first;
            again.ownsDirectory = false;
            c.adoptPreparedPackage(again);
        } else {
            c.adoptPreparedPackage(candidateOf(s.source("acme.other", extkit::previewOnly())));
        }
        QCOMPARE(c.candidates().size(), count);
        QCOMPARE(c.draft().isPendingDeletion("acme.view"), second == "upper-case id" || second == "other");
        QCOMPARE(c.draft().pendingPackageDeletions().isEmpty(), second == "same path");
        QVERIFY(viewers.take().contains("refresh"));
        if (second == "same path")
            QVERIFY(c.candidates().last().ownsDirectory);

        PluginPackageStore store(s.settings.get());
        QStringList errors;
        QVERIFY(glim_plugin::PluginPackageCleaner().processPendingDeletions(
            s.installRoot, s.stored(), QList<glim_plugin::PackagePath>{}, store, &errors));
        QCOMPARE(errors, QStringList());
        QCOMPARE(QFileInfo::exists(first.packagePath.directory), !firstFolderGone);
        QVERIFY(QFileInfo(source).isFile());
    }

    // Closing without confirming (and, again, the coordinator's end) cancels the candidates: a folder this dialog
    // deployed is listed and removed by a worker started at once, its records with it; one taken where it lies stays
    // untouched.
    void candidatesCancelled()
    {
        Store s;
        QString deployed;
        QString next;
        {
            SettingsExtensionCoordinator c;
            c.setSettingsStore(s.settings.get());
            c.setServices(nullptr, s.service.get(), nullptr);
            QVERIFY(importwait::importAndWait(c, s.source("acme.view", extkit::previewOnly()), Viewers));
            deployed = c.candidates().at(0).packagePath.directory;
            const QString inPlace = s.source("acme.mine", extkit::previewOnly());
            c.adoptPreparedPackage(candidateOf(inPlace));
            QVERIFY(s.service->isStaging());
            QString error;
            QVERIFY(c.cancelPreparedPackages(&error));
            QCOMPARE(error, QString());
            QVERIFY(c.candidates().isEmpty());
            QCOMPARE(c.cancelledPackagePaths().size(), 1);
            QCOMPARE(c.cancelledPackagePaths().at(0).directory, deployed);
            QVERIFY(!s.service->isStaging());
            QVERIFY(QFileInfo(inPlace).isFile());
            // Gone now, not at the next start.
            QTRY_VERIFY(!QFileInfo::exists(deployed));
            QTRY_VERIFY(PluginPackageStore(s.settings.get()).readCandidates().isEmpty());
            QTRY_VERIFY(PluginPackageStore(s.settings.get()).readPendingDeletions().isEmpty());

            // The next import is cancelled by the coordinator's end, and its staging rolled back.
            QVERIFY(importwait::importAndWait(c, s.source("acme.next", extkit::previewOnly()), Viewers));
            next = c.candidates().at(0).packagePath.directory;
            QVERIFY(s.service->isStaging());
        }
        QVERIFY(!s.service->isStaging());
        QTRY_VERIFY(!QFileInfo::exists(next));
        QTRY_VERIFY(PluginPackageStore(s.settings.get()).readCandidates().isEmpty());
        PluginPackageStore store(s.settings.get());
        QStringList errors;
        QVERIFY(glim_plugin::PluginPackageCleaner().processPendingDeletions(
            s.installRoot, s.stored(), QList<glim_plugin::PackagePath>{}, store, &errors));
        QVERIFY(!QFileInfo::exists(deployed));
        QVERIFY(!QFileInfo::exists(next));
    }

    // The dialog's cancel only journals: it returns while the folder's removal is held on its worker, and the
    // user-interface thread goes on meanwhile. A clean-up run while it is held (the next start's, or that of a dialog
    // opened again) leaves the folder to it; released, the worker removes the folder once and drops its records.
    void cancelReturnsWhileRemovalHeld()
    {
        Store s;
        SettingsExtensionCoordinator c;
        c.setSettingsStore(s.settings.get());
        c.setServices(nullptr, s.service.get(), nullptr);
        QVERIFY(importwait::importAndWait(c, s.source("acme.view", extkit::previewOnly()), Viewers));
        const glim_plugin::PackagePath path = c.candidates().at(0).packagePath;
        fillPackage(path.directory);
        HeldRemoval held;
        QVERIFY(c.cancelPreparedPackages());
        QTRY_COMPARE(held.folders(), QStringList{path.directory});
        bool ticked = false;
        QTimer::singleShot(0, &c, [&ticked] { ticked = true; });
        QTRY_VERIFY(ticked);
        QVERIFY(QFileInfo::exists(path.directory + "/d0/f0.txt"));
        PluginPackageStore store(s.settings.get());
        QCOMPARE(store.readPendingDeletions().size(), 1);

        QStringList errors;
        QVERIFY(glim_plugin::PluginPackageCleaner().processPendingDeletions(
            s.installRoot, s.stored(), QList<glim_plugin::PackagePath>{}, store, &errors));
        QCOMPARE(errors, QStringList());
        QVERIFY(QFileInfo::exists(path.directory + "/d0/f0.txt"));
        QCOMPARE(store.readPendingDeletions().size(), 1);
        // Cancelled again while its removal runs: no second removal.
        QVERIFY(PluginInstallerTask::cancelCandidateIn(store, s.installRoot, path, nullptr));

        held.release();
        QTRY_VERIFY(!QFileInfo::exists(path.directory));
        QTRY_VERIFY(store.readPendingDeletions().isEmpty());
        QVERIFY(store.readCandidates().isEmpty());
        QTRY_VERIFY(PackageRemovalWorker::isIdle());
        QCOMPARE(held.folders(), QStringList{path.directory});
        QVERIFY(!QFileInfo::exists(s.installRoot + "/.deleted"));
    }

    // Quitting with a removal under way waits for it, doing its journal writes itself (no event loop runs any more);
    // when the removal does not end within the wait it is stopped between two entries, its records stay, and the next
    // clean-up finishes it.
    void quitWithRemovalRunning_data()
    {
        QTest::addColumn<bool>("endsInTime");
        QTest::newRow("ends within the wait") << true;
        QTest::newRow("stopped, finished at the next start") << false;
    }
    void quitWithRemovalRunning()
    {
        QFETCH(bool, endsInTime);
        Store s;
        SettingsExtensionCoordinator c;
        c.setSettingsStore(s.settings.get());
        c.setServices(nullptr, s.service.get(), nullptr);
        QVERIFY(importwait::importAndWait(c, s.source("acme.view", extkit::previewOnly()), Viewers));
        const QString deployed = c.candidates().at(0).packagePath.directory;
        fillPackage(deployed);
        HeldRemoval held;
        QVERIFY(c.cancelPreparedPackages());
        QTRY_COMPARE(held.folders().size(), 1);
        PluginPackageStore store(s.settings.get());
        if (endsInTime) {
            held.release();
            QVERIFY(PackageRemovalWorker::finishRunning(60000));
            QVERIFY(!PackageRemovalWorker::stopRequested());
            QVERIFY(!QFileInfo::exists(deployed));
            QVERIFY(store.readPendingDeletions().isEmpty());
            QVERIFY(store.readCandidates().isEmpty());
            return;
        }
        PackageRemovalWorker::finishRunning(0);
        QVERIFY(PackageRemovalWorker::stopRequested());
        QTRY_VERIFY(PackageRemovalWorker::isIdle());
        QVERIFY(QFileInfo::exists(deployed + "/d0/f0.txt"));
        QCOMPARE(store.readPendingDeletions().size(), 1);
        QCOMPARE(store.readCandidates().size(), 1);

        QStringList errors;
        QVERIFY(glim_plugin::PluginPackageCleaner().processPendingDeletions(
            s.installRoot, s.stored(), QList<glim_plugin::PackagePath>{}, store, &errors));
        QCOMPARE(errors, QStringList());
        QVERIFY(!QFileInfo::exists(deployed));
        QVERIFY(store.readPendingDeletions().isEmpty());
        QVERIFY(store.readCandidates().isEmpty());
        QVERIFY(!QFileInfo::exists(s.installRoot + "/.deleted"));
    }

    // While an unfinished package journal blocks package writes, the dialog has a reason to show; without one none.
    void packageWritesBlockedReason()
    {
        Store s;
        SettingsExtensionCoordinator c;
        c.setSettingsStore(s.settings.get());
        QCOMPARE(c.packageWritesBlockedReason(), QString());
        s.settings->setValue(PluginPackageStore::kTransactionKey, QVariantMap{{"state", "foreign"}});
        const QString reason = c.packageWritesBlockedReason();
        QVERIFY(reason.contains("can't be added, updated or removed"));
        QVERIFY(reason.contains("journal"));
        s.settings->remove(PluginPackageStore::kTransactionKey);
        QCOMPARE(c.packageWritesBlockedReason(), QString());
    }

    // A candidate adopted without its manifest has it read on a worker: until the answer nothing is read here and
    // the check waits; then the manifest is kept (one that does not load gives none).
    void preparedManifests()
    {
        Store s;
        SettingsExtensionCoordinator c;
        importwait::HeldManifestReads held;
        const QString source = s.source("acme.view", extkit::previewOnly());
        c.adoptPreparedPackage(candidateOf(source));
        QVERIFY(held.waitHeld());
        QVERIFY(!c.preparedManifest("acme.view"));
        QVERIFY(c.isImportBusy());
        QVERIFY(!c.prepareCheck());
        held.release(0);
        QTRY_VERIFY(c.preparedManifest("ACME.View"));
        QCOMPARE(c.preparedManifest("ACME.View")->id, QString("acme.view"));
        QVERIFY(!c.isImportBusy());
        glim_plugin::PreparedPackage broken = candidateOf(s.source("acme.broken"));
        QFile::remove(broken.reference.packageRoot + "/plugin.json");
        c.adoptPreparedPackage(broken);
        held.release(1);
        QVERIFY(importwait::checkReady(c));
        QCOMPARE(held.reads(), 2); // the check needed nothing more
        QVERIFY(!held.ranOnUiThread());
        QVERIFY(!c.preparedManifest(QString()));
        QVERIFY(!c.preparedManifest("acme.broken"));
        QVERIFY(!c.recordFor("acme.broken"));
        const QList<ExtensionRecord> records{legacyViewer("old.one", "Old")};
        c.setServices(&records, nullptr, nullptr);
        QCOMPARE(c.recordFor("old.one")->name, QString("Old"));
        QCOMPARE(c.recordFor("acme.view")->name, QString("acme.view name"));
    }

    // A later read of the same manifest replaces an earlier one's answer, whichever ends first; a load that the
    // dialog's cancel dropped leaves nothing, so the check asks again.
    void manifestLoadsReplacedAndDropped()
    {
        Store s;
        SettingsExtensionCoordinator c;
        importwait::HeldManifestReads held(true);
        const glim_plugin::PreparedPackage view = candidateOf(s.source("acme.view", extkit::previewOnly()));
        // Reads are counted as they begin on their workers: the second is asked for once the first is held, so
        // "read 1" is the later one.
        c.adoptPreparedPackage(view);
        QVERIFY(held.waitHeld(1));
        c.adoptPreparedPackage(view);
        QVERIFY(held.waitHeld(2));
        held.release(1);
        QTRY_COMPARE(c.preparedManifest("acme.view").value_or(ExtensionRecord()).name, QString("read 1"));
        QVERIFY(c.isLoadingManifests());
        held.release(0);
        QTRY_VERIFY(!c.isLoadingManifests());
        QCOMPARE(c.preparedManifest("acme.view")->name, QString("read 1"));

        // A stored plug-in switched on: its manifest is read for the check, on a worker.
        ExtensionRegistryReference ref = candidateOf(s.source("acme.stored", extkit::previewOnly())).reference;
        ref.enabled = false;
        const QList<ExtensionRegistryReference> references{ref};
        const QList<ExtensionRecord> records;
        c.setServices(&records, nullptr, &references);
        c.draft().setEnabled("acme.stored", true);
        QVERIFY(!c.prepareCheck());
        QVERIFY(held.waitHeld(3));
        QVERIFY(!c.prepareCheck()); // one read at a time for a manifest
        QVERIFY(c.cancelPreparedPackages());
        held.release(2);
        QTRY_VERIFY(!c.isLoadingManifests());
        QVERIFY(!c.prepareCheck()); // the dropped answer was not kept: it is read again
        QVERIFY(held.waitHeld(4));
        held.release(3);
        QVERIFY(importwait::checkReady(c));
        QCOMPARE(held.reads(), 4);
        QVERIFY(!held.ranOnUiThread());
    }

    // Which enabled viewers the commit would leave, and the first two of them under one name.
    void viewerNameConflict_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("conflict"); // "first second name", empty for none
        QTest::newRow("nothing at all") << "none"
                                        << "";
        QTest::newRow("two enabled, one name") << "two"
                                               << "old.one old.two Same";
        QTest::newRow("disabled one stays out") << "disabled"
                                                << "";
        QTest::newRow("disabled one switched on") << "switched on"
                                                  << "old.one old.two Same";
        QTest::newRow("empty override") << "empty override"
                                        << "";
        QTest::newRow("legacy draft: formats before extensions") << "legacy draft"
                                                                 << "";
        QTest::newRow("import under a taken name") << "import"
                                                   << "old.one acme.view acme.view";
        QTest::newRow("import taken back") << "import deleted"
                                           << "";
        QTest::newRow("candidate replaces its record") << "replace"
                                                       << "";
        QTest::newRow("reference switched on") << "reference"
                                               << "old.one acme.view acme.view";
    }
    void viewerNameConflict()
    {
        QFETCH(QString, setup);
        QFETCH(QString, conflict);
        Store s;
        QList<ExtensionRecord> records;
        QList<ExtensionRegistryReference> references;
        QList<glim_plugin::PreparedPackage> candidates;
        ExtensionSettingsDraft draft;
        const QString view = s.source("acme.view", extkit::previewOnly());
        if (setup == "two") {
            records << legacyViewer("old.one", "Same") << legacyViewer("old.two", "Same");
        } else if (setup == "disabled" || setup == "switched on") {
            records << legacyViewer("old.one", "Same") << legacyViewer("old.two", "Same", false);
            if (setup == "switched on")
                draft.setEnabled("old.two", true);
        } else if (setup == "empty override") {
            records << legacyViewer("old.one", "Same") << legacyViewer("old.two", "Same");
            draft.setExtensionsOverride("old.two", {});
        } else if (setup == "legacy draft") {
            records << legacyViewer("old.one", "Same") << legacyViewer("old.two", "Other");
            draft.setLegacyDraft("old.two", {{"name", "Same"}, {"formats", QStringList()}, {"extensions", "abc"}});
        } else if (setup.startsWith("import")) {
            records << legacyViewer("old.one", "acme.view");
            candidates << candidateOf(view);
            if (setup == "import deleted")
                draft.setPendingDeletion("acme.view", true);
        } else if (setup == "replace") {
            // The older record named like the new plug-in's id is replaced by a candidate of its own id.
            records << canonicalRecord(view) << legacyViewer("old.one", "acme.view");
            candidates << candidateOf(s.source("old.one", extkit::previewOnly()));
        } else if (setup == "reference") {
            records << legacyViewer("old.one", "acme.view");
            ExtensionRegistryReference ref = candidateOf(view).reference;
            ref.enabled = false;
            references << ref;
            draft.setEnabled("acme.view", true);
        }
        const QList<ExtensionRecord> effective =
            effectivePreviewRecords(nullptr, &records, &references, candidates, draft, loadReferencedManifest);
        for (const ExtensionRecord& r : effective)
            QVERIFY(r.state.enabled && !r.extensions.isEmpty());
        const std::optional<ViewerNameConflict> found = firstViewerNameConflict(effective);
        const QString text = found ? QStringList({found->firstId, found->secondId, found->viewerName}).join(' ') : "";
        QCOMPARE(text, conflict);

        // The check before a commit says the same, naming the later plug-in.
        SettingsExtensionCoordinator c;
        c.setServices(&records, nullptr, &references);
        for (const glim_plugin::PreparedPackage& p : std::as_const(candidates))
            c.adoptPreparedPackage(p);
        c.draft() = draft;
        QVERIFY(importwait::checkReady(c));
        SettingsValidationIssue issue;
        QCOMPARE(c.checkConflicts(&issue), conflict.isEmpty());
        if (found) {
            QCOMPARE(issue.page, int(Viewers));
            QCOMPARE(issue.extensionId, found->secondId);
            QCOMPARE(issue.displayName, found->secondName);
            QCOMPARE(issue.message, QString("Cannot enable '%1' because it conflicts with '%2' (both use viewer "
                                            "registration name '%3').")
                                        .arg(found->secondName, found->firstName, found->viewerName));
            QVERIFY(!c.commit()); // the commit refuses it too, before anything else
            QVERIFY(c.lastCommitError().startsWith("Cannot enable"));
        }
    }

    // The checks run in a fixed order and the first problem decides; later problems of the row stay unreported.
    void validationOrder_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("issue"); // page, id, field, message; empty: passes
        QTest::newRow("a page before everything") << "page"
                                                  << "0 viewers-page 0 from the page";
        QTest::newRow("Controls page before Properties") << "two pages"
                                                         << "1 controls-page 0 from the page";
        QTest::newRow("custom action before overrides") << "action"
                                                        << "1 user.x 1 Action executable cannot be empty.";
        QTest::newRow("typed text for Property") << "typed property"
                                                 << "2 acme.prop 0 Unknown extension matcher Token '${nope}'.";
        QTest::newRow("typed text becomes an override") << "typed ok"
                                                        << "";
        QTest::newRow("override against the manifest")
            << "override"
            << "0 acme.view 0 Extension matcher Token '${type_file}' is only supported for Control or "
               "Property capability.";
        QTest::newRow("arguments for Control") << "arguments"
                                               << "1 acme.ctl 2 '${output_file}' is not allowed for Control capability";
        QTest::newRow("deleted or unknown ids unchecked") << "unchecked"
                                                          << "";
        QTest::newRow("viewer names last") << "names"
                                           << "0 old.two 0 Cannot enable 'Same' because it conflicts "
                                              "with 'Same' (both use viewer registration name 'Same').";
    }
    void validationOrder()
    {
        QFETCH(QString, setup);
        QFETCH(QString, issue);
        Store s;
        const QString prop = s.source("acme.prop", extkit::capabilities({"property"}));
        const QString ctl = s.source("acme.ctl", extkit::capabilities({"control"}));
        const QList<ExtensionRecord> records{canonicalRecord(s.source("acme.view", extkit::previewOnly())),
                                             canonicalRecord(prop), canonicalRecord(ctl),
                                             legacyViewer("old.one", "Same"), legacyViewer("old.two", "Same")};
        Pages p;
        p.c.setServices(&records, nullptr, nullptr);
        ExtensionSettingsDraft& d = p.c.draft();
        auto problem = [](const QString& id) {
            SettingsValidationIssue i;
            i.page = id.startsWith("controls") ? Controls : Viewers;
            i.extensionId = id;
            i.message = "from the page";
            return i;
        };
        // Every row but the last also has the viewer-name clash; rows from "action" on have no page problem.
        if (setup != "names")
            d.setEnabled("old.two", false);
        if (setup == "page") {
            p.viewers.problem = problem("viewers-page");
            p.controls.problem = problem("controls-page");
            d.setEnabled("old.two", true);
        } else if (setup == "two pages") {
            p.controls.problem = problem("controls-page");
            p.properties.problem = problem("properties-page");
        } else if (setup == "action") {
            d.userControlActions().insert("user.x", UserControlAction{" ", {}, {"txt"}, {}});
            d.setExtensionsOverride("acme.view", {"${type_file}"});
        } else if (setup == "typed property") {
            d.overrides().setPendingInput("acme.prop", ExtensionCapability::Property, "png ${nope}");
            d.setExtensionsOverride("acme.view", {"${type_file}"});
        } else if (setup == "typed ok") {
            d.overrides().setPendingInput("acme.prop", ExtensionCapability::Property, ".PNG, txt");
        } else if (setup == "override") {
            d.setExtensionsOverride("acme.view", {"${type_file}"});
            d.overrides().setCapabilityOverride("acme.ctl", ExtensionCapability::Control, {"${bogus}"});
        } else if (setup == "arguments") {
            d.overrides().setCapabilityOverride("acme.ctl", ExtensionCapability::Control,
                                                {"${input_file}", "${output_file}"});
        } else if (setup == "unchecked") {
            d.setExtensionsOverride("acme.unknown", {"${type_file}"});
            d.setExtensionsOverride("acme.view", {"${type_file}"});
            d.setPendingDeletion("acme.view", true);
            d.setExtensionsOverride("acme.view", {"${type_file}"}); // not guarded, still skipped
        }
        SettingsValidationIssue found;
        const bool ok = p.c.checkConflicts(&found);
        QCOMPARE(ok, issue.isEmpty());
        if (!ok)
            QCOMPARE(QStringList(
                         {QString::number(found.page), found.extensionId, QString::number(found.field), found.message})
                         .join(' '),
                     issue);
        // A page's own problem stops the walk of the pages there.
        const QList<QStringList> calls = p.takeAll();
        QCOMPARE(calls.at(1).contains("validate"), setup != "page");
        QCOMPARE(calls.at(2).contains("validate"), setup != "page" && setup != "two pages");
        if (setup == "typed ok") {
            QCOMPARE(d.overrides().extensionsOverride("acme.prop"), (QStringList{"txt", "md", "png"}));
            QVERIFY(d.overrides().pendingInputs().isEmpty());
            QVERIFY(p.c.checkConflicts(&found));
        }
    }

    // Text typed for a stored custom action and never confirmed is checked with that action.
    void typedFormatsOfStoredActions()
    {
        Store s({statekit::userControlItem("user.control.b", "/usr/bin/tool")});
        SettingsExtensionCoordinator c;
        c.setSettingsStore(s.settings.get());
        c.setServices(nullptr, s.service.get(), nullptr);
        c.draft().overrides().setPendingInput("user.control.b", ExtensionCapability::Control, "${all}");
        SettingsValidationIssue issue;
        QVERIFY(!c.checkConflicts(&issue));
        QCOMPARE(QStringList(
                     {QString::number(issue.page), issue.extensionId, QString::number(issue.field), issue.displayName}),
                 (QStringList{"1", "user.control.b", "0", "tool"}));
        c.draft().overrides().setPendingInput("user.control.b", ExtensionCapability::Control, "md");
        QVERIFY(c.checkConflicts(&issue));
        QVERIFY(c.commit());
        QCOMPARE(s.storedRef("user.control.b")->userControlAction->extensions, (QStringList{"txt", "md"}));
    }

    // Where an added file goes: the archive route, another page, or the page it was added on (empty answer).
    void importRoute_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("routed"); // "archive <source>", "page <target>", empty: stays
        QTest::newRow("ZIP in capitals") << "pack.ZIP" << int(Properties) << "archive 2";
        QTest::newRow("Property manifest on Viewers") << "property" << int(Viewers) << "page 2";
        QTest::newRow("Preview and Control on Controls") << "preview+control" << int(Controls) << "";
        QTest::newRow("no page capability") << "none" << int(Properties) << "";
        QTest::newRow("older manifest") << "older" << int(Controls) << "page 0";
        QTest::newRow("not JSON") << "garbage" << int(Controls) << "";
        QTest::newRow("a FIFO") << "fifo" << int(Controls) << "";
    }
    void importRoute()
    {
        QFETCH(QString, file);
        QFETCH(int, page);
        QFETCH(QString, routed);
        Store s;
        QString path;
        if (file.endsWith("ZIP")) {
            path = s.dir.filePath(file);
            statekit::writeFile(path, "PK");
        } else if (file == "property") {
            path = s.source("acme.prop", extkit::capabilities({"property"}));
        } else if (file == "preview+control") {
            path = s.source("acme.both", extkit::capabilities({"preview", "control"}));
        } else if (file == "none") {
            path = s.source("acme.none", extkit::capabilities({}));
        } else if (file == "older") {
            path = s.dir.filePath("old/plugin.json");
            statekit::writeFile(path, R"({"name": "Old", "type": "dll", "formats": ["abc"]})");
        } else if (file == "garbage") {
            path = s.dir.filePath("bad/plugin.json");
            statekit::writeFile(path, "{ not json");
        } else {
            path = s.dir.filePath("fifo.json");
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        SettingsExtensionCoordinator c;
        QStringList seen;
        connect(
            &c, &SettingsExtensionCoordinator::sigArchiveImportRequested, this,
            [&](const QString&, PluginSettingsPage source, bool& accepted) {
                seen << QStringLiteral("archive %1").arg(int(source));
                accepted = true;
            },
            Qt::DirectConnection);
        connect(
            &c, &SettingsExtensionCoordinator::sigImportRequested, this,
            [&](const QString&, PluginSettingsPage target, bool& accepted) {
                seen << QStringLiteral("page %1").arg(int(target));
                accepted = true;
            },
            Qt::DirectConnection);
        const std::optional<bool> answer = c.prepareImport(probePluginFile(path), PluginSettingsPage(page));
        QCOMPARE(seen, csv(routed));
        QCOMPARE(answer.has_value(), !routed.isEmpty());
        if (answer)
            QVERIFY(*answer);
        QVERIFY(c.candidates().isEmpty());
    }

    // A bound page's import goes through the coordinator: the candidate is adopted, the message cleared and then
    // the dialog asked to show it on the page its capabilities name.
    void pageImportThroughCoordinator()
    {
        Store s;
        SettingsExtensionCoordinator c;
        c.setSettingsStore(s.settings.get());
        c.setServices(nullptr, s.service.get(), nullptr);
        StandInPage controls(Controls);
        c.bindPage(&controls);
        QStringList seen;
        connect(&c, &SettingsExtensionCoordinator::sigImportMessage, this,
                [&](const QString& text, ushort ms) { seen << QStringLiteral("message '%1' %2").arg(text).arg(ms); });
        connect(&c, &SettingsExtensionCoordinator::sigShowImportedPackage, this,
                [&](PluginSettingsPage page, const QString& id) {
                    seen << QStringLiteral("show %1 %2").arg(page).arg(id);
                });
        const QString both = s.source("acme.both", extkit::capabilities({"preview", "control"}));
        QVERIFY(importwait::importAndWait(controls, both));
        QCOMPARE(seen, (QStringList{"message '' 0", "show 1 acme.both"}));
        QCOMPARE(c.candidates().size(), 1);
        // A Preview-only manifest added on Controls is handed to the Viewers page; its answer is the result.
        seen.clear();
        connect(
            &c, &SettingsExtensionCoordinator::sigImportRequested, this,
            [&](const QString&, PluginSettingsPage target, bool&) { seen << QStringLiteral("asked %1").arg(target); },
            Qt::DirectConnection);
        QVERIFY(!importwait::importAndWait(controls, s.source("acme.prev", extkit::previewOnly())));
        QCOMPARE(seen, QStringList{"asked 0"});
        seen.clear();
        QVERIFY(!importwait::importAndWait(controls, s.dir.filePath("missing/plugin.json")));
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen.at(0).startsWith("message '") && seen.at(0).endsWith(" 10000"));
        QCOMPARE(c.candidates().size(), 1);
    }

    // The file work of an import runs on a worker: the coordinator answers at once, refuses a second import for the
    // page meanwhile and adopts the candidate when the worker is done.
    void importRunsOnAWorker()
    {
        Store s;
        SettingsExtensionCoordinator c;
        c.setSettingsStore(s.settings.get());
        c.setServices(nullptr, s.service.get(), nullptr);
        StandInPage viewers(Viewers);
        c.bindPage(&viewers);
        importwait::HeldPackages held("acme.slow");
        std::optional<bool> answer;
        connect(&c, &SettingsExtensionCoordinator::sigImportFinished, this,
                [&](PluginSettingsPage page, bool ok) { answer = page == Viewers && ok; });
        QVERIFY(c.importPlugin(s.source("acme.slow", extkit::previewOnly()), Viewers));
        QVERIFY(held.waitHeld());
        QVERIFY(c.isImporting(Viewers));
        QVERIFY(!c.isImporting(Controls));
        QVERIFY(!c.importPlugin(s.source("acme.other", extkit::previewOnly()), Viewers));
        QVERIFY(c.candidates().isEmpty());
        QVERIFY(!answer);
        held.release();
        QTRY_VERIFY(answer.has_value());
        QVERIFY(*answer);
        QVERIFY(!held.ranOnUiThread());
        QCOMPARE(c.candidates().size(), 1);
        QVERIFY(c.candidates().at(0).ownsDirectory);
        // The candidate's manifest came with it: a later lookup reads nothing, even with the file gone.
        QVERIFY(QFile::remove(c.candidates().at(0).packagePath.directory + "/plugin.json"));
        QVERIFY(c.preparedManifest("acme.slow"));
    }

    // The dialog closed while a file is still being prepared: nothing answers any more, the worker stops at its next
    // journal write, and no folder or live candidate of the package is left.
    void importOutlivedByTheDialog()
    {
        Store s;
        importwait::HeldPackages held("acme.slow");
        bool answered = false;
        {
            SettingsExtensionCoordinator c;
            c.setSettingsStore(s.settings.get());
            c.setServices(nullptr, s.service.get(), nullptr);
            StandInPage viewers(Viewers);
            c.bindPage(&viewers);
            connect(&c, &SettingsExtensionCoordinator::sigImportFinished, this, [&] { answered = true; });
            QVERIFY(c.importPlugin(s.source("acme.slow", extkit::previewOnly()), Viewers));
            QVERIFY(held.waitHeld());
        }
        held.release();
        QVERIFY(held.waitLeft());
        QVERIFY(glimtest::waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
        QCoreApplication::processEvents();
        QVERIFY(!answered);
        QCOMPARE(QDir(s.installRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        for (const PackageCandidate& candidate : PluginPackageStore(s.settings.get()).readCandidates())
            QCOMPARE(candidate.stage, CandidateStage::CancelledPendingCleanup);
    }

    // A request replaced by a newer one never answers, and its package is not left behind: the copy stops before
    // its first byte and the journal keeps no live candidate of it.
    void replacedImportIsDropped()
    {
        Store s;
        const QString slow = s.source("acme.slow", extkit::previewOnly());
        const QString fast = s.source("acme.fast", extkit::previewOnly());
        importwait::HeldPackages held("acme.slow");
        PluginImportRunner runner;
        QStringList answers;
        auto prepare = [&](const QString& path) {
            runner.prepare(path, ExtensionCapability::Preview, s.service.get(), s.installRoot, QString(),
                           s.settings.get(), [&](const SettingsPluginImportOutcome& o) {
                               answers << (o.ok ? o.extensionId : "refused " + o.message);
                           });
        };
        prepare(slow);
        QVERIFY(held.waitHeld());
        QVERIFY(runner.isBusy());
        prepare(fast);
        QTRY_COMPARE(answers, QStringList{"acme.fast"});
        held.release();
        QVERIFY(held.waitLeft());
        // Its worker ends and its answer is dropped.
        QVERIFY(glimtest::waitUntil([&] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
        QCoreApplication::processEvents();
        QCOMPARE(answers, QStringList{"acme.fast"});
        QVERIFY(!runner.isBusy());
        const QStringList folders = QDir(s.installRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(folders.size(), 1);
        QVERIFY2(folders.at(0).contains("fast"), qPrintable(folders.join(',')));
        for (const PackageCandidate& candidate : PluginPackageStore(s.settings.get()).readCandidates())
            QVERIFY(candidate.path.directory.contains("fast"));
    }
};

GLIM_TEST_CLASS(TestExtensionCoordinator)
#include "tst_extensioncoordinator.moc"
