/*
 * Checks when PreviewAutoReloader asks for a reload, first as bare rules and then against a real
 * disk. The settle functions are static and take their whole state by reference, so the rule cases
 * feed them made-up states with no timer or files. The live cases build a reloader, attach a spy
 * to sigReloadRequested, then enable it and hand it a path, in that order. They change the disk
 * and count signals, using QTRY_COMPARE where a report is due and waitTicks where none may come.
 */
#include "support/testsupport.h"
#include "utilities/previewautoreloader.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A negative size stands for a missing file: exists is false and modified stays unset. The path is
// the same in every snapshot, so two of them differ only by existence, size or time. Minute must
// be 0 to 59 to give a valid QTime.
FileStateSnapshot snap(qint64 size, int minute)
{
    FileStateSnapshot s;
    s.path = QStringLiteral("/f");
    s.exists = size >= 0;
    s.size = size;
    if (size >= 0)
        s.modified = QDateTime(QDate(2026, 1, 1), QTime(10, minute));
    return s;
}

// The QFile closes on return, so the whole change is on disk before the caller goes on. The
// default mode empties an old file first, while Append keeps its content. A failed QVERIFY marks
// the test as failed but leaves only this helper, not its caller.
void writeFile(const QString& path, const QByteArray& data, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile f(path);
    QVERIFY(f.open(mode));
    f.write(data);
}

// Waits for `n` more ticks of the reloader's poll timer: every decision is made on a tick, and a change on disk is
// visible to the very next one.
bool waitTicks(PreviewAutoReloader& reloader, int n)
{
    // The lookup depends on the timer being a child of the reloader with exactly this object name.
    // After a rename this returns false and the callers' QVERIFY fails, rather than passing
    // without a wait.
    auto* timer = reloader.findChild<QTimer*>(QStringLiteral("_reload_timer"));
    if (!timer)
        return false;
    // The spy is created here, so ticks that fired before the call don't count. qWaitFor runs the
    // event loop, without which the timer could not fire, and gives up after 30 seconds.
    QSignalSpy ticks(timer, &QTimer::timeout);
    return QTest::qWaitFor([&] { return ticks.count() >= n; }, 30000);
}

} // namespace

// Lets snapshots travel through the QVariant-based columns of addColumn and QFETCH.
Q_DECLARE_METATYPE(FileStateSnapshot)

class TstPreviewAutoReloader : public QObject {
    Q_OBJECT
private slots:
    // Each row is one tick: the state before it, what the disk shows now, and the state expected
    // after it. A difference from the baseline is first only remembered as the candidate. It is
    // reported when the next look finds the same state again, and then it becomes the new
    // baseline.
    void fileRule_data()
    {
        QTest::addColumn<bool>("pending");
        QTest::addColumn<FileStateSnapshot>("candidate");
        QTest::addColumn<FileStateSnapshot>("current");
        QTest::addColumn<bool>("report");
        QTest::addColumn<bool>("pendingAfter");
        QTest::addColumn<FileStateSnapshot>("baselineAfter");
        QTest::addColumn<FileStateSnapshot>("candidateAfter");

        const FileStateSnapshot base = snap(10, 1), changed = snap(20, 2), again = snap(30, 3), gone = snap(-1, 0);
        const FileStateSnapshot empty;
        QTest::newRow("quiet") << false << empty << base << false << false << base << empty;
        QTest::newRow("first sight of a change") << false << empty << changed << false << true << base << changed;
        QTest::newRow("change held still") << true << changed << changed << true << false << changed << empty;
        QTest::newRow("change undone") << true << changed << base << false << false << base << empty;
        // Size 30 matches neither the baseline (10) nor the candidate (20), so the candidate is
        // replaced and the wait starts over, with no report.
        QTest::newRow("still changing") << true << changed << again << false << true << base << again;
        QTest::newRow("deleted, first sight") << false << empty << gone << false << true << base << gone;
        QTest::newRow("deleted, confirmed") << true << gone << gone << true << false << gone << empty;
        // The size stays 10 and only the minute moves from 1 to 5, so a rewrite of equal length
        // still counts as a change.
        QTest::newRow("time only") << false << empty << snap(10, 5) << false << true << base << snap(10, 5);
    }

    void fileRule()
    {
        QFETCH(bool, pending);
        QFETCH(FileStateSnapshot, candidate);
        QFETCH(FileStateSnapshot, current);
        QFETCH(bool, report);
        QFETCH(bool, pendingAfter);
        QFETCH(FileStateSnapshot, baselineAfter);
        QFETCH(FileStateSnapshot, candidateAfter);
        // Must equal base in fileRule_data, because the rows give no starting baseline of their
        // own.
        FileStateSnapshot baseline = snap(10, 1);
        // The call updates baseline, candidate and pending in place, so the checks below read the
        // state it leaves behind.
        QCOMPARE(PreviewAutoReloader::settleFileChange(baseline, candidate, pending, current), report);
        QCOMPARE(pending, pendingAfter);
        QVERIFY(baseline == baselineAfter);
        QVERIFY(candidate == candidateAfter);
    }

    void growingFileWaitsUntilStill()
    {
        FileStateSnapshot baseline = snap(10, 1), candidate;
        bool pending = false;
        int reports = 0;
        for (int tick = 0; tick < 5; ++tick) // grows on every tick
            reports += PreviewAutoReloader::settleFileChange(baseline, candidate, pending, snap(20 + tick, 1));
        QCOMPARE(reports, 0);
        // The loop saw sizes 20, 21, 22, 23 and 24, each unlike the one before. This sixth call
        // sees 24 a second time, which is the first repeat and so the first report. The minute
        // never changes, so size alone drives it.
        QVERIFY(PreviewAutoReloader::settleFileChange(baseline, candidate, pending, snap(24, 1)));
    }

