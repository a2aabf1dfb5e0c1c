// Path rules of the installer: which folders it may fill or empty, what lies under a root (letter case counts here),
// where an installation target ends up, and removal that stays inside its folder and never follows a link.
#include "setup/guardedremoval.h"
#include "setup/installtarget.h"
#include "setup/installtransaction.h"
#include "setup/setuputilities.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class SetupPathsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void safeInstallRoot_data();
    void safeInstallRoot();
    void pathUnderRoot_data();
    void pathUnderRoot();
    void installTarget_data();
    void installTarget();
    void emptyingStaysInside();
    void listedRemovalKeepsTheRest();
    void blockedRollbackKeepsPrevious_data();
    void blockedRollbackKeepsPrevious();
    void workFolderIsPrivate();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
};

void SetupPathsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>(glimtest::privateRoot() + QStringLiteral("/paths-XXXXXX"));
    m_root = m_dir->path();
    // apps/Glim with the main program, apps/glim2, apps/Other, a link named Glim, an uninstaller-only folder.
    touch(m_root + QStringLiteral("/apps/Glim/Glim"));
    touch(m_root + QStringLiteral("/apps/glim2/Glim"));
    touch(m_root + QStringLiteral("/apps/Other/Glim"));
    touch(m_root + QStringLiteral("/un/GLIM/uninst"));
    QDir().mkpath(m_root + QStringLiteral("/empty/glim"));
    QDir().mkpath(m_root + QStringLiteral("/links"));
    QVERIFY(QFile::link(m_root + QStringLiteral("/apps/Glim"), m_root + QStringLiteral("/links/Glim")));
    QVERIFY(QFile::link(m_root + QStringLiteral("/apps"), m_root + QStringLiteral("/viaLink")));
}

void SetupPathsTest::safeInstallRoot_data()
{
    QTest::addColumn<QString>("folder"); // "@" stands for the test's root
    QTest::addColumn<bool>("requireFiles");
    QTest::addColumn<bool>("safe");
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("file-system root") << "/" << false << false;
    QTest::newRow("relative") << "Glim" << false << false;
    QTest::newRow("relative with parent") << "apps/Glim" << false << false;
    QTest::newRow("other last name") << "@/apps/Other" << false << false;
    QTest::newRow("name with digit") << "@/apps/glim2" << false << false;
    QTest::newRow("link named Glim") << "@/links/Glim" << false << false;
    QTest::newRow("reached through a link") << "@/viaLink/Glim" << false << false;
    QTest::newRow("lower case, no files needed") << "@/empty/glim/" << false << true;
    QTest::newRow("missing folder, no files needed") << "@/new/Glim" << false << true;
    QTest::newRow("no files but required") << "@/empty/glim" << true << false;
    QTest::newRow("main program inside") << "@/apps/Glim" << true << true;
    QTest::newRow("uninstaller only, capitals") << "@/un/GLIM" << true << true;
    QTest::newRow("backslashes and dots") << "@\\apps\\.\\Glim\\" << true << true;
}

void SetupPathsTest::safeInstallRoot()
{
    QFETCH(QString, folder);
    QFETCH(bool, requireFiles);
    QFETCH(bool, safe);
    folder.replace(QLatin1Char('@'), m_root);
    QCOMPARE(glim_setup::utils::isSafeInstallRoot(folder, requireFiles), safe);
}

void SetupPathsTest::pathUnderRoot_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("under");
    QTest::newRow("file below") << "/opt/Program Files/Glim"
                                << "/opt/Program Files/Glim/x.so" << true;
    QTest::newRow("root itself") << "/opt/Glim"
                                 << "/opt/Glim/" << true;
    QTest::newRow("other letter case") << "/opt/Glim"
                                       << "/opt/glim/x.so" << false;
    QTest::newRow("sibling with longer name") << "/opt/Glim"
                                              << "/opt/Glimmer/x.so" << false;
    QTest::newRow("name with digit") << "/opt/Glim"
                                     << "/opt/Glim1/a/b" << false;
    QTest::newRow("dot-dot out") << "/opt/Glim"
                                 << "/opt/Glim/../etc/passwd" << false;
    QTest::newRow("backslashes") << "/opt/Glim"
                                 << "\\opt\\Glim\\sub\\f" << true;
    QTest::newRow("empty path") << "/opt/Glim"
                                << "" << false;
    QTest::newRow("empty root") << ""
                                << "/opt/Glim" << false;
}

void SetupPathsTest::pathUnderRoot()
{
    QFETCH(QString, root);
    QFETCH(QString, path);
    QFETCH(bool, under);
    QCOMPARE(glim_setup::utils::isPathUnderRoot(root, path), under);
}

