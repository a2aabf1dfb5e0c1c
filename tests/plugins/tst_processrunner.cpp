// The process runner over the fake plug-in program: the outcome of a run for each way a child can end, the output
// file it finds, the caps on captured output, closed standard input, the ceiling on every run, and ending a run's
// whole tree without waiting for it.
#include "support/testsupport.h"

#include "pluginfakes.h"
#include "plugins/processrunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Drives a ProcessRunner from outside, judging a run by what start() returns, by the finished
// signal and by which processes are still alive. A test usually fills a request, lets runToEnd()
// start it and turn the event loop until a result comes, then compares fields of that result. The
// tests that cancel, replace or destroy a run keep their own signal spy instead, because there the
// absence of a signal is what counts. They share one temporary folder but use different names in
// it, so they do not depend on their order.
class TestProcessRunner : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // A fresh id for each call lets a test tell two runs apart and aim cancel() at one of them.
    // Fields not set here keep their defaults until the caller changes them.
    ProcessRunRequest request(const QStringList& args) const
    {
        ProcessRunRequest r;
        r.id = QUuid::createUuid();
        r.program = pluginfakes::program();
        r.arguments = args;
        return r;
    }

    // Gives back a default-made result if no signal comes within 20 seconds, and also when start()
    // refuses without reporting. A caller that must tell a refusal from a run passes started.
    static ProcessRunResult runToEnd(ProcessRunner& runner, const ProcessRunRequest& r, bool* started = nullptr)
    {
        // The spy has to exist before start(), since some refusals are reported from inside that
        // call.
        QSignalSpy spy(&runner, &ProcessRunner::finished);
        const bool ok = runner.start(r);
        if (started)
            *started = ok;
        // wait() waits for a further signal, so a result that is already there must be noticed
        // first; otherwise the 20 seconds would pass and the result would be lost.
        if (spy.isEmpty() && !spy.wait(20000))
            return {};
        return spy.first().first().value<ProcessRunResult>();
    }

