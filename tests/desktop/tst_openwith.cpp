// "Open with" on the desktop: the shell registration gives GlimViewer an application entry with the MIME types of
// what Glim previews and Glim's preview a hidden one, in the run's own XDG data folder; gio lists GlimViewer for those
// types after registering and not after unregistering, the hidden preview for none; the entries pass
// desktop-file-validate and gio launches the program they name with the file, whatever characters its path holds.
// xdg-mime and xdg-open answer as gio does, with no desktop known and under GNOME's name. In a session of the test's
// own where an editor handles the types (with and without defaults in the user's, the system's and the desktop's
// mimeapps.list, listed defaults installed or not), gio names the same default application for every type after
// registering as before, the preview for none; the user's mimeapps.list is never written, and unregistering leaves
// every list as it was. Switching off in one installation leaves another's entries.
#include "support/testsupport.h"

#include "platform/applicationentries.h"
#include "platform/openwith.h"
#include "settings/settingshelper.h"
#include "settingsdialog/general/openwithregistrar.h"
#include "settingsdialog/general/shellregistration.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool hasTool(const char* name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// The applications gio offers for a type.
QByteArray gioMime(const QString& type)
{
    const auto run = glimtest::runCaptured(QStandardPaths::findExecutable(QStringLiteral("gio")),
                                           {QStringLiteral("mime"), type}, {}, 15000);
    return run.out;
}

// desktop-file-validate's complaints; empty when the entry is valid.
QByteArray validate(const QString& path)
{
    const auto run = glimtest::runCaptured(QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")),
                                           {path}, {}, 15000);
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

bool writeFile(const QString& path, const QByteArray& bytes)
{
    return QDir().mkpath(QFileInfo(path).path()) && !glimtest::writeTestFile(path, bytes).isEmpty();
}

// Stand-ins for GlimViewer and Glim (gio offers only an entry whose program is there), as the shell registration's
// program folder while the object lives.
struct FakePrograms {
    QTemporaryDir dir;
    explicit FakePrograms(const QByteArray& viewerScript = "#!/bin/sh\n")
    {
        makeProgram(dir.filePath(QStringLiteral("GlimViewer")), viewerScript);
        makeProgram(dir.filePath(QStringLiteral("Glim")), "#!/bin/sh\n");
        glim_settings::shell_registration::setProgramFolder(dir.path());
    }
    ~FakePrograms() { glim_settings::shell_registration::setProgramFolder(QString()); }
};

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// The default application `gio mime` names in what it said (empty: none).
QString gioDefaultIn(const QString& said)
{
    const QString head = QStringLiteral("Default application for “");
    if (!said.startsWith(head))
        return {};
    const qsizetype colon = said.indexOf(QStringLiteral("”: "));
    return said.mid(colon + 3, said.indexOf(QLatin1Char('\n')) - colon - 3).trimmed();
}

// What `gio mime` names as the default for each type (empty: none), many at once.
QHash<QString, QString> gioDefaults(const QStringList& types)
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    QHash<QString, QString> out;
    constexpr int kParallel = 8;
    for (qsizetype from = 0; from < types.size(); from += kParallel) {
        QList<QProcess*> runs;
        for (qsizetype i = from; i < qMin(from + kParallel, types.size()); ++i) {
            auto* p = new QProcess;
            p->setStandardInputFile(QProcess::nullDevice());
            p->start(gio, {QStringLiteral("mime"), types.at(i)});
            runs << p;
        }
        for (qsizetype i = 0; i < runs.size(); ++i) {
            QProcess* p = runs.at(i);
            p->waitForFinished(30000);
            out.insert(types.at(from + i), gioDefaultIn(QString::fromUtf8(p->readAllStandardOutput())));
            delete p;
        }
    }
    return out;
}

// A session whose only applications are an editor for text, PDF and PNG and a hex viewer for any data, in folders
// of the test's own (the system's MIME database linked in).
struct Session {
    QTemporaryDir dir;
    QString dataDirs;
    QByteArray oldDataDirs = qgetenv("XDG_DATA_DIRS");
    QByteArray oldConfigDirs = qgetenv("XDG_CONFIG_DIRS");
    QByteArray oldDesktop = qgetenv("XDG_CURRENT_DESKTOP");

    // `anyData`: the hex viewer takes application/octet-stream, which gio falls back on for every type.
    bool make(bool anyData = true)
    {
        const QString sys = dir.filePath(QStringLiteral("sys"));
        if (!QDir().mkpath(sys + QStringLiteral("/applications")) ||
            !QFile::link(QStringLiteral("/usr/share/mime"), sys + QStringLiteral("/mime")))
            return false;
        const QByteArray editor = "[Desktop Entry]\nType=Application\nName=Editor\nExec=/bin/true %f\n"
                                  "MimeType=text/plain;application/pdf;image/png;\n";
        const QByteArray hex = "[Desktop Entry]\nType=Application\nName=Hex\nExec=/bin/true %f\nMimeType=" +
                               QByteArray(anyData ? "application/octet-stream;" : "") + "application/zip;\n";
        if (!writeFile(sys + QStringLiteral("/applications/editor.desktop"), editor) ||
            !writeFile(sys + QStringLiteral("/applications/hex.desktop"), hex))
            return false;
        QProcess udb;
        udb.start(QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")),
                  {sys + QStringLiteral("/applications")});
        if (!udb.waitForFinished(30000) || udb.exitCode() != 0)
            return false;
        qputenv("XDG_DATA_DIRS", QFile::encodeName(sys));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("etc"))));
        qputenv("XDG_CURRENT_DESKTOP", "GlimTest");
        return true;
    }
    // The system's lists: the data folder's (the distribution's defaults) and the configuration folder's.
    QString systemList() const { return dir.filePath(QStringLiteral("sys/applications/mimeapps.list")); }
    QString configList() const { return dir.filePath(QStringLiteral("etc/mimeapps.list")); }
    ~Session()
    {
        qputenv("XDG_DATA_DIRS", oldDataDirs);
        qputenv("XDG_CONFIG_DIRS", oldConfigDirs);
        qputenv("XDG_CURRENT_DESKTOP", oldDesktop);
    }
};

