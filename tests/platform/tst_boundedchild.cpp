// The bounded child runner: how each way a child can end is told, its input and output, the limits it runs under,
// a run stopped by its caller, and a wait on the child that fails; the spare started ahead: taken by the next run, its
// limits counted from its input, replaced by a fresh start when it died, ended when unused and with its keeper, and
// ended with the children it watches when its keeper's wait fails.

#include "platform/boundedchild.h"
#include "platform/core/processes.h"
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QDir>
#include <QSet>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <poll.h>

#include <sys/resource.h>
#include <unistd.h>

using glim::platform::BoundedChildLimits;
using glim::platform::BoundedChildResult;
using End = BoundedChildResult::End;

Q_DECLARE_METATYPE(End)

namespace {

// Reaped (not left a zombie) or never there.
bool reaped(qint64 pid)
{
    return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// The processor time of this process's children that have been reaped, in seconds.
double reapedChildrenCpu()
{
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// No live process, zombies included, in process group `group`.
bool groupGone(qint64 group)
{
    for (const glim::platform::ProcessInfo& p : glim::platform::listProcesses()) {
        if (p.processGroup == group)
            return false;
    }
    return true;
}

// A wait that works as poll(2) until `fail` holds, then fails as the kernel does without memory.
glim::platform::BoundedChildPoll failingPoll(std::function<bool()> fail)
{
    return [fail = std::move(fail)](pollfd* fds, unsigned long count, int timeoutMs) {
        if (fail()) {
            errno = ENOMEM;
            return -1;
        }
        return ::poll(fds, nfds_t(count), timeoutMs);
    };
}

BoundedChildLimits spareLimits(int cpuSeconds = 5)
{
    BoundedChildLimits limits;
    limits.maxAddressSpace = 256ll * 1024 * 1024;
    limits.cpuSeconds = cpuSeconds;
    limits.maxOutputBytes = 1000;
    return limits;
}

} // namespace

class TstBoundedChild : public QObject {
    Q_OBJECT
private slots:
    void endsTold_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("cpuSeconds");
        QTest::addColumn<qint64>("maxOutput");
        QTest::addColumn<int>("wallMs");
        QTest::addColumn<End>("end");
        QTest::addColumn<int>("codeOrSignal");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("exit code") << "exit 3" << QByteArray() << 5 << qint64(1000) << 0 << End::Exited << 3
                                   << QByteArray();
        QTest::newRow("input to output") << "cat" << QByteArray("hello\n") << 5 << qint64(1000) << 0 << End::Exited
                                         << 0 << QByteArray("hello\n");
        QTest::newRow("the limits it runs under")
            << "ulimit -v; ulimit -t; echo $MALLOC_ARENA_MAX" << QByteArray() << 3 << qint64(1000) << 0
            << End::Exited << 0 << QByteArray("262144\n3\n2\n");
        QTest::newRow("crash") << "kill -SEGV $$" << QByteArray() << 5 << qint64(1000) << 0 << End::Signalled
                               << int(SIGSEGV) << QByteArray();
        QTest::newRow("processor time") << "while :; do :; done" << QByteArray() << 1 << qint64(1000) << 0
                                        << End::CpuLimit << 0 << QByteArray();
        QTest::newRow("too much output") << "yes" << QByteArray() << 5 << qint64(1000) << 0 << End::OutputLimit
                                         << 0 << QByteArray();
        QTest::newRow("deadline") << "sleep 30" << QByteArray() << 5 << qint64(1000) << 200 << End::TimedOut << 0
                                  << QByteArray();
    }
    void endsTold()
    {
        QFETCH(QString, script);
        QFETCH(QByteArray, input);
        QFETCH(int, cpuSeconds);
        QFETCH(qint64, maxOutput);
        QFETCH(int, wallMs);
        QFETCH(End, end);
        QFETCH(int, codeOrSignal);
        QFETCH(QByteArray, output);
        BoundedChildLimits limits;
        limits.maxAddressSpace = 256ll * 1024 * 1024;
        limits.cpuSeconds = cpuSeconds;
        limits.maxOutputBytes = maxOutput;
        limits.wallMs = wallMs;
        const BoundedChildResult r =
            glim::platform::runBoundedChild(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, input, limits);
        QCOMPARE(int(r.end), int(end));
        if (end == End::Exited)
            QCOMPARE(r.exitCode, codeOrSignal);
        if (end == End::Signalled)
            QCOMPARE(r.signal, codeOrSignal);
        if (end == End::OutputLimit)
            QVERIFY(r.output.size() <= maxOutput);
        else
            QCOMPARE(r.output, output);
    }

    // A child holds its standard input, output and error, and what this process was handed itself to pass on;
    // nothing that starting it opened.
    void noStrayDescriptor()
    {
        QSet<QString> expected{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
        const QStringList own = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System);
        for (const QString& name : own) {
            const int flags = ::fcntl(name.toInt(), F_GETFD);
            if (name.toInt() > 2 && flags >= 0 && !(flags & FD_CLOEXEC))
                expected << name;
        }
        // The shell's own, not those of the ls it starts.
        const BoundedChildResult r = glim::platform::runBoundedChild(
            QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("ls /proc/$$/fd; exit 0")}, {}, {});
        QCOMPARE(int(r.end), int(End::Exited));
        const QStringList listed = QString::fromLatin1(r.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(QSet<QString>(listed.begin(), listed.end()), expected);
    }

    void missingProgram()
    {
        const BoundedChildResult r = glim::platform::runBoundedChild(QStringLiteral("/nonexistent/program"), {}, {}, {});
        QCOMPARE(int(r.end), int(End::NotStarted));
    }

    void cancelKillsTheGroup()
    {
        // The child and what it started in its group end as soon as the caller no longer wants them.
        QTemporaryDir dir;
        const QString pidFile = dir.filePath("sleeper");
        std::atomic_bool cancel{false};
        BoundedChildResult r;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            r = glim::platform::runBoundedChild(
                QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("sleep 30 & echo $! > '%1'; wait").arg(pidFile)}, {}, {},
                &cancel);
        }));
        thread->start();
        QTRY_VERIFY(QFileInfo(pidFile).size() > 0);
        QFile f(pidFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const pid_t sleeper = pid_t(f.readAll().trimmed().toInt());
        QVERIFY(sleeper > 0);
        cancel.store(true);
        QTRY_VERIFY(thread->isFinished());
        QCOMPARE(int(r.end), int(End::Cancelled));
        QTRY_VERIFY(!glim::platform::isOwnProcess(sleeper));
    }

    // A run whose wait on its child fails can't tell the child's end any more: it kills the child's group, reaps the
    // child and says it failed, fresh and on a spare alike (it used to report a clean exit and leave the child).
    void failedWaitKillsAndFails_data()
    {
        QTest::addColumn<bool>("onSpare");
        QTest::newRow("fresh start") << false;
        QTest::newRow("on the spare") << true;
    }
    void failedWaitKillsAndFails()
    {
        QFETCH(bool, onSpare);
        QTemporaryDir dir;
        const QString pidFile = dir.filePath("sleeper");
        // Writes nothing and never ends by itself: only a wait that works can tell what it does.
        const QString script = QStringLiteral("read go; sleep 30 & echo $! > '%1'; wait").arg(pidFile);
        std::atomic_bool failing{false};
        const auto poll = failingPoll([&] { return failing.load() && QFileInfo(pidFile).size() > 0; });
        BoundedChildResult r;
        if (onSpare) {
            glim::platform::BoundedChildSpare keeper(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script},
                                                     spareLimits(), 60000, poll);
            // The first run asks for the spare; its sleeper is ended with it.
            BoundedChildLimits quick = spareLimits();
            quick.wallMs = 100;
            QCOMPARE(int(keeper.run("go\n", quick).end), int(End::TimedOut));
            QVERIFY(QFile::remove(pidFile));
            QTRY_VERIFY(keeper.sparePid() != 0);
            const qint64 spare = keeper.sparePid();
            failing.store(true);
            r = keeper.run("go\n", spareLimits());
            QCOMPARE(r.pid, spare);
        } else {
            failing.store(true);
            r = glim::platform::runBoundedChild(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, "go\n",
                                                spareLimits(), nullptr, poll);
        }
        QCOMPARE(int(r.end), int(End::Failed));
        QVERIFY(reaped(r.pid));
        QTRY_VERIFY(groupGone(r.pid));
    }

    // The keeper's own wait failing: it can't see its spare die or an answered child end any more, so it ends them
    // and keeps no more spares; runs go on, started afresh, and reap their own children.
    void failedKeeperWaitEndsItsChildren()
    {
        const std::thread::id runs = std::this_thread::get_id();
        std::atomic_bool failing{false};
        glim::platform::BoundedChildSpare keeper(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("read x; echo answer; exec >&-; sleep 30")}, spareLimits(), 60000,
            failingPoll([&] { return failing.load() && std::this_thread::get_id() != runs; }));
        const auto whole = [](const QByteArray& out) { return out == "answer\n"; };
        QCOMPARE(int(keeper.run("x\n", spareLimits(), nullptr, whole).end), int(End::WholeAnswer));
        QTRY_VERIFY(keeper.sparePid() != 0);
        const qint64 spare = keeper.sparePid();
        failing.store(true);
        // Other limits than the spare's: started afresh, its answered child handed to the keeper, which wakes.
        BoundedChildLimits other = spareLimits();
        other.maxAddressSpace = 128ll * 1024 * 1024;
        const BoundedChildResult handed = keeper.run("x\n", other, nullptr, whole);
        QCOMPARE(int(handed.end), int(End::WholeAnswer));
        QTRY_VERIFY(reaped(spare));
        QTRY_VERIFY(reaped(handed.pid));
        QCOMPARE(keeper.sparePid(), 0);
        // No spare any more: a run starts afresh and its child is reaped before it returns.
        const BoundedChildResult later = keeper.run("x\n", spareLimits(), nullptr, whole);
        QCOMPARE(int(later.end), int(End::WholeAnswer));
        QVERIFY(later.pid != spare);
        QVERIFY(reaped(later.pid));
        QCOMPARE(keeper.sparePid(), 0);
    }

    void spareTakesTheNextRun()
    {
        // The first run starts afresh and asks for a spare; the next runs on it, under the same limits, and its
        // replacement waits in turn. Only one waits at a time.
        const QString script = QStringLiteral("read line; echo \"$line\"; ulimit -v; "
                                              "[ \"$(cut -d' ' -f5 /proc/$$/stat)\" = $$ ] && echo own group");
        glim::platform::BoundedChildSpare keeper(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script},
                                                 spareLimits());
        QCOMPARE(keeper.sparePid(), 0);
        const BoundedChildResult first = keeper.run("one\n", spareLimits());
        QCOMPARE(int(first.end), int(End::Exited));
        QCOMPARE(first.output, QByteArray("one\n262144\nown group\n"));
        QTRY_VERIFY(keeper.sparePid() != 0);
        const qint64 spare = keeper.sparePid();
        QVERIFY(spare != first.pid);
        const BoundedChildResult second = keeper.run("two\n", spareLimits());
        QCOMPARE(second.pid, spare);
        QCOMPARE(int(second.end), int(End::Exited));
        QCOMPARE(second.output, QByteArray("two\n262144\nown group\n"));
        QVERIFY(reaped(spare));
        QTRY_VERIFY(keeper.sparePid() != 0 && keeper.sparePid() != spare);
        const auto children = [] {
            int n = 0;
            for (const glim::platform::ProcessInfo& p : glim::platform::listProcesses())
                n += p.parentPid == ::getpid();
            return n;
        };
        QTRY_COMPARE(children(), 1);
        // A run under other limits than the spare's starts afresh and leaves the spare waiting.
        BoundedChildLimits other = spareLimits();
        other.maxAddressSpace = 128ll * 1024 * 1024;
        const qint64 waiting = keeper.sparePid();
        const BoundedChildResult fresh = keeper.run("three\n", other);
        QCOMPARE(fresh.output, QByteArray("three\n131072\nown group\n"));
        QVERIFY(fresh.pid != waiting);
        QCOMPARE(keeper.sparePid(), waiting);
    }

    void deadSpareGivesWayToAFreshStart()
    {
        glim::platform::BoundedChildSpare keeper(QStringLiteral("/bin/cat"), {}, spareLimits());
        QCOMPARE(keeper.run("a", spareLimits()).output, QByteArray("a"));
        QTRY_VERIFY(keeper.sparePid() != 0);
        const qint64 spare = keeper.sparePid();
        QVERIFY(glimtest::holdFound(spare, QStringLiteral("cat")).signal(SIGKILL));
        // Seen and reaped while nobody runs.
        QTRY_VERIFY(keeper.sparePid() != spare);
        QTRY_VERIFY(reaped(spare));
        const BoundedChildResult r = keeper.run("b", spareLimits());
        QCOMPARE(int(r.end), int(End::Exited));
        QCOMPARE(r.output, QByteArray("b"));
        QVERIFY(r.pid != spare);
        QTRY_VERIFY(keeper.sparePid() != 0);
    }

    void spareLimitsCountFromItsInput_data()
    {
        // Perl (of the base system) reads its own processor time. Each script marks when its set-up is done; its
        // first input only asks for the spare.
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("end");
        QTest::addColumn<QByteArray>("output");
        const QString cpu = "sub cpu { my @t = times; $t[0] + $t[1] } sub burn { my $end = cpu() + $_[0]; "
                            "while (cpu() < $end) { for (1..20000) {} } } ";
        const QString ready = "open(F, '>', \"$ARGV[0].$$\"); close F; $_ = <STDIN>; exit 0 if /first/; ";
        QTest::newRow("set-up of most of the budget leaves it whole")
            << cpu + "burn(0.7); " + ready + "burn(0.6); print \"done\\n\"" << int(End::Exited)
            << QByteArray("done\n");
        QTest::newRow("a runaway is stopped at its budget")
            << cpu + ready + "1 while 1" << int(End::CpuLimit) << QByteArray();
    }
    void spareLimitsCountFromItsInput()
    {
        QFETCH(QString, script);
        QFETCH(int, end);
        QFETCH(QByteArray, output);
        QTemporaryDir dir;
        const QString ready = dir.filePath("ready");
        glim::platform::BoundedChildSpare keeper(QStringLiteral("/usr/bin/perl"),
                                                 {QStringLiteral("-e"), script, ready}, spareLimits(1));
        QCOMPARE(int(keeper.run("first\n", spareLimits(1)).end), int(End::Exited));
        QTRY_VERIFY(keeper.sparePid() != 0);
        const qint64 spare = keeper.sparePid();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ready + "." + QString::number(spare)), 20000);
        const double before = reapedChildrenCpu();
        const BoundedChildResult r = keeper.run("go\n", spareLimits(1));
        const double used = reapedChildrenCpu() - before;
        QCOMPARE(r.pid, spare);
        QCOMPARE(int(r.end), end);
        QCOMPARE(r.output, output);
        // A runaway gets its budget from its input, not the margin its set-up had.
        QVERIFY2(used < 2.5, qPrintable(QString::number(used)));
    }

    void wholeAnswerEndsTheRun_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("end");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("whole answer, then a slow end")
            << "read x; echo answer; exec >&-; sleep 1" << int(End::WholeAnswer) << QByteArray("answer\n");
        QTest::newRow("output ended short of an answer")
            << "read x; echo ans; exit 3" << int(End::Exited) << QByteArray("ans\n");
        QTest::newRow("crash after a whole answer is still the answer")
            << "read x; echo answer; exec >&-; kill -SEGV $$" << int(End::WholeAnswer) << QByteArray("answer\n");
    }
    void wholeAnswerEndsTheRun()
    {
        // Fresh and on the spare: the run returns with a whole answer, and the child is reaped when it ends.
        QFETCH(QString, script);
        QFETCH(int, end);
        QFETCH(QByteArray, output);
        glim::platform::BoundedChildSpare keeper(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script},
                                                 spareLimits());
        const auto whole = [](const QByteArray& out) { return out == "answer\n"; };
        const BoundedChildResult fresh = keeper.run("x\n", spareLimits(), nullptr, whole);
        QCOMPARE(int(fresh.end), end);
        QCOMPARE(fresh.output, output);
        QTRY_VERIFY(keeper.sparePid() != 0);
        const qint64 spare = keeper.sparePid();
        const BoundedChildResult taken = keeper.run("x\n", spareLimits(), nullptr, whole);
        QCOMPARE(taken.pid, spare);
        QCOMPARE(int(taken.end), end);
        QCOMPARE(taken.output, output);
        QTRY_VERIFY(reaped(fresh.pid));
        QTRY_VERIFY(reaped(taken.pid));
    }

    void answeredChildEndsWithItsKeeper()
    {
        qint64 pid = 0;
        {
            glim::platform::BoundedChildSpare keeper(
                QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo answer; exec >&-; sleep 30")},
                spareLimits());
            const BoundedChildResult r =
                keeper.run({}, spareLimits(), nullptr, [](const QByteArray& out) { return out == "answer\n"; });
            QCOMPARE(int(r.end), int(End::WholeAnswer));
            pid = r.pid;
        }
        QVERIFY(reaped(pid));
    }

    void spareEndsUnusedAndWithItsKeeper()
    {
        qint64 spare = 0;
        {
            glim::platform::BoundedChildSpare keeper(QStringLiteral("/bin/cat"), {}, spareLimits(), 300);
            keeper.run("a", spareLimits());
            QTRY_VERIFY(keeper.sparePid() != 0);
            spare = keeper.sparePid();
            QTRY_COMPARE(keeper.sparePid(), 0);
            QTRY_VERIFY(reaped(spare));
            // The next run asks for one again.
            keeper.run("b", spareLimits());
            QTRY_VERIFY(keeper.sparePid() != 0);
            spare = keeper.sparePid();
        }
        QVERIFY(reaped(spare));
    }
};

GLIM_TEST_CLASS(TstBoundedChild)
#include "tst_boundedchild.moc"
