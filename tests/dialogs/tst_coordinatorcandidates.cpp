// The settings extension coordinator's prepared candidates: replaced and cancelled (their deployed folders really
// removed, on a worker), quitting with a removal running, and the manifests it loads for them.
#include "coordinatorkit.h"

using namespace coordkit;

class TestCoordinatorCandidates : public QObject {
    Q_OBJECT
private slots:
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
        useStore(c, s);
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
            useStore(c, s);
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
        useStore(c, s);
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
        useStore(c, s);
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

    // A manifest read for a candidate has the bound pages show it before the dialog hears that the loads ended; a read
    // for a stored plug-in the check needs refreshes no page.
    void manifestLoadsAnswered()
    {
        Store s;
        SettingsExtensionCoordinator c;
        StandInPage viewers(Viewers);
        c.bindPage(&viewers);
        importwait::HeldManifestReads held;
        connect(&c, &SettingsExtensionCoordinator::sigManifestsLoading, this,
                [&viewers](bool loading) { viewers.calls << QStringLiteral("loading %1").arg(loading); });
        viewers.take();
        c.adoptPreparedPackage(candidateOf(s.source("acme.view", extkit::previewOnly())));
        QCOMPARE(viewers.take(), QStringList({"loading 1", "refresh"}));
        QVERIFY(held.waitHeld(1));
        held.release(0);
        QTRY_VERIFY(!c.isLoadingManifests());
        QCOMPARE(viewers.take(), QStringList({"refresh", "loading 0"}));
        QVERIFY(c.preparedManifest("acme.view"));

        ExtensionRegistryReference ref = candidateOf(s.source("acme.stored", extkit::previewOnly())).reference;
        ref.enabled = false;
        const QList<ExtensionRegistryReference> references{ref};
        const QList<ExtensionRecord> records;
        c.setServices(&records, nullptr, &references);
        c.draft().setEnabled("acme.stored", true);
        viewers.take();
        QVERIFY(!c.prepareCheck());
        QVERIFY(held.waitHeld(2));
        held.release(1);
        QTRY_VERIFY(!c.isLoadingManifests());
        QCOMPARE(viewers.take(), QStringList({"loading 1", "loading 0"}));
        QVERIFY(c.prepareCheck());
    }
};

GLIM_TEST_CLASS(TestCoordinatorCandidates)
#include "tst_coordinatorcandidates.moc"
