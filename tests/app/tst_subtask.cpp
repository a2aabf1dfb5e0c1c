/*
 * Runs real programs through SubTask and follows their life in the [proc] log lines, which a
 * message handler gathers in g_lines; init() empties that list and installs the handler before
 * every test. The cases go from a plain exit through crash, failed start and requested end to the
 * quitting of the application, which marks the whole process. Two more drive an AbstractWorker,
 * once on a thread of its own and once directly. Most waits let events run, because a task's
 * finish and its own deletion arrive through them.
 */
#include "platform/boundedchild.h"
#include "platform/childprocess.h"
#include "platform/core/processes.h"
#include "services/abstractworker.h"
#include "services/subtask.h"
#include "support/flush.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

#include <unistd.h>

namespace {
QStringList g_lines;
// Messages without the prefix are swallowed while this handler is installed.
void capture(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    if (msg.startsWith("[proc]"))
        g_lines << msg;
}

// Sends back its path and the address of the thread run() was on, joined by a bar, so that a test
// can tell where the work happened. With `bare` set, the signal goes out without an argument.
class EchoWorker : public AbstractWorker {
    Q_OBJECT
public:
    bool bare = false;
    void run() override
    {
        if (bare)
            emit sigFinished();
        else
            emit sigFinished(QVariant(path() + "|" + QString::number(quintptr(QThread::currentThread()))));
    }
};
} // namespace

