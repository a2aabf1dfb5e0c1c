// A process held through its descriptor: a signal reaches the process that was found or started, never one that took
// its pid later; a child's group is signalled only while the child is not reaped.
#include "platform/core/heldprocess.h"
#include "platform/core/processes.h"
#include "support/testsupport.h"

#include <QtTest>

#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using glim::platform::HeldProcess;

namespace {

// A child leading a group of its own, with a `sleep 60` in that group whose pid it writes; then it waits for it, or
// ends at once (`leaderEnds`) and stays unreaped. The test reaps it.
struct Family {
    pid_t leader = -1;
    pid_t member = -1;
};

Family startFamily(bool leaderEnds)
{
    Family f;
    int out[2];
    if (::pipe(out) != 0)
        return f;
    f.leader = ::fork();
    if (f.leader == 0) {
        ::setpgid(0, 0);
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execl("/bin/sh", "sh", "-c", leaderEnds ? "sleep 60 & echo $!; exit 0" : "sleep 60 & echo $!; wait",
                static_cast<char*>(nullptr));
        ::_exit(126);
    }
    ::close(out[1]);
    char text[32] = {};
    ssize_t n = 0;
    while ((n = ::read(out[0], text, sizeof text - 1)) < 0 && errno == EINTR) {
    }
    ::close(out[0]);
    f.member = n > 0 ? pid_t(std::atoi(text)) : -1;
    return f;
}

// Ends and reaps a child of this test; the signal goes through its descriptor, opened while it is still unreaped.
void reap(pid_t pid)
{
    const HeldProcess held = HeldProcess::child(pid);
    if (held.held())
        held.signal(SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace

class TstHeldProcess : public QObject {
    Q_OBJECT
private slots:
    void foundOnlyWhileStillTheOneFound_data()
    {
        QTest::addColumn<int>("startTimeOffset");
        QTest::addColumn<bool>("reaped");
        QTest::addColumn<bool>("held");
        QTest::newRow("the same start") << 0 << false << true;
        QTest::newRow("another start") << 1 << false << false;
        QTest::newRow("gone") << 0 << true << false;
    }
    void foundOnlyWhileStillTheOneFound()
    {
        QFETCH(int, startTimeOffset);
        QFETCH(bool, reaped);
        QFETCH(bool, held);
        const Family f = startFamily(false);
        QVERIFY(f.leader > 0 && f.member > 0);
        const std::uint64_t started = glim::platform::processStartTime(f.leader);
        QVERIFY(started != 0);
        if (reaped)
            reap(f.leader);
        const HeldProcess found = HeldProcess::found(f.leader, started + std::uint64_t(startTimeOffset));
        QCOMPARE(found.held(), held);
        QCOMPARE(found.signal(SIGKILL), held);
        if (!reaped) {
            if (held)
                QCOMPARE(::waitpid(f.leader, nullptr, 0), f.leader);
            else
                reap(f.leader);
        }
        HeldProcess::found(f.member, [](pid_t) { return true; }).signal(SIGKILL);
        QVERIFY(!HeldProcess::found(::getpid(), [](pid_t) { return true; }).held());
    }

    // Once reaped, nothing goes to the pid: not through the descriptor, nor to its group.
    void aReapedChildIsNeverSignalled()
    {
        const Family f = startFamily(false);
        QVERIFY(f.leader > 0);
        const HeldProcess child = HeldProcess::child(f.leader);
        QVERIFY(child.isUnreapedChild());
        const HeldProcess member = HeldProcess::found(f.member, [](pid_t) { return true; });
        QVERIFY(member.running());
        QVERIFY(child.signal(SIGKILL));
        QVERIFY(child.waitForEnd(20000));
        QVERIFY(child.isUnreapedChild()); // ended, not reaped: its pid is still ours
        QCOMPARE(::waitpid(f.leader, nullptr, 0), f.leader);
        QVERIFY(!child.running());
        QVERIFY(!child.isUnreapedChild());
        QVERIFY(!child.signal(SIGKILL));
        QVERIFY(!child.signalGroupAsReaper(SIGKILL));
        QVERIFY(member.running()); // its group was not signalled after the reap
        QVERIFY(member.signal(SIGKILL));
        QVERIFY(member.waitForEnd(20000));
    }

    // A wait shorter than a millisecond, or longer than a second, ends with the running process still running: the
    // wait is not cut short, nor taken for an end; once it is killed, a long wait ends with it.
    void waitsOfEveryLengthTellAnEnd()
    {
        const Family f = startFamily(false);
        QVERIFY(f.leader > 0 && f.member > 0);
        const HeldProcess member = HeldProcess::found(f.member, [](pid_t) { return true; });
        QVERIFY(member.held());
        QElapsedTimer clock;
        for (const std::chrono::microseconds wait :
             {std::chrono::microseconds(0), std::chrono::microseconds(250), std::chrono::microseconds(1000250)}) {
            clock.start();
            QVERIFY2(!member.waitForEnd(wait), qPrintable(QString::number(wait.count())));
            QVERIFY(clock.nsecsElapsed() >= wait.count() * 1000);
        }
        QVERIFY(member.signal(SIGKILL));
        QVERIFY(member.waitForEnd(std::chrono::microseconds(20000000)));
        reap(f.leader);
    }

    // The group goes with its leader's signal while the leader is unreaped: on the reaping thread even once it has
    // ended (its pid, and so its group's id, can't be taken yet); from another thread only while it runs.
    void groupWhileItsLeaderIsHeld_data()
    {
        QTest::addColumn<bool>("leaderEnds");
        QTest::addColumn<bool>("fromAnotherThread");
        QTest::addColumn<bool>("memberEnded");
        QTest::newRow("running, the reaper") << false << false << true;
        QTest::newRow("ended, the reaper") << true << false << true;
        QTest::newRow("running, another thread") << false << true << true;
        QTest::newRow("ended, another thread") << true << true << false;
    }
    void groupWhileItsLeaderIsHeld()
    {
        QFETCH(bool, leaderEnds);
        QFETCH(bool, fromAnotherThread);
        QFETCH(bool, memberEnded);
        const Family f = startFamily(leaderEnds);
        QVERIFY(f.leader > 0 && f.member > 0);
        const HeldProcess leader = HeldProcess::child(f.leader);
        const HeldProcess member = HeldProcess::found(f.member, [](pid_t) { return true; });
        QVERIFY(member.running());
        if (leaderEnds)
            QVERIFY(leader.waitForEnd(20000));
        if (fromAnotherThread)
            std::thread([&] { leader.signalGroupFromAnyThread(SIGKILL); }).join();
        else
            QVERIFY(leader.signalGroupAsReaper(SIGKILL));
        if (memberEnded)
            QVERIFY(member.waitForEnd(20000));
        else
            QVERIFY(member.running());
        member.signal(SIGKILL);
        QCOMPARE(::waitpid(f.leader, nullptr, 0), f.leader);
    }
};

GLIM_TEST_CLASS(TstHeldProcess)
#include "tst_heldprocess.moc"
