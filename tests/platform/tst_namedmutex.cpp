/*
 * Checks that a named lock shuts out other holders, both inside one process and across processes,
 * and that its lock file lies under the runtime folder with owner-only access. Cases that need a
 * second process run a probe program and judge it by the word it prints and, where it ends by
 * itself, by its exit code. The locking tests use separate names, so a lock held in one cannot
 * disturb another.
 */
#include "platform/core/locations.h"
#include "platform/core/namedmutex.h"
#include "platformprobe.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

using glim::platform::NamedMutex;

class TstNamedMutex : public QObject {
    Q_OBJECT
private slots:
    void lockFilePath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "Mutex20100731"
                               << "Mutex20100731.lock";
        QTest::newRow("blank and slash") << "GlimTestInstance_a b/c"
                                         << "GlimTestInstance_a_b_c.lock";
        // Slashes turn into underscores while dots stay, so this name becomes one file name with
        // no path separator and the lock stays inside the locks folder.
        QTest::newRow("cannot climb") << "../../etc/x"
                                      << ".._.._etc_x.lock";
    }
    void lockFilePath()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        const QString run = QString::fromStdString(glim::platform::runtimeDir());
        QCOMPARE(QString::fromStdString(NamedMutex::lockFilePath(name.toStdString())), run + "/locks/" + file);
    }

    void exclusionWithinProcess()
    {
        NamedMutex a("tst-within");
        NamedMutex b("tst-within");
        NamedMutex other("tst-other");
        QVERIFY(a.tryLock());
        QVERIFY(a.tryLock()); // already held by this object
        QVERIFY(!b.tryLock());
        QVERIFY(b.error().empty()); // busy, not broken
        QVERIFY(other.tryLock());
        QElapsedTimer t;
        t.start();
        QVERIFY(!b.lock(150));
        // The bound is 10 ms under the 150 requested, so a wait that measures slightly short
        // passes while a lock() that gives up at once fails.
        QVERIFY(t.elapsed() >= 140);
        a.unlock();
        QVERIFY(b.lock(1000));
        QVERIFY(b.isLocked());

        struct stat st {};
        QCOMPARE(::stat(NamedMutex::lockFilePath("tst-within").c_str(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    void destructionReleases()
    {
        {
            NamedMutex a("tst-scope");
            QVERIFY(a.tryLock());
        }
        NamedMutex b("tst-scope");
        QVERIFY(b.tryLock());
    }

    void exclusionAcrossProcesses()
    {
        // We hold it: the other process finds it taken, and gets it once we let go.
        NamedMutex mine("tst-cross");
        QVERIFY(mine.tryLock());
        QString out;
        QCOMPARE(platformtest::runProbe({"lock", "tst-cross", "0"}, &out), 1);
        QCOMPARE(out, QStringLiteral("busy"));
        QCOMPARE(platformtest::runProbe({"lockwait", "tst-cross", "200"}, &out), 1);
        QCOMPARE(out, QStringLiteral("timeout"));
        mine.unlock();
        QCOMPARE(platformtest::runProbe({"lock", "tst-cross", "0"}, &out), 0);
        QCOMPARE(out, QStringLiteral("locked"));

        // The other process holds it: we wait until it exits (its lock dies with it, even when killed).
        QProcess holder;
        // Waiting for "locked" settles the order: without it, the tryLock() below could run before
        // the probe holds the lock, and succeed.
        QCOMPARE(platformtest::startProbe(holder, {"lock", "tst-cross", "60000"}), QStringLiteral("locked"));
        QVERIFY(!mine.tryLock());
        QVERIFY(!mine.lock(100));
        holder.kill();
        QVERIFY(holder.waitForFinished());
        QVERIFY(mine.lock(5000));
    }

    void unusableRuntimeFolderIsAnError()
    {
        const QByteArray saved = qgetenv("GLIM_RUNTIME_DIR");
        // No folder can be made under /proc, not even by root, so this path fails whichever user
        // runs the test.
        qputenv("GLIM_RUNTIME_DIR", "/proc/glim-cannot-exist");
        NamedMutex m("tst-broken");
        QVERIFY(!m.tryLock());
        QVERIFY(!m.error().empty());
        QVERIFY(!m.lock(50));
        qputenv("GLIM_RUNTIME_DIR", saved);
    }
};

GLIM_TEST_CLASS(TstNamedMutex)
#include "tst_namedmutex.moc"
