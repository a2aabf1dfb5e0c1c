// The plug-in side of the settings transaction on a real settings file and extension state service: the staged
// commit with each stage made to fail (the three plug-in keys stay as they were), a journal left by a stopped run,
// the deletion queue, imports and their install folder, the manifests a commit stages (those a worker read, not read
// again), a failed commit seen in the dialog, the format validator.
#include "dialogframe.h"
#include "extensiontestkit.h"
#include "importwait.h"
#include "support/testsupport.h"

#include "plugins/legacyitems.h"
#include "settings/settingshelper.h"
#include "settingsdialog/extensions/pluginformatvalidator.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/extensions/settingspluginimportoutcome.h"
#include "settingsdialog/settingsdlg.h"
#include "settingsdialog/viewers/settingswndplugins.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QFile>
#include <QTest>
#include <QUuid>

using extkit::StandInPage;
using extkit::Store;

namespace {

QVariantList twoActions()
{
    return {statekit::userControlItem("user.control.a"), statekit::userControlItem("user.control.b")};
}

// A coordinator over the store's settings and service.
struct Session {
    SettingsExtensionCoordinator c;
    explicit Session(Store& s)
    {
        c.setSettingsStore(s.settings.get());
        c.setServices(nullptr, s.service.get(), nullptr);
    }
};

void leaveJournal(QSettings& settings)
{
    const QVariantMap before = PluginPackageStore(&settings).captureSnapshot(extkit::kKeys);
    QVariantMap after = before;
    after.insert("Plugins/registry", PluginPackageStore::presentEntry(QVariantList{}));
    settings.setValue(PluginPackageStore::kTransactionKey,
                      QVariantMap{{"version", 1},
                                  {"transaction_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                  {"phase", "prepared"},
                                  {"before", before},
                                  {"after", after}});
    settings.sync();
}

} // namespace

class TestExtensionCommit : public QObject {
    Q_OBJECT
private slots:
    // The draft reaches the store through the service; an action added in the dialog gets the service's id, and
    // the edits recorded under its provisional id land on that reference.
    void commitWritesTheDraft()
    {
        Store s(twoActions());
        Session session(s);
        SettingsExtensionCoordinator& c = session.c;
        QVERIFY(c.commit());
        QVERIFY(s.settings->contains("Plugins/registry"));
        // No candidates and no deletions are no lines in the file: Qt would write an empty list as "@Invalid()".
        for (const char* key : {"Plugins/package_candidates", "Plugins/pending_deletions"})
            QVERIFY(!s.settings->contains(key));
        {
            s.settings->sync();
            QFile file(s.settings->fileName());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(!file.readAll().contains("@Invalid()"));
        }
        QCOMPARE(s.stored().size(), 2);

        c.setServices(nullptr, s.service.get(), nullptr);
        ExtensionSettingsDraft& d = c.draft();
        d.setEnabled("user.control.a", false);
        d.setPendingDeletion("user.control.b", true);
        const QString provisional = "user.control.provisional";
        d.newUserControlActions().append({provisional, UserControlAction{"/bin/echo", {}, {"md"}, {}}});
        d.setEnabled(provisional, false);
        d.setControlBehaviourOverride(provisional, false);
        d.setOrdering(provisional, ExtensionCapability::Control, 7);
        QVERIFY(c.commit());
        const QList<ExtensionRegistryReference> refs = s.stored();
        QCOMPARE(refs.size(), 2);
        QCOMPARE(refs.at(0).id, QString("user.control.a"));
        QVERIFY(!refs.at(0).enabled);
        const ExtensionRegistryReference& added = refs.at(1);
        QVERIFY(added.id.startsWith("user.control."));
        QVERIFY(added.id != provisional);
        QCOMPARE(added.userControlAction->executable, QString("/bin/echo"));
        QVERIFY(!added.enabled);
        QVERIFY(added.controlState && !added.controlState->closeAfterSuccess);
        QCOMPARE(added.capabilityOrdering.value(ExtensionCapability::Control), 7);
        QVERIFY(!s.storedRef(provisional));
        QVERIFY(c.draft().isEmpty());
        QVERIFY(!s.settings->contains(PluginPackageStore::kTransactionKey));
        QVERIFY(!s.service->isStaging());
    }

