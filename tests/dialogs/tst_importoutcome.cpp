// What adding a "plugin.json" answers, through the real preparation over a settings file and its extension service:
// each refusal with its status and text and nothing left in the install folder, and how a plug-in already registered
// under the same id (in any letter case) is replaced.
#include "extensiontestkit.h"

#include "plugins/extensionregistryreference.h"
#include "plugins/packagepaths.h"
#include "plugins/pluginpackagecleaner.h"
#include "plugins/pluginpackagedeployer.h"
#include "settings/settingshelper.h"
#include "settingsdialog/extensions/settingspluginimporthelper.h"
#include "support/testsupport.h"

#include <QJsonDocument>
#include <QTest>

using namespace extkit;
using glim_plugin::PluginPackageCleaner;

Q_DECLARE_METATYPE(SettingsPluginImportStatus)

namespace {

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

SettingsPluginImportOutcome import(Store& s, const QString& manifest,
                                   std::optional<ExtensionCapability> required = std::nullopt)
{
    return SettingsPluginImportHelper::prepareImport(
        manifest, required, s.service.get(), s.installRoot, QString(), [] { return false; }, s.settings.get());
}

} // namespace

class TestImportOutcome : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(SettingsHelper::init(false, 0)); }

    void refusals_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QByteArray>("replaceManifest"); // written over the manifest when not empty
        QTest::addColumn<int>("required");               // -1: none
        QTest::addColumn<QString>("legacyId");           // an older entry registered under this id; empty: none
        QTest::addColumn<SettingsPluginImportStatus>("status");
        QTest::addColumn<QString>("message");

        QTest::newRow("not JSON") << "acme.broken" << QJsonObject() << QByteArray("{ \"id\": ") << -1 << QString()
                                  << SettingsPluginImportStatus::ManifestParseFailed << QString();
        // An id is lower case in a manifest; one the loader refuses never reaches the reserved-name check.
        QTest::newRow("reserved id") << ".deleted" << QJsonObject() << QByteArray() << -1 << QString()
                                     << SettingsPluginImportStatus::ManifestParseFailed << QString();
        QTest::newRow("capability missing")
            << "acme.viewer" << QJsonObject() << QByteArray() << int(ExtensionCapability::Control) << QString()
            << SettingsPluginImportStatus::CapabilityMissing << "This plugin does not provide Control capability.";
        QTest::newRow("id of an older entry")
            << "acme.old" << QJsonObject() << QByteArray() << -1 << "acme.old" << SettingsPluginImportStatus::IdConflict
            << "Preview plugin ID conflicts with existing non-canonical action: acme.old";
        QTest::newRow("id of an older entry, other letter case")
            << "acme.old" << QJsonObject() << QByteArray() << -1 << "ACME.Old" << SettingsPluginImportStatus::IdConflict
            << "Preview plugin ID conflicts with existing non-canonical action: acme.old";
        QTest::newRow("reserved name") << "acme.named" << QJsonObject{{"name", ".Deleted"}} << QByteArray() << -1
                                       << QString() << SettingsPluginImportStatus::ReservedName
                                       << "Plugin name or ID '.Deleted' conflicts with a reserved folder name.";
    }
    void refusals()
    {
        QFETCH(QString, id);
        QFETCH(QJsonObject, extra);
        QFETCH(QByteArray, replaceManifest);
        QFETCH(int, required);
        QFETCH(QString, legacyId);
        QFETCH(SettingsPluginImportStatus, status);
        QFETCH(QString, message);

        Store s(!legacyId.isEmpty()
                    ? QVariantList{statekit::legacyItem(legacyId, statekit::legacyData("convert", "Old", "/opt/old"))}
                    : QVariantList{});
        const QVariantMap before = s.keys();
        const QString manifest = s.source(id, extra);
        if (!replaceManifest.isEmpty())
            QVERIFY(statekit::writeFile(manifest, replaceManifest));

        const SettingsPluginImportOutcome outcome =
            import(s, manifest, required < 0 ? std::nullopt : std::optional(ExtensionCapability(required)));
        QCOMPARE(outcome.status, status);
        QVERIFY(!outcome.ok);
        QVERIFY(outcome.extensionId.isEmpty());
        if (message.isEmpty())
            QVERIFY(!outcome.message.isEmpty());
        else
            QCOMPARE(outcome.message, message);
        // Refused before anything was copied or staged.
        QCOMPARE(entries(s.installRoot), QStringList());
        QVERIFY(outcome.package.packagePath.directory.isEmpty());
        QVERIFY(!s.service->isStaging() || s.service->references().size() == s.stored().size());
        QCOMPARE(s.keys(), before);
    }

    // The service's references changed between the checks and the staging (another page staged an older entry of
    // the same id): the staging refuses, and the package copied for it is taken back.
    void stagingRefusedTakesTheCopyBack()
    {
        Store s;
        const QString manifest = s.source("acme.raced");
        const SettingsPluginImportInputs inputs = SettingsPluginImportHelper::inputsFor(
            manifest, std::nullopt, s.service.get(), s.installRoot, QString(), s.settings.get());
        PluginPackageStore store(s.settings.get());
        PluginPackageDeployer deployer(&store);
        const SettingsPluginImportPrepared prepared =
            SettingsPluginImportHelper::preparePackage(inputs, deployer, [] { return false; });
        QVERIFY(prepared.toStage);
        QVERIFY(prepared.outcome.package.ownsDirectory);
        QVERIFY(QFileInfo(prepared.outcome.package.packagePath.directory).isDir());

        s.setRegistry({statekit::legacyItem("ACME.raced", statekit::legacyData("convert", "Raced", "/opt/raced"))});
        const SettingsPluginImportOutcome outcome =
            SettingsPluginImportHelper::stagePrepared(prepared, s.service.get(), s.settings.get());
        QCOMPARE(outcome.status, SettingsPluginImportStatus::StageFailed);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message,
                 QString("Failed to stage preview plugin: Canonical plugin ID conflicts with a non-canonical "
                         "reference."));
        QVERIFY(outcome.package.packagePath.directory.isEmpty());
        // The copy is no live candidate any more: the cleaner removes it.
        QStringList errors;
        QVERIFY(PluginPackageCleaner().processPendingDeletions(s.installRoot, s.stored(),
                                                               QList<glim_plugin::PackagePath>{}, store, &errors));
        QCOMPARE(errors, QStringList());
        QVERIFY(!QFileInfo::exists(prepared.outcome.package.packagePath.directory));
        QCOMPARE(entries(s.installRoot), QStringList());
    }

    // A plug-in registered under the same id, in any letter case: the import replaces it and keeps its id, and the
    // outcome tells how the versions relate.
    void replacements_data()
    {
        QTest::addColumn<QString>("registeredId"); // the manifest's id is lower case
        QTest::addColumn<QString>("importedVersion");
        QTest::addColumn<int>("replacement");
        using R = SettingsPluginImportOutcome::Replacement;
        QTest::newRow("same version") << "acme.same"
                                      << "1.2" << int(R::SameVersion);
        QTest::newRow("same version, other letter case") << "Acme.SAME"
                                                         << "1.2" << int(R::SameVersion);
        // Versions compare as version numbers do: a longer one with the same start is the later.
        QTest::newRow("one more segment") << "acme.same"
                                          << "1.2.0" << int(R::Upgrade);
        QTest::newRow("later version, other letter case") << "ACME.same"
                                                          << "1.10" << int(R::Upgrade);
        QTest::newRow("earlier version") << "acme.same"
                                         << "1.1.9" << int(R::Downgrade);
        QTest::newRow("not a version") << "acme.same"
                                       << "one" << int(R::VersionUnknown);
    }
    void replacements()
    {
        QFETCH(QString, registeredId);
        QFETCH(QString, importedVersion);
        QFETCH(int, replacement);

        Store s;
        const QString installed = s.installRoot + "/acme.same";
        QVERIFY(statekit::writePackage(installed, "acme.same", QJsonObject{{"version", "1.2"}}));
        s.setRegistry({statekit::canonicalItem(registeredId, installed)});

        const SettingsPluginImportOutcome outcome =
            import(s, s.source("acme.same", QJsonObject{{"version", importedVersion}}));
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        QCOMPARE(outcome.status, SettingsPluginImportStatus::None);
        QCOMPARE(int(outcome.replacement), replacement);
        QCOMPARE(outcome.previousVersion, QString("1.2"));
        QCOMPARE(outcome.newVersion, importedVersion);
        // One entry, under the id it was registered with, now over the new copy.
        QCOMPARE(outcome.extensionId, registeredId);
        int sameId = 0;
        for (const ExtensionRegistryReference& r : s.service->references())
            if (r.id.compare("acme.same", Qt::CaseInsensitive) == 0) {
                ++sameId;
                QCOMPARE(r.id, registeredId);
                QCOMPARE(glim_plugin::normalizePackagePath(r.packageRoot),
                         glim_plugin::normalizePackagePath(outcome.package.packagePath.directory));
            }
        QCOMPARE(sameId, 1);
        QVERIFY(outcome.package.packagePath.directory != installed);
        QVERIFY(QFileInfo(installed + "/plugin.json").isFile());
    }
};

GLIM_TEST_CLASS(TestImportOutcome)
#include "tst_importoutcome.moc"
