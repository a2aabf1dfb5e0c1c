// The child set-up every program started on outside input gets: its own process group, its limits, and the
// parent-death signal, which ends it with the thread that started it and keeps it from running at all when that
// parent has gone already; the group ended whole; the registry of children that end with the application.
#include "platform/childprocess.h"
#include "platform/core/processes.h"
#include "support/testsupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts `sleep 60` with the set-up, `parent` as the parent it checks for, from a thread of its own that ends as soon
// as the program runs (the set-up is done by then) or the child has ended; the child's pid (the test reaps it).
pid_t startFromPassingThread(pid_t parent)
{
    pid_t pid = -1;
    std::thread([&] {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(ready[1], 1);
            if (!glim::platform::enterChildSetUp({}, parent))
                ::_exit(127);
            ::execl("/bin/sh", "sh", "-c", "echo ready; exec sleep 60", static_cast<char*>(nullptr));
            ::_exit(126);
        }
        ::close(ready[1]);
        char c = 0;
        while (::read(ready[0], &c, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
    }).join();
    return pid;
}

// Waits for the child's end; its status, or -1 when it had not ended within `timeoutMs`.
int waitEnd(pid_t pid, int timeoutMs = 20000)
{
    int status = 0;
    const bool ended = QTest::qWaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return status;
}

} // namespace

class TstChildProcess : public QObject {
    Q_OBJECT
private slots:
    // A child outlives no thread that started it, and one whose parent went before the signal was armed never runs.
    void endsWithItsStartingThread_data()
    {
        QTest::addColumn<bool>("parentGone");
        QTest::newRow("parent there") << false;
        QTest::newRow("parent gone before the set-up") << true;
    }
    void endsWithItsStartingThread()
    {
        QFETCH(bool, parentGone);
        // pid 1 stands for a parent that has gone: the child then belongs to another process already.
        const pid_t parent = parentGone ? 1 : ::getpid();
        const pid_t pid = startFromPassingThread(parent);
        QVERIFY(pid > 0);
        const int status = waitEnd(pid);
        QVERIFY2(status != -1, "the child outlived the thread that started it");
        if (parentGone) {
            QVERIFY(WIFEXITED(status));
            QCOMPARE(WEXITSTATUS(status), 127);
        } else {
            QVERIFY(WIFSIGNALED(status));
            QCOMPARE(WTERMSIG(status), SIGKILL);
        }
    }

    // What a QProcess given the set-up runs under: its own group, the limits asked for, no core file.
    void processGetsTheSetUp()
    {
        glim::platform::ChildLimits limits;
        limits.maxAddressSpace = 256ll * 1024 * 1024;
        limits.cpuSeconds = 7;
        limits.maxFileBytes = 512 * 1024;
        QProcess p;
        glim::platform::prepareChild(p, limits);
        p.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("[ \"$(cut -d' ' -f5 /proc/$$/stat)\" = $$ ] && echo own group; "
                                                      "ulimit -v; ulimit -t; ulimit -f; ulimit -c")});
        QVERIFY(p.waitForFinished(20000));
        // ulimit -f counts blocks of 512 bytes.
        QCOMPARE(p.readAllStandardOutput(), QByteArray("own group\n262144\n7\n1024\n0\n"));
    }

    // The pipe of the child's standard output as asked for: grown, or left at the kernel's 64 KiB.
    void outputPipeAsAsked_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<QByteArray>("size");
        QTest::newRow("grown") << (1 << 20) << QByteArray("1048576");
        QTest::newRow("left") << 0 << QByteArray("65536");
    }

    void outputPipeAsAsked()
    {
        QFETCH(int, asked);
        QFETCH(QByteArray, size);
        glim::platform::ChildLimits limits;
        limits.outputPipeBytes = asked;
        QProcess p;
        glim::platform::prepareChild(p, limits);
        // 1032: F_GETPIPE_SZ.
        p.start(QStringLiteral("/usr/bin/perl"), {QStringLiteral("-e"), QStringLiteral("print fcntl(STDOUT, 1032, 0)")});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.readAllStandardOutput(), size);
    }

    // Ending a child ends what it started in its group, without waiting.
    void groupEndsWhole()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath("sleeper");
        QProcess p;
        glim::platform::prepareChild(p);
        p.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("sleep 60 & echo $! > '%1'; wait").arg(pidFile)});
        QVERIFY(p.waitForStarted(20000));
        QTRY_VERIFY(QFileInfo(pidFile).size() > 0);
        QFile f(pidFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const pid_t sleeper = pid_t(f.readAll().trimmed().toInt());
        QVERIFY(glim::platform::isOwnProcess(sleeper));
        glim::platform::killChildGroup(p.processId());
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QTRY_VERIFY(!glim::platform::isOwnProcess(sleeper));
        // Never this process or its group, whatever it is handed.
        glim::platform::killChildGroup(::getpid());
        glim::platform::killChildGroup(::getpgrp());
        glim::platform::killChildGroup(0);
    }

    // Each ending enlisted runs once, after the registry reads as ended; a withdrawn one never runs.
    void registryEndsEachOnce()
    {
        glim::platform::ChildRegistry registry;
        QList<int> ran;
        bool endedSeen = true;
        const auto enlist = [&](int n) {
            return registry.enlist([&, n] {
                ran << n;
                endedSeen = endedSeen && registry.ended();
            });
        };
        enlist(1);
        const quint64 second = enlist(2);
        enlist(3);
        registry.withdraw(second);
        QVERIFY(!registry.ended());
        registry.endAll();
        registry.endAll();
        QCOMPARE(ran, (QList<int>{1, 3}));
        QVERIFY(endedSeen);
        QVERIFY(registry.ended());
    }

    // An owner going away while the application's end is ending its children waits for that ending to finish.
    void withdrawWaitsForAnEndingInProgress()
    {
        glim::platform::ChildRegistry registry;
        std::atomic_bool inside{false};
        std::atomic_bool release{false};
        std::atomic_bool finished{false};
        const quint64 id = registry.enlist([&] {
            inside = true;
            while (!release.load())
                std::this_thread::yield();
            finished = true;
        });
        std::thread ending([&] { registry.endAll(); });
        QTRY_VERIFY(inside.load());
        std::atomic_bool withdrawing{false};
        bool finishedAtWithdraw = false;
        std::thread owner([&] {
            withdrawing = true;
            registry.withdraw(id);
            finishedAtWithdraw = finished.load();
        });
        QTRY_VERIFY(withdrawing.load());
        release = true;
        owner.join();
        ending.join();
        QVERIFY(finishedAtWithdraw);
    }
};

GLIM_TEST_CLASS(TstChildProcess)
#include "tst_childprocess.moc"