    // Each stage made to fail leaves the three keys, the draft and the candidates as they were, the pages dirty and
    // staging open again; once the cause is gone the same draft commits.
    void failingStages_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("error");
        QTest::newRow("refused staging") << "staging"
                                         << "StagePreparedPackages"
                                         << "Prepared package does not match the current install root.";
        QTest::newRow("page write") << "page"
                                    << "PageWrites"
                                    << "";
        QTest::newRow("registry formulation") << "registry"
                                              << "FormulateRegistry"
                                              << "Plugin package writes are blocked pending recovery.";
        QTest::newRow("config.ini a directory") << "directory"
                                                << "StoreCommit"
                                                << "";
    }
    void failingStages()
    {
        QFETCH(QString, failure);
        QFETCH(QString, stage);
        QFETCH(QString, error);
        Store s(twoActions());
        Session session(s);
        SettingsExtensionCoordinator& c = session.c;
        StandInPage viewers(Viewers);
        StandInPage controls(Controls);
        c.bindPage(&viewers);
        c.bindPage(&controls);
        c.draft().setEnabled("user.control.a", false);
        const QVariantMap before = s.keys();
        if (failure == "staging") {
            glim_plugin::PreparedPackage elsewhere;
            const QString root = QFileInfo(s.source("pkg.elsewhere")).absolutePath();
            elsewhere.packagePath = glim_plugin::PackagePath::withFields(root, root);
            elsewhere.reference.id = "pkg.elsewhere";
            elsewhere.reference.executionContract = ExecutionContract::CanonicalV1;
            elsewhere.reference.packageRoot = root;
            elsewhere.reference.manifestRelativePath = "plugin.json";
            c.adoptPreparedPackage(elsewhere);
        } else if (failure == "page") {
            controls.writeResult = false;
        } else if (failure == "registry") {
            // Another run's journal appears while the pages write.
            controls.onWrite = [&s] { leaveJournal(*s.settings); };
        } else {
            const QString file = s.settings->fileName();
            QVERIFY(QFile::remove(file));
            QVERIFY(QDir().mkdir(file));
        }
        QVERIFY(!c.commit());
        QCOMPARE(c.lastCommitStage(), stage);
        if (!error.isEmpty())
            QCOMPARE(c.lastCommitError(), error);
        s.settings->remove(PluginPackageStore::kTransactionKey);
        QCOMPARE(s.keys(), before);
        QVERIFY(c.hasPageChanges());
        QVERIFY(viewers.hasPendingChanges());
        QVERIFY(!viewers.take().contains("committed"));
        QCOMPARE(c.draft().enabledOverride("user.control.a"), std::optional<bool>(false));
        QVERIFY(s.service->isStaging());
        QCOMPARE(c.candidates().size(), failure == "staging" ? 1 : 0);
        if (failure == "directory")
            return;
        controls.writeResult = true;
        controls.onWrite = {};
        c.draft().setPendingDeletion("pkg.elsewhere", true); // the import taken back
        QVERIFY(c.commit());
        QVERIFY(!c.hasPageChanges());
        QVERIFY(c.candidates().isEmpty());
        QVERIFY(!s.storedRef("user.control.a")->enabled);
        QCOMPARE(viewers.take().filter("committed").size(), 1);
    }

    // A journal left by a run stopped mid-write blocks the commit without writing anything; recovery at the next
    // start puts the values of the journal in place and lets the commit through.
    void journalBlocksUntilRecovered()
    {
        Store s(twoActions());
        leaveJournal(*s.settings);
        s.settings->setValue("Plugins/registry", QVariantList{}); // the half-applied new value
        const QVariantMap stopped = s.keys();
        {
            Session session(s);
            StandInPage page(Controls);
            session.c.bindPage(&page);
            session.c.draft().setEnabled("user.control.a", false);
            QVERIFY(!session.c.commit());
            QVERIFY(page.hasPendingChanges());
            QCOMPARE(session.c.lastCommitError(), PluginPackageStore::kBlockedMessage);
            QCOMPARE(s.keys(), stopped);
        }
        QSettings restarted(s.settings->fileName(), QSettings::IniFormat);
        PluginPackageStore(&restarted).recoverTransaction();
        QVERIFY(!restarted.contains(PluginPackageStore::kTransactionKey));
        s.settings->sync();
        s.service->reload(s.context());
        Session again(s);
        again.c.draft().setEnabled("user.control.a", false);
        QVERIFY(again.c.commit());
    }