// The mimeapps.list beside the entries, where Glim keeps the defaults.
QString applicationsList()
{
    return glim::platform::applicationsFolder() + QStringLiteral("/mimeapps.list");
}

// The desktop's own list of the user's (XDG_CURRENT_DESKTOP is GlimTest in a Session).
QString desktopUserList()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/glimtest-mimeapps.list");
}

// The user's own mimeapps.list, removed so that a test starts without one.
QString freshUserList()
{
    const QString path = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list");
    QFile::remove(path);
    return path;
}

// Twenty types a user meets every day.
QStringList commonTypes()
{
    return {"text/plain",      "text/markdown",     "text/x-csrc",      "text/x-python",    "text/x-log",
            "text/csv",        "text/html",         "text/xml",         "application/json", "application/pdf",
            "application/zip", "application/x-tar", "application/gzip", "image/png",        "image/jpeg",
            "image/gif",       "image/svg+xml",     "image/webp",       "audio/mpeg",       "video/mp4"};
}

// The environment of a session with that desktop (empty: none known) for the desktop's tools.
QProcessEnvironment sessionOf(const QByteArray& desktop)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
          "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG", "XDG_MENU_PREFIX", "BROWSER"})
        env.remove(QString::fromLatin1(name));
    if (!desktop.isEmpty())
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QString::fromLatin1(desktop));
    // xdg-open asks xdg-mime only in a session that has a display; none is opened here.
    if (env.value(QStringLiteral("DISPLAY")).isEmpty() && env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    return env;
}

// The default application xdg-mime or gio names for the type in that session (empty: none).
QString defaultBy(const char* tool, const QString& type, const QProcessEnvironment& env)
{
    const bool xdg = qstrcmp(tool, "xdg-mime") == 0;
    const auto run = glimtest::runCaptured(QStandardPaths::findExecutable(QString::fromLatin1(tool)),
                                           xdg ? QStringList{QStringLiteral("query"), QStringLiteral("default"), type}
                                               : QStringList{QStringLiteral("mime"), type},
                                           env, 30000);
    const QString said = QString::fromUtf8(run.out);
    return xdg ? said.trimmed() : gioDefaultIn(said);
}

