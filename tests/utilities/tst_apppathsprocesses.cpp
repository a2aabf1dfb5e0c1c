/*
 * Runs a separate probe program to check what one process cannot show about itself: which temp
 * folder a fresh start chooses, and whether one process's reset spares the files of another. Each
 * test points the probe at its own temporary folder through TMPDIR, and the probe reports the
 * folder it uses on standard output. One probe can be kept running with "hold" while others run to
 * their end.
 */
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class TstAppPathsProcesses : public QObject {
    Q_OBJECT

    static QString probe() { return glimtest::testsDir() + QStringLiteral("/apppathsprobe"); }

    static void startProbe(QProcess& p, const QString& tmpdir, const QStringList& args)
    {
        // Starts from the full system environment, so the probe keeps whatever else it needs to
        // run; only TMPDIR is replaced.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmpdir);
        p.setProcessEnvironment(env);
        p.start(probe(), args);
    }

    // Blocks until the probe ends, for at most 30 seconds, and returns its trimmed output.
    static QString runProbe(const QString& tmpdir, const QStringList& args, int* exitCode = nullptr)
    {
        QProcess p;
        startProbe(p, tmpdir, args);
        p.waitForFinished(30000);
        if (exitCode)
            *exitCode = p.exitCode();
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }

private slots:
    void tempFolderIsNeverAnotherUsersOrALink()
    {
        QTemporaryDir tmp;
        const QString mine = QStringLiteral("%1/Glim-%2").arg(tmp.path()).arg(::getuid());

        // Someone planted a link where the folder would be: it is not followed.
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(elsewhere.path(), mine));
        const QString chosen = runProbe(tmp.path(), {"temp"});
        QVERIFY(!chosen.isEmpty());
        QVERIFY(!chosen.startsWith(elsewhere.path()));
        // Nothing may have been created through the link either, so its target has to be as empty
        // as before.
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(chosen).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(int(st.st_mode & 0777), 0700);
        QCOMPARE(st.st_uid, ::getuid());
        // Frees the name, so that mkpath below makes a real folder there.
        QVERIFY(QFile::remove(mine));

        // Another user's folder of that name is not used (only root can set that up here).
        if (::geteuid() == 0) {
            QVERIFY(QDir().mkpath(mine));
            QCOMPARE(::chown(QFile::encodeName(mine).constData(), 65534, 65534), 0);
            const QString other = runProbe(tmp.path(), {"temp"});
            QVERIFY(!other.isEmpty());
            // cleanPath drops a trailing slash; with the slash left on, the comparison would find
            // even the same folder different.
            QVERIFY(QDir::cleanPath(other) != mine);
        }
    }

    void autoDeleteFilesOfARunningProcessSurvive()
    {
        QTemporaryDir tmp;
        QProcess viewer; // plays GlimViewer
        startProbe(viewer, tmp.path(), {"hold", "open-in-viewer.jpg"});
        QVERIFY(viewer.waitForStarted());
        // The printed line signals that the probe has its folder and file in place; a reset
        // started earlier would race with it.
        QTRY_VERIFY(viewer.canReadLine());
        const QString viewerDir = QString::fromLocal8Bit(viewer.readLine()).trimmed();
        QVERIFY(QFile::exists(viewerDir + "open-in-viewer.jpg"));

        int rc = -1;
        const QString glimDir = runProbe(tmp.path(), {"reset"}, &rc); // plays Glim starting and ending
        QCOMPARE(rc, 0);
        // Both probes share one TMPDIR, yet each must get a folder of its own.
        QVERIFY(glimDir != viewerDir);
        QVERIFY(QFile::exists(viewerDir + "open-in-viewer.jpg"));

        // Ends the holding probe, after which its folder counts as abandoned and the next reset
        // has to remove it.
        viewer.write("quit\n");
        QVERIFY(viewer.waitForFinished(10000));
        runProbe(tmp.path(), {"reset"}, &rc); // the ended viewer's folder goes now
        QCOMPARE(rc, 0);
        QVERIFY(!QFileInfo::exists(viewerDir));
    }
};

GLIM_TEST_CLASS(TstAppPathsProcesses)
#include "tst_apppathsprocesses.moc"
