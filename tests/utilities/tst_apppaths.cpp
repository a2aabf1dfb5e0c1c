/*
 * Checks the application's path helpers against the real file system: the form of the folder
 * paths, access to the temp folder, the portable marker, clean-up of the auto-delete folders, the
 * write test and the random and unique names. Two tests fill the process's own auto-delete folder,
 * and both end with a successful reset so that nothing carries over. A live process is modelled by
 * an flock on its folder, so no second process is needed here.
 */
#include "support/testsupport.h"
#include "utilities/utilitiesprj.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

class TstAppPaths : public QObject {
    Q_OBJECT
private slots:
    // Has to run before any path is asked for: both names become folders, and folderForms expects
    // them at the end of the data path.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Tovak"));
        QCoreApplication::setApplicationName(QStringLiteral("Glim"));
    }

    void folderForms()
    {
        QCOMPARE(getExeDirPath(), QCoreApplication::applicationDirPath());
        QVERIFY(!getExeDirPath().endsWith('/'));
        // These paths can take a file name directly, as getTempDirPath() + "autodel/" does;
        // getExeDirPath has no trailing slash, so portableMarker adds one.
        for (const QString& p : {getDataDirPath(), getPluginDirPath(), getSysTempDirPath(), getTempDirPath(),
                                 getAutoDelDirPath(), getDocumentsAppDirPath()})
            QVERIFY2(p.endsWith('/'), qPrintable(p));
        QCOMPARE(getPluginDirPath(), getDataDirPath() + "plugins/");
        QVERIFY(getDataDirPath().endsWith(QStringLiteral("/Tovak/Glim/")));
        QVERIFY(getDocumentsAppDirPath().endsWith(QStringLiteral("/Glim/")));
        QVERIFY(getAutoDelDirPath().startsWith(getTempDirPath() + "autodel/"));
    }

    void tempFolderIsPrivate()
    {
        const QString temp = getTempDirPath();
        QVERIFY(temp.contains(QStringLiteral("Glim-%1").arg(::getuid())));
        struct stat st {};
        // lstat doesn't follow links, so a link to a private folder would fail the S_ISDIR check
        // instead of passing as the folder.
        QCOMPARE(::lstat(QFile::encodeName(temp).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(int(st.st_mode & 0777), 0700);
        QCOMPARE(st.st_uid, ::getuid());
    }

    void portableMarker()
    {
        const QString marker = getExeDirPath() + "/portable.cfg";
        // A marker file left by an interrupted run would make the first check fail.
        QFile::remove(marker);
        QVERIFY(!detectPortableMode());
        QVERIFY(QDir().mkdir(marker)); // a folder counts too
        QVERIFY(detectPortableMode());
        QVERIFY(QDir().rmdir(marker));
        QVERIFY(!detectPortableMode());
    }

    void autoDelKeepsOtherProcessesFiles()
    {
        const QString own = getAutoDelDirPath();
        const QString root = getTempDirPath() + "autodel/";
        QFile f(own + "mine.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        // A live process holds a lock on its folder; an ended one left its folder unlocked.
        QVERIFY(QDir().mkpath(root + "live"));
        QFile(root + "live/theirs.txt").open(QIODevice::WriteOnly);
        // An flock belongs to the open file description, so another open of this folder conflicts
        // with it even inside the same process. Closing fd drops the lock, which turns "live" into
        // an ended process's folder.
        const int fd = ::open(QFile::encodeName(root + "live").constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX), 0);
        QVERIFY(QDir().mkpath(root + "ended"));
        QFile(root + "ended/old.txt").open(QIODevice::WriteOnly);

        QVERIFY(resetAutoDelDir());
        QVERIFY(!QFile::exists(own + "mine.txt"));
        // The process's own folder loses its files but has to exist after the reset.
        QVERIFY(QFileInfo(own).isDir());
        QVERIFY(QFile::exists(root + "live/theirs.txt"));
        QVERIFY(!QFileInfo::exists(root + "ended"));
        ::close(fd);

        QVERIFY(resetAutoDelDir()); // now the "live" one has ended
        QVERIFY(!QFileInfo::exists(root + "live"));
    }

    void autoDelResetRefusesLinks()
    {
        const QString own = getAutoDelDirPath();
        QTemporaryDir outside;
        QFile keep(outside.path() + "/keep.txt");
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        QVERIFY(QFile::link(outside.path(), own + "link"));
        QFile f(own + "stays.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // A single link makes the whole reset fail: neither the ordinary file beside it nor the
        // file behind the link may be gone afterwards.
        QVERIFY(!resetAutoDelDir());
        QVERIFY(QFile::exists(own + "stays.txt"));
        QVERIFY(QFile::exists(outside.path() + "/keep.txt"));
        // Removes the link itself, not its target; without it the reset can succeed again.
        QVERIFY(QFile::remove(own + "link"));
        QVERIFY(resetAutoDelDir());
    }

    void writeTest()
    {
        QTemporaryDir dir;
        QVERIFY(isDirWritable(dir.path()));
        QVERIFY(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        QVERIFY(!isDirWritable(dir.path() + "/missing"));
        // Root passes permission checks whatever the mode bits say, so a read-only folder proves
        // nothing there.
        if (::geteuid() != 0) {
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
            QVERIFY(!isDirWritable(dir.path()));
            QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    void randomNames()
    {
        const QString s = GetRandomStr(8);
        QCOMPARE(s.size(), 8);
        for (QChar c : s)
            QVERIFY(c.isLetterOrNumber() && c.unicode() < 128);
        // Zero and negative lengths give an empty string rather than an error.
        QVERIFY(GetRandomStr(0).isEmpty());
        QVERIFY(GetRandomStr(-3).isEmpty());

        // Every thread has its own sequence: the first names of several threads differ.
        std::mutex m;
        QSet<QString> firsts;
        QList<QThread*> threads;
        for (int i = 0; i < 8; ++i)
            threads << QThread::create([&] {
                // The name is drawn outside the lock so that the calls can overlap; the mutex
                // guards only the set.
                const QString n = GetRandomStr(16);
                std::lock_guard lock(m);
                firsts.insert(n);
            });
        for (QThread* t : threads)
            t->start();
        for (QThread* t : threads) {
            t->wait();
            delete t;
        }
        // Threads starting from one shared seed would repeat names, and the set would then hold
        // fewer than 8.
        QCOMPARE(firsts.size(), 8);
    }

    void uniqueFiles()
    {
        QTemporaryDir dir;
        // Asking for a base creates the missing folders, here both new and sub, and adds an
        // eight-character name.
        const QString base = getUniqueFileBase(dir.path() + "/new/sub");
        QVERIFY(QFileInfo(dir.path() + "/new/sub").isDir());
        QVERIFY(base.startsWith(dir.path() + "/new/sub/"));
        QCOMPARE(QFileInfo(base).fileName().size(), 8);

        const QString a = createUniqueFile(dir.path(), ".jpg");
        const QString b = createUniqueFile(dir.path(), ".jpg");
        QVERIFY(!a.isEmpty() && !b.isEmpty() && a != b);
        QVERIFY(a.endsWith(".jpg"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(a).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }
};

GLIM_TEST_CLASS(TstAppPaths)
#include "tst_apppaths.moc"