QStringList allTypes()
{
    QStringList types;
    for (const QByteArray& line : readFile(QStringLiteral("/usr/share/mime/types")).split('\n')) {
        if (line.contains('/'))
            types << QString::fromUtf8(line.trimmed());
    }
    return types;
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
    void cleanupTestCase() { glim_settings::shell_registration::setProgramFolder(QString()); }

    void registerAndUnregister()
    {
        const FakePrograms programs;
        QVERIFY(glim_settings::shell_registration::registerOpenWith());
        const glim::platform::OpenWithOutcome registered =
            glim::platform::registerOpenWith(glim_settings::shell_registration::viewerApplicationEntry(),
                                             glim_settings::shell_registration::previewApplicationEntry());
        QVERIFY2(registered.ok, qPrintable(registered.error));
        const QString viewer = glim::platform::applicationEntryPath(QStringLiteral("GlimViewer"));
        const QString preview = glim::platform::applicationEntryPath(QStringLiteral("GlimPreview"));
        QVERIFY(QFile::exists(viewer));
        QVERIFY(QFile::exists(preview));
        QCOMPARE(validate(viewer), QByteArray());
        QCOMPARE(validate(preview), QByteArray());
        // The cache the desktop reads was made for the folder.
        QVERIFY(QFile::exists(glim::platform::applicationsFolder() + QStringLiteral("/mimeinfo.cache")));
        for (const QString& type :
             {QStringLiteral("text/plain"), QStringLiteral("application/pdf"), QStringLiteral("image/png")}) {
            const QByteArray offered = gioMime(type);
            QVERIFY2(offered.contains("GlimViewer.desktop"), offered.constData());
            // The hidden preview is offered for none, so no tool's fallback can make it the default.
            QVERIFY2(!offered.contains("GlimPreview.desktop"), offered.constData());
        }
        QVERIFY(!readFile(glim::platform::applicationsFolder() + QStringLiteral("/mimeinfo.cache"))
                     .contains("GlimPreview"));
        // A type no viewer takes is not claimed.
        QVERIFY(!gioMime(QStringLiteral("application/x-ms-dos-executable")).contains("GlimViewer.desktop"));

        glim_settings::shell_registration::unregisterOpenWith();
        QVERIFY(glim::platform::unregisterOpenWith(QStringLiteral("GlimViewer"), QStringLiteral("GlimPreview")).ok);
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
        entry.installation = programDir;
        QVERIFY(glim::platform::writeApplicationEntry(entry).done());
        const QString path = glim::platform::applicationEntryPath(entry.id);
        QCOMPARE(validate(path), QByteArray());

        const QString file = dir.filePath(QStringLiteral("a b.txt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GLIMTEST_ARGV"), out);
        const auto run = glimtest::runCaptured(QStandardPaths::findExecutable(QStringLiteral("gio")),
                                               {QStringLiteral("launch"), path, file}, env, 15000);
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out) && QFileInfo(out).size() > 0, 10000);
        QFile argv(out);
        QVERIFY(argv.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(argv.readAll()), QStringLiteral("--\n") + file + QLatin1Char('\n'));
        QVERIFY(glim::platform::removeApplicationEntry(entry.id).done());
        QVERIFY(!QFile::exists(path));
        QVERIFY(glim::platform::refreshApplicationsCache());
    }

    // The defaults gio names for every type of the MIME database, before and after registering, then after
    // unregistering, with the user's and the system's lists as each row has them ("-": none).
    void defaultsStay_data()
    {
        QTest::addColumn<QByteArray>("list");        // the user's mimeapps.list
        QTest::addColumn<QByteArray>("desktopList"); // the user's list for the desktop (glimtest-mimeapps.list)
        QTest::addColumn<QByteArray>("systemList");  // the distribution's (the data folder's mimeapps.list)
        QTest::addColumn<QByteArray>("configList");  // the system's configuration folder's
        QTest::addColumn<QByteArray>("appsList");    // the user's own list in the applications folder
        QTest::addColumn<bool>("ownApp");            // an application of the user's own in the applications folder
        const QByteArray none = "-";
        QTest::newRow("no mimeapps.list") << none << none << none << none << none << false;
        QTest::newRow("no default set") << QByteArray("[Added Associations]\ntext/markdown=hex.desktop;") << none
                                        << none << none << none << false;
        QTest::newRow("defaults set") << QByteArray("# mine\n[Default Applications]\ntext/plain=editor.desktop\n"
                                                    "image/png=hex.desktop;\n\n[Added Associations]\n"
                                                    "application/pdf=hex.desktop;\n")
                                      << none << none << none << none << true;
        // As GLib writes a default the user chose: in both groups. The editor is gone since.
        QTest::newRow("listed default not installed")
            << QByteArray("[Added Associations]\ntext/plain=mousepad.desktop;\nimage/png=gone.desktop;\n\n"
                          "[Default Applications]\ntext/plain=mousepad.desktop\nimage/png=gone.desktop;\n")
            << none << none << none << none << false;
        QTest::newRow("several listed")
            << QByteArray("[Default Applications]\ntext/plain=gone.desktop;editor.desktop;\n"
                          "image/png=gone.desktop;hex.desktop;\napplication/pdf=gone.desktop;mousepad.desktop;\n")
            << none << none << none << none << false;
        QTest::newRow("system defaults")
            << none << none << QByteArray("[Default Applications]\nimage/png=hex.desktop;\ntext/plain=gone.desktop;\n")
            << QByteArray("[Default Applications]\napplication/pdf=hex.desktop;\ntext/x-csrc=gone.desktop;\n") << none
            << false;
        QTest::newRow("the desktop's list")
            << QByteArray("[Default Applications]\napplication/zip=gone.desktop;\n")
            << QByteArray("[Default Applications]\napplication/zip=editor.desktop;\ntext/plain=gone.desktop;\n") << none
            << none << none << false;
        // A line of the user's where Glim keeps its defaults: the type is left out of Glim's entries.
        QTest::newRow("the user's line beside the entries")
            << none << none << none << none
            << QByteArray("# mine\n[Default Applications]\ntext/plain=gone.desktop;\nimage/gif=hex.desktop;\n")
            << false;
    }
    void defaultsStay()
    {
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, desktopList);
        QFETCH(QByteArray, systemList);
        QFETCH(QByteArray, configList);
        QFETCH(QByteArray, appsList);
        QFETCH(bool, ownApp);
        Session session;
        QVERIFY(session.make());
        const QString listPath = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list");
        const QList<QPair<QString, QByteArray>> lists{{listPath, list},
                                                      {desktopUserList(), desktopList},
                                                      {session.systemList(), systemList},
                                                      {session.configList(), configList},
                                                      {applicationsList(), appsList}};
        for (const auto& [path, text] : lists) {
            QFile::remove(path);
            if (text != "-")
                QVERIFY(writeFile(path, text));
        }
        const QString own = glim::platform::applicationsFolder() + QStringLiteral("/zz-mine.desktop");
        QFile::remove(own);
        if (ownApp) // not in the folder's cache yet: the cache Glim refreshes brings it in
            QVERIFY(writeFile(own, "[Desktop Entry]\nType=Application\nName=Mine\nExec=/bin/true %f\n"
                                   "MimeType=text/x-csrc;\n"));
        const FakePrograms programs;
        const glim::platform::ApplicationEntry viewer = glim_settings::shell_registration::viewerApplicationEntry();
        const glim::platform::ApplicationEntry preview = glim_settings::shell_registration::previewApplicationEntry();
        QVERIFY(viewer.mimeTypes.size() > 100);
        QStringList types = allTypes() + viewer.mimeTypes;
        types.removeDuplicates();

        const QHash<QString, QString> before = gioDefaults(types);
        QCOMPARE(before.value(QStringLiteral("text/x-csrc")), QStringLiteral("editor.desktop"));
        const glim::platform::OpenWithOutcome registered = glim::platform::registerOpenWith(viewer, preview);
        QVERIFY2(registered.ok, qPrintable(registered.error));
        const QHash<QString, QString> after = gioDefaults(types);
        QStringList changed;
        for (const QString& type : types) {
            if (after.value(type) == QLatin1String("GlimPreview.desktop") ||
                (!before.value(type).isEmpty() && after.value(type) != before.value(type)))
                changed << type + QStringLiteral(": ") + before.value(type) + QStringLiteral(" -> ") +
                               after.value(type);
        }
        QVERIFY2(changed.isEmpty(), qPrintable(changed.mid(0, 20).join(QLatin1Char('\n'))));
        // GlimViewer is offered, and is the default only where nothing opened the type before; where the user's
        // line beside the entries holds the type, it is not offered for it.
        QCOMPARE(gioMime(QStringLiteral("text/plain")).contains("\tGlimViewer.desktop"), appsList == "-");
        QVERIFY(gioMime(QStringLiteral("image/x-canon-cr2")).contains("\tGlimViewer.desktop"));
        QVERIFY(!registered.defaultsWritten.isEmpty());
        // One line a type below one mark, and a line only for a type the entries list: a type they don't list keeps
        // its default through its parent's.
        const QByteArray kept = readFile(applicationsList());
        QCOMPARE(kept.count("# Glim keeps the defaults that were in effect before its entries\n"), 1);
        QCOMPARE(kept.count('\n'),
                 registered.defaultsWritten.size() + (appsList == "-" ? 2 : appsList.count('\n') + 1));
        for (const QString& line : registered.defaultsWritten)
            QVERIFY2(viewer.mimeTypes.contains(line.section(QLatin1Char('='), 0, 0)), qPrintable(line));
        // The user's and the system's lists are as they were: the user's never written to.
        for (const auto& [path, text] : lists) {
            if (path != applicationsList())
                QCOMPARE(readFile(path), text == "-" ? QByteArray("(missing)") : text);
        }
        if (appsList != "-") {
            for (const QByteArray& line : appsList.split('\n'))
                QVERIFY2(kept.contains(line), line.constData());
        }

        QVERIFY(glim::platform::unregisterOpenWith(viewer.id, preview.id).ok);
        for (const auto& [path, text] : lists)
            QCOMPARE(readFile(path), text == "-" ? QByteArray("(missing)") : text);
        QVERIFY(!QFile::exists(glim::platform::openWithRecordPath()));
        for (const auto& [path, text] : lists)
            QFile::remove(path);
        QFile::remove(own);
    }

    // A default listed for a type whose application is gone (the editor was removed): gio's whole answer on the
    // default is the same for twenty common types after registering as before, and the same again after
    // unregistering.
    void listedDefaultNotInstalled()
    {
        Session session;
        QVERIFY(session.make());
        // A player and an archiver beside the editor, so that each of the types opens with something.
        const QString apps = QFileInfo(session.systemList()).path();
        QVERIFY(writeFile(apps + QStringLiteral("/media.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Media\nExec=/bin/true %f\nMimeType=image/jpeg;"
                          "image/gif;image/webp;audio/mpeg;video/mp4;application/x-tar;application/gzip;\n"));
        QCOMPARE(glimtest::runCaptured(QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")),
                                       {apps}, {}, 30000)
                     .exitCode,
                 0);
        const QString listPath = freshUserList();
        const QByteArray users = "[Added Associations]\ntext/plain=mousepad.desktop;\n\n"
                                 "[Default Applications]\ntext/plain=mousepad.desktop\n";
        QVERIFY(writeFile(listPath, users));
        const QStringList common = commonTypes();
        const auto defaultLines = [&common] {
            QStringList out;
            for (const QString& type : common)
                out << QString::fromUtf8(gioMime(type).split('\n').value(0));
            return out;
        };
        const QStringList before = defaultLines();
        QCOMPARE(before.first(), QStringLiteral("Default application for “text/plain”: editor.desktop"));
        QCOMPARE(before.filter(QStringLiteral("No default")), QStringList());
        const FakePrograms programs;
        const auto viewer = glim_settings::shell_registration::viewerApplicationEntry();
        const auto preview = glim_settings::shell_registration::previewApplicationEntry();
        QVERIFY(glim::platform::registerOpenWith(viewer, preview).ok);
        QVERIFY(gioMime(QStringLiteral("text/plain")).contains("\tGlimViewer.desktop"));
        QCOMPARE(defaultLines(), before);
        QCOMPARE(readFile(listPath), users);
        QVERIFY(glim::platform::unregisterOpenWith(viewer.id, preview.id).ok);
        QCOMPARE(defaultLines(), before);
        QVERIFY(!QFile::exists(applicationsList()));
        QFile::remove(listPath);
    }

    // What opens a type is the same whichever tool asks. xdg-mime takes a default line only where the program its
    // entry's Exec starts with is found, and falls back on the first application the folder's cache lists (as
    // mimeopen does): after registering, it names what gio names for twenty common types Glim registers, the user's
    // default where there is one, and never the preview, also where it passes over the user's default (an entry
    // whose program's path has a blank); and xdg-open opens a video, which nothing else takes, with GlimViewer (a
    // stand-in that notes its arguments). With no desktop known and under GNOME's name.
    void everyToolNamesTheDefault_data()
    {
        QTest::addColumn<QByteArray>("desktop"); // XDG_CURRENT_DESKTOP, empty: none
        QTest::addColumn<QString>("userList");   // the user's list that desktop reads first
        QTest::newRow("no desktop known") << QByteArray() << QStringLiteral("mimeapps.list");
        QTest::newRow("GNOME") << QByteArray("GNOME") << QStringLiteral("gnome-mimeapps.list");
    }
    void everyToolNamesTheDefault()
    {
        QFETCH(QByteArray, desktop);
        QFETCH(QString, userList);
        if (!hasTool("xdg-mime") || !hasTool("xdg-open"))
            QSKIP("xdg-utils is needed (scripts/install-deps)");
        Session session;
        QVERIFY(session.make(false));
        freshUserList();
        QFile::remove(applicationsList());
        QTemporaryDir out;
        const QString sheet = out.filePath(QStringLiteral("my apps/sheet"));
        QVERIFY(QDir().mkpath(QFileInfo(sheet).path()));
        makeProgram(sheet, "#!/bin/sh\n");
        const QString apps = QFileInfo(session.systemList()).path();
        QVERIFY(writeFile(apps + QStringLiteral("/sheet.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Sheet\nExec=\"" + sheet.toUtf8() +
                              "\" %f\nMimeType=text/csv;\n"));
        QCOMPARE(glimtest::runCaptured(QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")),
                                       {apps}, {}, 30000)
                     .exitCode,
                 0);
        const QString listPath = qEnvironmentVariable("XDG_CONFIG_HOME") + QLatin1Char('/') + userList;
        QVERIFY(writeFile(listPath, "[Default Applications]\nimage/png=hex.desktop;\ntext/csv=sheet.desktop;\n"));
        const QString argv = out.filePath(QStringLiteral("argv.txt"));
        const FakePrograms programs("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argv.toUtf8() + "'\n");
        const auto viewer = glim_settings::shell_registration::viewerApplicationEntry();
        const auto preview = glim_settings::shell_registration::previewApplicationEntry();
        // By the names Glim registers them under (xdg-mime knows no aliases: text/xml is application/xml).
        QStringList common;
        for (const QString& type : commonTypes())
            common << QMimeDatabase().mimeTypeForName(type).name();
        for (const QString& type : common)
            QVERIFY2(viewer.mimeTypes.contains(type), qPrintable(type));
        QVERIFY(glim::platform::registerOpenWith(viewer, preview).ok);

        const QProcessEnvironment env = sessionOf(desktop);
        QStringList wrong;
        // xdg-mime passes over the sheet's line: its Exec starts with a quote.
        const QHash<QString, QString> passedOver{{QStringLiteral("text/csv"), QStringLiteral("GlimViewer.desktop")}};
        for (const QString& type : common) {
            const QString xdg = defaultBy("xdg-mime", type, env);
            const QString gio = defaultBy("gio", type, env);
            if (xdg != passedOver.value(type, gio) || xdg.isEmpty())
                wrong << type + QStringLiteral(": xdg-mime ") + xdg + QStringLiteral(", gio ") + gio;
        }
        QCOMPARE(defaultBy("gio", QStringLiteral("text/csv"), env), QStringLiteral("sheet.desktop"));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        QCOMPARE(defaultBy("xdg-mime", QStringLiteral("image/png"), env), QStringLiteral("hex.desktop"));
        QCOMPARE(defaultBy("xdg-mime", QStringLiteral("text/plain"), env), QStringLiteral("editor.desktop"));
        QCOMPARE(defaultBy("xdg-mime", QStringLiteral("video/mp4"), env), QStringLiteral("GlimViewer.desktop"));

        const QString clip = out.filePath(QStringLiteral("clip.mp4"));
        QVERIFY(writeFile(clip, QByteArray("\0\0\0\x18"
                                           "ftypmp42\0\0\0\0mp42isom",
                                           24)));
        const auto opened =
            glimtest::runCaptured(QStandardPaths::findExecutable(QStringLiteral("xdg-open")), {clip}, env, 30000);
        QVERIFY2(opened.finished && opened.exitCode == 0, opened.err.constData());
        QTRY_COMPARE_WITH_TIMEOUT(readFile(argv), QByteArray("--\n" + clip.toUtf8() + "\n"), 10000);

        QVERIFY(glim::platform::unregisterOpenWith(viewer.id, preview.id).ok);
        QFile::remove(listPath);
    }

    // A default the user changes after registering is theirs: unregistering leaves it, and removes the rest.
    void userChangedDefaultStays()
    {
        Session session;
        QVERIFY(session.make());
        freshUserList();
        QFile::remove(applicationsList());
        const FakePrograms programs;
        const auto viewer = glim_settings::shell_registration::viewerApplicationEntry();
        const auto preview = glim_settings::shell_registration::previewApplicationEntry();
        QVERIFY(glim::platform::registerOpenWith(viewer, preview).ok);
        QByteArray text = readFile(applicationsList());
        QVERIFY(text.contains("\ntext/plain=editor.desktop;\n"));
        text.replace("\ntext/plain=editor.desktop;\n", "\ntext/plain=GlimViewer.desktop;\n");
        QVERIFY(writeFile(applicationsList(), text));
        QVERIFY(glim::platform::unregisterOpenWith(viewer.id, preview.id).ok);
        QCOMPARE(readFile(applicationsList()), QByteArray("[Default Applications]\ntext/plain=GlimViewer.desktop;\n"));
        QFile::remove(applicationsList());
    }

    // Registering again with other types changes Glim's lines below its one mark: a type no longer listed loses its
    // line, a type listed again gets it back, and unregistering leaves nothing.
    void registeringAgainKeepsOneMark()
    {
        Session session;
        QVERIFY(session.make());
        freshUserList();
        QFile::remove(applicationsList());
        const FakePrograms programs;
        const auto registerNow = [] {
            return glim::platform::registerOpenWith(glim_settings::shell_registration::viewerApplicationEntry(),
                                                    glim_settings::shell_registration::previewApplicationEntry());
        };
        QVERIFY(registerNow().ok);
        const QByteArray first = readFile(applicationsList());
        QVERIFY(first.contains("\napplication/pdf=editor.desktop;\n"));
        SettingsHelper::instance()->setIni("Others/disabled_types", QStringList{QStringLiteral("pdf")});
        const glim::platform::OpenWithOutcome without = registerNow();
        SettingsHelper::instance()->setIni("Others/disabled_types", QStringList());
        QVERIFY(without.ok);
        const QByteArray second = readFile(applicationsList());
        QVERIFY(!second.contains("application/pdf="));
        QCOMPARE(second.count("# Glim keeps the default"), 1);
        QCOMPARE(second.count('\n'), without.defaultsWritten.size() + 2);
        QVERIFY(registerNow().ok);
        const QByteArray third = readFile(applicationsList());
        QVERIFY(third.contains("\napplication/pdf=editor.desktop;\n"));
        QCOMPARE(third.count("# Glim keeps the default"), 1);
        QCOMPARE(third.size(), first.size());
        QCOMPARE(QString::fromUtf8(gioMime(QStringLiteral("application/pdf")).split('\n').value(0)),
                 QStringLiteral("Default application for “application/pdf”: editor.desktop"));
        QVERIFY(glim::platform::unregisterOpenWith(QStringLiteral("GlimViewer"), QStringLiteral("GlimPreview")).ok);
        QVERIFY(!QFile::exists(applicationsList()));
    }

    // Lines an earlier version kept in the user's own mimeapps.list go when registering again, while their
    // defaults are kept beside the entries from then on.
    void earlierLinesMove()
    {
        Session session;
        QVERIFY(session.make());
        const QString listPath = freshUserList();
        QFile::remove(applicationsList());
        const QByteArray users = "[Default Applications]\nimage/gif=hex.desktop;\n";
        QVERIFY(writeFile(listPath, users + "# Glim keeps the default that was in effect before its entries\n"
                                            "text/plain=editor.desktop;\n"));
        QVERIFY(
            writeFile(glim::platform::openWithRecordPath(), "{\"list\": \"" + listPath.toUtf8() +
                                                                "\", \"createdFile\": false, \"createdGroup\": false, "
                                                                "\"lines\": {\"text/plain\": \"editor.desktop;\"}}"));
        const FakePrograms programs;
        const auto viewer = glim_settings::shell_registration::viewerApplicationEntry();
        const auto preview = glim_settings::shell_registration::previewApplicationEntry();
        QVERIFY(glim::platform::registerOpenWith(viewer, preview).ok);
        QCOMPARE(readFile(listPath), users);
        QVERIFY(readFile(applicationsList()).contains("\ntext/plain=editor.desktop;\n"));
        QCOMPARE(QString::fromUtf8(gioMime(QStringLiteral("text/plain")).split('\n').value(0)),
                 QStringLiteral("Default application for “text/plain”: editor.desktop"));
        QVERIFY(glim::platform::unregisterOpenWith(viewer.id, preview.id).ok);
        QCOMPARE(readFile(listPath), users);
        QVERIFY(!QFile::exists(applicationsList()));
        QFile::remove(listPath);
    }

    // Switching "Open with" off in one installation takes away its own entries only: another installation's stay,
    // and with them the defaults they need.
    void offTakesOnlyItsOwn_data()
    {
        QTest::addColumn<bool>("sameInstallation");
        QTest::newRow("another installation switches off") << false;
        QTest::newRow("the same installation switches off") << true;
    }
    void offTakesOnlyItsOwn()
    {
        QFETCH(bool, sameInstallation);
        Session session;
        QVERIFY(session.make());
        freshUserList();
        QFile::remove(applicationsList());
        const FakePrograms installed;
        const auto viewer = glim_settings::shell_registration::viewerApplicationEntry();
        const auto preview = glim_settings::shell_registration::previewApplicationEntry();
        QVERIFY(glim::platform::registerOpenWith(viewer, preview).ok);
        const QByteArray kept = readFile(applicationsList());
        const QString viewerPath = glim::platform::applicationEntryPath(viewer.id);
        const QString previewPath = glim::platform::applicationEntryPath(preview.id);
        {
            const FakePrograms other; // a copy of Glim in another folder
            OpenWithRegistrar registrar(nullptr);
            const auto otherViewer = glim_settings::shell_registration::viewerApplicationEntry();
            QVERIFY(otherViewer.installation != viewer.installation);
            if (sameInstallation)
                registrar.request(false, viewer, preview);
            else
                registrar.request(false, otherViewer, glim_settings::shell_registration::previewApplicationEntry());
            QTRY_VERIFY_WITH_TIMEOUT(!registrar.isBusy(), 60000);
        }
        if (sameInstallation) {
            QVERIFY(!QFile::exists(viewerPath));
            QVERIFY(!QFile::exists(previewPath));
            QVERIFY(!QFile::exists(applicationsList()));
        } else {
            for (const QString& path : {viewerPath, previewPath})
                QVERIFY2(glim::platform::isGlimEntryFile(glim::platform::readPlace(path), viewer.installation),
                         qPrintable(path));
            QCOMPARE(readFile(applicationsList()), kept);
            QVERIFY(gioMime(QStringLiteral("text/plain")).contains("\tGlimViewer.desktop"));
            QVERIFY(glim::platform::unregisterOpenWith(viewer.id, preview.id, viewer.installation).ok);
        }
    }

    // Unregistering takes the record as a guide only: what it names is removed only from the user's own
    // mimeapps.list, only where the line is still Glim's as written, and the file only while it held nothing else.
    void recordIsCheckedOnDisk_data()
    {
        QTest::addColumn<QString>("list"); // "own" or "other"
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("createdFile");
        QTest::addColumn<QByteArray>("after"); // "-" for removed
        const QByteArray users = "[Default Applications]\ntext/plain=editor.desktop;\n";
        QTest::newRow("the user's line of before") << "own" << users << false << users;
        QTest::newRow("another file named") << "other" << users << false << users;
        QTest::newRow("the user's empty file") << "own" << QByteArray() << true << QByteArray();
        QTest::newRow("Glim's own line") << "own"
                                         << QByteArray("[Default Applications]\n# Glim keeps the default that was in "
                                                       "effect before its entries\ntext/plain=editor.desktop;\n"
                                                       "image/png=hex.desktop;\n")
                                         << false << QByteArray("[Default Applications]\nimage/png=hex.desktop;\n");
        QTest::newRow("Glim's file of Glim's line")
            << "own"
            << QByteArray("[Default Applications]\n# Glim keeps the default that was in effect before its entries\n"
                          "text/plain=editor.desktop;\n")
            << true << QByteArray("-");
    }
    void recordIsCheckedOnDisk()
    {
        QFETCH(QString, list);
        QFETCH(QByteArray, before);
        QFETCH(bool, createdFile);
        QFETCH(QByteArray, after);
        const QString own = freshUserList();
        QTemporaryDir elsewhere;
        const QString path = list == "own" ? own : elsewhere.filePath(QStringLiteral("mimeapps.list"));
        QVERIFY(writeFile(path, before));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        const QString twin = QFileInfo(path).path() + QStringLiteral("/twin.list");
        QFile::remove(twin);
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(twin).constData()), 0);
        const QByteArray record = "{\"list\": \"" + path.toUtf8() +
                                  "\", \"createdFile\": " + (createdFile ? "true" : "false") +
                                  ", \"createdGroup\": " + (createdFile ? "true" : "false") +
                                  ", \"lines\": {\"text/plain\": \"editor.desktop;\"}}";
        QVERIFY(writeFile(glim::platform::openWithRecordPath(), record));

        QVERIFY(glim::platform::unregisterOpenWith(QStringLiteral("GlimViewer"), QStringLiteral("GlimPreview")).ok);
        if (after == "-") {
            QVERIFY(!QFile::exists(path));
        } else {
            QCOMPARE(readFile(path), after);
            struct stat st {
            }, twinSt{};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
            QCOMPARE(::stat(QFile::encodeName(twin).constData(), &twinSt), 0);
            QCOMPARE(st.st_mode & 0777, mode_t(0600));
            if (after == before) // untouched: still the file its hard link names
                QCOMPARE(st.st_ino, twinSt.st_ino);
        }
        QFile::remove(twin);
        QFile::remove(own);
    }

    // Why a place was left alone is told from what was found there: a place emptied meanwhile gets nothing written.
    void refusalWritesNothing_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<int>("refusal");
        QTest::newRow("viewer's entry") << "viewer" << int(glim::platform::PlaceRefusal::NotGlims);
        QTest::newRow("preview's entry") << "preview" << int(glim::platform::PlaceRefusal::NotGlims);
        QTest::newRow("mimeapps.list beside the entries") << "list" << int(glim::platform::PlaceRefusal::Link);
    }
    void refusalWritesNothing()
    {
        QFETCH(QString, place);
        QFETCH(int, refusal);
        Session session;
        QVERIFY(session.make());
        const QString listPath = freshUserList();
        QFile::remove(applicationsList());
        const FakePrograms programs;
        const auto viewer = glim_settings::shell_registration::viewerApplicationEntry();
        const auto preview = glim_settings::shell_registration::previewApplicationEntry();
        QTemporaryDir elsewhere;
        QString path;
        if (place == "list") {
            path = applicationsList();
            QVERIFY(writeFile(elsewhere.filePath(QStringLiteral("real.list")), "[Added Associations]\n"));
            QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("real.list")), path));
        } else {
            path = glim::platform::applicationEntryPath(place == "viewer" ? viewer.id : preview.id);
            QVERIFY(writeFile(path, "[Desktop Entry]\nType=Application\nName=Mine\nExec=/bin/true\n"));
        }
        // The user takes their file away right after Glim looked at it.
        int reads = 0;
        const glim::platform::SharedPlaces places([&](glim::platform::PlaceStep step, const QString& at) {
            if (step == glim::platform::PlaceStep::Read && at == path && reads++ == 0)
                QFile::remove(at);
        });
        const glim::platform::OpenWithOutcome out = glim::platform::registerOpenWith(viewer, preview, places);
        QVERIFY(reads > 0);
        QCOMPARE(out.ok, place == "preview");
        QCOMPARE(out.leftInPlace.size(), 1);
        QCOMPARE(out.leftInPlace.first().path, path);
        QCOMPARE(int(out.leftInPlace.first().refusal), refusal);
        QVERIFY2(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink(), "nothing written at the place");
        QVERIFY(glim::platform::unregisterOpenWith(viewer.id, preview.id).ok);
        QFile::remove(listPath);
    }

    // A list is read, checked and changed within the list's own bound, not a desktop entry's: a list of the user's
    // of 300 KB beside the entries gets Glim's defaults and has them taken out again, every other byte as it was.
    void largeListWithinItsBound()
    {
        Session session;
        QVERIFY(session.make());
        freshUserList();
        QByteArray users = "[Added Associations]\n";
        for (int i = 0; users.size() < 300 * 1024; ++i)
            users += "application/x-mine-" + QByteArray::number(i) + "=hex.desktop;\n";
        QVERIFY(writeFile(applicationsList(), users));
        const FakePrograms programs;
        const auto viewer = glim_settings::shell_registration::viewerApplicationEntry();
        const auto preview = glim_settings::shell_registration::previewApplicationEntry();
        const glim::platform::OpenWithOutcome out = glim::platform::registerOpenWith(viewer, preview);
        QVERIFY2(out.ok, qPrintable(out.error));
        QVERIFY(readFile(applicationsList()).contains("\ntext/plain=editor.desktop;\n"));
        QVERIFY(glim::platform::unregisterOpenWith(viewer.id, preview.id).ok);
        QCOMPARE(readFile(applicationsList()), users);
        QFile::remove(applicationsList());
    }

    // A mimeapps.list behind a link is never written through: where Glim keeps its defaults, nothing is registered
    // then; the user's own list behind a link is not needed and stays as it is.
    void linkedListIsLeftAlone_data()
    {
        QTest::addColumn<bool>("beside"); // the list beside the entries, else the user's own
        QTest::newRow("beside the entries") << true;
        QTest::newRow("the user's own") << false;
    }
    void linkedListIsLeftAlone()
    {
        QFETCH(bool, beside);
        Session session;
        QVERIFY(session.make());
        const QString userList = freshUserList();
        QFile::remove(applicationsList());
        const QString listPath = beside ? applicationsList() : userList;
        QTemporaryDir elsewhere;
        const QString real = elsewhere.filePath(QStringLiteral("mimeapps.list"));
        QVERIFY(writeFile(real, "[Added Associations]\n"));
        QVERIFY(QDir().mkpath(QFileInfo(listPath).path()));
        QVERIFY(QFile::link(real, listPath));
        const FakePrograms programs;
        const auto viewer = glim_settings::shell_registration::viewerApplicationEntry();
        const auto preview = glim_settings::shell_registration::previewApplicationEntry();
        const glim::platform::OpenWithOutcome out = glim::platform::registerOpenWith(viewer, preview);
        QCOMPARE(out.ok, !beside);
        QCOMPARE(readFile(real), QByteArray("[Added Associations]\n"));
        QVERIFY(QFileInfo(listPath).isSymLink());
        if (beside) {
            QCOMPARE(out.leftInPlace.size(), 1);
            QCOMPARE(out.leftInPlace.first().path, listPath);
            QVERIFY(!QFile::exists(glim::platform::applicationEntryPath(QStringLiteral("GlimViewer"))));
        } else {
            QVERIFY(glim::platform::unregisterOpenWith(viewer.id, preview.id).ok);
            QCOMPARE(readFile(real), QByteArray("[Added Associations]\n"));
        }
        QFile::remove(listPath);
    }
};

GLIM_TEST_CLASS(TestOpenWithEntries)
#include "tst_openwith.moc"
