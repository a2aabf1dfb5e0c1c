// The cleaner on real folders: each stored stage taken up from what lies on disk (a run stopped anywhere resumes),
// isolation when removal fails, records written by hand that point outside the install root or through links, and
// the packages it must leave alone.
#include "packagetestkit.h"
#include "support/testsupport.h"

#include "platform/core/locations.h"
#include "plugins/packageremoval.h"
#include "plugins/pluginpackagecleaner.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using glim_plugin::PluginPackageCleaner;
using packagetest::makePackage;
using packagetest::writeFile;

namespace {

// One install root with a single pending deletion, built on real files. The members depend on
// declaration order: root and settings take their paths from dir, and store keeps a pointer to
// settings. Destruction runs in reverse, so the settings file is let go before QTemporaryDir
// deletes the folder beneath it.
struct Fixture {
    QTemporaryDir dir;
    QString root = dir.filePath("plugins");
    QSettings settings{dir.filePath("main.ini"), QSettings::IniFormat};
    PluginPackageStore store{&settings};
    PendingDeletion record;

    // Creates the root but not the package: record already names <root>/pkg, and each test decides
    // whether that folder exists. The record's stage and isolation path stay at their defaults
    // unless a test sets them.
    Fixture()
    {
        QDir().mkpath(root);
        record.taskId = QUuid::createUuid();
        // Root and directory are handed over as separate fields, so a test can later make them
        // disagree, as handWrittenRecords does.
        record.original = glim_plugin::PackagePath::withFields(root, root + "/pkg");
    }
    // The isolation folder is derived from the root and the task id alone. For a task id 1234-…
    // the package would be moved to <root>/.deleted/1234-…/pkg, which is what p() returns. These
    // tests hold the cleaner to exactly this layout.
    QString d() const { return root + "/.deleted/" + record.taskId.toString(QUuid::WithoutBraces); }
    QString p() const { return d() + "/pkg"; }
    // Writes the deletion list straight to its settings key, replacing whatever was there with
    // this one record. Going around the store's own operations lets a test plant any state,
    // including ones a normal run would not write.
    void store_(const PendingDeletion& r)
    {
        settings.setValue(PluginPackageStore::kDeletionsKey, PluginPackageStore::pendingDeletionsToVariant({r}));
    }
};

// An engaged optional holding an empty list means that the runtime knows what it uses and uses
// nothing. That differs from std::nullopt, which leftAlone passes for a runtime that cannot tell
// and which defers the removal.
const std::optional<QList<glim_plugin::PackagePath>> kNoneActive = QList<glim_plugin::PackagePath>{};

} // namespace

