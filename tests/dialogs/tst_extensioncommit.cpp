// The plug-in side of the settings transaction on a real settings file: the staged commit with each stage made to
// fail (the three plug-in keys stay as they were), a journal left by a stopped run, the deletion queue, the draft
// applied with provisional ids, and the format validator.
#include "support/testsupport.h"

#include "plugins/extensionreferencestore.h"
#include "plugins/pluginpackagestore.h"
#include "settingsdialog/controls/settingswndpluginscontrol.h"
#include "settingsdialog/extensions/extensionsettingsdraft.h"
#include "settingsdialog/extensions/pluginformatvalidator.h"
#include "settingsdialog/extensions/referencestorestaging.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/extensions/settingspluginimportoutcome.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

namespace {

const QStringList kKeys{"Plugins/registry", "Plugins/package_candidates", "Plugins/pending_deletions"};

ExtensionRegistryReference userAction(const QString& id, const QString& executable = QStringLiteral("/bin/true"))
{
    ExtensionRegistryReference ref;
    ref.id = id;
    ref.executionContract = ExecutionContract::UserControlV1;
    ref.userControlAction = UserControlAction{executable, {}, {QStringLiteral("txt")}, {}};
    ref.capabilityHints = {ExtensionCapability::Control};
    return ref;
}

// A settings file with two stored custom actions, an install folder with one managed package folder.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    QString installRoot;

    Fixture()
    {
        installRoot = dir.filePath(QStringLiteral("plugins"));
        QDir().mkpath(installRoot + QStringLiteral("/pkg.one"));
        settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
        settings->setValue(QStringLiteral("Plugins/install_dir"), QStringLiteral(" ") + installRoot);
        ExtensionReferenceStore store(settings.get(), 0);
        store.replaceAll({userAction(QStringLiteral("user.control.a")), userAction(QStringLiteral("user.control.b"))});
        settings->setValue(QStringLiteral("Plugins/pending_deletions"), QVariantList{});
        settings->sync();
    }
    QVariantMap keys() const
    {
        QVariantMap out;
        for (const QString& key : kKeys)
            out.insert(key, settings->contains(key) ? settings->value(key) : QVariant(QStringLiteral("<absent>")));
        return out;
    }
    QList<ExtensionRegistryReference> stored() const { return ExtensionReferenceStore(settings.get(), 0).loadReferences(); }
};

// Staging whose registry cannot be formed.
class NoRegistryStaging : public ReferenceStoreStaging {
public:
    using ReferenceStoreStaging::ReferenceStoreStaging;
    std::optional<QVariantList> formulateRegistry(QString* error) const override
    {
        *error = QStringLiteral("registry refused");
        return std::nullopt;
    }
};

} // namespace

class TestExtensionCommit : public QObject {
    Q_OBJECT
private slots:
    void commitWritesTheDraft()
    {
        Fixture f;
        SettingsExtensionCoordinator c;
        c.setSettingsStore(f.settings.get());
        QVERIFY(c.commit());
        // No edits: all three keys written, the registry as it was.
        for (const QString& key : kKeys)
            QVERIFY(f.settings->contains(key));
        QCOMPARE(f.stored().size(), 2);

        c.draft().setEnabled(QStringLiteral("user.control.a"), false);
        c.draft().setPendingDeletion(QStringLiteral("user.control.b"), true);
        // A new action under a provisional id, with its enabled flag recorded under that id.
        c.draft().newUserControlActions().append({QStringLiteral("user.control.new"), *userAction("x").userControlAction});
        c.draft().setEnabled(QStringLiteral("user.control.new"), false);
        QVERIFY(c.commit());
        const QList<ExtensionRegistryReference> refs = f.stored();
        QCOMPARE(refs.size(), 2);
        QCOMPARE(refs.at(0).id, QStringLiteral("user.control.a"));
        QVERIFY(!refs.at(0).enabled);
        QCOMPARE(refs.at(1).id, QStringLiteral("user.control.new"));
        QVERIFY(!refs.at(1).enabled);
        QVERIFY(c.draft().isEmpty());
        QVERIFY(!f.settings->contains(PluginPackageStore::kTransactionKey));
        QVERIFY(!c.hasPageChanges());
    }

