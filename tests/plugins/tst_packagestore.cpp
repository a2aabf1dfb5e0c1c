// The install journal: recovery of an interrupted transaction (in this process, and in a new one after a process
// killed before the first and right after each of its two flushes, or after a flush that failed), the record
// formats, the list operations and the start-up pass.
#include "support/testprogram.h"
#include "support/testsupport.h"

#include "plugins/extensionregistry.h"
#include "plugins/pluginpackagestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The store and the extension registry must refuse writes with this same text, so the tests
// compare it exactly.
const QString kBlocked = QStringLiteral("Plugin package writes are blocked pending recovery.");

// Builds a well-formed journal. Rolling back gives registry "old" and removes the candidates key;
// rolling forward gives "new" and an empty list. The tests seed "mid", so the final registry value
// shows which way recovery went, or that it touched nothing.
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

// Each call makes a new session id, so two candidates for the same directory are still different
// sessions. Stage and cleanup task keep their defaults, Preparing and a null id.
PackageCandidate candidate(const QString& root, const QString& dir)
{
    PackageCandidate c;
    c.sessionId = QUuid::createUuid();
    c.path = glim_plugin::PackagePath::withFields(root, dir);
    return c;
}

// Trimming removes the line ending, which may differ between platforms, so the probe's output can
// be compared as plain text.
QString line(glimtest::TestProgram& p)
{
    return QString::fromUtf8(p.output()).trimmed();
}

} // namespace