class TstSubTask : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        g_lines.clear();
        qInstallMessageHandler(capture);
    }
    void cleanup() { qInstallMessageHandler(nullptr); }

    void lifeLinesInOrder()
    {
        // A QPointer turns null when its object dies, so a task that deletes itself can be watched
        // without touching freed memory.
        QPointer<SubTask> task = new SubTask("hash", true);
        task->setProgram("/bin/sh");
        task->setArguments({"-c", "exit 3"});
        QSignalSpy finished(task.data(), &QProcess::finished);
        task->run();
        QVERIFY(finished.wait(5000));
        QTRY_VERIFY(task.isNull()); // deleted after the finish
        QCOMPARE(g_lines.size(), 5);
        QVERIFY(g_lines[0].startsWith("[proc] SubTask(0x") && g_lines[0].endsWith("\"hash\""));
        QCOMPARE(g_lines[1], QString("[proc] \"hash\" started"));
        QVERIFY2(g_lines[2].startsWith("[proc] \"hash\" finished with 3 QProcess::NormalExit "),
                 qPrintable(g_lines[2]));
        QVERIFY(g_lines[2].endsWith(" ms"));
        QVERIFY(g_lines[3].startsWith("[proc] ~ SubTask(0x"));
        QVERIFY(!g_lines[3].endsWith(" -1 ms"));
        QCOMPARE(g_lines[4], QString("[proc] \"hash\" destroyed"));
    }

    void finishTimeCountsTheRun()
    {
        SubTask task("sleep", false);
        task.setProgram("/bin/sleep");
        task.setArguments({"0.3"});
        QSignalSpy finished(&task, &QProcess::finished);
        task.run();
        QVERIFY(finished.wait(5000));
        const QString line = g_lines.last();
        // The second word from the end is the number: "... 304 ms" gives 304. The bound of 250
        // leaves room below the 300 ms slept.
        const qint64 ms = line.section(' ', -2, -2).toLongLong();
        QVERIFY2(ms >= 250, qPrintable(line));
    }

    void destructorCountsFromTheFinish()
    {
        auto* task = new SubTask("short", false);
        task->setProgram("/bin/sleep");
        task->setArguments({"0.3"});
        QSignalSpy finished(task, &QProcess::finished);
        QElapsedTimer total;
        total.start();
        task->run();
        QVERIFY(finished.wait(5000));
        delete task;
        const qint64 all = total.elapsed();
        // The last line is the destroyed notice; the one before it comes from the destructor.
        const QString line = g_lines.at(g_lines.size() - 2);
        QVERIFY2(line.startsWith("[proc] ~ SubTask("), qPrintable(line));
        // The 300 ms the program ran lie before the finish: a count from the start would include them.
        const qint64 ms = line.section(' ', -2, -2).toLongLong();
        // With 320 ms in all, at most 21 may be logged, while a count from the start would give
        // about 320. The 1 allows for times cut to whole milliseconds, and the lower bound
        // excludes the -1 of a task that never ran.
        QVERIFY2(ms >= 0 && ms <= all - 300 + 1, qPrintable(QStringLiteral("%1 (all %2 ms)").arg(line).arg(all)));
    }

    void neverStartedLogsMinusOne()
    {
        {
            // The inner block destroys the task before the lines are counted. Three remain, as
            // there is no start and no finish to log.
            SubTask task("idle", true);
        }
        QCOMPARE(g_lines.size(), 3);
        QVERIFY(g_lines[1].endsWith(" -1 ms"));
        QCOMPARE(g_lines[2], QString("[proc] \"idle\" destroyed"));
    }

    void withoutAutoDeleteStays()
    {
        QPointer<SubTask> task = new SubTask("keep", false);
        task->setProgram("/bin/true");
        QSignalSpy finished(task.data(), &QProcess::finished);
        task->run();
        QVERIFY(finished.wait(5000));
        QVERIFY(glimtest::flushPostedEvents());
        // Ordinary event processing may leave a deleteLater() pending at this level, so deferred
        // deletions are delivered explicitly. Otherwise the task could look alive merely because
        // its deletion was still waiting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!task.isNull());
        delete task;
    }

    void failedStartStillDeletesItself()
    {
        QPointer<SubTask> task = new SubTask("missing", true);
        task->setProgram("/nonexistent/program");
        // QProcess emits no finished() when a program can't be started, only errorOccurred(), so
        // the deletion has to follow from the error as well.
        QSignalSpy error(task.data(), &QProcess::errorOccurred);
        task->run();
        QTRY_VERIFY(!error.isEmpty());
        QTRY_VERIFY(task.isNull());
        QVERIFY(g_lines.last().endsWith("\"missing\" destroyed"));
    }

    void crashDeletesLikeAnExit()
    {
        QPointer<SubTask> task = new SubTask("crash", true);
        task->setProgram("/bin/sh");
        // The shell ends itself by a signal, which QProcess reports as CrashExit.
        task->setArguments({"-c", "kill -SEGV $$"});
        task->run();
        QTRY_VERIFY_WITH_TIMEOUT(task.isNull(), 5000);
        QVERIFY(g_lines.join('\n').contains("QProcess::CrashExit"));
    }

    // A task ended because its work is no longer wanted is no crash, in its state or in the log.
    void endedOnRequestIsNoCrash()
    {
        SubTask task("hash", false);
        task.setProgram("/bin/sleep");
        task.setArguments({"60"});
        QSignalSpy finished(&task, &QProcess::finished);
        task.end(); // not running yet: nothing to end
        QVERIFY(!task.endedOnRequest());
        task.run();
        // Without this wait the request could come too early and have no effect, like the one
        // above.
        QVERIFY(task.waitForStarted(5000));
        task.end();
        QVERIFY(finished.wait(10000));
        QVERIFY(task.endedOnRequest());
        const QString log = g_lines.join('\n');
        QVERIFY2(log.contains("[proc] \"hash\" ended on request after "), qPrintable(log));
        QVERIFY(!log.contains("CrashExit"));
    }

    // Every task gets the child set-up: its own group and the limits set, and ending it ends what it started.
    void childSetUpAndGroupEnd()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath("sleeper");
        SubTask task("archive", false);
        glim::platform::ChildLimits limits;
        limits.maxAddressSpace = 512ll * 1024 * 1024;
        task.setLimits(limits);
        task.setProgram("/bin/sh");
        // Field 5 of /proc/PID/stat is the process group; when it equals the shell's own pid, the
        // shell leads its group. ulimit -v prints KiB, so 512 MiB shows as 524288. The final wait
        // keeps the shell running until it is ended.
        task.setArguments({"-c", QStringLiteral("[ \"$(cut -d' ' -f5 /proc/$$/stat)\" = $$ ] && echo own group; "
                                                "ulimit -v; sleep 60 & echo $! > '%1'; wait")
                                     .arg(pidFile)});
        task.run();
        // The redirection creates the file before the pid is in it, so its size is awaited rather
        // than its existence.
        QTRY_VERIFY(QFileInfo(pidFile).size() > 0);
        QFile f(pidFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const qint64 sleeper = f.readAll().trimmed().toLongLong();
        QVERIFY(glim::platform::isChildAlive(sleeper));
        task.end();
        QVERIFY(task.waitForFinished(10000));
        QCOMPARE(task.readAllStandardOutput(), QByteArray("own group\n524288\n"));
        // The sleeper is the shell's child, not the test's, so waitForFinished() says nothing
        // about it and its end is polled for.
        QTRY_VERIFY(!glim::platform::isChildAlive(sleeper));
    }

    void argumentsAreNotInterpretedByAShell()
    {
        SubTask task("echo", false);
        task.setProgram("/bin/echo");
        task.setArguments({"$HOME;", "`id`", "a b"});
        task.run();
        QVERIFY(task.waitForFinished(5000));
        QCOMPARE(task.readAllStandardOutput(), QByteArray("$HOME; `id` a b\n"));
    }

    void workerOnItsThread()
    {
        EchoWorker worker;
        worker.setPath("/some/file");
        QThread thread;
        worker.moveToThread(&thread);
        // started() is emitted in the new thread, where the worker now lives, so the automatic
        // connection calls run() there.
        connect(&thread, &QThread::started, &worker, &AbstractWorker::run);
        QSignalSpy spy(&worker, &AbstractWorker::sigFinished);
        thread.start();
        QVERIFY(spy.wait(5000));
        thread.quit();
        thread.wait();
        worker.moveToThread(QThread::currentThread());
        const QString result = spy.at(0).at(0).toString();
        QVERIFY(result.startsWith("/some/file|"));
        QVERIFY(result != "/some/file|" + QString::number(quintptr(QThread::currentThread())));
    }

    void bareFinishDeliversInvalidVariant()
    {
        EchoWorker worker;
        worker.bare = true;
        QSignalSpy spy(&worker, &AbstractWorker::sigFinished);
        worker.run();
        QCOMPARE(spy.size(), 1);
        QVERIFY(!spy.at(0).at(0).value<QVariant>().isValid());
    }

    // Quitting ends every task's program with its group and says so first, so that its death reads as no crash; the
    // same end cancels a bounded run in progress and every later one, and ends the waiting spare. Last: the
    // application quits once here, and the flag stays.
    void programsEndWithTheApplication()
    {
        using glim::platform::BoundedChildResult;
        QVERIFY(!SubTask::endedWithTheProgram());
        SubTask task("sleeper", false);
        task.setProgram("/bin/sleep");
        task.setArguments({"60"});
        task.run();
        QVERIFY(task.waitForStarted(5000));
        bool flagAtEnd = false;
        // Keeps the flag as it stood at the finish; a look after exec() alone would not show that
        // it was set first.
        connect(&task, &QProcess::finished, &task, [&] { flagAtEnd = SubTask::endedWithTheProgram(); });

        SubTask parent("parent", false);
        parent.setProgram("/bin/sh");
        // The shell prints the pid of its background sleep, giving the test a grandchild whose end
        // shows that the whole group went.
        parent.setArguments({"-c", "sleep 60 & echo $!; wait"});
        parent.run();
        QVERIFY(parent.waitForReadyRead(5000));
        const qint64 grandchild = parent.readAllStandardOutput().trimmed().toLongLong();
        QVERIFY(glim::platform::isChildAlive(grandchild));

        glim::platform::BoundedChildLimits limits;
        glim::platform::BoundedChildSpare keeper("/bin/cat", {}, limits);
        QCOMPARE(keeper.run("a", limits).output, QByteArray("a"));
        QTRY_VERIFY(keeper.sparePid() != 0);
        const qint64 spare = keeper.sparePid();
        std::atomic<int> runEnd{-1};
        // The result is known only once the run has ended, so it gets a thread of its own; runEnd
        // stays -1 until then.
        std::thread running(
            [&] { runEnd = int(glim::platform::runBoundedChild("/bin/sleep", {"60"}, {}, limits).end); });
        // The run's child is up: the two tasks, the spare and it.
        const auto children = [] {
            int n = 0;
            // Direct children only: the sleep started by the parent task's shell has that shell as
            // its parent and is not counted.
            for (const glim::platform::ProcessInfo& p : glim::platform::listProcesses())
                n += p.parentPid == ::getpid();
            return n;
        };
        // Quitting before the run's child is up could test a later run being refused instead of
        // one in progress being cancelled.
        QTRY_COMPARE(children(), 4);

        // quit() has no effect while no event loop runs, so the timer calls it from inside exec().
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        QVERIFY(SubTask::endedWithTheProgram());
        QVERIFY(task.waitForFinished(10000));
        QVERIFY(parent.waitForFinished(10000));
        QTRY_VERIFY(runEnd.load() != -1);
        running.join();
        QVERIFY(flagAtEnd);
        // The process state still tells of the signal; it is the log, checked below, that does not
        // call it a crash.
        QCOMPARE(task.exitStatus(), QProcess::CrashExit);
        QTRY_VERIFY(!glim::platform::isChildAlive(grandchild));
        QCOMPARE(runEnd.load(), int(BoundedChildResult::End::Cancelled));
        QCOMPARE(keeper.sparePid(), 0);
        QVERIFY(!glim::platform::isChildAlive(spare));
        QCOMPARE(int(keeper.run("b", limits).end), int(BoundedChildResult::End::Cancelled));
        QCOMPARE(int(glim::platform::runBoundedChild("/bin/cat", {}, "c", limits).end),
                 int(BoundedChildResult::End::Cancelled));
        const QString log = g_lines.join('\n');
        QVERIFY(log.contains("ending with the program \"/bin/sleep\""));
        QVERIFY2(log.contains("[proc] \"sleeper\" ended with the program after "), qPrintable(log));
        QVERIFY(!log.contains("CrashExit"));
    }
};

GLIM_TEST_CLASS(TstSubTask)
#include "tst_subtask.moc"
