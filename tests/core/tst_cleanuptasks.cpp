/*
 * Exercises the removal of files and folders below the autodel directory, from the check that
 * permits a target to the tasks that delete it. The directory is looked up once in initTestCase,
 * before the table rows and the later tests build their paths from it. Real files and symbolic
 * links are created on disk, and captured log text tells a refusal from a removal or a silent
 * no-op.
 */
#include "coretestsupport.h"

#include "framework/resolvers/cleanuptasks.h"
#include "support/testsupport.h"
#include "utilities/utilitiesprj.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TstCleanupTasks : public QObject {
    Q_OBJECT
private:
    QString m_autodel;

    static void makeFile(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }

private slots:
    void initTestCase()
    {
        // The cleaned form has no trailing slash. The rows depend on that: with one, a + "2" would
        // name a child of the directory and not its sibling.
        m_autodel = QDir::cleanPath(getAutoDelDirPath());
        QVERIFY(QFileInfo(m_autodel).isDir());
    }

    void check_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("logged");
        const QString a = m_autodel;
        const QString parent = QFileInfo(a).absolutePath();
        QTest::newRow("folder in autodel") << a + "/x" << a << true << "";
        // A root may lie below autodel, which narrows what the task can remove.
        QTest::newRow("deeper, own root") << a + "/x/y" << a + "/x" << true << "";
        QTest::newRow("autodel itself") << a << a << false << "is the autodel root";
        QTest::newRow("root outside") << parent + "/other" << parent << false << "is not autodel_root";
        // This root shares only its leading characters with autodel, so a plain prefix comparison
        // without the separator would wrongly accept it.
        QTest::newRow("sibling with the prefix") << a + "2/x" << a + "2" << false << "is not autodel_root";
        QTest::newRow("dot-dot out") << a + "/x/../../escape" << a << false << "is not in allowed_root";
        // The target resolves to a + "/y", which is inside autodel but outside the narrower root,
        // and the narrower root decides.
        QTest::newRow("dot-dot out of sub-root") << a + "/x/../y" << a + "/x" << false << "is not in allowed_root";
        QTest::newRow("letter case differs") << a.toUpper() + "/x" << a << false << "is not in allowed_root";
        QTest::newRow("empty path") << "" << a << false << "";
        QTest::newRow("empty root") << a + "/x"
                                    << "" << false << "";
    }
    void check()
    {
        QFETCH(QString, path);
        QFETCH(QString, root);
        QFETCH(bool, allowed);
        QFETCH(QString, logged);
        coretest::LogCapture log;
        QCOMPARE(isCleanupTargetAllowed(path, root), allowed);
        // An empty column means no complaint in the log. That covers the allowed rows and also
        // empty input, which is refused silently.
        if (logged.isEmpty())
            QVERIFY(!log.contains("Cleanup security check failed"));
        else
            QVERIFY(log.contains(logged));
    }

    void directoryTask()
    {
        const QString folder = m_autodel + "/job1";
        makeFile(folder + "/sub/f.txt");
        coretest::LogCapture log;
        const CleanupTask task = makeDirectoryCleanupTask(folder, m_autodel);
        task();
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(log.contains("Cleanup: removed directory"));
        task(); // again: nothing there, nothing logged
        QCOMPARE(log.count("Cleanup:"), 1);

        // A fresh capture keeps the removal logged above out of this check. The root itself must
        // be refused, since deleting it would take the folders of other jobs along.
        coretest::LogCapture refusal;
        makeDirectoryCleanupTask(m_autodel, m_autodel)();
        QVERIFY(refusal.contains("refusing to remove allowed_root"));
        QVERIFY(QFileInfo(m_autodel).isDir());
    }

    void linksAreNotFollowed()
    {
        // A link inside the extraction folder that points outside: the folder goes, the outside stays.
        const QString outside = QDir::tempPath() + "/glim-cleanup-outside";
        makeFile(outside + "/keep.txt");
        const QString folder = m_autodel + "/job2";
        QDir().mkpath(folder);
        // One link points to a folder at the top level and another to a file one level down, so
        // the recursive removal meets both kinds.
        QVERIFY(QFile::link(outside, folder + "/link"));
        QDir(folder).mkdir("sub");
        QVERIFY(QFile::link(outside + "/keep.txt", folder + "/sub/filelink"));
        makeDirectoryCleanupTask(folder, m_autodel)();
        QVERIFY(QFileInfo::exists(outside + "/keep.txt"));
        QVERIFY(!QFileInfo::exists(folder));
        // The folder task never follows a link given as its target either.
        const QString linkTarget = m_autodel + "/job3";
        QVERIFY(QFile::link(outside, linkTarget));
        makeDirectoryCleanupTask(linkTarget, m_autodel)();
        QVERIFY(QFileInfo::exists(outside + "/keep.txt"));
        // QFile::remove deletes the link and not what it points to. The two calls after it clear
        // leftovers, and the first has nothing to do when the checks above passed.
        QFile::remove(linkTarget);
        QDir(folder).removeRecursively();
        QDir(outside).removeRecursively();
    }

    void fileTask()
    {
        const QString file = m_autodel + "/one.txt";
        makeFile(file);
        coretest::LogCapture log;
        // The same task object runs twice. The second run finds no file and must stay silent,
        // which keeps the count at one.
        const CleanupTask task = makeFileCleanupTask(file, m_autodel);
        task();
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(log.contains("Cleanup: removed file"));
        task();
        QCOMPARE(log.count("Cleanup:"), 1);
    }
};

GLIM_TEST_CLASS(TstCleanupTasks)
#include "tst_cleanuptasks.moc"