// Qt Test runs each private slot as a test and calls it once per row of the _data slot of the same
// name. Every test here builds its own Fixture, so rows share neither folders nor settings.
class TestPackageCleaner : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a stored stage with what lies on disk, as a run stopped between two steps
    // would leave them. The cleaner has to trust the disk where the two disagree.
    void stages_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<bool>("isolationSet");
        QTest::addColumn<bool>("packageThere");
        QTest::addColumn<bool>("isolatedThere");
        QTest::addColumn<int>("stageAfter"); // -1: record removed
        QTest::addColumn<bool>("isolatedAfter");
        // Stages travel as int so that -1 can stand for a removed record in the same column.
        const int O = int(CleanupStage::Original), M = int(CleanupStage::MovePrepared), I = int(CleanupStage::Isolated),
                  E = int(CleanupStage::EmptyTask);
        QTest::newRow("original, package there") << O << false << true << false << -1 << false;
        // The record still says Original and holds no isolation path, yet the package already lies
        // under .deleted. The cleaner can find it only by working the path out from root, task id
        // and folder name.
        QTest::newRow("original, isolated but not recorded") << O << false << false << true << -1 << false;
        QTest::newRow("original, nothing left") << O << false << false << false << -1 << false;
        QTest::newRow("move prepared, moved") << M << true << false << true << -1 << false;
        // The one row that ends with a record left: this run carries out the prepared move and
        // stops at Isolated, leaving the removal itself to a later run.
        QTest::newRow("move prepared, not moved") << M << true << true << false << I << true;
        QTest::newRow("move prepared, nothing left") << M << true << false << false << -1 << false;
        QTest::newRow("isolated, there") << I << true << false << true << -1 << false;
        QTest::newRow("isolated, gone") << I << true << false << false << -1 << false;
        // The package is gone already and just the task's own folder remains to be deleted.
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
        // In the other rows the task folder exists only if makePackage created it as the parent of
        // the isolated package; here it must be made by itself, empty.
        if (stage == int(CleanupStage::EmptyTask))
            QVERIFY(QDir().mkpath(f.d()));
        f.store_(f.record);
        PluginPackageCleaner cleaner;
        QStringList errors;
        // True is expected in every row, also where the run gets no further than isolating the
        // package: progress that a later run can continue is not a failure.
        QVERIFY2(cleaner.processPendingDeletions(f.root, {}, kNoneActive, f.store, &errors),
                 qPrintable(errors.join("; ")));
        const QList<PendingDeletion> left = f.store.readPendingDeletions();
        QCOMPARE(left.isEmpty() ? -1 : int(left.first().stage), stageAfter);
        // Holds for every row, because the package has either been removed or been moved under
        // .deleted; it is never left in its original place.
        QVERIFY(!QFileInfo::exists(f.root + "/pkg"));
        QCOMPARE(QFileInfo::exists(f.p()), isolatedAfter);
        // A record may go only once its task folder is gone too, since nothing else would name
        // that folder for a later run.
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
        // The first call counts to 1, fails the comparison and returns false without touching the
        // folder; the second counts to 2 and really deletes. The short circuit is what keeps the
        // package whole for the isolation step.
        ops.moveToTrash = [&](const QString& path) { return ++trashCalls > 1 && QDir(path).removeRecursively(); };
        PluginPackageCleaner cleaner(ops);
        QStringList errors;
        QVERIFY(cleaner.processPendingDeletions(f.root, {}, kNoneActive, f.store, &errors));
        // The refused removal has moved the package and stored both the new stage and the path,
        // which is all the next run has to go on.
        QCOMPARE(f.store.readPendingDeletions().first().stage, CleanupStage::Isolated);
        QCOMPARE(f.store.readPendingDeletions().first().isolationPath, f.p());
        QVERIFY(QFileInfo::exists(f.p() + "/plugin.json"));
        QVERIFY(!QFileInfo::exists(f.root + "/pkg"));
        QVERIFY(cleaner.processPendingDeletions(f.root, {}, kNoneActive, f.store, &errors));
        QVERIFY(f.store.readPendingDeletions().isEmpty());
        QVERIFY(!QFileInfo::exists(f.d()));
        // One call per run: after isolating the package the first run does not try the trash
        // again.
        QCOMPARE(trashCalls, 2);
    }

    // Records come from a file the user can edit: nothing outside the run's root, and nothing reached through a
    // link, is ever removed.
    void handWrittenRecords_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");   // empty: no error
        QTest::addColumn<bool>("recordKept"); // false: dropped as not one of the root's packages
        QTest::newRow("outside the root") << "outside"
                                          << "" << false;
        QTest::newRow("package is a link") << "linked"
                                           << "" << false;
        QTest::newRow("link inside the package") << "inner"
                                                 << "Removal tree contains a reparse point." << true;
        QTest::newRow("isolation elsewhere") << "isolation"
                                             << "Cleanup isolation path is invalid: %1" << true;
        // The outcome depends on the file system. Where case matters, the upper-case root is
        // another root and the record is dropped; where it does not, the record names the real
        // package and is carried out. The record goes either way.
        QTest::newRow("root in other letter case") << "case"
                                                   << "" << false;
    }
    void handWrittenRecords()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QFETCH(bool, recordKept);
        Fixture f;
        const QString victim = f.dir.filePath("victim");
        makePackage(victim, "acme.victim");
        if (kind == "outside") {
            // As text this path begins with the root, but the ".." leads out of it to victim, so a
            // plain prefix comparison would accept it.
            f.record.original.directory = f.root + "/../victim";
        } else if (kind == "linked") {
            QVERIFY(QFile::link(victim, f.root + "/pkg"));
        } else if (kind == "inner") {
            makePackage(f.root + "/pkg", "acme.a");
            // QFile::link takes the target first and the link second. The link sits below the top
            // folder, so checking just the package folder itself would miss it.
            QVERIFY(QFile::link(victim, f.root + "/pkg/data/escape"));
        } else if (kind == "isolation") {
            makePackage(f.root + "/pkg", "acme.a");
            f.record.stage = CleanupStage::Isolated;
            // The stored path points at a real package elsewhere. The original still lies in the
            // root, so the record belongs to it and is kept with the error.
            f.record.isolationPath = victim;
            error = error.arg(victim);
        } else if (kind == "case") {
            makePackage(f.root + "/pkg", "acme.a");
            f.record.original = glim_plugin::PackagePath::withFields(f.root.toUpper(), f.root.toUpper() + "/PKG");
        }
        f.store_(f.record);
        PluginPackageCleaner cleaner;
        QStringList errors;
        // The expected return value follows from the error column: true exactly in the rows that
        // expect no message.
        QCOMPARE(cleaner.processPendingDeletions(f.root, {}, kNoneActive, f.store, &errors), error.isEmpty());
        QCOMPARE(errors, error.isEmpty() ? QStringList() : QStringList{error});
        // Checked at the deepest file, because a recursive removal that had entered victim could
        // leave the top folder standing.
        QVERIFY(QFileInfo::exists(victim + "/data/deep/file.txt"));
        QCOMPARE(f.store.readPendingDeletions().size(), recordKept ? 1 : 0);
        // Asserted only where case matters; elsewhere /PKG is the same folder as /pkg and may
        // rightly be gone.
        if (kind == "case" && glim::platform::pathsCaseSensitive())
            QVERIFY(QFileInfo::exists(f.root + "/pkg/plugin.json"));
    }

    // Every kind of record, each naming a folder outside the install folder the settings name (a documents folder,
    // or the install folder of an earlier setting), taken through the whole start-up pass: the folder survives and
    // the record is dropped. A record of the install folder's own package is still carried out.
    void startupLeavesOtherFolders_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("target"); // "documents", "old" (an earlier install folder), "own"
        for (const char* kind : {"deletion", "candidate", "committed journal", "prepared journal"})
            for (const char* target : {"documents", "old"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(kind, target))) << kind << target;
        QTest::newRow("deletion, own package") << "deletion"
                                               << "own";
        QTest::newRow("candidate, own package") << "candidate"
                                                << "own";
    }
    void startupLeavesOtherFolders()
    {
        QFETCH(QString, kind);
        QFETCH(QString, target);
        Fixture f;
        f.settings.setValue("Plugins/install_dir", f.root);
        const QString folder = target == "documents" ? f.dir.filePath("Documents")
                               : target == "old"     ? f.dir.filePath("oldplugins")
                                                     : f.root;
        const QString victim = folder + "/work";
        makePackage(victim, "acme.work");
        const glim_plugin::PackagePath named = glim_plugin::PackagePath::withFields(folder, victim);
        // Maps each settings key to its entry in journal form. Journal rows embed these entries as
        // they are; the other rows unwrap the "value" part and store it directly under the key.
        QVariantMap lists;
        if (kind == "candidate" || kind.endsWith("journal")) {
            PackageCandidate c;
            c.sessionId = QUuid::createUuid();
            c.path = named;
            lists.insert(PluginPackageStore::kCandidatesKey,
                         PluginPackageStore::presentEntry(PluginPackageStore::candidatesToVariant({c})));
        }
        if (kind == "deletion" || kind.endsWith("journal")) {
            f.record.original = named;
            lists.insert(PluginPackageStore::kDeletionsKey,
                         PluginPackageStore::presentEntry(PluginPackageStore::pendingDeletionsToVariant({f.record})));
        }
        if (kind.endsWith("journal")) {
            // The lists go on one side of the journal while the other marks both keys absent:
            // under "after" for a committed transaction, under "before" for a prepared one.
            // Rolling the first forward or the second back therefore brings the foreign records
            // into the settings, where the later passes must deal with them.
            const bool committed = kind.startsWith("committed");
            const QVariantMap empty{{PluginPackageStore::kCandidatesKey, QVariantMap{{"present", false}}},
                                    {PluginPackageStore::kDeletionsKey, QVariantMap{{"present", false}}}};
            f.settings.setValue(PluginPackageStore::kTransactionKey,
                                QVariantMap{{"version", 1},
                                            {"transaction_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                            {"phase", committed ? "committed" : "prepared"},
                                            {"before", committed ? empty : lists},
                                            {"after", committed ? lists : empty}});
        } else {
            for (auto it = lists.cbegin(); it != lists.cend(); ++it)
                f.settings.setValue(it.key(), it.value().toMap().value("value"));
        }

        // The start-up pass: recovery, the candidate pass per root, the cleaner per root.
        PluginPackageStore packages(&f.settings);
        // Recovery has to come first, since a pending transaction blocks the cleaner. Rows without
        // a journal just must not fail here.
        QVERIFY(packages.recoverTransaction().outcome != PackageTransactionOutcome::Failed);
        const QStringList roots = packages.installRoots();
        QStringList errors;
        // Runs before the cleaner so that a candidate can be given up and its folder removed in
        // one start-up. The row "candidate, own package" stores no deletion, yet its folder must
        // be gone at the end.
        for (const QString& root : roots)
            QVERIFY2(packages.cancelUnreferencedCandidates(root, &errors), qPrintable(errors.join("; ")));
        PluginPackageCleaner cleaner;
        for (const QString& root : roots)
            QVERIFY2(cleaner.processPendingDeletions(root, {}, kNoneActive, packages, &errors),
                     qPrintable(errors.join("; ")));

        QCOMPARE(QFileInfo::exists(victim + "/data/deep/file.txt"), target != "own");
        // Records that name other folders must not add those folders to the roots; otherwise the
        // cleaner would be run over them.
        QCOMPARE(roots, QStringList{QDir::cleanPath(f.root)});
        QVERIFY(packages.readPendingDeletions().isEmpty());
        QVERIFY(packages.readCandidates().isEmpty());
        QVERIFY(packages.canWrite());
    }

    // One fixture goes through a chain of runs, so the order matters: the record must outlive the
    // early ones and is dropped only by the run over another root. The package itself stays to the
    // end.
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
        // The reference names a folder below the record's directory, not the directory itself;
        // removing pkg would take the registered package with it.
        ref.packageRoot = f.root + "/pkg/inner";
        QVERIFY(cleaner.processPendingDeletions(f.root, {ref}, kNoneActive, f.store, &errors));
        QVERIFY(QFileInfo::exists(f.root + "/pkg/plugin.json"));
        QCOMPARE(f.store.readPendingDeletions().size(), 1);
        // Another removal of this process holds the folder: left to it, not an error.
        {
            // Claimed with a trailing slash and then again without: both spellings must count as
            // the same folder. The claim is released when it leaves this block, which the check
            // after the block relies on.
            const glim_plugin::RemovalClaim claim = glim_plugin::claimRemoval(f.root + "/pkg/");
            QVERIFY(claim);
            QVERIFY(!glim_plugin::claimRemoval(f.root + "/pkg"));
            QVERIFY(cleaner.processPendingDeletions(f.root, {}, kNoneActive, f.store, &errors));
            QCOMPARE(errors, QStringList());
            QVERIFY(QFileInfo::exists(f.root + "/pkg/plugin.json"));
            QCOMPARE(f.store.readPendingDeletions().size(), 1);
        }
        QVERIFY(!glim_plugin::isRemovalClaimed(f.root + "/pkg"));
        // A run over a folder other than the one the settings name removes nothing.
        f.settings.setValue("Plugins/install_dir", f.root);
        // The run is given the parent of the install folder, so even a folder that contains the
        // right one is refused.
        QVERIFY(!cleaner.processPendingDeletions(f.dir.path(), {}, kNoneActive, f.store, &errors));
        QCOMPARE(errors, QStringList{f.dir.path() + " is not the plugin install folder the settings name."});
        QCOMPARE(f.store.readPendingDeletions().size(), 1);
        // Another root's record: dropped, its folder untouched.
        f.settings.remove("Plugins/install_dir");
        // With no install folder in the settings the run over the parent is allowed, and the
        // record is then judged by its own root, which is not the one being processed.
        QVERIFY(cleaner.processPendingDeletions(f.dir.path(), {}, kNoneActive, f.store, &errors));
        QVERIFY(QFileInfo::exists(f.root + "/pkg/plugin.json"));
        QVERIFY(f.store.readPendingDeletions().isEmpty());
        // A pending transaction blocks the run, even for a root that does not exist.
        f.settings.setValue(PluginPackageStore::kTransactionKey, QVariantMap{{"version", 1}});
        // The message equals the whole list, so the one reported two runs earlier is no longer in
        // it. The deletion list is empty by now as well, which shows that the block does not
        // depend on there being work to do.
        QVERIFY(!cleaner.processPendingDeletions(f.dir.filePath("none"), {}, kNoneActive, f.store, &errors));
        QCOMPARE(errors, QStringList{PluginPackageStore::kBlockedMessage});
        QVERIFY(QFileInfo::exists(f.root + "/pkg/plugin.json"));
    }

    // A removal stopped on the way (the program quits) isolates nothing and leaves its record as it was; the next run
    // removes the rest. The tree removal never follows a link out of the folder.
    void stoppedRemoval()
    {
        Fixture f;
        makePackage(f.root + "/pkg", "acme.a");
        // Together with the kit's own files this gives the tree far more entries than the five
        // polls allowed below, so the removal is certain to be cut short.
        for (int i = 0; i < 20; ++i)
            QVERIFY(writeFile(QString("%1/pkg/data/f%2.txt").arg(f.root).arg(i), "x"));
        f.store_(f.record);
        int removed = 0;
        bool stop = false;
        PluginPackageCleaner::Operations ops;
        ops.removeRecursively = [&](const QString& path) {
            // Answers false five times and true from the sixth poll on. The flag latches, so once
            // it is set the count no longer matters, and stopRequested reports the same stop to
            // the cleaner.
            return glim_plugin::removeTreeUnlessStopped(path, [&] { return (stop = stop || ++removed > 5); });
        };
        ops.stopRequested = [&] { return stop; };
        QStringList errors;
        QVERIFY(!PluginPackageCleaner(ops).processPendingDeletions(f.root, {}, kNoneActive, f.store, &errors));
        QVERIFY(stop);
        QVERIFY(QFileInfo(f.root + "/pkg").isDir());
        // A failed removal normally leads to isolation, as isolationThenRemoval shows; a requested
        // stop must not, so not even the .deleted folder may appear.
        QVERIFY(!QFileInfo::exists(f.root + "/.deleted"));
        const QList<PendingDeletion> left = f.store.readPendingDeletions();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.at(0).stage, CleanupStage::Original);
        // A cleaner with default operations continues from the same record on a half-emptied
        // folder, which must still count as the package to remove.
        QVERIFY(PluginPackageCleaner().processPendingDeletions(f.root, {}, kNoneActive, f.store, &errors));
        QCOMPARE(errors, QStringList());
        QVERIFY(!QFileInfo::exists(f.root + "/pkg"));
        QVERIFY(f.store.readPendingDeletions().isEmpty());

        QVERIFY(writeFile(f.dir.filePath("outside/keep.txt"), "x"));
        QVERIFY(writeFile(f.root + "/linked/a.txt", "x"));
        QVERIFY(QFile::link(f.dir.filePath("outside"), f.root + "/linked/out"));
        // An empty stop function means the removal is never interrupted. The link inside is
        // deleted as an entry of its own, and the file behind it has to survive.
        QVERIFY(glim_plugin::removeTreeUnlessStopped(f.root + "/linked", {}));
        QVERIFY(!QFileInfo::exists(f.root + "/linked"));
        QVERIFY(QFileInfo::exists(f.dir.filePath("outside/keep.txt")));
    }

    // At this stage the record claims that only an empty folder is left. If something lies in it
    // after all, the cleaner must not delete recursively: it reports the folder and keeps the
    // record for another try.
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