    // A folder has no snapshot to compare, only whether a notice came since the last tick. A
    // report needs one tick with a notice followed by one without, so a burst of changes ends in a
    // single report.
    void dirRule_data()
    {
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("signalled");
        QTest::addColumn<bool>("report");
        QTest::addColumn<bool>("pendingAfter");
        QTest::newRow("quiet") << false << false << false << false;
        QTest::newRow("first notice") << false << true << false << true;
        QTest::newRow("still changing") << true << true << false << true;
        QTest::newRow("settled") << true << false << true << false;
    }

    void dirRule()
    {
        QFETCH(bool, pending);
        QFETCH(bool, signalled);
        QFETCH(bool, report);
        QFETCH(bool, pendingAfter);
        QCOMPARE(PreviewAutoReloader::settleDirChange(pending, signalled), report);
        QCOMPARE(pending, pendingAfter);
    }

    void folderWatch()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("watched");
        // The tree is built before the watch starts, so making it does not add to the count.
        QVERIFY(QDir().mkpath(dir + "/sub"));
        writeFile(dir + "/sub/inner.txt", "1");
        writeFile(dir + "/direct.txt", "1");

        PreviewAutoReloader r(nullptr, 80);
        QSignalSpy spy(&r, &PreviewAutoReloader::sigReloadRequested);
        // Enabling comes before watchFile because a path handed over while disabled is later
        // polled without a folder watch, as dormantStates shows.
        r.setEnabled(true);
        r.watchFile(dir);
        QVERIFY(r.isTimerActive());
        QVERIFY(r.isFolderWatchOpen());

        writeFile(dir + "/new.txt", "x"); // new entry
        QTRY_COMPARE(spy.count(), 1);
        QVERIFY(waitTicks(r, 3)); // a second report for the same change would have come by now
        QCOMPARE(spy.count(), 1);

        writeFile(dir + "/direct.txt", "more", QIODevice::Append); // write to a direct entry
        QTRY_COMPARE(spy.count(), 2);

        writeFile(dir + "/sub/inner.txt", "changed", QIODevice::Append); // inside a subfolder
        QVERIFY(waitTicks(r, 3));                                        // a change seen settles within two ticks
        // The count stays at 2: writing to a file inside a subfolder is not a change of the
        // watched folder.
        QCOMPARE(spy.count(), 2);

        QVERIFY(QDir(dir).removeRecursively()); // reported on the next tick
        QTRY_COMPARE(spy.count(), 3);
        // The watch is given up once its folder is gone.
        QVERIFY(!r.isFolderWatchOpen());
    }

    void fileWatch()
    {
        QTemporaryDir tmp;
        const QString file = tmp.filePath("a.txt");
        writeFile(file, "one");
        PreviewAutoReloader r(nullptr, 80);
        QSignalSpy spy(&r, &PreviewAutoReloader::sigReloadRequested);
        r.setEnabled(true);
        r.watchFile(file);
        QVERIFY(r.isTimerActive());
        QVERIFY(!r.isFolderWatchOpen());
        // Goes from 3 bytes to 5, so the change shows in the size even if the file time is too
        // coarse to differ.
        writeFile(file, "three");
        QTRY_COMPARE(spy.count(), 1);
        QVERIFY(QFile::remove(file));
        // Each report is awaited before the next change. Removing and rewriting the file at once
        // could settle as one change and give one report. The third report shows that polling
        // outlives the deletion.
        QTRY_COMPARE(spy.count(), 2);
        writeFile(file, "back");
        QTRY_COMPARE(spy.count(), 3);
    }

    void pauseDropsChanges()
    {
        QTemporaryDir tmp;
        const QString file = tmp.filePath("p.txt");
        writeFile(file, "one");
        PreviewAutoReloader r(nullptr, 80);
        QSignalSpy spy(&r, &PreviewAutoReloader::sigReloadRequested);
        r.setEnabled(true);
        r.watchFile(file);
        r.pause();
        QVERIFY(!r.isTimerActive());
        // The size goes from 3 to 20 bytes, so a baseline kept from before the pause would surely
        // differ.
        writeFile(file, "changed while paused");
        r.resume(); // fresh baseline
        QVERIFY(r.isTimerActive());
        QVERIFY(waitTicks(r, 3)); // a change against the old baseline would settle within two ticks
        QCOMPARE(spy.count(), 0);
    }

    void dormantStates()
    {
        QTemporaryDir tmp;
        PreviewAutoReloader r(nullptr, 80);
        r.watchFile(tmp.path()); // disabled: nothing runs
        QVERIFY(!r.isTimerActive());
        QVERIFY(!r.isFolderWatchOpen());
        r.setEnabled(true); // polls the held path, without a folder watch
        QVERIFY(r.isTimerActive());
        QVERIFY(!r.isFolderWatchOpen());

        // Even when enabled, a path that does not exist leaves the timer stopped.
        r.watchFile(tmp.filePath("missing"));
        QVERIFY(!r.isTimerActive());

        r.watchFile(tmp.path());
        QVERIFY(r.isTimerActive());
        r.setEnabled(false); // forgets the path
        r.setEnabled(true);
        QVERIFY(!r.isTimerActive());

        r.pause();
        r.watchFile(tmp.path()); // paused: empty baseline, timer stopped
        QVERIFY(!r.isTimerActive());
        r.resume();
        QVERIFY(r.isTimerActive());
        // Unlike enabling with a held path above, watching while paused and then resuming does end
        // with an open folder watch.
        QVERIFY(r.isFolderWatchOpen());
    }
};

GLIM_TEST_CLASS(TstPreviewAutoReloader)
#include "tst_previewautoreloader.moc"
