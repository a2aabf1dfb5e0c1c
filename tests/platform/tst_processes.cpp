/*
 * Checks process lookup, listing, resource counts, killing and exit codes against independent
 * sources: Qt, getrusage(), the id command and probe children whose behaviour is known. Children
 * that are examined while running first report on standard output that they are ready, so no check
 * races with their start. Several tests use a pid again after its process has been waited for, to
 * see it reported as gone. Processes of other users have to look as if they did not exist.
 */
#include "platform/core/locations.h"
#include "platform/core/processes.h"
#include "platformprobe.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace gp = glim::platform;

namespace {

bool listed(pid_t pid)
{
    const auto all = gp::listProcesses();
    return std::any_of(all.begin(), all.end(), [pid](const gp::ProcessInfo& p) { return p.pid == pid; });
}

// Waits until none of the pids is a live process.
bool allGone(const QList<pid_t>& pids, int timeoutMs = 5000)
{
    // Polling is needed because QProcess waits only for the child it started; deeper descendants
    // of a killed tree end in their own time. The condition is evaluated again until it holds or
    // the timeout passes, and an empty list succeeds at once.
    return QTest::qWaitFor(
        [&] { return std::none_of(pids.begin(), pids.end(), [](pid_t p) { return gp::isOwnProcess(p); }); }, timeoutMs);
}

} // namespace

class TstProcesses : public QObject {
    Q_OBJECT
private slots:
    void listsItself()
    {
        gp::ProcessInfo me;
        QVERIFY(gp::processInfo(::getpid(), &me));
        // Links in the path are resolved first, so a run started through a symbolic link still
        // compares the real executable.
        const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
        QCOMPARE(QString::fromStdString(me.exePath), exe);
        QCOMPARE(QString::fromStdString(me.name), QFileInfo(exe).fileName());
        QCOMPARE(me.parentPid, ::getppid());
        QCOMPARE(me.processGroup, ::getpgrp());
        QVERIFY(listed(::getpid()));
        const auto all = gp::listProcesses();
        QVERIFY(std::is_sorted(all.begin(), all.end(), [](auto& a, auto& b) { return a.pid < b.pid; }));
        // Zero and negative values name no single process (kill() reads them as process groups),
        // so a lookup has to refuse them.
        QVERIFY(!gp::processInfo(0, nullptr));
        QVERIFY(!gp::processInfo(-5, nullptr));
    }

    void childIsListedWithItsExecutable()
    {
        QProcess child;
        QCOMPARE(platformtest::startProbe(child, {"tree", "0", "0"}), QStringLiteral("ready"));
        gp::ProcessInfo info;
        QVERIFY(gp::processInfo(pid_t(child.processId()), &info));
        QCOMPARE(info.parentPid, ::getpid());
        QCOMPARE(QString::fromStdString(info.name), QStringLiteral("glimfake_platformprobe"));
        QVERIFY(gp::killProcess(pid_t(child.processId())));
        // A killed child stays in the process table as a zombie until its parent collects it, so
        // the checks for its absence come after this wait.
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY(!listed(pid_t(child.processId())));
        QVERIFY(!gp::killProcess(pid_t(child.processId()))); // gone
    }

    void treeKill()
    {
        QProcess root;
        root.setProgram(platformtest::probePath());
        root.setArguments({"tree", "2", "2"});
        root.start();
        QVERIFY(root.waitForStarted());
        QList<pid_t> pids{pid_t(root.processId())};
        QString line;
        // The probe prints one pid per line and then "ready". Buffered lines are used up before
        // waiting again, because several can arrive in one read and a wait for further data could
        // then time out.
        while (line != QLatin1String("ready")) {
            if (!root.canReadLine())
                QVERIFY(root.waitForReadyRead(10000));
            line = QString::fromUtf8(root.readLine()).trimmed();
            if (line != QLatin1String("ready"))
                pids << pid_t(line.toLong());
        }
        // Two levels with two children each: the root, 2 children and 4 grandchildren make 7
        // processes.
        QCOMPARE(pids.size(), 1 + 2 + 4);
        for (pid_t p : pids)
            QVERIFY2(gp::isOwnProcess(p), qPrintable(QString::number(p)));

        // The result counts the processes killed, root included. Once the tree is gone, the same
        // call further down yields 0.
        QCOMPARE(gp::killProcessTree(pids.first()), 7);
        QVERIFY(root.waitForFinished());
        QVERIFY(allGone(pids));
        QCOMPARE(gp::killProcessTree(pids.first()), 0);
    }

