#include "platform/core/locations.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class TstLocations : public QObject {
    Q_OBJECT
private slots:
    void emulationRootFollowsEnvironment()
    {
        const QByteArray saved = qgetenv("GLIM_EMU_ROOT");
        qputenv("GLIM_EMU_ROOT", "/x/emu/");
        QCOMPARE(QString::fromStdString(glim::platform::emulationRoot()), QStringLiteral("/x/emu"));
        qunsetenv("GLIM_EMU_ROOT");
        QCOMPARE(QString::fromStdString(glim::platform::emulationRoot()),
                 qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tovak/emu"));
        qputenv("GLIM_EMU_ROOT", saved);
    }

    void privateDirCases()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString base = tmp.path();

        // New folder with missing parents: created 0700.
        const QString fresh = base + "/a/b/run";
        std::string err;
        QVERIFY(glim::platform::ensurePrivateDir(fresh.toStdString(), &err));
        struct stat st {};
        QCOMPARE(::stat(fresh.toLocal8Bit().constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);

        // Existing loose folder is tightened.
        const QString loose = base + "/loose";
        QVERIFY(QDir().mkpath(loose));
        ::chmod(loose.toLocal8Bit().constData(), 0777);
        QVERIFY(glim::platform::ensurePrivateDir(loose.toStdString(), &err));
        QCOMPARE(::stat(loose.toLocal8Bit().constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);

        // A symlink in the last component is refused, even to a private folder of ours.
        const QString link = base + "/link";
        QVERIFY(QFile::link(fresh, link));
        QVERIFY(!glim::platform::ensurePrivateDir(link.toStdString(), &err));
        QVERIFY(!err.empty());

        // A file in the way is refused.
        const QString file = base + "/file";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(!glim::platform::ensurePrivateDir(file.toStdString(), &err));

        // Relative paths are refused.
        QVERIFY(!glim::platform::ensurePrivateDir("relative/dir", &err));
    }

    void runtimeDirIsPrivate()
    {
        std::string err;
        const std::string dir = glim::platform::runtimeDir(&err);
        QVERIFY2(!dir.empty(), err.c_str());
        QCOMPARE(QString::fromStdString(dir), qEnvironmentVariable("GLIM_RUNTIME_DIR"));
        struct stat st {};
        QCOMPARE(::lstat(dir.c_str(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_uid, ::getuid());
        QCOMPARE(int(st.st_mode & 0777), 0700);
    }
};

GLIM_TEST_CLASS(TstLocations)
#include "tst_locations.moc"