void SetupPathsTest::installTarget_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("userText");
    QTest::newRow("parent gets Glim") << "@/apps" << false << true << "@/apps/Glim/"
                                      << "";
    QTest::newRow("GLIM becomes Glim") << "@/apps/GLIM" << false << true << "@/apps/Glim/"
                                       << "";
    QTest::newRow("Glim/Glim stays nested") << "@/apps/Glim/Glim" << false << true << "@/apps/Glim/Glim/"
                                            << "";
    QTest::newRow("relative") << "Apps" << false << false << "Apps/"
                              << "Installation path must be absolute:\nApps/";
    QTest::newRow("missing parent") << "@/none" << false << false << "@/none/"
                                    << "Parent directory does not exist:\n@/none/";
    QTest::newRow("missing parent of Glim") << "@/none/Glim" << false << false << "@/none/Glim/"
                                            << "Parent directory does not exist:\n@/none/Glim";
    QTest::newRow("below temp") << "@/tmp" << false << false << "@/tmp/Glim/"
                                << "Installing to temporary directory is not allowed:\n@/tmp/Glim/";
    QTest::newRow("update needs the program") << "@/empty/glim" << true << false << "@/empty/Glim/"
                                              << "Not a valid Glim installation:\n@/empty/Glim/";
    QTest::newRow("through a linked parent") << "@/viaLink" << false << true << "@/apps/Glim/"
                                             << "";
    QTest::newRow("through a linked parent of Glim") << "@/viaLink/Glim" << false << true << "@/apps/Glim/"
                                                     << "";
    QTest::newRow("update of an installation") << "@/apps/Glim" << true << true << "@/apps/Glim/"
                                               << "";
}

void SetupPathsTest::installTarget()
{
    QFETCH(QString, asked);
    QFETCH(bool, update);
    QFETCH(bool, ok);
    QFETCH(QString, dir);
    QFETCH(QString, userText);
    QDir().mkpath(m_root + QStringLiteral("/tmp"));
    asked.replace(QLatin1Char('@'), m_root);
    dir.replace(QLatin1Char('@'), m_root);
    userText.replace(QLatin1Char('@'), m_root);
    const InstallTarget t = checkInstallTarget(asked, m_root + QStringLiteral("/tmp/"), 1, update);
    QCOMPARE(t.ok, ok);
    QCOMPARE(t.dir, dir);
    QCOMPARE(t.userText, userText);
    // Space: a volume never has this much free.
    if (ok) {
        const InstallTarget full =
            checkInstallTarget(asked, m_root + QStringLiteral("/tmp/"), std::numeric_limits<qint64>::max(), update);
        QVERIFY(!full.ok);
        QVERIFY(full.userText.startsWith(QStringLiteral("Insufficient disk space. At least ")));
    }
}

void SetupPathsTest::emptyingStaysInside()
{
    const QString target = m_root + QStringLiteral("/t/Glim");
    const QString outside = m_root + QStringLiteral("/outside");
    touch(target + QStringLiteral("/a/b/file"));
    touch(target + QStringLiteral("/top"));
    QFile ro(target + QStringLiteral("/readonly"));
    touch(ro.fileName());
    ro.setPermissions(QFile::ReadOwner);
    touch(outside + QStringLiteral("/keep"));
    touch(m_root + QStringLiteral("/t/Glim1/keep"));
    QVERIFY(QFile::link(outside, target + QStringLiteral("/dirlink")));
    QVERIFY(QFile::link(outside + QStringLiteral("/keep"), target + QStringLiteral("/filelink")));

    // Outside its root, an empty path and the file-system root: nothing happens.
    glim_setup::removal::deleteFilesRecursively(target, m_root + QStringLiteral("/t/Glim1"));
    glim_setup::removal::deleteFilesRecursively(target, QString());
    glim_setup::removal::deleteFilesRecursively(QStringLiteral("/"), QStringLiteral("/"));
    QVERIFY(QFile::exists(m_root + QStringLiteral("/t/Glim1/keep")));

    // Through a link: refused, whatever it points to.
    glim_setup::removal::deleteFilesRecursively(target, target + QStringLiteral("/dirlink"));
    QVERIFY(QFile::exists(outside + QStringLiteral("/keep")));

    glim_setup::removal::deleteFilesRecursively(target, target);
    QVERIFY(QDir(target).exists());
    QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
    QVERIFY(QFile::exists(outside + QStringLiteral("/keep")));
}

