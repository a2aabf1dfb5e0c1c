// The 7-Zip runner: how each run ends, what reaches the program and what comes back, with stand-in programs.
#include "services/sevenziprunner.h"
#include "support/flush.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <optional>

namespace {

using End = glim_core::sevenzip::Outcome::End;

QString writeStandIn(const QString& folder, const QByteArray& body)
{
    return glimtest::writeTestScript(QDir(folder).filePath(QStringLiteral("fake7z")), body);
}

} // namespace

class TstSevenZipRunner : public QObject {
    Q_OBJECT
private slots:
    void ends_data()
    {
        QTest::addColumn<QByteArray>("body"); // the stand-in's script; empty: no program at all
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<QString>("callerStops"); // "", "at start", "after output", "cancel at start"
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");
        const QStringList none;
        QTest::newRow("output in slices") << QByteArray("printf ab; sleep 0.1; printf cd") << none << 20000 << ""
                                          << int(End::Done) << 0 << QByteArray("abcd");
        QTest::newRow("arguments as given, never through a shell")
            << QByteArray("printf '%s|' \"$@\"") << QStringList{"x", "--", "a b", "$HOME;`id`"} << 20000 << ""
            << int(End::Done) << 0 << QByteArray("x|--|a b|$HOME;`id`|");
        // Standard input open would leave cat waiting until the limit.
        QTest::newRow("standard input closed")
            << QByteArray("cat; printf end") << none << 20000 << "" << int(End::Done) << 0 << QByteArray("end");
        QTest::newRow("exit code") << QByteArray("printf partial; exit 2") << none << 20000 << "" << int(End::Failed)
                                   << 2 << QByteArray("partial");
        QTest::newRow("killed by a signal")
            << QByteArray("kill -9 $$") << none << 20000 << "" << int(End::Failed) << -1 << QByteArray();
        QTest::newRow("past the time limit")
            << QByteArray("exec sleep 60") << none << 200 << "" << int(End::TimedOut) << -1 << QByteArray();
        QTest::newRow("stopped by the output's reader")
            << QByteArray("exec yes") << none << 20000 << "after output" << int(End::Stopped) << -1 << QByteArray();
        QTest::newRow("stopped before the output is read")
            << QByteArray("exec sleep 60") << none << 20000 << "at start" << int(End::Stopped) << -1 << QByteArray();
        QTest::newRow("cancelled") << QByteArray("exec sleep 60") << none << 20000 << "cancel at start"
                                   << int(End::Cancelled) << -1 << QByteArray();
        QTest::newRow("no program") << QByteArray() << none << 20000 << "" << int(End::NotStarted) << -1
                                    << QByteArray();
    }
    void ends()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, arguments);
        QFETCH(int, limitMs);
        QFETCH(QString, callerStops);
        QFETCH(int, end);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        QTemporaryDir dir;
        std::atomic_bool cancelled{false};
        QByteArray got;
        glim_core::sevenzip::Run run;
        run.program = body.isEmpty() ? dir.filePath(QStringLiteral("missing")) : writeStandIn(dir.path(), body);
        run.arguments = arguments;
        run.timeLimitMs = limitMs;
        run.cancelled = &cancelled;
        run.started = [&] {
            if (callerStops == QLatin1String("cancel at start"))
                cancelled = true;
            return callerStops != QLatin1String("at start");
        };
        run.output = [&](QByteArrayView chunk) {
            got.append(chunk);
            return callerStops != QLatin1String("after output") || got.isEmpty();
        };
        const glim_core::sevenzip::Outcome outcome = glim_core::sevenzip::run(run);
        QCOMPARE(int(outcome.end), end);
        QCOMPARE(outcome.exitCode, exitCode);
        QCOMPARE(outcome.ok(), end == int(End::Done));
        QCOMPARE(outcome.error.isEmpty(), end != int(End::NotStarted));
        if (callerStops.isEmpty())
            QCOMPARE(got, output);
    }

    // What a run may be given beyond its arguments, and what it keeps of its output.
    void options_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("option");
        QTest::addColumn<qint64>("bound");
        QTest::addColumn<int>("end");
        QTest::addColumn<QByteArray>("output"); // %DIR%: the run's folder
        QTest::addColumn<QByteArray>("errors");
        // The same program feeds the reading run: "feed" writes, the reader copies its standard input.
        const QByteArray piped("if [ \"$1\" = feed ]; then printf fed; else printf '<'; cat; printf '>'; fi");
        QTest::newRow("fed by a second run")
            << piped << "feed" << qint64(0) << int(End::Done) << QByteArray("<fed>") << QByteArray();
        QTest::newRow("not fed: input closed")
            << piped << "" << qint64(0) << int(End::Done) << QByteArray("<>") << QByteArray();
        QTest::newRow("output up to its bound kept")
            << QByteArray("printf abc; sleep 0.1; printf def") << "" << qint64(6) << int(End::Done)
            << QByteArray("abcdef") << QByteArray();
        QTest::newRow("output past its bound stops the run")
            << QByteArray("printf abcdef; exec sleep 60") << "" << qint64(5) << int(End::Stopped) << QByteArray()
            << QByteArray();
        QTest::newRow("endless output stopped")
            << QByteArray("exec yes") << "" << qint64(1 << 20) << int(End::Stopped) << QByteArray() << QByteArray();
        // A reader of the output gets every piece, in order, however the program writes it and ends.
        QByteArray pieces;
        for (int i = 0; i < 300; ++i)
            pieces += QByteArray::number(i) + ',';
        QTest::newRow("read in many small pieces")
            << QByteArray("i=0; while [ $i -lt 300 ]; do printf '%s,' $i; i=$((i+1)); done") << "reader"
            << qint64(1 << 20) << int(End::Done) << pieces << QByteArray();
        QTest::newRow("read up to an end right after a piece")
            << QByteArray("printf abc; sleep 0.1; printf def; exit 0") << "reader" << qint64(1 << 20) << int(End::Done)
            << QByteArray("abcdef") << QByteArray();
        QTest::newRow("reader stops the run")
            << QByteArray("exec yes") << "reader" << qint64(1 << 20) << int(End::Stopped) << QByteArray()
            << QByteArray();
        QTest::newRow("start of the errors kept")
            << QByteArray("printf out; printf oops >&2; exit 2") << "errors" << qint64(3) << int(End::Failed)
            << QByteArray("out") << QByteArray("oop");
        QTest::newRow("working folder") << QByteArray("printf %s \"$PWD\"") << "folder" << qint64(0) << int(End::Done)
                                        << QByteArray("%DIR%") << QByteArray();
        // The shell makes the file; the write past the limit ends the writer.
        QTest::newRow("file size limit") << QByteArray("exec head -c 100000 /dev/zero > big") << "file limit"
                                         << qint64(1000) << int(End::Failed) << QByteArray() << QByteArray();
        QTest::newRow("within the file size limit") << QByteArray("exec head -c 100000 /dev/zero > big") << "file limit"
                                                    << qint64(100000) << int(End::Done) << QByteArray() << QByteArray();
    }
    void options()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, option);
        QFETCH(qint64, bound);
        QFETCH(int, end);
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, errors);
        QTemporaryDir dir;
        glim_core::sevenzip::Run run;
        run.program = writeStandIn(dir.path(), body);
        run.arguments = {QStringLiteral("read")};
        run.timeLimitMs = 20000;
        run.workingDirectory = dir.path();
        run.keepOutputBytes = option == QLatin1String("file limit") ? 0 : (bound > 0 ? bound : 1024);
        if (option == QLatin1String("feed"))
            run.feedArguments = {QStringLiteral("feed")};
        if (option == QLatin1String("errors"))
            run.keepErrorBytes = bound;
        if (option == QLatin1String("file limit"))
            run.maxFileBytes = bound;
        QByteArray read;
        if (option == QLatin1String("reader")) {
            run.keepOutputBytes = 0;
            run.output = [&read, bound](QByteArrayView piece) {
                read += piece;
                return read.size() <= bound;
            };
        }
        const glim_core::sevenzip::Outcome outcome = glim_core::sevenzip::run(run);
        QCOMPARE(int(outcome.end), end);
        if (end != int(End::Stopped))
            QCOMPARE(run.output ? read : outcome.output, QByteArray(output).replace("%DIR%", dir.path().toUtf8()));
        QCOMPARE(outcome.errors, errors);
        if (option == QLatin1String("file limit"))
            QVERIFY(QFileInfo(dir.filePath(QStringLiteral("big"))).size() <= bound);
    }

    // How the feeding run ended, as it comes in after the reading run's exit: an end shortly after still counts (a
    // stream cut short must not pass as whole); one that never comes is ended; a run ended early ends it at once.
    void feedEnds_data()
    {
        QTest::addColumn<QByteArray>("feeder"); // what the feeding half does once its output is written and closed
        QTest::addColumn<QByteArray>("reader"); // what the reading half does once its input has ended
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("feedEnd");
        QTest::addColumn<int>("feedExitCode");
        using Feed = glim_core::sevenzip::Outcome::FeedEnd;
        QTest::newRow("clean exit") << QByteArray("exit 0") << QByteArray("exit 0") << int(End::Done)
                                    << int(Feed::Exited) << 0;
        QTest::newRow("error exit after the reader's")
            << QByteArray("sleep 0.3; exit 2") << QByteArray("exit 0") << int(End::Done) << int(Feed::Exited) << 2;
        QTest::newRow("killed by a signal after the reader's end")
            << QByteArray("sleep 0.3; kill -9 $$") << QByteArray("exit 0") << int(End::Done) << int(Feed::Crashed)
            << -1;
        QTest::newRow("never ends") << QByteArray("exec sleep 60") << QByteArray("exit 0") << int(End::Done)
                                    << int(Feed::Stopped) << -1;
        QTest::newRow("reader fails, feeder's end still told")
            << QByteArray("sleep 0.3; exit 2") << QByteArray("exit 1") << int(End::Failed) << int(Feed::Exited) << 2;
        QTest::newRow("reader past the time limit: feeder ended with it")
            << QByteArray("exec sleep 60") << QByteArray("exec sleep 60") << int(End::TimedOut) << int(Feed::Stopped)
            << -1;
    }
    void feedEnds()
    {
        QFETCH(QByteArray, feeder);
        QFETCH(QByteArray, reader);
        QFETCH(int, end);
        QFETCH(int, feedEnd);
        QFETCH(int, feedExitCode);
        QTemporaryDir dir;
        glim_core::sevenzip::Run run;
        run.program = writeStandIn(dir.path(), "if [ \"$1\" = feed ]; then printf fed; exec 1>&-; " + feeder +
                                                   "; fi\ncat >/dev/null; " + reader);
        run.arguments = {QStringLiteral("read")};
        run.feedArguments = {QStringLiteral("feed")};
        run.timeLimitMs = end == int(End::TimedOut) ? 1000 : 20000;
        const glim_core::sevenzip::Outcome outcome = glim_core::sevenzip::run(run);
        QCOMPARE(int(outcome.end), end);
        QCOMPARE(int(outcome.feedEnd), feedEnd);
        QCOMPARE(outcome.feedExitCode, feedExitCode);
    }

    // The run on a pool thread: its end comes back on the caller's thread, after the run's own end hook has seen the
    // same outcome on the pool thread; dropping the run cancels it, and a caller that has gone hears nothing (the hook
    // still sees the cancelled end).
    void started_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("caller"); // "waits", "drops the run", "goes"
        QTest::addColumn<int>("end");
        QTest::newRow("to its end") << QByteArray("printf ok") << "waits" << int(End::Done);
        QTest::newRow("dropped") << QByteArray("exec sleep 60") << "drops the run" << int(End::Cancelled);
        QTest::newRow("caller gone") << QByteArray("exec sleep 60") << "goes" << -1;
    }
    void started()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, caller);
        QFETCH(int, end);
        QTemporaryDir dir;
        glim_core::sevenzip::Run run;
        run.program = writeStandIn(dir.path(), body);
        run.keepOutputBytes = 1024;
        run.timeLimitMs = 60000;
        struct Hooked {
            std::atomic_int end{-1};
            std::atomic<QThread*> thread{nullptr};
            QByteArray output; // written before `end`
        };
        const auto hooked = std::make_shared<Hooked>();
        run.ended = [hooked](const glim_core::sevenzip::Outcome& outcome) {
            hooked->output = outcome.output;
            hooked->thread = QThread::currentThread();
            hooked->end = int(outcome.end);
        };
        auto* context = new QObject;
        std::optional<glim_core::sevenzip::Outcome> got;
        QThread* answeredOn = nullptr;
        int hookedBefore = -1;
        std::optional<glim_core::sevenzip::Pending> pending =
            glim_core::sevenzip::start(run, context, [&](const glim_core::sevenzip::Outcome& outcome) {
                got = outcome;
                answeredOn = QThread::currentThread();
                hookedBefore = hooked->end;
            });
        if (caller == QLatin1String("drops the run"))
            pending.reset();
        if (caller == QLatin1String("goes")) {
            delete context;
            context = nullptr;
            pending.reset();
            // The run is ended by the drop: the pool is idle long before the stand-in's minute is over.
            QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
            QVERIFY(glimtest::flushPostedEvents());
            QVERIFY(!got);
            QCOMPARE(hooked->end.load(), int(End::Cancelled));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 20000);
        QCOMPARE(int(got->end), end);
        QCOMPARE(answeredOn, QThread::currentThread());
        QCOMPARE(hookedBefore, end);
        QVERIFY(hooked->thread.load() != QThread::currentThread());
        QCOMPARE(hooked->output, got->output);
        if (end == int(End::Done))
            QCOMPARE(got->output, QByteArray("ok"));
        delete context;
    }

    // Both halves of a run get the child set-up: a group of their own, the run's limits (the memory asked for, the
    // processor time of the time limit on every core, the file size), and a cancel ends what each started.
    void childSetUp()
    {
        QTemporaryDir dir;
        const QByteArray report = "[ \"$(cut -d' ' -f5 /proc/$$/stat)\" = $$ ] && printf 'own group '; "
                                  "printf '%s %s %s ' $(ulimit -v) $(ulimit -t) $(ulimit -f)";
        glim_core::sevenzip::Run run;
        // The feeding half's output ends once it has reported, so that the reading half's report follows.
        run.program = writeStandIn(dir.path(), "if [ \"$1\" = feed ]; then " + report +
                                                   "; sleep 60 >/dev/null & echo $! > feeder; exec >&-; wait; fi\n"
                                                   "cat; " +
                                                   report + "; sleep 60 >/dev/null & echo $! > reader; wait");
        run.arguments = {QStringLiteral("read")};
        run.feedArguments = {QStringLiteral("feed")};
        run.workingDirectory = dir.path();
        run.timeLimitMs = 30000;
        run.maxAddressSpace = 768ll << 20;
        run.maxFileBytes = 1 << 20;
        run.keepOutputBytes = 1024;
        std::atomic_bool cancelled{false};
        run.cancelled = &cancelled;
        const QString feeder = dir.filePath(QStringLiteral("feeder"));
        const QString reader = dir.filePath(QStringLiteral("reader"));
        const auto pidIn = [](const QString& file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
        };
        std::optional<glim_core::sevenzip::Outcome> outcome;
        std::unique_ptr<QThread> thread(QThread::create([&] { outcome = glim_core::sevenzip::run(run); }));
        thread->start();
        QTRY_VERIFY_WITH_TIMEOUT(pidIn(feeder) > 0 && pidIn(reader) > 0, 20000);
        const qint64 sleepers[] = {pidIn(feeder), pidIn(reader)};
        cancelled = true;
        QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 20000);
        QCOMPARE(int(outcome->end), int(End::Cancelled));
        const QByteArray limits = QStringLiteral("own group %1 %2 2048 ")
                                      .arg(768 * 1024)
                                      .arg(30 * qMax(1, QThread::idealThreadCount()) + 1)
                                      .toUtf8();
        QCOMPARE(outcome->output, limits + limits);
        for (const qint64 pid : sleepers)
            QTRY_VERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
    }

    // What a run's end says of its process, for the log: the error it reported and how it ended; and, while a run
    // started on the pool goes on, whether its program runs.
    void processEnds_data()
    {
        QTest::addColumn<QByteArray>("body"); // empty: no program at all
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("status");
        QTest::newRow("exit") << QByteArray("exit 3") << false << int(QProcess::UnknownError)
                              << int(QProcess::NormalExit);
        QTest::newRow("crash") << QByteArray("kill -SEGV $$") << false << int(QProcess::Crashed)
                               << int(QProcess::CrashExit);
        QTest::newRow("killed on cancel")
            << QByteArray("exec sleep 60") << true << int(QProcess::Crashed) << int(QProcess::CrashExit);
        QTest::newRow("no program") << QByteArray() << false << int(QProcess::FailedToStart)
                                    << int(QProcess::NormalExit);
    }
    void processEnds()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, cancel);
        QFETCH(int, error);
        QFETCH(int, status);
        QTemporaryDir dir;
        glim_core::sevenzip::Run run;
        run.program = body.isEmpty() ? dir.filePath(QStringLiteral("missing")) : writeStandIn(dir.path(), body);
        run.timeLimitMs = 60000;
        QObject context;
        std::optional<glim_core::sevenzip::Outcome> got;
        glim_core::sevenzip::Pending pending = glim_core::sevenzip::start(
            run, &context, [&](const glim_core::sevenzip::Outcome& outcome) { got = outcome; });
        QVERIFY(pending.isActive());
        if (cancel) {
            QTRY_VERIFY_WITH_TIMEOUT(pending.isRunning(), 20000);
            pending.cancel();
        }
        QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 20000);
        QVERIFY(!pending.isActive());
        QVERIFY(!pending.isRunning());
        QCOMPARE(int(got->processError), error);
        QCOMPARE(int(got->exitStatus), status);
        QCOMPARE(got->ran(), !body.isEmpty());
    }

    // The program a run without one of its own runs: the bundled one beside the programs.
    void program()
    {
        const QString bundled = glim_core::sevenzip::program();
        QCOMPARE(bundled, QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/7z"));
        QVERIFY(QFileInfo(bundled).isExecutable());
        glim_core::sevenzip::Run run;
        run.arguments = {QStringLiteral("i")};
        run.keepOutputBytes = 1 << 20;
        const glim_core::sevenzip::Outcome outcome = glim_core::sevenzip::run(run);
        QVERIFY(outcome.ok());
        QVERIFY(outcome.output.contains("7-Zip"));
    }
};

GLIM_TEST_CLASS(TstSevenZipRunner)
#include "tst_sevenziprunner.moc"
