// "Open with" on the desktop: the shell registration gives GlimViewer and Glim's preview application entries with the
// MIME types of what Glim previews, in the run's own XDG data folder; gio lists GlimViewer for those types after
// registering and not after unregistering; the entries pass desktop-file-validate and gio launches the program
// they name with the file, whatever characters its path holds.
#include "support/testsupport.h"

#include "platform/desktopentries.h"
#include "settings/settingshelper.h"
#include "settingsdialog/general/shellregistration.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool hasTool(const char* name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// The applications gio offers for a type.
QByteArray gioMime(const QString& type)
{
    const auto run = glimtest::runCaptured(QStandardPaths::findExecutable(QStringLiteral("gio")), {QStringLiteral("mime"), type}, {}, 15000);
    return run.out;
}

// desktop-file-validate's complaints; empty when the entry is valid.
QByteArray validate(const QString& path)
{
    const auto run = glimtest::runCaptured(QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")), {path}, {}, 15000);
    if (!run.finished)
        return "did not end";
    return run.exitCode == 0 ? QByteArray() : run.out + run.err;
}

void makeProgram(const QString& path, const QByteArray& script)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(script);
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

class TestOpenWithEntries : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!hasTool("gio") || !hasTool("desktop-file-validate") || !hasTool("update-desktop-database"))
            QSKIP("gio, desktop-file-validate and update-desktop-database are needed (scripts/install-deps)");
        QVERIFY(SettingsHelper::init(false, 0));
        QVERIFY(glim::platform::applicationsFolder().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    }
    void cleanupTestCase() { shell_registration::setProgramFolder(QString()); }

    void registerAndUnregister()
    {
        // gio offers only an entry whose program is there.
        QTemporaryDir dir;
        for (const char* name : {"GlimViewer", "Glim"})
            makeProgram(dir.filePath(QString::fromLatin1(name)), "#!/bin/sh\n");
        shell_registration::setProgramFolder(dir.path());
        QVERIFY(shell_registration::registerOpenWith());
        QVERIFY(glim::platform::waitForApplicationsCache(20000));
        const QString viewer = glim::platform::applicationEntryPath(QStringLiteral("GlimViewer"));
        const QString preview = glim::platform::applicationEntryPath(QStringLiteral("GlimPreview"));
        QVERIFY(QFile::exists(viewer));
        QVERIFY(QFile::exists(preview));
        QCOMPARE(validate(viewer), QByteArray());
        QCOMPARE(validate(preview), QByteArray());
        // The cache the desktop reads was made for the folder.
        QVERIFY(QFile::exists(glim::platform::applicationsFolder() + QStringLiteral("/mimeinfo.cache")));
        for (const QString& type : {QStringLiteral("text/plain"), QStringLiteral("application/pdf"),
                                    QStringLiteral("image/png")}) {
            const QByteArray offered = gioMime(type);
            QVERIFY2(offered.contains("GlimViewer.desktop"), offered.constData());
            QVERIFY2(offered.contains("GlimPreview.desktop"), offered.constData());
        }
        // A type no viewer takes is not claimed.
        QVERIFY(!gioMime(QStringLiteral("application/x-ms-dos-executable")).contains("GlimViewer.desktop"));

        shell_registration::unregisterOpenWith();
        QVERIFY(glim::platform::waitForApplicationsCache(20000));
        QVERIFY(!QFile::exists(viewer));
        QVERIFY(!QFile::exists(preview));
        const QByteArray offered = gioMime(QStringLiteral("text/plain"));
        QVERIFY2(!offered.contains("GlimViewer.desktop"), offered.constData());
        QVERIFY2(!offered.contains("GlimPreview.desktop"), offered.constData());
    }

    // The program's path with characters Exec quotes or escapes: the entry validates and gio starts that program
    // with the file as its one argument after "--".
    void execQuoting_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << QStringLiteral("plain");
        QTest::newRow("blanks") << QStringLiteral("with blanks");
        QTest::newRow("reserved") << QStringLiteral("q\"uote $dollar `tick` back\\slash (1) 'a' #2");
    }
    void execQuoting()
    {
        QFETCH(QString, folder);
        QTemporaryDir dir;
        const QString programDir = dir.filePath(folder);
        QVERIFY(QDir().mkpath(programDir));
        const QString program = programDir + QStringLiteral("/GlimViewer");
        const QString out = dir.filePath(QStringLiteral("argv.txt"));
        makeProgram(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$GLIMTEST_ARGV\"\n");
        glim::platform::ApplicationEntry entry;
        entry.id = QStringLiteral("GlimTestQuoting");
        entry.name = QStringLiteral("Quoting");
        entry.exec = {program, QStringLiteral("--"), QStringLiteral("%f")};
        entry.mimeTypes = {QStringLiteral("text/plain")};
        QVERIFY(glim::platform::writeApplicationEntry(entry));
        const QString path = glim::platform::applicationEntryPath(entry.id);
        QCOMPARE(validate(path), QByteArray());

        const QString file = dir.filePath(QStringLiteral("a b.txt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GLIMTEST_ARGV"), out);
        const auto run = glimtest::runCaptured(QStandardPaths::findExecutable(QStringLiteral("gio")), {QStringLiteral("launch"), path, file}, env, 15000);
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out) && QFileInfo(out).size() > 0, 10000);
        QFile argv(out);
        QVERIFY(argv.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(argv.readAll()), QStringLiteral("--\n") + file + QLatin1Char('\n'));
        QVERIFY(glim::platform::removeApplicationEntry(entry.id));
        QVERIFY(!QFile::exists(path));
        QVERIFY(glim::platform::waitForApplicationsCache(20000));
    }
};

GLIM_TEST_CLASS(TestOpenWithEntries)
#include "tst_openwith.moc"