    // Only a managed folder of the install folder is queued for deletion; a folder left where it was is not, and
    // letter case tells two paths apart.
    void deletionQueue()
    {
        Store s;
        QDir().mkpath(s.installRoot + "/pkg.one");
        const QString outside = s.dir.filePath("mine");
        QDir().mkpath(outside);
        Session session(s);
        ExtensionSettingsDraft& d = session.c.draft();
        const glim_plugin::PackagePath managed =
            glim_plugin::PackagePath::withFields(s.installRoot, s.installRoot + "/pkg.one");
        d.addPackageDeletion(managed);
        d.addPackageDeletion(managed);
        d.addPackageDeletion(glim_plugin::PackagePath::withFields(outside, outside));
        d.addPackageDeletion(glim_plugin::PackagePath::withFields(s.installRoot, s.installRoot + "/PKG.ONE"));
        QCOMPARE(d.pendingPackageDeletions().size(), 3);
        QVERIFY(session.c.commit());
        const QList<PendingDeletion> queued = PluginPackageStore(s.settings.get()).readPendingDeletions();
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued.at(0).original, managed);
        QCOMPARE(queued.at(0).method, CleanupMethod::Permanent);
        QVERIFY(QDir(outside).exists());
    }

    // A stored package no reference uses after the commit is queued for deletion; one still used is not.
    void unusedPackageQueued()
    {
        Store s;
        for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
            QVERIFY(statekit::writePackage(s.installRoot + '/' + name, "acme." + name));
        s.setRegistry({statekit::canonicalItem("acme.a", s.installRoot + "/a"),
                       statekit::canonicalItem("acme.b", s.installRoot + "/b"),
                       statekit::canonicalItem("acme.c", s.installRoot + "/c")});
        QCOMPARE(s.stored().size(), 3);
        Session session(s);
        session.c.draft().setPendingDeletion("acme.b", true);
        QVERIFY(session.c.commit());
        QStringList left;
        for (const ExtensionRegistryReference& r : s.stored())
            left << r.id;
        QCOMPARE(left, QStringList({"acme.a", "acme.c"}));
        const QList<PendingDeletion> queued = PluginPackageStore(s.settings.get()).readPendingDeletions();
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued.at(0).original, glim_plugin::PackagePath(s.installRoot + "/b", s.installRoot));
    }

    // An import needs an install folder: without one it is refused at once with a message and nothing is written;
    // with one the package is copied there as a candidate, and the commit installs it.
    void importNeedsInstallFolder()
    {
        Store s;
        const QString source = s.source("acme.tool");
        s.settings->setValue("Plugins/install_dir", "  ");
        const QVariantMap before = s.keys();
        Session session(s);
        SettingsExtensionCoordinator& c = session.c;
        QSignalSpy messages(&c, &SettingsExtensionCoordinator::sigImportMessage);
        QVERIFY(!importwait::importAndWait(c, source, Viewers));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(),
                 QString("No plugin install directory is set; choose one before adding plugins."));
        QVERIFY(c.candidates().isEmpty());
        QCOMPARE(s.keys(), before);

        s.settings->setValue("Plugins/install_dir", s.installRoot);
        QVERIFY(importwait::importAndWait(c, source, Viewers));
        QCOMPARE(c.candidates().size(), 1);
        QVERIFY(c.candidates().at(0).ownsDirectory);
        const QString deployed = c.candidates().at(0).packagePath.directory;
        QVERIFY(deployed.startsWith(s.installRoot));
        QVERIFY(c.commit());
        QVERIFY(s.storedRef("acme.tool"));
        QCOMPARE(s.storedRef("acme.tool")->packageRoot, deployed);
        QVERIFY(PluginPackageStore(s.settings.get()).readCandidates().isEmpty());
        QVERIFY(QFileInfo(source).isFile());
    }

    // While a file added on a page is still being read and copied, Okay waits (a click does nothing) and so does the
    // page's add button; the answer brings both back, and the candidate is committed with the next Okay.
    void confirmWaitsForAnImport()
    {
        QVERIFY(SettingsHelper::init(false, 0));
        Store s;
        const QString source = s.source("acme.slow", extkit::previewOnly());
        SettingsDlg* dlg = nullptr;
        QPointer<BaseDlg> frame = framed(&dlg, QStringLiteral("Settings"));
        dlg->retranslateNav();
        dlg->extensionCoordinator()->setSettingsStore(s.settings.get());
        dlg->setExtensionServices(nullptr, s.service.get(), nullptr);
        QSignalSpy accepted(dlg, &SettingsDlg::sigAccepted);
        frame->show();
        dlg->switchToPluginPage(Viewers);
        QVERIFY(dlg->viewersPage());
        auto* confirm = dlg->findChild<QPushButton*>("pushButton_confirm");
        auto* add = dlg->viewersPage()->findChild<QPushButton*>("pushButton_add_local");
        {
            importwait::HeldPackages held("acme.slow");
            QVERIFY(dlg->viewersPage()->importPluginFile(source));
            QVERIFY(held.waitHeld());
            QVERIFY(!confirm->isEnabled());
            QVERIFY(!add->isEnabled());
            confirm->click();
            QCOMPARE(accepted.size(), 0);
            held.release();
            QTRY_VERIFY(confirm->isEnabled());
        }
        QVERIFY(add->isEnabled());
        QCOMPARE(dlg->extensionCoordinator()->candidates().size(), 1);
        confirm->click();
        QTRY_COMPARE(accepted.size(), 1);
        QVERIFY(s.storedRef("acme.slow"));
        QTRY_VERIFY(!frame);
    }

    // Okay's check reads the manifest of a stored plug-in the draft switches on on a worker: meanwhile the dialog
    // stays open with Okay off; then the check goes on by itself, and either finds the clash with an older viewer of
    // that viewer name (the dialog stays and says so) or commits and closes.
    void confirmWaitsForTheCheckManifests_data()
    {
        QTest::addColumn<bool>("clash");
        QTest::newRow("a clash found after the read") << true;
        QTest::newRow("no clash: Okay goes on") << false;
    }
    void confirmWaitsForTheCheckManifests()
    {
        QFETCH(bool, clash);
        QVERIFY(SettingsHelper::init(false, 0));
        Store s;
        const QString manifest = s.source("acme.view", extkit::previewOnly());
        ExtensionRegistryReference ref;
        ref.id = "acme.view";
        ref.executionContract = ExecutionContract::CanonicalV1;
        ref.packageRoot = QFileInfo(manifest).absolutePath();
        ref.manifestRelativePath = "plugin.json";
        ref.enabled = false;
        const QList<ExtensionRegistryReference> references{ref};
        QList<ExtensionRecord> records;
        if (clash)
            records = restoreLegacyRecord(LegacySource::PluginsLocal,
                                          statekit::legacyData("dll", "acme.view", "/opt/old.one"), u"old.one", 0)
                          .records;
        SettingsDlg* dlg = nullptr;
        QPointer<BaseDlg> frame = framed(&dlg, QStringLiteral("Settings"));
        dlg->retranslateNav();
        dlg->extensionCoordinator()->setServices(&records, nullptr, &references);
        dlg->extensionCoordinator()->draft().setEnabled("acme.view", true);
        QSignalSpy accepted(dlg, &SettingsDlg::sigAccepted);
        frame->show();
        auto* confirm = dlg->findChild<QPushButton*>("pushButton_confirm");
        auto* msg = dlg->findChild<QLabel*>("label_msg");
        importwait::HeldManifestReads held;
        confirm->click();
        QVERIFY(held.waitHeld());
        QVERIFY(!confirm->isEnabled());
        confirm->click();
        QVERIFY(frame && frame->isVisible());
        QCOMPARE(accepted.size(), 0);
        QCOMPARE(msg->toolTip(), QString());
        held.release(0);
        if (clash) {
            QTRY_VERIFY(msg->toolTip().contains("Cannot enable 'acme.view name' because it conflicts with"));
            QVERIFY(confirm->isEnabled());
            QVERIFY(frame && frame->isVisible());
            QCOMPARE(accepted.size(), 0);
            delete frame.data();
        } else {
            QTRY_COMPARE(accepted.size(), 1);
            QTRY_VERIFY(!frame);
        }
        QCOMPARE(held.reads(), 1);
        QVERIFY(!held.ranOnUiThread());
    }

    // The commit reads no manifest on this thread: it stages the record a worker read before Okay (kept from the
    // import, or loaded for a candidate adopted without one), so a manifest spoiled on disk since changes nothing, and
    // a candidate whose manifest the worker could not read is refused even once a valid one is back on disk.
    void commitStagesWhatTheWorkerRead_data()
    {
        QTest::addColumn<QString>("adoption"); // "import", or "adopt" (loaded by the coordinator's reader)
        QTest::addColumn<bool>("readable");    // the manifest is there when the worker reads it
        QTest::addColumn<QString>("atCommit"); // what lies at the manifest when Okay commits: "spoiled", "valid"
        QTest::addColumn<QString>("name");     // the staged record's name; empty: the commit is refused
        QTest::newRow("imported, spoiled since") << "import" << true << "spoiled"
                                                 << "acme.view name";
        QTest::newRow("adopted, spoiled since its load") << "adopt" << true << "spoiled"
                                                         << "read 0";
        QTest::newRow("adopted, unread, valid again") << "adopt" << false << "valid"
                                                      << "";
    }
    void commitStagesWhatTheWorkerRead()
    {
        QFETCH(QString, adoption);
        QFETCH(bool, readable);
        QFETCH(QString, atCommit);
        QFETCH(QString, name);
        Store s;
        Session session(s);
        SettingsExtensionCoordinator& c = session.c;
        importwait::HeldManifestReads held(true);
        QString directory;
        if (adoption == "import") {
            QVERIFY(importwait::importAndWait(c, s.source("acme.view", extkit::previewOnly()), Viewers));
            QCOMPARE(c.candidates().size(), 1);
            directory = c.candidates().first().packagePath.directory;
        } else {
            directory = s.installRoot + "/acme.view";
            QVERIFY(statekit::writePackage(directory, "acme.view", extkit::previewOnly()));
            if (!readable)
                QVERIFY(QFile::remove(directory + "/plugin.json"));
            glim_plugin::PreparedPackage candidate;
            candidate.packagePath = glim_plugin::PackagePath::withFields(s.installRoot, directory);
            candidate.reference.id = "acme.view";
            candidate.reference.executionContract = ExecutionContract::CanonicalV1;
            candidate.reference.packageRoot = directory;
            candidate.reference.manifestRelativePath = "plugin.json";
            candidate.reference.capabilityHints = {ExtensionCapability::Preview};
            c.adoptPreparedPackage(candidate);
            QVERIFY(held.waitHeld());
            held.release(0);
        }
        // As Okay: the check's manifests are in, then the check and the commit.
        QVERIFY(importwait::checkReady(c));
        if (atCommit == "spoiled")
            QVERIFY(statekit::writeFile(directory + "/plugin.json", "{"));
        else
            QVERIFY(statekit::writePackage(directory, "acme.view", extkit::previewOnly()));
        const QVariantMap before = s.keys();
        SettingsValidationIssue issue;
        QVERIFY(c.checkConflicts(&issue));
        QCOMPARE(c.commit(), !name.isEmpty());
        QCOMPARE(held.reads(), adoption == "adopt" ? 1 : 0);
        QVERIFY(!held.ranOnUiThread());
        if (name.isEmpty()) {
            QCOMPARE(c.lastCommitStage(), QString("StagePreparedPackages"));
            QCOMPARE(c.lastCommitError(), QString("Failed to load manifest for prepared package: %1").arg(directory));
            QCOMPARE(s.keys(), before);
            QCOMPARE(c.candidates().size(), 1);
            QVERIFY(!s.storedRef("acme.view"));
            return;
        }
        QVERIFY(c.candidates().isEmpty());
        QCOMPARE(s.storedRef("acme.view").value_or(ExtensionRegistryReference()).packageRoot, directory);
        QCOMPARE(s.service->currentSnapshot()->findExtensionRecord(u"acme.view").value_or(ExtensionRecord()).name,
                 name);
    }

    // A commit the store refuses keeps the dialog open and says why in its message bar.
    void failedCommitShownInTheDialog()
    {
        QVERIFY(SettingsHelper::init(false, 0));
        Store s(twoActions());
        SettingsDlg* dlg = nullptr;
        QPointer<BaseDlg> frame = framed(&dlg, QStringLiteral("Settings"));
        dlg->retranslateNav();
        dlg->extensionCoordinator()->setSettingsStore(s.settings.get());
        dlg->setExtensionServices(nullptr, s.service.get(), nullptr);
        QSignalSpy accepted(dlg, &SettingsDlg::sigAccepted);
        frame->show();
        leaveJournal(*s.settings);
        dlg->findChild<QPushButton*>("pushButton_confirm")->click();
        QCOMPARE(accepted.size(), 0);
        QVERIFY(frame);
        QVERIFY(frame->isVisible());
        QVERIFY(!dlg->isClosing());
        QCOMPARE(dlg->findChild<QLabel*>("label_msg")->toolTip(),
                 QString("The plug-in settings could not be saved: Plugin package writes are blocked pending "
                         "recovery."));
        delete frame.data();
    }

    void formatValidator_data()
    {
        QTest::addColumn<QList<int>>("capabilities");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("result"); // normalised entry or error
        const QList<int> control{int(ExtensionCapability::Control)};
        const QList<int> preview{int(ExtensionCapability::Preview)};
        QTest::newRow("dot upper") << preview << ".PNG" << true << "png";
        QTest::newRow("blank around") << preview << " md" << false
                                      << "Extension override cannot contain leading or trailing whitespace.";
        QTest::newRow("empty") << preview << "" << false << "Extension override elements cannot be empty.";
        QTest::newRow("one dot") << preview << "." << false << "Extension override elements cannot be empty.";
        QTest::newRow("two dots") << preview << ".." << true << ".";
        QTest::newRow("token caps") << control << "${TYPE_ALL}" << true << "${type_all}";
        QTest::newRow("token preview") << preview << "${type_file}" << false
                                       << "Extension matcher Token '${type_file}' is only supported for Control or "
                                          "Property capability.";
        QTest::newRow("token unknown") << control << "${type_files}" << false
                                       << "Unknown extension matcher Token '${type_files}'.";
        QTest::newRow("token no caps") << QList<int>{} << "${type_folder}" << false
                                       << "Extension matcher Token '${type_folder}' is only supported for Control or "
                                          "Property capability.";
        QTest::newRow("dollar") << preview << "$Ab" << true << "$ab";
        QTest::newRow("two words") << preview << "A b" << true << "a b";
    }
    void formatValidator()
    {
        QFETCH(QList<int>, capabilities);
        QFETCH(QString, entry);
        QFETCH(bool, ok);
        QFETCH(QString, result);
        QSet<ExtensionCapability> set;
        for (int c : capabilities)
            set.insert(ExtensionCapability(c));
        const FormatValidator validate = glim_settings_plugin::makePluginFormatValidator(set);
        set.insert(ExtensionCapability::Control); // later changes do not reach the validator
        QString normalized = QStringLiteral("untouched");
        QString error = QStringLiteral("untouched");
        QCOMPARE(validate(entry, &normalized, &error), ok);
        QCOMPARE(ok ? normalized : error, result);
        QCOMPARE(ok ? error : normalized, QStringLiteral("untouched"));
        QCOMPARE(validate(entry, nullptr, nullptr), ok);
    }

    void replacement()
    {
        using R = SettingsPluginImportOutcome::Replacement;
        QCOMPARE(classifyReplacement(QStringLiteral("1.9"), QStringLiteral("1.10")), R::Upgrade);
        QCOMPARE(classifyReplacement(QStringLiteral("1.10"), QStringLiteral("1.9")), R::Downgrade);
        QCOMPARE(classifyReplacement(QStringLiteral("2.0"), QStringLiteral("2.0")), R::SameVersion);
        QCOMPARE(classifyReplacement(QString(), QStringLiteral("2.0")), R::VersionUnknown);
        QCOMPARE(classifyReplacement(QStringLiteral("2.x"), QStringLiteral("2.0")), R::VersionUnknown);
        const SettingsPluginImportOutcome fresh;
        QVERIFY(!fresh.ok);
        QCOMPARE(fresh.status, SettingsPluginImportStatus::None);
        QCOMPARE(fresh.replacement, R::NewInstall);
    }
};

GLIM_TEST_CLASS(TestExtensionCommit)
#include "tst_extensioncommit.moc"