    // The counts of this process lie between the kernel's own account just before and just after the read, and grow by
    // at least one fault per fresh page touched.
    void countsAgreeWithTheKernelsAccount()
    {
        const auto usage = [] {
            rusage u{};
            ::getrusage(RUSAGE_SELF, &u);
            // User and system time are added up in milliseconds: 1 s 250000 us plus 0 s 500000 us
            // gives 1000 + 750 = 1750.
            const double ms =
                (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
            return std::pair<double, quint64>(ms, quint64(u.ru_minflt));
        };
        constexpr size_t kPages = 4096;
        const size_t page = size_t(::sysconf(_SC_PAGESIZE));
        void* fresh = ::mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        QVERIFY(fresh != MAP_FAILED);
        ::madvise(fresh, kPages * page, MADV_NOHUGEPAGE); // one fault per page, not one per huge page

        const auto before = usage();
        gp::ProcessCounts first;
        QVERIFY(gp::processCounts(::getpid(), &first));
        auto* bytes = static_cast<volatile char*>(fresh);
        // Each step is one page long, so every write hits an untouched page and causes a fault of
        // its own, 4096 in total. The volatile pointer keeps the compiler from dropping writes
        // whose values are never read.
        for (size_t i = 0; i < kPages; ++i)
            bytes[i * page] = 1;
        gp::ProcessCounts second;
        QVERIFY(gp::processCounts(::getpid(), &second));
        const auto after = usage();
        ::munmap(fresh, kPages * page);

        QVERIFY2(first.minorFaults >= before.second && second.minorFaults <= after.second,
                 qPrintable(QStringLiteral("%1..%2 against %3..%4")
                                .arg(first.minorFaults)
                                .arg(second.minorFaults)
                                .arg(before.second)
                                .arg(after.second)));
        QVERIFY(second.minorFaults - first.minorFaults >= kPages);
        // The kernel reports processor time in clock ticks, rounded down.
        const double tickMs = 1000.0 / double(::sysconf(_SC_CLK_TCK));
        // With 100 ticks per second a tick is 10 ms. User and system time, each rounded down, can
        // together lose almost two ticks, so after 57 ms from getrusage() the first reading must
        // be above 37.
        QVERIFY2(first.cpuMs > before.first - 2 * tickMs && second.cpuMs <= after.first + tickMs,
                 qPrintable(QStringLiteral("%1..%2 ms against %3..%4")
                                .arg(first.cpuMs)
                                .arg(second.cpuMs)
                                .arg(before.first)
                                .arg(after.first)));

        QVERIFY(!gp::processCounts(0, nullptr));
        QVERIFY(!gp::processCounts(-5, nullptr));
    }

    void countsOfAChildUntilItIsGone()
    {
        QProcess child;
        QCOMPARE(platformtest::startProbe(child, {"tree", "0", "0"}), QStringLiteral("ready"));
        const pid_t pid = pid_t(child.processId());
        gp::ProcessCounts counts;
        QVERIFY(gp::processCounts(pid, &counts));
        QVERIFY(counts.minorFaults > 0); // a started program has faulted its pages in
        gp::ProcessInfo info;
        QVERIFY(gp::processInfo(pid, &info));
        // Pids are reused, so a pid identifies one process only together with its start time.
        QVERIFY(counts.startTime > 0);
        QCOMPARE(counts.startTime, info.startTime); // the same process, told by the same field
        child.kill();
        QVERIFY(child.waitForFinished());
        QVERIFY(!gp::processCounts(pid, &counts));
    }

    void neverKillsItself()
    {
        // If the call did kill its own process, the run would end here instead of reporting a
        // failed comparison.
        QCOMPARE(gp::killProcessTree(::getpid()), 0);
        QVERIFY(gp::isOwnProcess(::getpid()));
    }

    void otherUsersAreInvisible()
    {
        if (::getuid() != 0)
            QSKIP("needs root to play another user");
        QProcess other;
        // The pid in the name keeps runs at the same time apart; the shared memory object removed
        // at the end carries this name too.
        const QString name = QStringLiteral("tst-invisible-%1").arg(::getpid());
        QCOMPARE(platformtest::startProbe(other, {"asuser", "65534", name, "30000"}), QStringLiteral("ready"));
        const pid_t pid = pid_t(other.processId());
        QVERIFY(!listed(pid));
        QVERIFY(!gp::isOwnProcess(pid));
        QVERIFY(!gp::processCounts(pid, nullptr));
        // The test runs as root, whose signals the kernel would deliver to any user's process. The
        // child's survival therefore shows that the functions check the owner themselves. QProcess
        // then ends it directly.
        QVERIFY(!gp::killProcess(pid));
        QCOMPARE(gp::killProcessTree(pid), 0);
        QCOMPARE(other.state(), QProcess::Running);
        other.kill();
        other.waitForFinished();
        ::shm_unlink(("/glim-" + std::to_string(::getuid()) + "-" + name.toStdString()).c_str());
    }

    void loginNameMatchesTheSystem()
    {
        QProcess id;
        id.start("id", {"-un"});
        QVERIFY(id.waitForFinished());
        // id -un prints the effective user's name from the user database, so the comparison does
        // not depend on environment variables such as USER.
        const QString expected = QString::fromUtf8(id.readAllStandardOutput()).trimmed();
        QVERIFY(!expected.isEmpty());
        QCOMPARE(QString::fromStdString(gp::loginName()), expected);
    }

    void exitCodesSeenByParent_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("seen");
        // A parent sees only the low 8 bits of an exit code: -1 becomes 255 and -2 becomes 254,
        // while 0 to 255 pass unchanged.
        QTest::newRow("another instance") << -1 << 255;
        QTest::newRow("restart for elevation") << -2 << 254;
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("three") << 3 << 3;
    }
    void exitCodesSeenByParent()
    {
        QFETCH(int, code);
        QFETCH(int, seen);
        QCOMPARE(gp::exitCodeSeenByParent(code), seen);
        // The same code goes through a real process exit, so the computed value is also held
        // against what the system delivers.
        QCOMPARE(platformtest::runProbe({"exit", QString::number(code)}), seen);
    }
};

GLIM_TEST_CLASS(TstProcesses)
#include "tst_processes.moc"