// Each test or data row works on its own ini file in a temporary directory. Several tests write a
// journal or a raw list straight into the settings after the store was built and expect its next
// call to notice, so the store must look at the settings on each call and can't rely on what it
// saw when constructed.
class TestPackageStore : public QObject {
    Q_OBJECT
private slots:
    void recoverTransaction_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: no journal
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("registry");
        QTest::addColumn<bool>("journalLeft");
        using O = PackageTransactionOutcome;
        // With no journal there is nothing to finish: recovery reports Committed and leaves "mid"
        // as it is.
        QTest::newRow("no journal") << QVariant() << int(O::Committed) << "mid" << false;
        QTest::newRow("prepared rolls back") << QVariant(journal("prepared")) << int(O::RolledBack) << "old" << false;
        QTest::newRow("committed rolls forward")
            << QVariant(journal("committed")) << int(O::Committed) << "new" << false;
        // From here on, each row spoils one part of a valid journal, so a failure points to the
        // one check that is missing. The journal stays in the settings and the registry keeps
        // "mid".
        QVariantMap phase = journal("complete");
        QTest::newRow("unknown phase") << QVariant(phase) << int(O::Failed) << "mid" << true;
        QTest::newRow("not a map") << QVariant(QString("x")) << int(O::Failed) << "mid" << true;
        QVariantMap version = journal("prepared");
        version["version"] = 2;
        QTest::newRow("version 2") << QVariant(version) << int(O::Failed) << "mid" << true;
        QVariantMap id = journal("prepared");
        id["transaction_id"] = "";
        QTest::newRow("empty id") << QVariant(id) << int(O::Failed) << "mid" << true;
        QVariantMap before = journal("prepared");
        before["before"] = QVariantList{1};
        QTest::newRow("before not a map") << QVariant(before) << int(O::Failed) << "mid" << true;
        // A journal that would write any other key was not written by the store: corrupt, and nothing is written.
        QVariantMap foreign = journal("committed");
        QVariantMap foreignAfter = foreign["after"].toMap();
        // Rolling this journal forward would overwrite a setting that has nothing to do with
        // packages. The other two entries are valid, so the foreign key alone has to reject the
        // whole journal.
        foreignAfter["General/autostart"] = QVariantMap{{"present", true}, {"value", true}};
        foreign["after"] = foreignAfter;
        QTest::newRow("foreign key after") << QVariant(foreign) << int(O::Failed) << "mid" << true;
        QVariantMap foreignBefore = journal("prepared");
        // Here the damage would come from rolling back: an entry with present set to false means
        // that the key is removed, so General/autostart would be lost.
        foreignBefore["before"] = QVariantMap{{"General/autostart", QVariantMap{{"present", false}}}};
        QTest::newRow("foreign key before") << QVariant(foreignBefore) << int(O::Failed) << "mid" << true;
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
        // A list that neither side of the journal contains. After a rollback it must be gone,
        // which the last check of this function looks for.
        store.setValue("Plugins/package_candidates", QVariantList{QVariantMap{{"x", 1}}});
        store.setValue("General/autostart", "kept");
        // An invalid QVariant stands for a missing journal. It must not be stored, since the key
        // would then exist.
        if (stored.isValid())
            store.setValue("Plugins/package_transaction", stored);
        PluginPackageStore packages(&store);
        const PackageTransactionResult result = packages.recoverTransaction();
        QCOMPARE(int(result.outcome), outcome);
        QCOMPARE(store.value("Plugins/registry").toString(), registry);
        QCOMPARE(store.value("General/autostart").toString(), QString("kept"));
        QCOMPARE(store.contains("Plugins/package_transaction"), journalLeft);
        // Writing is allowed exactly when no journal is left, so a journal that recovery can't use
        // keeps the store blocked.
        QCOMPARE(packages.canWrite(), !journalLeft);
        if (outcome == int(PackageTransactionOutcome::Failed)) {
            QCOMPARE(result.message, QString("The plugin package transaction journal is corrupt."));
            // A corrupt journal blocks every package write, the registry's included.
            QString error;
            // The candidate itself is well-formed, so the refusal can only come from the journal.
            QVERIFY(!packages.addCandidate(candidate("/r", "/r/a"), &error));
            QCOMPARE(error, kBlocked);
            QVERIFY(!ExtensionRegistry(&store, 0).checkWritable(&error));
            QCOMPARE(error, kBlocked);
            // What the user is told, by this store and by any other opened over the same settings later.
            const QString reason = "The plugin package transaction journal is corrupt. Plugins can't be installed, "
                                   "changed or removed, and installed plugins are not loaded, until the key "
                                   "\"Plugins/package_transaction\" is removed from " +
                                   store.fileName() + ".";
            QCOMPARE(packages.blockedReason(), reason);
            QCOMPARE(PluginPackageStore(&store).blockedReason(), reason);
        } else {
            QCOMPARE(packages.blockedReason(), QString());
        }
        // The before map lists the candidates as not present, so a rollback has to delete the key
        // and not merely leave the seeded list alone.
        if (outcome == int(PackageTransactionOutcome::RolledBack))
            QVERIFY(!store.contains("Plugins/package_candidates"));
    }

    // The transaction is run in another process that kills itself right after flush N (-1: just before
    // the first); a third process recovers.
    void killedAtEachFlush_data()
    {
        QTest::addColumn<int>("flush");
        QTest::addColumn<QString>("recovered");
        // One deletion is seeded and the finished transaction leaves two, so the counts as well as
        // the registry value tell old from new. The outcome is the same in every row and can't
        // tell them apart.
        const QString oldValues = "registry=old candidates=0 deletions=1 journal=0 writable=1";
        const QString newValues = "registry=new candidates=1 deletions=2 journal=0 writable=1";
        QTest::newRow("before the first flush") << -1 << "outcome=1 " + oldValues;
        // The first flush puts the journal and the new values into the file together. From then on
        // the change counts as made, and recovery goes forward, not back.
        QTest::newRow("after the journal with the new values") << 1 << "outcome=1 " + newValues;
        QTest::newRow("after the removal") << 2 << "outcome=1 " + newValues;
        // Zero means that the probe is not killed, so this row shows that an undisturbed run ends
        // in the same state as the recovered ones.
        QTest::newRow("not killed") << 0 << "outcome=1 " + newValues;
    }
    void killedAtEachFlush()
    {
        QFETCH(int, flush);
        QFETCH(QString, recovered);
        QTemporaryDir dir;
        const QString ini = dir.filePath("main.ini");
        {
            // The inner block matters: QSettings writes its pending changes when destroyed, so the
            // seed is in the file before the other process opens it.
            QSettings seed(ini, QSettings::IniFormat);
            seed.setValue("Plugins/registry", "old");
            PendingDeletion d;
            d.taskId = QUuid::createUuid();
            d.original = glim_plugin::PackagePath::withFields("/r", "/r/old");
            seed.setValue("Plugins/pending_deletions", PluginPackageStore::pendingDeletionsToVariant({d}));
        }
        glimtest::TestProgram apply("packageprobe", {"apply", ini, QString::number(flush)});
        QVERIFY(apply.start());
        QVERIFY(apply.waitForExit());
        // A killed process must not report a normal exit. Without this check, a probe that never
        // reached its kill would pass as if it had been interrupted.
        QCOMPARE(apply.exitedNormally(), flush == 0);
        {
            QSettings after(ini, QSettings::IniFormat);
            // Just one of the four rows leaves a journal in the file: before the first flush
            // nothing was written, and the second flush has already removed it.
            const bool pending = flush == 1;
            QCOMPARE(after.contains("Plugins/package_transaction"), pending);
            PluginPackageStore blocked(&after);
            QCOMPARE(blocked.canWrite(), !pending);
            if (pending) {
                QString error;
                // Even an empty list is refused, so the block does not depend on what is being
                // written.
                QVERIFY(!blocked.writeCandidates({}, &error));
                QCOMPARE(error, kBlocked);
                QVERIFY(!ExtensionRegistry(&after, 0).checkWritable(&error));
            }
        }
        // The settings object above is already destroyed, so the recovering process is the only
        // one using the file.
        glimtest::TestProgram recover("packageprobe", {"recover", ini});
        QVERIFY(recover.start());
        QVERIFY(recover.waitForExit());
        QCOMPARE(line(recover), recovered);
    }

    // A flush that fails, through the persist seam: the first one (journal and new values) rolls the change
    // back; the second one (the journal's removal) leaves the new values and the journal, in the file and in the
    // settings object, and the next start finishes the transaction from the file.
    void failedFlushes_data()
    {
        QTest::addColumn<int>("failing");
        QTest::addColumn<int>("outcome");
        // Failing the first flush means that the change never took hold, so the caller gets a
        // finished rollback. Failing the second leaves the change made but its journal not
        // cleared, hence RecoveryPending.
        QTest::newRow("the journal with the new values") << 1 << int(PackageTransactionOutcome::RolledBack);
        QTest::newRow("the journal's removal") << 2 << int(PackageTransactionOutcome::RecoveryPending);
    }
    void failedFlushes()
    {
        QFETCH(int, failing);
        QFETCH(int, outcome);
        QTemporaryDir dir;
        const QString ini = dir.filePath("main.ini");
        QSettings store(ini, QSettings::IniFormat);
        store.setValue("Plugins/registry", "old");
        // The old value has to be in the file before the transaction starts, because the test
        // later expects to read it there after the failed first flush.
        store.sync();
        PluginPackageStore packages(&store);
        // The candidates key does not exist yet, so the snapshot records it as not present. A
        // rollback then removes the key instead of storing an empty value.
        const QVariantMap before = packages.captureSnapshot({"Plugins/registry", "Plugins/package_candidates"});
        const QVariantMap after{{"Plugins/registry", PluginPackageStore::presentEntry("new")},
                                {"Plugins/package_candidates", PluginPackageStore::presentEntry(QVariantList())}};
        int calls = 0;
        // The hook is shared by the whole process, and the lambda refers to local variables. The
        // previous function is kept so that it can be put back before they go away.
        const PackagePersistFn previous = setPackagePersistFn([&](QSettings& s) {
            // Only the call with the chosen number fails. When failing is 1, a later flush made
            // during the rollback works and can reach the file.
            if (++calls == failing)
                return QSettings::AccessError; // nothing reaches the file
            s.sync();
            return s.status();
        });
        const PackageTransactionResult r = packages.applyTransaction(before, after);
        // Restored before the first check, since a failing QCOMPARE returns from the function at
        // once and would leave the hook pointing at dead locals.
        setPackagePersistFn(previous);
        QCOMPARE(int(r.outcome), outcome);
        // The message is the same for both rows, so a caller has to use the outcome to tell a
        // rollback from a pending recovery.
        QCOMPARE(r.message, QString("Failed to persist plugin package state."));
        // What the file holds now, read apart from this process's settings object.
        const QString onDisk = dir.filePath("on-disk.ini");
        // QSettings objects opened on the same file in one process share their data in memory. A
        // copy under another name makes Qt parse what was really written.
        QVERIFY(QFile::copy(ini, onDisk));
        QSettings file(onDisk, QSettings::IniFormat);
        if (failing == 1) {
            // Memory and file must agree after the rollback. If they differed, a later sync could
            // bring the abandoned values back.
            for (QSettings* s : {&store, &file}) {
                QCOMPARE(s->value("Plugins/registry").toString(), QString("old"));
                QVERIFY(!s->contains("Plugins/package_candidates"));
                QVERIFY(!s->contains("Plugins/package_transaction"));
            }
            QVERIFY(packages.canWrite());
            return;
        }
        // The new values stay in place along with the journal; taking them back here would
        // contradict the file, which already holds them.
        for (QSettings* s : {&store, &file}) {
            QCOMPARE(s->value("Plugins/registry").toString(), QString("new"));
            QVERIFY(s->contains("Plugins/package_transaction"));
        }
        // Blocked for every store over these settings, not only this one.
        QVERIFY(!packages.canWrite());
        QString error;
        QVERIFY(!PluginPackageStore(&store).writeCandidates({}, &error));
        QCOMPARE(error, kBlocked);
        // The next start recovers from the file.
        glimtest::TestProgram recover("packageprobe", {"recover", onDisk});
        QVERIFY(recover.start());
        QVERIFY(recover.waitForExit());
        // The transaction wrote an empty candidate list and no deletions were seeded, so both
        // counts are 0. The new registry value and the missing journal show that recovery finished
        // the job.
        QCOMPARE(line(recover), QString("outcome=1 registry=new candidates=0 deletions=0 journal=0 writable=1"));
    }

    void applyTransaction()
    {
        QTemporaryDir dir;
        QSettings store(dir.filePath("main.ini"), QSettings::IniFormat);
        const QString registry = QStringLiteral("Plugins/registry");
        const QString candidates = PluginPackageStore::kCandidatesKey;
        const QString deletions = PluginPackageStore::kDeletionsKey;
        // Plain numbers will do here, because the transaction carries raw settings values and does
        // not parse them as records.
        store.setValue(registry, 1);
        store.setValue(candidates, 2);
        store.setValue("General/theme", 3);
        PluginPackageStore packages(&store);
        // An empty transaction succeeds at once and leaves no journal behind.
        const PackageTransactionResult none = packages.applyTransaction({}, {});
        QCOMPARE(none.outcome, PackageTransactionOutcome::Committed);
        QVERIFY(!store.contains("Plugins/package_transaction"));
        const QVariantMap before = packages.captureSnapshot({registry, candidates, deletions});
        // A key that is absent is still listed in the snapshot. Leaving it out would give a
        // rollback no way to know that it has to be removed.
        QCOMPARE(before.value(deletions).toMap(), (QVariantMap{{"present", false}}));
        const QVariantMap after{{registry, QString("raw")},                     // a plain value is written as is
                                {candidates, QVariant()},                       // an invalid value removes the key
                                {deletions, QVariantMap{{"k", QString("v")}}}}; // a map without "present" is the value
        QCOMPARE(packages.applyTransaction(before, after).outcome, PackageTransactionOutcome::Committed);
        QCOMPARE(store.value(registry).toString(), QString("raw"));
        QVERIFY(!store.contains(candidates));
        QCOMPARE(store.value(deletions).toMap(), (QVariantMap{{"k", QString("v")}}));
        QVERIFY(!store.contains("Plugins/package_transaction"));
        QVERIFY(packages.canWrite());

        // Only the package lists and the registry go through a transaction; a longer list than is ever read back is
        // not written either.
        const PackageTransactionResult other =
            packages.applyTransaction({}, {{"General/theme", PluginPackageStore::presentEntry(4)}});
        QCOMPARE(other.outcome, PackageTransactionOutcome::Failed);
        QCOMPARE(other.message,
                 QString("A plugin package transaction may only change the package lists and the extension registry."));
        // One record more than the cap. The whole transaction is refused, and the checks below
        // find the earlier values unchanged and the store still writable.
        const PackageTransactionResult tooMany = packages.applyTransaction(
            {}, {{candidates, PluginPackageStore::presentEntry(QVariantList(PluginPackageStore::kMaxRecords + 1))}});
        QCOMPARE(tooMany.outcome, PackageTransactionOutcome::Failed);
        QCOMPARE(tooMany.message, QString("Too many plugin package records."));
        QCOMPARE(store.value("General/theme").toInt(), 3);
        QCOMPARE(store.value(registry).toString(), QString("raw"));
        QVERIFY(packages.canWrite());

        store.setValue("Plugins/package_transaction", journal("prepared"));
        // The same empty transaction that succeeded above now fails, so the check for a pending
        // journal has to come before the shortcut for having nothing to do.
        const PackageTransactionResult blocked = packages.applyTransaction({}, {});
        QCOMPARE(blocked.outcome, PackageTransactionOutcome::Failed);
        QCOMPARE(blocked.message, kBlocked);
    }

    void recordFormats()
    {
        QTemporaryDir dir;
        QSettings store(dir.filePath("main.ini"), QSettings::IniFormat);
        PluginPackageStore packages(&store);
        const QString session = QUuid::createUuid().toString(); // with braces
        const QVariantMap good{{"session_id", session}, {"root", "/r"}, {"directory", "/r/a"}, {"stage", "complete"}};
        QVariantMap capital = good;
        // Stage names are matched with their exact case, so "Preparing" is malformed.
        capital["stage"] = "Preparing";
        QVariantMap noRoot = good;
        noRoot["root"] = "";
        // Of these four entries just the first is valid. The other three are skipped with one
        // error each and don't spoil the good one.
        store.setValue("Plugins/package_candidates", QVariantList{good, QString("junk"), capital, noRoot});
        QStringList errors;
        const QList<PackageCandidate> read = packages.readCandidates(&errors);
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first().sessionId, QUuid::fromString(session));
        QVERIFY(read.first().cleanupTaskId.isNull());
        QCOMPARE(errors, QStringList(3, "Malformed plugin package candidate."));
        // A null task id is written out as a full id of zeros, not as an empty string.
        QCOMPARE(PluginPackageStore::candidateToVariant(read.first()).value("cleanup_task_id").toString(),
                 QString("00000000-0000-0000-0000-000000000000"));
        // Ids are accepted with braces, as in this record, but are written back without them.
        QCOMPARE(PluginPackageStore::candidateToVariant(read.first()).value("session_id").toString(),
                 QUuid::fromString(session).toString(QUuid::WithoutBraces));

        const QVariantMap deletion{{"task_id", QUuid::createUuid().toString()},
                                   {"original", QVariantMap{{"root", "/r"}, {"directory", "/r/a"}}},
                                   {"method", "trash"},
                                   {"stage", "move_prepared"}}; // no isolation path: well-formed
        QVariantMap emptyDir = deletion;
        emptyDir["original"] = QVariantMap{{"root", "/r"}, {"directory", ""}};
        QVariantMap badMethod = deletion;
        badMethod["method"] = "Trash";
        store.setValue("Plugins/pending_deletions", QVariantList{deletion, emptyDir, badMethod});
        const QList<PendingDeletion> deletions = packages.readPendingDeletions(&errors);
        QCOMPARE(deletions.size(), 1);
        QCOMPARE(deletions.first().method, CleanupMethod::Trash);
        QCOMPARE(deletions.first().stage, CleanupStage::MovePrepared);
        // Two errors and not five: each read replaces the contents of the list it is given, so the
        // three messages from the candidates are gone.
        QCOMPARE(errors, QStringList(2, "Malformed plugin cleanup record."));
        // A value that is not a list at all gives a single error for the whole key, with "records"
        // in the plural, instead of one for each entry.
        store.setValue("Plugins/pending_deletions", QString("x"));
        QVERIFY(packages.readPendingDeletions(&errors).isEmpty());
        QCOMPARE(errors, QStringList{"Malformed plugin cleanup records."});

        // A list longer than any the store writes is read up to its cap, with one error for the rest.
        const qsizetype cap = PluginPackageStore::kMaxRecords;
        store.setValue("Plugins/pending_deletions", QVariantList(cap + 40, deletion));
        // The 40 surplus entries are well-formed, yet they are dropped with one message in total,
        // so an oversized list can't flood the error list.
        QCOMPARE(packages.readPendingDeletions(&errors).size(), cap);
        QCOMPARE(errors, QStringList{"Too many plugin package records."});
        store.setValue("Plugins/package_candidates", QVariantList(cap + 1, good));
        QCOMPARE(packages.readCandidates(&errors).size(), cap);
        QCOMPARE(errors, QStringList{"Too many plugin package records."});
        QString error;
        // Writing is stricter than reading: one record over the cap makes the call fail, where a
        // read would return the first records up to the cap.
        QVERIFY(!packages.writeCandidates(QList<PackageCandidate>(cap + 1, candidate("/r", "/r/a")), &error));
        QCOMPARE(error, QString("Too many plugin package records."));
    }

    void candidateLists()
    {
        QTemporaryDir dir;
        QSettings store(dir.filePath("main.ini"), QSettings::IniFormat);
        PluginPackageStore packages(&store);
        // An empty list is no line in the file (Qt would write "@Invalid()").
        store.setValue("Plugins/package_candidates", QVariantList{QVariantMap{{"x", 1}}});
        QVERIFY(packages.writeCandidates({}));
        QCOMPARE(store.value("Plugins/package_candidates").toList().size(), 0);
        QVERIFY(!store.contains("Plugins/package_candidates"));
        PackageCandidate a = candidate("/r", "/r/a");
        PackageCandidate b = candidate("/r", "/r/b");
        QVERIFY(packages.addCandidate(a) && packages.addCandidate(b));
        // A new session for a listed path replaces it at the end.
        PackageCandidate a2 = candidate("/r", "/r//a/");
        // The path is spelled differently from the first one but normalizes to the same directory.
        // The list goes from a, b to b, a2, still two entries long.
        QVERIFY(packages.addCandidate(a2));
        QList<PackageCandidate> list = packages.readCandidates();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).sessionId, b.sessionId);
        QCOMPARE(list.at(1).sessionId, a2.sessionId);
        // Update with a known session keeps the position.
        b.stage = CandidateStage::Complete;
        // The record is found by its session id, so b stays at index 0 with its new stage.
        QVERIFY(packages.updateCandidate(b));
        list = packages.readCandidates();
        QCOMPARE(list.at(0).stage, CandidateStage::Complete);
        QString error;
        // A default candidate has neither a session nor a path.
        QVERIFY(!packages.writeCandidates({PackageCandidate()}, &error));
        QCOMPARE(error, QString("Candidate records require a session and package path."));

        // Cancelling twice keeps the first task and adds one pending deletion.
        QVERIFY(packages.cancelCandidate(b.path));
        // Index 0 is b, since a2 was moved behind it above.
        const QUuid task = packages.readCandidates().at(0).cleanupTaskId;
        QVERIFY(!task.isNull());
        // The second call succeeds as well, so cancelling can be repeated without harm; a new task
        // id here would cut the candidate off from its pending deletion.
        QVERIFY(packages.cancelCandidate(b.path));
        QCOMPARE(packages.readCandidates().at(0).cleanupTaskId, task);
        QCOMPARE(packages.readCandidates().at(0).stage, CandidateStage::CancelledPendingCleanup);
        QCOMPARE(packages.readPendingDeletions().size(), 1);
        QCOMPARE(packages.readPendingDeletions().first().taskId, task);
        QVERIFY(!packages.cancelCandidate(glim_plugin::PackagePath::withFields("/r", "/r/none"), &error));
        QCOMPARE(error, QString("Candidate package was not found."));

        // Removing the task drops the deletion and its candidate; an unknown task rewrites both lists.
        QVERIFY(packages.removeCleanupTask(task));
        // Only b carried this task id, so a2 is the one left.
        QCOMPARE(packages.readCandidates().size(), 1);
        QVERIFY(packages.readPendingDeletions().isEmpty());
        // Reading skips the junk entry and the rewrite stores only what was read, so even an
        // unknown task id clears malformed records out of the list.
        store.setValue("Plugins/pending_deletions", QVariantList{QString("junk")});
        QVERIFY(packages.removeCleanupTask(QUuid::createUuid()));
        QCOMPARE(store.value("Plugins/pending_deletions").toList().size(), 0);
        // The raw bytes are checked next, so pending changes must be in the file first. Reading
        // through QSettings would not show how an empty list was written.
        store.sync();
        QFile file(store.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains("@Invalid()"), qPrintable(store.fileName()));
        // A null id is refused up front: candidates that were never cancelled also carry a null
        // task id, and a plain comparison would match them.
        QVERIFY(!packages.removeCleanupTask(QUuid(), &error));
        QCOMPARE(error, QString("Cleanup records require a task id."));
    }

    void installRootsAndStartupPass()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath("plugins");
        for (const char* name : {"kept", "below", "sib", "orphan"})
            QVERIFY(QDir().mkpath(root + "/" + name));
        QSettings store(dir.filePath("main.ini"), QSettings::IniFormat);
        PluginPackageStore packages(&store);
        const PackageCandidate kept = candidate(root, root + "/kept");
        // The trailing slash on the root checks that roots are compared as paths and not as text,
        // so this candidate still belongs to the pass.
        const PackageCandidate below = candidate(root + "/", root + "/below");
        const PackageCandidate sibling = candidate(root, root + "/sib");
        const PackageCandidate orphan = candidate(root, root + "/orphan");
        QVERIFY(packages.writeCandidates({kept, below, sibling, orphan}));
        // The roots come from the settings, never from the records.
        QVERIFY(packages.installRoots().isEmpty());
        store.setValue("Plugins/install_dir", root + "/");
        // The configured value ends in a slash, and the returned root does not.
        QCOMPARE(packages.installRoots(), QStringList{QDir::cleanPath(root)});
        // References: one at a candidate, one inside one, one whose path merely extends a candidate's name.
        const QVariantList registry{QVariantMap{{"schema_version", 1},
                                                {"id", "a"},
                                                {"package_root", root + "/kept"},
                                                {"manifest_relative_path", "plugin.json"}},
                                    QVariantMap{{"schema_version", 1},
                                                {"id", "b"},
                                                {"package_root", root + "/below/inner"},
                                                {"manifest_relative_path", "plugin.json"}},
                                    QVariantMap{{"schema_version", 1},
                                                {"id", "c"},
                                                {"package_root", root + "/sibling"},
                                                {"manifest_relative_path", "plugin.json"}}};
        store.setValue("Plugins/registry", registry);
        QStringList errors;
        // The reference to /kept protects kept, and the one to /below/inner protects below. The
        // one to /sibling does not protect sib, because a shared text prefix is not a parent
        // folder. So sib and orphan are cancelled.
        QVERIFY(packages.cancelUnreferencedCandidates(root, &errors));
        QVERIFY(errors.isEmpty());
        QList<CandidateStage> stages;
        for (const PackageCandidate& c : packages.readCandidates())
            stages << c.stage;
        // Cancelling changes the stage in place, so the stages come back in the order in which the
        // candidates were written.
        QCOMPARE(stages, (QList<CandidateStage>{CandidateStage::Preparing, CandidateStage::Preparing,
                                                CandidateStage::CancelledPendingCleanup,
                                                CandidateStage::CancelledPendingCleanup}));
        // One pending deletion for each cancelled candidate, none for the two that are referenced.
        QCOMPARE(packages.readPendingDeletions().size(), 2);
        // No candidate has this root, so the pass has nothing to cancel and still reports success.
        QVERIFY(packages.cancelUnreferencedCandidates(dir.filePath("missing"), &errors));

        store.setValue("Plugins/package_transaction", journal("prepared"));
        // The same call that just succeeded is refused while a journal is pending, even though it
        // would change nothing.
        QVERIFY(!packages.cancelUnreferencedCandidates(dir.filePath("missing"), &errors));
        QCOMPARE(errors, QStringList{kBlocked});
    }
};

GLIM_TEST_CLASS(TestPackageStore)
#include "tst_packagestore.moc"
