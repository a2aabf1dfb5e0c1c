// Recovery of an interrupted package transaction at start-up, and the package records it reads.
#include "support/testsupport.h"

#include "plugins/installedpackages.h"
#include "plugins/pluginpackagecleaner.h"
#include "plugins/pluginpackagestore.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

QVariantMap journal(const QString& phase)
{
    return {{"version", 1},
            {"transaction_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"phase", phase},
            {"before", QVariantMap{{"Plugins/registry", QVariantMap{{"present", true}, {"value", "old"}}},
                                   {"Plugins/package_candidates", QVariantMap{{"present", false}}}}},
            {"after",
             QVariantMap{{"Plugins/registry", QVariantMap{{"present", true}, {"value", "new"}}},
                         {"Plugins/package_candidates", QVariantMap{{"present", true}, {"value", QVariantList()}}}}}};
}

} // namespace

class TestPackageStore : public QObject {
    Q_OBJECT
private slots:
    void recoverTransaction_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: no journal
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("registry");
        QTest::addColumn<bool>("journalLeft");
        QTest::newRow("no journal") << QVariant() << int(PackageTransactionOutcome::Committed) << "mid" << false;
        QTest::newRow("prepared rolls back")
            << QVariant(journal("prepared")) << int(PackageTransactionOutcome::RolledBack) << "old" << false;
        QTest::newRow("committed rolls forward")
            << QVariant(journal("committed")) << int(PackageTransactionOutcome::Committed) << "new" << false;
        QVariantMap badPhase = journal("done");
        QTest::newRow("unknown phase") << QVariant(badPhase) << int(PackageTransactionOutcome::Failed) << "mid" << true;
        QTest::newRow("not a map") << QVariant(QString("x")) << int(PackageTransactionOutcome::Failed) << "mid" << true;
        QVariantMap badVersion = journal("prepared");
        badVersion["version"] = 2;
        QTest::newRow("wrong version") << QVariant(badVersion) << int(PackageTransactionOutcome::Failed) << "mid"
                                       << true;
    }
    void recoverTransaction()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, outcome);
        QFETCH(QString, registry);
        QFETCH(bool, journalLeft);
        QTemporaryDir dir;
        QSettings store(dir.filePath("main.ini"), QSettings::IniFormat);
        store.setValue("Plugins/registry", "mid");
        store.setValue("Plugins/package_candidates", QVariantList{QVariantMap{{"x", 1}}});
        if (stored.isValid())
            store.setValue("Plugins/package_transaction", stored);
        PluginPackageStore packages(&store);
        const PackageTransactionResult result = packages.recoverTransaction();
        QCOMPARE(int(result.outcome), outcome);
        QCOMPARE(store.value("Plugins/registry").toString(), registry);
        QCOMPARE(store.contains("Plugins/package_transaction"), journalLeft);
        QCOMPARE(packages.canWrite(), !journalLeft);
        if (outcome == int(PackageTransactionOutcome::Failed))
            QCOMPARE(result.message, QString("The plugin package transaction journal is corrupt."));
        if (outcome == int(PackageTransactionOutcome::RolledBack))
            QVERIFY(!store.contains("Plugins/package_candidates"));
    }

    void candidatesAndCleanup()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath("plugins");
        const QString declined = root + "/declined";
        const QString committed = root + "/committed";
        QVERIFY(QDir().mkpath(declined) && QDir().mkpath(committed));
        QSettings store(dir.filePath("main.ini"), QSettings::IniFormat);
        auto candidate = [&root](const QString& folder, const QString& stage) {
            return QVariantMap{{"session_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                               {"root", root},
                               {"directory", folder},
                               {"stage", stage}};
        };
        store.setValue("Plugins/package_candidates",
                       QVariantList{candidate(declined, "cancelled_pending_cleanup"), candidate(committed, "complete"),
                                    QString("junk"), candidate(root + "/x", "Complete")});
        PluginPackageStore packages(&store);
        QStringList errors;
        QCOMPARE(packages.readCandidates(&errors).size(), 2);
        QCOMPARE(errors, (QStringList{"Malformed plugin package candidate.", "Malformed plugin package candidate."}));
        QCOMPARE(packages.candidateDirectories(), (QStringList{declined, committed}));

        ExtensionRegistryReference ref;
        ref.id = "acme.tool";
        ref.packageRoot = committed;
        glim_plugin::PluginPackageCleaner cleaner;
        for (const QString& folder : packages.candidateDirectories())
            QVERIFY(cleaner.cleanCandidate(folder, {ref}, {}, packages, &errors));
        QVERIFY(!QFileInfo::exists(declined));
        QVERIFY(QFileInfo::exists(committed));

        // Nothing is removed while a transaction waits for recovery.
        QVERIFY(QDir().mkpath(declined));
        store.setValue("Plugins/package_transaction", journal("prepared"));
        PluginPackageStore blocked(&store);
        errors.clear();
        QVERIFY(!cleaner.cleanCandidate(declined, {}, {}, blocked, &errors));
        QVERIFY(QFileInfo::exists(declined));
        QVERIFY(!blocked.recoverCandidate(declined, &errors));
        QCOMPARE(errors, QStringList{"Plugin package writes are blocked pending recovery."});
    }

    void scanFindsPackagesAndDuplicates()
    {
        QTemporaryDir dir;
        auto package = [&dir](const QString& name, const QByteArray& id) {
            const QString folder = dir.filePath("root/" + name);
            QDir().mkpath(folder);
            QFile f(folder + "/plugin.json");
            if (f.open(QIODevice::WriteOnly))
                f.write("{\"id\":\"" + id + "\"}");
            return folder;
        };
        const QString a = package("a", "acme.one");
        package("b", "acme.one");
        const QString c = package("c", "acme.three");
        QDir().mkpath(dir.filePath("root/empty"));
        ExtensionRegistryReference ref;
        ref.id = "acme.wrong";
        ref.packageRoot = c;
        const InstallRootInventory inv = scanInstalledPackages(dir.filePath("root"), {ref}, {}, {});
        QVERIFY(inv.available);
        QCOMPARE(inv.packages.size(), 3);
        QCOMPARE(inv.packages.at(0).directory, QFileInfo(a).canonicalFilePath());
        QCOMPARE(inv.packages.at(0).diagnostics, QStringList{"Duplicate package ID 'acme.one' detected."});
        QCOMPARE(inv.packages.at(1).diagnostics, QStringList{"Duplicate package ID 'acme.one' detected."});
        QVERIFY(inv.packages.at(2).reference.has_value());
        QCOMPARE(inv.packages.at(2).diagnostics,
                 QStringList{"Committed reference ID does not match package manifest."});
        QVERIFY(!scanInstalledPackages(dir.filePath("none"), {}, {}, {}).available);
    }
};

GLIM_TEST_CLASS(TestPackageStore)
#include "tst_packagestore.moc"