void SetupPathsTest::listedRemovalKeepsTheRest()
{
    const QString target = m_root + QStringLiteral("/r/Glim");
    const QString outside = m_root + QStringLiteral("/secret");
    touch(target + QStringLiteral("/Glim"));
    touch(target + QStringLiteral("/plugins/7z"));
    touch(target + QStringLiteral("/data/deep/x"));
    touch(target + QStringLiteral("/mine.txt")); // the user's, not listed
    touch(outside + QStringLiteral("/x"));
    QVERIFY(QFile::link(outside, target + QStringLiteral("/linked")));

    int reboot = 0;
    // Entries that climb out or reach through a link are refused; the others still go.
    const bool ok = glim_setup::removal::removeListedFiles(
        target,
        {QStringLiteral("Glim"), QStringLiteral("plugins/7z"), QStringLiteral("data/deep/x"),
         QStringLiteral("../secret/x"), QStringLiteral("linked/x"), QStringLiteral("gone")},
        reboot);
    QVERIFY(!ok);
    QCOMPARE(reboot, 0);
    QVERIFY(QFile::exists(outside + QStringLiteral("/x")));
    QVERIFY(!QFile::exists(target + QStringLiteral("/Glim")));
    QVERIFY(!QDir(target + QStringLiteral("/plugins")).exists());
    QVERIFY(!QDir(target + QStringLiteral("/data")).exists());
    QVERIFY(QFile::exists(target + QStringLiteral("/mine.txt")));

    // An entry deeper or longer than any installation holds is refused; one deep entry is not taken apart part by
    // part into its thousands of folders.
    const QString deep = QStringList(65, QStringLiteral("d")).join(QLatin1Char('/'));
    const QString endless = QStringList(200000, QStringLiteral("e")).join(QLatin1Char('/'));
    QVERIFY(glim_setup::removal::isCleanRelativePath(QStringList(64, QStringLiteral("d")).join(QLatin1Char('/'))));
    QVERIFY(!glim_setup::removal::isCleanRelativePath(deep));
    QVERIFY(!glim_setup::removal::isCleanRelativePath(QString(4097, QLatin1Char('n'))));
    QVERIFY(!glim_setup::removal::removeListedFiles(target, {deep, endless}, reboot));
    QVERIFY(QFile::exists(target + QStringLiteral("/mine.txt")));

    // Once only listed files remain, the folder goes with them.
    QFile::remove(target + QStringLiteral("/mine.txt"));
    QFile::remove(target + QStringLiteral("/linked"));
    touch(target + QStringLiteral("/Glim"));
    QVERIFY(glim_setup::removal::removeListedFiles(target, {QStringLiteral("Glim")}, reboot));
    QVERIFY(!QDir(target).exists());
}

void SetupPathsTest::blockedRollbackKeepsPrevious_data()
{
    QTest::addColumn<bool>("viaDestructor");
    QTest::newRow("rollback") << false;
    QTest::newRow("destructor") << true;
}

void SetupPathsTest::blockedRollbackKeepsPrevious()
{
    QFETCH(bool, viaDestructor);
    const QString target = m_root + QStringLiteral("/tx/Glim");
    const QStringList oldFiles{QStringLiteral("Glim"), QStringLiteral("old.txt"), QStringLiteral("sub/lib")};
    for (const QString& rel : oldFiles) {
        touch(target + QLatin1Char('/') + rel);
        QFile f(target + QLatin1Char('/') + rel);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(("previous " + rel).toUtf8());
    }
    auto tx = std::make_unique<InstallTransaction>(target + QLatin1Char('/'));
    QString error;
    QVERIFY(tx->prepareStage(&error));
    touch(tx->stageDir() + QStringLiteral("/Glim"));
    QVERIFY2(tx->swap(oldFiles, {QStringLiteral("Glim")}, &error), qPrintable(error));
    QCOMPARE(readAll(target + QStringLiteral("/Glim")), QByteArray("x"));

    // Something takes the place of one old file before the move back: a folder holding a file.
    touch(target + QStringLiteral("/old.txt/blocker"));
    if (viaDestructor)
        tx.reset();
    else
        QVERIFY(!tx->rollback());

    // Every old file is still on disk: back in place, or in the backup beside the installation.
    for (const QString& rel : oldFiles) {
        const QByteArray want = ("previous " + rel).toUtf8();
        bool found = readAll(target + QLatin1Char('/') + rel) == want;
        const QStringList siblings =
            QDir(m_root + QStringLiteral("/tx")).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& s : siblings)
            found = found || readAll(m_root + QStringLiteral("/tx/") + s + QLatin1Char('/') + rel) == want;
        QVERIFY2(found, qPrintable(rel));
    }
    QCOMPARE(readAll(target + QStringLiteral("/sub/lib")), QByteArray("previous sub/lib"));
}

void SetupPathsTest::workFolderIsPrivate()
{
    const QString glim = glim_setup::utils::tempDir() + QStringLiteral("Glim");
    const QString work = glim_setup::utils::workDir();
    QCOMPARE(work, glim + QStringLiteral("/GlimSetup/"));
    for (const QString& dir : {glim, work})
        QCOMPARE(QFile::permissions(dir) & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                             QFile::WriteUser | QFile::ExeUser),
                 QFile::Permissions());

    // Loosened again, it is tightened; replaced by a link to another folder, it is refused and that folder untouched.
    QFile::setPermissions(work, QFile::permissions(work) | QFile::ReadOther | QFile::ExeOther);
    QCOMPARE(glim_setup::utils::workDir(), work);
    QCOMPARE(QFile::permissions(work) & QFile::ReadOther, QFile::Permissions());
    const QString elsewhere = m_root + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    QVERIFY(QDir(glim).removeRecursively());
    QVERIFY(QFile::link(elsewhere, glim));
    QCOMPARE(glim_setup::utils::workDir(), QString());
    QVERIFY(QDir(elsewhere).isEmpty());
    QVERIFY(QFile::remove(glim));
}

GLIM_TEST_CLASS(SetupPathsTest)
#include "tst_setuppaths.moc"