private slots:
    void outcomes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QList<int>>("accepted");
        QTest::addColumn<bool>("withStem");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("outputName");

        const QString out = m_dir.filePath("out");
        QTest::newRow("exit 0, nothing expected") << QStringList{"--exit", "0"} << QList<int>{0} << false << QString()
                                                  << QString();
        QTest::newRow("accepted non-zero code") << QStringList{"--exit", "7"} << QList<int>{0, 7} << false << QString()
                                                << QString();
        // Six lines on stderr: the first four are kept and the rest counted, 6 - 4 = 2. The
        // accepted codes appear in the text as a list.
        QTest::newRow("code not accepted, stderr summarised")
            << QStringList{"--stderr-lines", "6", "--exit", "3"} << QList<int>{0, 1} << false
            << QStringLiteral("process exited with code 3, expected one of [0, 1]\nline 1\nline 2\nline 3\nline 4\n"
                              "...[+2 lines]")
            << QString();
        // The two near misses, a name without suffix and a hidden file, are written after the good
        // one, so picking simply the latest file would fail this row.
        QTest::newRow("output found by stem")
            << QStringList{"--write", out + "/result.json", "{}", "--write", out + "/result", "x", "--write",
                           out + "/.result.txt", "x"}
            << QList<int>{0} << true << QString() << QStringLiteral("result.json");
        // With a stem set, an accepted exit code is not enough for success: a matching file must
        // exist too.
        QTest::newRow("no output file")
            << QStringList{"--exit", "0"} << QList<int>{0} << true
            << QStringLiteral("process exited successfully but produced no output file in %1").arg(out) << QString();
        // The child exits once its input ends. If the runner left that channel open, the run would
        // hang and no result would arrive in time.
        QTest::newRow("reads stdin to its end") << QStringList{"--read-stdin", "--exit", "0"} << QList<int>{0} << false
                                                << QString() << QString();
    }

    void outcomes()
    {
        QFETCH(QStringList, args);
        QFETCH(QList<int>, accepted);
        QFETCH(bool, withStem);
        QFETCH(QString, error);
        QFETCH(QString, outputName);
        // The rows carry this same path inside their arguments, so it must match the one in
        // outcomes_data().
        const QString out = m_dir.filePath("out");
        // A result.json left by the stem row would otherwise be found by the row that expects no
        // file. The folder is then made again, as start() refuses a missing one.
        QDir(out).removeRecursively();
        QVERIFY(QDir().mkpath(out));

        ProcessRunner runner;
        ProcessRunRequest r = request(args);
        r.successExitCodes = accepted;
        r.outputDirectory = out;
        if (withStem)
            r.outputStem = out + "/result";
        bool started = false;
        const ProcessRunResult result = runToEnd(runner, r, &started);
        QVERIFY(started);
        QCOMPARE(result.id, r.id);
        QCOMPARE(result.error, error);
        QCOMPARE(QFileInfo(result.outputFile).fileName(), outputName);
        QVERIFY(!runner.isRunning());
    }

    // Both files fit the stem "result", so the modification time has to decide between them.
    void newestOutputWins()
    {
        const QString out = m_dir.filePath("newest");
        QVERIFY(QDir().mkpath(out));
        QFile old(out + "/result.png");
        QVERIFY(old.open(QIODevice::WriteOnly));
        // A gap of 60 seconds keeps the outcome independent of how finely the file system stores
        // times. The file must be open for this call.
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        old.close();
        ProcessRunner runner;
        ProcessRunRequest r = request({"--write", out + "/result.json", "{}"});
        r.outputDirectory = out;
        r.outputStem = out + "/result";
        QCOMPARE(QFileInfo(runToEnd(runner, r).outputFile).fileName(), QStringLiteral("result.json"));
    }

    // Going over the limit is not an error: the run succeeds and the text is cut to exactly the
    // limit.
    void captureIsCapped()
    {
        ProcessRunner runner;
        const ProcessRunResult result = runToEnd(runner, request({"--flood", "200000"}));
        QVERIFY(result.error.isEmpty());
        QCOMPARE(result.standardOutput.size(), ProcessRunner::kCaptureLimit);
        QVERIFY(result.standardOutput.startsWith("xxxx"));
    }

    // Three refusals, three contracts: a missing folder gives false and no signal, a script gives
    // false and a result, an absent program gives true and then a failed result. One runner goes
    // through them in turn, so a refusal must not block the next start.
    void refusals()
    {
        ProcessRunner runner;
        // A missing output folder: nothing starts, nothing is reported.
        ProcessRunRequest missing = request({});
        missing.outputDirectory = m_dir.filePath("does-not-exist");
        QSignalSpy spy(&runner, &ProcessRunner::finished);
        QVERIFY(!runner.start(missing));
        QCOMPARE(spy.size(), 0);

        // Batch and PowerShell scripts are refused with a fixed text, without a wrapper.
        for (const QString name : {"run.cmd", "run.BAT", "x.ps1"}) {
            // These files are not created, so the refusal has to come from the name, whatever the
            // case of its suffix.
            ProcessRunRequest script = request({});
            script.program = m_dir.filePath(name);
            // Starts as the opposite of the expected value, so the check below proves that it was
            // really set.
            bool started = true;
            const ProcessRunResult result = runToEnd(runner, script, &started);
            QVERIFY(!started);
            QVERIFY2(result.error.contains("batch and PowerShell scripts are not supported"), qPrintable(result.error));
        }

        // A program that does not exist: reported once, through the signal.
        ProcessRunRequest absent = request({});
        absent.program = m_dir.filePath("no-such-program");
        bool started = false;
        const ProcessRunResult result = runToEnd(runner, absent, &started);
        QVERIFY(started);
        QVERIFY2(result.error.startsWith("failed to start process: "), qPrintable(result.error));
    }

    void everyRunHasACeiling()
    {
        ProcessRunner runner;
        // Neither value means "no limit". The armed time is read back, as waiting for the ceiling
        // would take too long.
        for (int timeout : {-1, 0}) {
            ProcessRunRequest r = request({"--sleep", "60000"});
            r.timeoutMs = timeout;
            QVERIFY(runner.start(r));
            QVERIFY(runner.isRunning());
            QCOMPARE(runner.armedTimeoutMs(), ProcessRunner::kRunCeilingMs);
            runner.cancelCurrent();
        }
        ProcessRunRequest r = request({"--sleep", "60000"});
        r.timeoutMs = 200;
        const ProcessRunResult result = runToEnd(runner, r);
        QCOMPARE(result.error, QStringLiteral("process timed out"));
        // The child was stopped before it could give a code of its own.
        QCOMPARE(result.exitCode, -1);
    }

    void cancelKillsTheTreeWithoutReport()
    {
        const QString pidFile = m_dir.filePath("tree.pids");
        QFile::remove(pidFile);
        const QString out = m_dir.filePath("cancel-out");
        QVERIFY(QDir().mkpath(out));
        QFile leftover(out + "/partial.txt");
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();

        ProcessRunner runner;
        QSignalSpy spy(&runner, &ProcessRunner::finished);
        ProcessRunRequest r = request({"--tree", "3", pidFile, "--sleep", "60000"});
        r.outputDirectory = out;
        r.ownedRoot = m_dir.path();
        r.clearOutputDirectory = false;
        QVERIFY(runner.start(r));
        const qint64 root = runner.currentPid();
        // Cancelling earlier could miss a child that has not yet written its pid, and the checks
        // below would not know of it.
        QTRY_COMPARE_WITH_TIMEOUT(pluginfakes::treePids(pidFile).size(), 3, 10000);
        QList<qint64> pids = pluginfakes::treePids(pidFile);
        pids << root;
        // Without this, a list of processes that were already dead would let the later check pass
        // for nothing.
        QVERIFY(pluginfakes::anyAlive(pids));

        runner.cancel(QUuid::createUuid()); // not the current run: nothing happens
        QVERIFY(runner.isRunning());
        runner.cancel(r.id);
        // The runner is free as soon as cancel() returns, while the processes get up to 5 seconds
        // to disappear.
        QVERIFY(!runner.isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!pluginfakes::anyAlive(pids), 5000);
        QVERIFY(QFile::exists(out + "/partial.txt")); // not asked to clear
        // Gives a report still waiting in the event queue the chance to show up before the count.
        QCoreApplication::processEvents();
        QCOMPARE(spy.size(), 0);
    }

    void newStartReplacesTheRun()
    {
        ProcessRunner runner;
        QSignalSpy spy(&runner, &ProcessRunner::finished);
        ProcessRunRequest first = request({"--sleep", "60000"});
        QVERIFY(runner.start(first));
        const qint64 firstPid = runner.currentPid();
        ProcessRunRequest second = request({"--exit", "0"});
        QVERIFY(runner.start(second));
        QVERIFY(spy.wait(10000));
        // One signal, bearing the second id, shows that the first run was dropped without a
        // report.
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().value<ProcessRunResult>().id, second.id);
        QTRY_VERIFY_WITH_TIMEOUT(!glim::platform::isOwnProcess(pid_t(firstPid)), 5000);
    }

    void destructionKillsSilently()
    {
        const QString pidFile = m_dir.filePath("dtor.pids");
        QFile::remove(pidFile);
        // Declared outside the block because the pid is needed after the runner is gone.
        qint64 root = 0;
        {
            ProcessRunner runner;
            QVERIFY(runner.start(request({"--tree", "2", pidFile, "--sleep", "60000"})));
            root = runner.currentPid();
            QTRY_COMPARE_WITH_TIMEOUT(pluginfakes::treePids(pidFile).size(), 2, 10000);
        }
        QList<qint64> pids = pluginfakes::treePids(pidFile);
        pids << root;
        QTRY_VERIFY_WITH_TIMEOUT(!pluginfakes::anyAlive(pids), 5000);
    }

    void textHelpers()
    {
        // Spaces at both ends go before counting: ten characters become six, of which three are
        // kept. In the next case four become two, which is within the limit, so nothing is added.
        QCOMPARE(truncateForLog("  abcdef  ", 3), QStringLiteral("abc...[truncated, 6 chars total]"));
        QCOMPARE(truncateForLog(" ab ", 3), QStringLiteral("ab"));
        QCOMPARE(summarizeOutput("a\nb"), QStringLiteral("a\nb"));
        // A single line of 500 characters is cut at 400 and gets a mark without a line count.
        QCOMPARE(summarizeOutput(QString(500, 'y')), QString(400, 'y') + "...[truncated]");
    }
};

GLIM_TEST_CLASS(TestProcessRunner)
#include "tst_processrunner.moc"