    // Each stage made to fail leaves the three keys, the draft and the candidates as they were and the pages dirty.
    void failingStages_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("stage");
        QTest::newRow("refused staging") << "staging" << "StagePreparedPackages";
        QTest::newRow("page write") << "page" << "PageWrites";
        QTest::newRow("registry formulation") << "registry" << "FormulateRegistry";
        QTest::newRow("config.ini a directory") << "directory" << "StoreCommit";
    }
    void failingStages()
    {
        QFETCH(QString, failure);
        QFETCH(QString, stage);
        Fixture f;
        SettingsExtensionCoordinator c;
        c.setSettingsStore(f.settings.get());
        NoRegistryStaging noRegistry(f.settings.get());
        SettingsWndPluginsControl page;
        c.bindControlsPage(&page);
        c.draft().setEnabled(QStringLiteral("user.control.a"), false);
        const QVariantMap before = f.keys();
        if (failure == QLatin1String("staging")) {
            glim_plugin::PreparedPackage elsewhere;
            elsewhere.packagePath = {f.dir.filePath(QStringLiteral("other")), f.dir.filePath(QStringLiteral("other/p"))};
            elsewhere.reference.id = QStringLiteral("pkg.elsewhere");
            elsewhere.reference.packageRoot = elsewhere.packagePath.directory;
            elsewhere.reference.manifestRelativePath = QStringLiteral("plugin.json");
            c.adoptPreparedPackage(elsewhere);
        } else if (failure == QLatin1String("page")) {
            page.setWriteError(QStringLiteral("page refused"));
        } else if (failure == QLatin1String("registry")) {
            c.setStagingTarget(&noRegistry);
        } else {
            const QString file = f.settings->fileName();
            QVERIFY(QFile::remove(file));
            QVERIFY(QDir().mkdir(file));
        }
        QVERIFY(!c.commit());
        QCOMPARE(c.lastCommitStage(), stage);
        QCOMPARE(f.keys(), before);
        QVERIFY(c.hasPageChanges());
        QCOMPARE(c.draft().enabledOverride(QStringLiteral("user.control.a")), std::optional<bool>(false));
        if (failure == QLatin1String("staging")) {
            QCOMPARE(c.lastCommitError(), QStringLiteral("Prepared package does not match the current install root."));
            QCOMPARE(c.candidates().size(), 1);
        }
        if (failure != QLatin1String("directory")) {
            // Once the cause is gone, the same draft commits.
            page.setWriteError(QString());
            c.setStagingTarget(nullptr);
            c.draft().setPendingDeletion(QStringLiteral("pkg.elsewhere"), true); // the import taken back
            QVERIFY(c.commit());
            QVERIFY(c.candidates().isEmpty());
            QVERIFY(!f.stored().at(0).enabled);
        }
    }

    // A journal left by a run stopped mid-write blocks the commit; recovery at the next start restores the old
    // values and lets it through.
    void journalBlocksUntilRecovered()
    {
        Fixture f;
        const QVariantMap before = PluginPackageStore(f.settings.get()).captureSnapshot(kKeys);
        QVariantMap after = before;
        after.insert(QStringLiteral("Plugins/registry"), PluginPackageStore::presentEntry(QVariantList{}));
        f.settings->setValue(PluginPackageStore::kTransactionKey,
                             QVariantMap{{"version", 1},
                                         {"transaction_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                         {"phase", "prepared"},
                                         {"before", before},
                                         {"after", after}});
        f.settings->setValue(QStringLiteral("Plugins/registry"), QVariantList{}); // the half-applied new value
        f.settings->sync();
        const QVariantMap stopped = f.keys();

        SettingsExtensionCoordinator c;
        c.setSettingsStore(f.settings.get());
        c.draft().setEnabled(QStringLiteral("user.control.a"), false);
        QVERIFY(!c.commit());
        QCOMPARE(f.keys(), stopped);
        QCOMPARE(c.lastCommitError(), PluginPackageStore::kBlockedMessage);

        QSettings restarted(f.settings->fileName(), QSettings::IniFormat);
        PluginPackageStore(&restarted).recoverTransaction();
        QVERIFY(!restarted.contains(PluginPackageStore::kTransactionKey));
        QCOMPARE(ExtensionReferenceStore(&restarted, 0).loadReferences().size(), 2);
        SettingsExtensionCoordinator again;
        again.setSettingsStore(&restarted);
        again.draft().setEnabled(QStringLiteral("user.control.a"), false);
        QVERIFY(again.commit());
        QVERIFY(!ExtensionReferenceStore(&restarted, 0).loadReferences().at(0).enabled);
    }

    // Only a managed folder of the install folder is queued for deletion; a folder left where it was is not.
    void deletionQueue()
    {
        Fixture f;
        const QString outside = f.dir.filePath(QStringLiteral("mine"));
        QDir().mkpath(outside);
        SettingsExtensionCoordinator c;
        c.setSettingsStore(f.settings.get());
        const glim_plugin::PackagePath managed{f.installRoot, f.installRoot + QStringLiteral("/pkg.one")};
        c.draft().addPackageDeletion(managed);
        c.draft().addPackageDeletion(managed);
        c.draft().addPackageDeletion({outside, outside});
        c.draft().addPackageDeletion({f.installRoot, f.installRoot + QStringLiteral("/PKG.ONE")});
        QCOMPARE(c.draft().pendingPackageDeletions().size(), 3); // letter case counts
        QVERIFY(c.commit());
        const QList<PendingDeletion> queued = PluginPackageStore(f.settings.get()).readPendingDeletions();
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued.at(0).original, managed);
        QCOMPARE(queued.at(0).method, CleanupMethod::Permanent);
        QVERIFY(QDir(outside).exists());
    }

    void draftEdits()
    {
        ExtensionSettingsDraft d;
        d.setEnabled(QString(), true);
        QVERIFY(!d.hasEnabledOverride(QString()));
        d.setEnabled(QStringLiteral("a"), true);
        d.setExtensionsOverride(QStringLiteral("a"), {"md"});
        d.setOrdering(QStringLiteral("a"), ExtensionCapability::Preview, 3);
        d.setLegacyDraft(QStringLiteral("b"), {{"name", "B"}});
        QCOMPARE(d.enabledOverride(QStringLiteral("b")), std::optional<bool>(true));
        QCOMPARE(d.legacyDraft(QStringLiteral("b"))->value(QStringLiteral("enabled")).toBool(), true);
        d.setPendingDeletion(QStringLiteral("a"), true);
        QVERIFY(!d.hasEnabledOverride(QStringLiteral("a")));
        QVERIFY(!d.overrides().extensionsOverrides().contains(QStringLiteral("a")));
        QVERIFY(!d.orderingOverride(QStringLiteral("a"), ExtensionCapability::Preview));
        d.setEnabled(QStringLiteral("a"), false);
        QVERIFY(!d.hasEnabledOverride(QStringLiteral("a")));
        d.clearPendingDeletion(QStringLiteral("a"));
        QVERIFY(!d.hasEnabledOverride(QStringLiteral("a")));

        CapabilityOverrideDraft& o = d.overrides();
        o.setPendingInput(QStringLiteral("c"), ExtensionCapability::Control, QStringLiteral(" png "));
        QCOMPARE(o.pendingInput(QStringLiteral("c"), ExtensionCapability::Control), QStringLiteral(" png "));
        o.setPendingInput(QStringLiteral("c"), ExtensionCapability::Control, QStringLiteral("  "));
        QVERIFY(!o.pendingInputs().contains(QStringLiteral("c")));
        o.setExtensionsOverride(QStringLiteral("c"), {});
        QCOMPARE(o.effectiveExtensions(QStringLiteral("c"), {"m"}, {"cur"}), QStringList());
        o.resetExtensions(QStringLiteral("c"));
        QCOMPARE(o.effectiveExtensions(QStringLiteral("c"), {"m"}, {"cur"}), QStringList{"m"});
        QCOMPARE(o.effectiveExtensions(QStringLiteral("d"), {"m"}, {"cur"}), QStringList{"cur"});
        d.clear();
        QVERIFY(d.isEmpty());
    }

    // Custom actions: typed formats merged or refused, an empty executable refused, a composed action promoted under
    // a provisional id whose enabled flag the commit maps to the stored id.
    void customActions()
    {
        ExtensionSettingsDraft d;
        d.userControlActions().insert(QStringLiteral("b"), UserControlAction{QStringLiteral("/usr/bin/tool"), {}, {"txt"}, {}});
        d.overrides().setPendingInput(QStringLiteral("b"), ExtensionCapability::Control, QStringLiteral(".PNG, txt"));
        SettingsValidationIssue issue;
        QVERIFY(d.validateCustomActions(&issue));
        QCOMPARE(d.userControlActions().value(QStringLiteral("b")).extensions, (QStringList{"txt", "png"}));
        QVERIFY(d.overrides().pendingInputs().isEmpty());

        d.overrides().setPendingInput(QStringLiteral("b"), ExtensionCapability::Control, QStringLiteral("${nope}"));
        QVERIFY(!d.validateCustomActions(&issue));
        QCOMPARE(issue.page, int(PluginSettingsPage::Controls));
        QCOMPARE(issue.field, 0);
        QCOMPARE(issue.message, QStringLiteral("Unknown extension matcher Token '${nope}'."));
        QCOMPARE(issue.displayName, QStringLiteral("tool"));
        d.overrides().setPendingInput(QStringLiteral("b"), ExtensionCapability::Control, QString());

        NewActionDraft composed;
        composed.action.note = QStringLiteral("half done");
        d.setNewActionDraft(composed);
        QVERIFY(!d.validateCustomActions(&issue));
        QCOMPARE(issue.extensionId, QStringLiteral("custom:new"));
        QCOMPARE(issue.field, 1);
        QCOMPARE(issue.message, QStringLiteral("Action executable cannot be empty."));

        composed.action.executable = QStringLiteral("/bin/true");
        composed.enabled = false;
        d.setNewActionDraft(composed);
        QVERIFY(d.validateCustomActions(&issue));
        QVERIFY(d.newActionDraft().isBlank());
        QCOMPARE(d.newUserControlActions().size(), 1);
        const QString provisional = d.newUserControlActions().at(0).first;
        QVERIFY(provisional.startsWith(QLatin1String("user.control.")));
        QCOMPARE(d.enabledOverride(provisional), std::optional<bool>(false));
    }

    // The check before a commit sees text typed for a stored custom action together with that action.
    void checkSeesTypedFormatsOfStoredActions()
    {
        Fixture f;
        SettingsExtensionCoordinator c;
        c.setSettingsStore(f.settings.get());
        c.draft().overrides().setPendingInput(QStringLiteral("user.control.b"), ExtensionCapability::Control,
                                              QStringLiteral("${all}"));
        SettingsValidationIssue issue;
        QVERIFY(!c.checkConflicts(&issue));
        QCOMPARE(issue.extensionId, QStringLiteral("user.control.b"));
        QCOMPARE(issue.page, int(PluginSettingsPage::Controls));
        QCOMPARE(issue.field, 0);
        c.draft().overrides().setPendingInput(QStringLiteral("user.control.b"), ExtensionCapability::Control,
                                              QStringLiteral("md"));
        QVERIFY(c.checkConflicts(&issue));
        QVERIFY(c.commit());
        QCOMPARE(f.stored().at(1).userControlAction->extensions, (QStringList{"txt", "md"}));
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

    // An import needs an install folder: without one it is refused at once with a message and nothing is written;
    // with one the package is copied there as a candidate and the commit installs it.
    void importNeedsInstallFolder()
    {
        Fixture f;
        const QString source = f.dir.filePath(QStringLiteral("src/plugin.json"));
        QDir().mkpath(QFileInfo(source).absolutePath());
        QFile m(source);
        QVERIFY(m.open(QIODevice::WriteOnly));
        m.write(R"({"schema_version": 1, "id": "acme.tool", "name": "Acme Tool", "version": "1.0", "backend": "process",
                    "capabilities": ["control"], "extensions": ["txt"], "command": "/bin/true"})");
        m.close();
        QFile run(f.dir.filePath(QStringLiteral("src/run.sh")));
        QVERIFY(run.open(QIODevice::WriteOnly));
        run.close();

        f.settings->setValue(QStringLiteral("Plugins/install_dir"), QStringLiteral("  "));
        const QVariantMap before = f.keys();
        SettingsExtensionCoordinator c;
        c.setSettingsStore(f.settings.get());
        QSignalSpy messages(&c, &SettingsExtensionCoordinator::sigImportMessage);
        QVERIFY(!c.importPlugin(source, PluginSettingsPage::Controls));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(),
                 QStringLiteral("No plugin install directory is set; choose one before adding plugins."));
        QVERIFY(c.candidates().isEmpty());
        QCOMPARE(f.keys(), before);

        f.settings->setValue(QStringLiteral("Plugins/install_dir"), f.installRoot);
        // Closing the dialog instead hands the folder it deployed to the package cleaner.
        QVERIFY(c.importPlugin(source, PluginSettingsPage::Controls));
        const QString deployed = c.candidates().at(0).packagePath.directory;
        QVERIFY(QFileInfo(deployed).isDir());
        QString error;
        QVERIFY(c.cancelPreparedPackages(&error));
        QCOMPARE(c.cancelledPackagePaths().size(), 1);
        const QList<PackageCandidate> cancelled = PluginPackageStore(f.settings.get()).readCandidates();
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(cancelled.at(0).stage, CandidateStage::CancelledPendingCleanup);
        const QList<PendingDeletion> cleanup = PluginPackageStore(f.settings.get()).readPendingDeletions();
        QCOMPARE(cleanup.size(), 1);
        QCOMPARE(cleanup.at(0).original.directory, deployed);
        QVERIFY(QFileInfo(source).isFile());

        QVERIFY(c.importPlugin(source, PluginSettingsPage::Controls));
        QCOMPARE(c.candidates().size(), 1);
        QVERIFY(c.candidates().at(0).ownsDirectory);
        QVERIFY(c.candidates().at(0).packagePath.directory.startsWith(f.installRoot));
        QVERIFY(c.commit());
        QStringList ids;
        for (const ExtensionRegistryReference& ref : f.stored())
            ids << ref.id;
        QVERIFY(ids.contains(QStringLiteral("acme.tool")));
        // Only the cancelled record of the first import is left, for the cleaner.
        const QList<PackageCandidate> left = PluginPackageStore(f.settings.get()).readCandidates();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.at(0).stage, CandidateStage::CancelledPendingCleanup);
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
