// The cleaner on real folders: each stored stage taken up from what lies on disk (a run stopped anywhere resumes),
// isolation when removal fails, records written by hand that point outside the install root or through links, and
// the packages it must leave alone.
#include "packagetestkit.h"
#include "support/testsupport.h"

#include "plugins/pluginpackagecleaner.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using glim_plugin::PluginPackageCleaner;
using packagetest::makePackage;
using packagetest::writeFile;

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString root = dir.filePath("plugins");
    QSettings settings{dir.filePath("main.ini"), QSettings::IniFormat};
    PluginPackageStore store{&settings};
    PendingDeletion record;

    Fixture()
    {
        QDir().mkpath(root);
        record.taskId = QUuid::createUuid();
        record.original = {root, root + "/pkg"};
    }
    QString d() const { return root + "/.deleted/" + record.taskId.toString(QUuid::WithoutBraces); }
    QString p() const { return d() + "/pkg"; }
    void store_(const PendingDeletion& r)
    {
        settings.setValue(PluginPackageStore::kDeletionsKey, PluginPackageStore::pendingDeletionsToVariant({r}));
    }
};

const std::optional<QList<glim_plugin::PackagePath>> kNoneActive = QList<glim_plugin::PackagePath>{};

} // namespace

class TestPackageCleaner : public QObject {
    Q_OBJECT
private slots:
    void stages_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<bool>("isolationSet");
        QTest::addColumn<bool>("packageThere");
        QTest::addColumn<bool>("isolatedThere");
        QTest::addColumn<int>("stageAfter"); // -1: record removed
        QTest::addColumn<bool>("isolatedAfter");
        const int O = int(CleanupStage::Original), M = int(CleanupStage::MovePrepared), I = int(CleanupStage::Isolated),
                  E = int(CleanupStage::EmptyTask);
        QTest::newRow("original, package there") << O << false << true << false << -1 << false;
        QTest::newRow("original, isolated but not recorded") << O << false << false << true << -1 << false;
        QTest::newRow("original, nothing left") << O << false << false << false << -1 << false;
        QTest::newRow("move prepared, moved") << M << true << false << true << -1 << false;
        QTest::newRow("move prepared, not moved") << M << true << true << false << I << true;
        QTest::newRow("move prepared, nothing left") << M << true << false << false << -1 << false;
        QTest::newRow("isolated, there") << I << true << false << true << -1 << false;
        QTest::newRow("isolated, gone") << I << true << false << false << -1 << false;
        QTest::newRow("empty task") << E << true << false << false << -1 << false;
    }
    void stages()
    {
        QFETCH(int, stage);
        QFETCH(bool, isolationSet);
        QFETCH(bool, packageThere);
        QFETCH(bool, isolatedThere);
        QFETCH(int, stageAfter);
        QFETCH(bool, isolatedAfter);
        Fixture f;
        f.record.stage = CleanupStage(stage);
        if (isolationSet)
            f.record.isolationPath = f.p();
        if (packageThere)
            makePackage(f.root + "/pkg", "acme.a");
        if (isolatedThere)
            makePackage(f.p(), "acme.a");
        if (stage == int(CleanupStage::EmptyTask))
            QVERIFY(QDir().mkpath(f.d()));
        f.store_(f.record);
        PluginPackageCleaner cleaner;
        QStringList errors;
        QVERIFY2(cleaner.processPendingDeletions(f.root, {}, kNoneActive, f.store, &errors),
                 qPrintable(errors.join("; ")));
        const QList<PendingDeletion> left = f.store.readPendingDeletions();
        QCOMPARE(left.isEmpty() ? -1 : int(left.first().stage), stageAfter);
        QVERIFY(!QFileInfo::exists(f.root + "/pkg"));
        QCOMPARE(QFileInfo::exists(f.p()), isolatedAfter);
        if (stageAfter < 0)
            QVERIFY(!QFileInfo::exists(f.d()));
    }

    // Removal refused in place: isolated in one run, removed (by trash here) in the next.
    void isolationThenRemoval()
    {
        Fixture f;
        f.record.method = CleanupMethod::Trash;
        makePackage(f.root + "/pkg", "acme.a");
        f.store_(f.record);
        int trashCalls = 0;
        PluginPackageCleaner::Operations ops;
        ops.moveToTrash = [&](const QString& path) { return ++trashCalls > 1 && QDir(path).removeRecursively(); };
        PluginPackageCleaner cleaner(ops);
        QStringList errors;
        QVERIFY(cleaner.processPendingDeletions(f.root, {}, kNoneActive, f.store, &errors));
        QCOMPARE(f.store.readPendingDeletions().first().stage, CleanupStage::Isolated);
        QCOMPARE(f.store.readPendingDeletions().first().isolationPath, f.p());
        QVERIFY(QFileInfo::exists(f.p() + "/plugin.json"));
        QVERIFY(!QFileInfo::exists(f.root + "/pkg"));
        QVERIFY(cleaner.processPendingDeletions(f.root, {}, kNoneActive, f.store, &errors));
        QVERIFY(f.store.readPendingDeletions().isEmpty());
        QVERIFY(!QFileInfo::exists(f.d()));
        QCOMPARE(trashCalls, 2);
    }

    // Records come from a file the user can edit: nothing outside the run's root, and nothing reached through a
    // link, is ever removed.
    void handWrittenRecords_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error"); // empty: skipped without error
        QTest::newRow("outside the root") << "outside"
                                          << "A managed plugin must be a direct child of its install root.";
        QTest::newRow("package is a link") << "linked"
                                           << "Reparse points are not allowed in a managed plugin path.";
        QTest::newRow("link inside the package") << "inner"
                                                 << "Removal tree contains a reparse point.";
        QTest::newRow("isolation elsewhere") << "isolation"
                                             << "Cleanup isolation path is invalid: %1";
        QTest::newRow("root in other letter case") << "case"
                                                   << "";
    }
    void handWrittenRecords()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        Fixture f;
        const QString victim = f.dir.filePath("victim");
        makePackage(victim, "acme.victim");
        if (kind == "outside") {
            f.record.original.directory = f.root + "/../victim";
        } else if (kind == "linked") {
            QVERIFY(QFile::link(victim, f.root + "/pkg"));
        } else if (kind == "inner") {
            makePackage(f.root + "/pkg", "acme.a");
            QVERIFY(QFile::link(victim, f.root + "/pkg/data/escape"));
        } else if (kind == "isolation") {
            makePackage(f.root + "/pkg", "acme.a");
            f.record.stage = CleanupStage::Isolated;
            f.record.isolationPath = victim;
            error = error.arg(victim);
        } else if (kind == "case") {
            makePackage(f.root + "/pkg", "acme.a");
            f.record.original = {f.root.toUpper(), f.root.toUpper() + "/PKG"};
        }
        f.store_(f.record);
        PluginPackageCleaner cleaner;
        QStringList errors;
        QCOMPARE(cleaner.processPendingDeletions(f.root, {}, kNoneActive, f.store, &errors), error.isEmpty());
        QCOMPARE(errors, error.isEmpty() ? QStringList() : QStringList{error});
        QVERIFY(QFileInfo::exists(victim + "/data/deep/file.txt"));
        QCOMPARE(f.store.readPendingDeletions().size(), 1);
    }

    void leftAlone()
    {
        Fixture f;
        makePackage(f.root + "/pkg", "acme.a");
        f.store_(f.record);
        PluginPackageCleaner cleaner;
        QStringList errors;
        // The runtime cannot tell what it uses: deferred, not an error.
        QVERIFY(cleaner.processPendingDeletions(f.root, {}, std::nullopt, f.store, &errors));
        // A registered package lies inside the directory.
        ExtensionRegistryReference ref;
        ref.packageRoot = f.root + "/pkg/inner";
        QVERIFY(cleaner.processPendingDeletions(f.root, {ref}, kNoneActive, f.store, &errors));
        // Another root's record.
        QVERIFY(cleaner.processPendingDeletions(f.dir.path(), {}, kNoneActive, f.store, &errors));
        QVERIFY(QFileInfo::exists(f.root + "/pkg/plugin.json"));
        QCOMPARE(f.store.readPendingDeletions().size(), 1);
        // A pending transaction blocks the run, even for a root that does not exist.
        f.settings.setValue(PluginPackageStore::kTransactionKey, QVariantMap{{"version", 1}});
        QVERIFY(!cleaner.processPendingDeletions(f.dir.filePath("none"), {}, kNoneActive, f.store, &errors));
        QCOMPARE(errors, QStringList{PluginPackageStore::kBlockedMessage});
        QVERIFY(QFileInfo::exists(f.root + "/pkg/plugin.json"));
    }

    void emptyTaskFolderNotEmpty()
    {
        Fixture f;
        f.record.stage = CleanupStage::EmptyTask;
        QVERIFY(writeFile(f.d() + "/left.txt", "x"));
        f.store_(f.record);
        PluginPackageCleaner cleaner;
        QStringList errors;
        QVERIFY(!cleaner.processPendingDeletions(f.root, {}, kNoneActive, f.store, &errors));
        QCOMPARE(errors, QStringList{QString("Unable to remove empty cleanup directory: %1").arg(f.d())});
        QCOMPARE(f.store.readPendingDeletions().size(), 1);
        QVERIFY(QFileInfo::exists(f.d() + "/left.txt"));
    }
};

GLIM_TEST_CLASS(TestPackageCleaner)
#include "tst_packagecleaner.moc"
