// The uninstaller a person starts from the installation folder: it stages itself, its staged copy shows the window,
// and the window's "Remove settings" box and "Uninstall" button, clicked through X, decide what goes.
#include "setup/setupfixture.h"
#include "support/testprogram.h"
#include "support/testsupport.h"
#include "support/xwindows.h"

#include "platform/applicationentries.h"
#include "platform/openwith.h"
#include "platform/registry.h"
#include "platform/taskstore.h"
#include "settings/autorun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using glim::platform::RegistryKey;
using glim::platform::RegistryRoot;
using setuptest::SetupFixture;

namespace {

QString runText(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool xdo(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// The installer's window, by its title, among the visible ones.
QString setupWindow()
{
    return runText({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^Glim$")})
        .section(QLatin1Char('\n'), 0, 0);
}

// Files of the user's settings as Glim keeps them, made for the uninstaller to find.
struct UserSettings {
    QString config;
    QString data;
    bool make()
    {
        config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                 QStringLiteral("/Tovak/Glim/config.ini");
        data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               QStringLiteral("/Tovak/Glim/remarks.db");
        for (const QString& f : {config, data}) {
            QDir().mkpath(QFileInfo(f).path());
            QFile file(f);
            if (!file.open(QIODevice::WriteOnly) || file.write("[General]\n") <= 0)
                return false;
        }
        return true;
    }
};

// The test process seen as a desktop user of its own home, without an emulation root: what it writes goes where the
// installed Glim would write it.
class DesktopUser {
public:
    explicit DesktopUser(const QString& home)
    {
        const QList<QPair<const char*, QString>> vars{{"HOME", home},
                                                      {"XDG_DATA_HOME", home + QStringLiteral("/.local/share")},
                                                      {"XDG_CONFIG_HOME", home + QStringLiteral("/.config")},
                                                      {"GLIM_EMU_ROOT", QString()}};
        for (const auto& [name, value] : vars) {
            m_old.append({name, qgetenv(name)});
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, QFile::encodeName(value));
        }
    }
    ~DesktopUser()
    {
        for (const auto& [name, value] : m_old)
            qputenv(name, value);
    }
    DesktopUser(const DesktopUser&) = delete;
    DesktopUser& operator=(const DesktopUser&) = delete;

private:
    QList<QPair<const char*, QByteArray>> m_old;
};

bool writeFile(const QString& path, const QByteArray& bytes)
{
    return QDir().mkpath(QFileInfo(path).path()) && !glimtest::writeTestFile(path, bytes).isEmpty();
}

// Every file and link under a folder, relative to it, sorted; without the session bus's own (~/.dbus, made by the
// bus's autolaunch where a program under the display finds no session bus).
QStringList filesUnder(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = QDir(root).relativeFilePath(it.next());
        if (!file.startsWith(QLatin1String(".dbus/")))
            out << file;
    }
    out.sort();
    return out;
}

// Runs the uninstaller at `uninst` as a person does: it stages itself and ends, and its staged copy's window is
// driven by keyboard (without a mouse: the box has the focus first, Space ticks it, Tab reaches "Uninstall", Space
// presses it). It removes `installDir`; its Close button (which has the focus) then ends it, window and all.
void uninstallWithWindow(const QString& uninst, const QProcessEnvironment& env, bool removeSettings,
                         const QString& installDir)
{
    glimtest::TestProgram first(uninst);
    first.setEnvironment(env).setOutput(glimtest::TestProgram::Output::Discard);
    QVERIFY(first.start());
    QString xid;
    QVERIFY(glimtest::waitUntil([&] { return !(xid = setupWindow()).isEmpty(); }, 30000));
    const qint64 stagedPid = runText({QStringLiteral("getwindowpid"), xid}).toLongLong();
    QVERIFY(stagedPid > 0);
    // Held from here on, once its window still names it: no signal below can reach a process that took its pid.
    const auto staged = glim::platform::HeldProcess::found(pid_t(stagedPid), [&](pid_t p) {
        return runText({QStringLiteral("getwindowpid"), xid}).toLongLong() == p;
    });
    QVERIFY(staged.held());
    const auto endStaged = qScopeGuard([&staged] { staged.signal(SIGKILL); });
    QVERIFY(xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), xid}) ||
            xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), xid}));
    QStringList keys;
    if (removeSettings)
        keys << QStringLiteral("space");
    keys << QStringLiteral("Tab") << QStringLiteral("space");
    for (const QString& key : keys)
        QVERIFY(xdo({QStringLiteral("key"), QStringLiteral("--window"), xid, key}));
    QVERIFY(glimtest::waitUntil([&] { return !QFileInfo::exists(installDir); }, 30000));
    QVERIFY(staged.running());
    QVERIFY(!setupWindow().isEmpty());
    QVERIFY(glimtest::waitUntil(
        [&] {
            xdo({QStringLiteral("key"), QStringLiteral("--window"), xid, QStringLiteral("space")});
            return glimtest::waitUntil([&] { return !staged.running(); }, 2000);
        },
        30000));
    QVERIFY(setupWindow().isEmpty());
}

// A value of the user's own registry branch, as Glim keeps its settings there too.
bool makeUserValue(const SetupFixture& f)
{
    const setuptest::EmuScope scope(f);
    return RegistryKey::create(RegistryRoot::HKCU, QStringLiteral("Software\\Tovak\\Glim"))
               .setValue(QStringLiteral("x"), glim::platform::RegistryValue::string(QStringLiteral("1"))) == 0;
}

} // namespace

class UninstallWindowTest : public QObject {
    Q_OBJECT
private slots:
    void uninstallThroughWindow_data();
    void uninstallThroughWindow();
    void removeSettingsOnDesktop();
};

void UninstallWindowTest::uninstallThroughWindow_data()
{
    QTest::addColumn<bool>("removeSettings");
    QTest::newRow("settings kept") << false;
    QTest::newRow("settings removed") << true;
}

void UninstallWindowTest::uninstallThroughWindow()
{
    QFETCH(bool, removeSettings);
    SetupFixture f;
    QVERIFY(f.isValid());
    const QString media = f.makeMedia(f.makePayload(QStringLiteral("1")));
    QVERIFY(!media.isEmpty());
    QByteArray out;
    QVERIFY2(f.run(media, {QStringLiteral("--silent"), QStringLiteral("--dir"), f.programFiles()}, &out) == 0,
             out.constData());
    UserSettings settings;
    QVERIFY(settings.make());
    QVERIFY(makeUserValue(f));

    uninstallWithWindow(f.installDir() + QStringLiteral("/uninst"), f.environment(), removeSettings, f.installDir());
    if (QTest::currentTestFailed())
        return;
    const setuptest::EmuScope scope(f);
    QVERIFY(!RegistryKey::exists(RegistryRoot::HKLM,
                                 QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Glim")));
    QCOMPARE(RegistryKey::exists(RegistryRoot::HKCU, QStringLiteral("Software\\Tovak\\Glim")), !removeSettings);
    QVERIFY(!QFileInfo::exists(f.emuRoot() + QStringLiteral("/knownfolders/PublicDesktop/Glim.lnk")));
    QCOMPARE(QFileInfo::exists(settings.config), !removeSettings);
    QCOMPARE(QFileInfo::exists(settings.data), !removeSettings);
    // The stage it ran from goes after it ended.
    const QString work = QDir::tempPath() + QStringLiteral("/Glim/GlimSetup");
    QVERIFY(glimtest::waitUntil([&] { return QDir(work).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty(); }));
}

// On a desktop (no emulation root) with everything Glim keeps there made as Glim makes it: start-up (the Run entry
// and a logon task with their autostart entries), "Open with" (entries, the defaults kept for them, their record),
// the shell registrations, the settings and data. "Remove settings" ticked in the uninstall window leaves no file of
// Glim's under the home, and every file of the user's and of other programs as it was.
void UninstallWindowTest::removeSettingsOnDesktop()
{
    SetupFixture f;
    QVERIFY(f.isValid());
    const QString media = f.makeMedia(f.makePayload(QStringLiteral("1")));
    QVERIFY(!media.isEmpty());
    const QString home = f.emuRoot() + QStringLiteral("/home");
    QProcessEnvironment env = f.environment();
    env.remove(QStringLiteral("GLIM_EMU_ROOT"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    {
        glimtest::TestProgram setup(media + QStringLiteral("/GlimSetup"), {QStringLiteral("/S")});
        setup.setEnvironment(env).setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(setup.start());
        QVERIFY(setup.waitForExit(60000));
        QCOMPARE(setup.exitCode(), 0);
    }
    const QString dir = home + QStringLiteral("/.local/opt/Glim");
    QVERIFY(QFile::exists(dir + QStringLiteral("/Glim")));

    // What is not Glim's: another program's data beside Glim's, the user's own autostart entry, their defaults and a
    // key of another product in the hive.
    const QByteArray ownList = "[Default Applications]\nimage/png=mine.desktop;\n";
    QStringList others{QStringLiteral(".local/share/Tovak/Other/data.txt"),
                       QStringLiteral(".config/autostart/mine.desktop"), QStringLiteral(".config/mimeapps.list"),
                       QStringLiteral(".local/share/Tovak/emu/registry/HKCU.json")};
    {
        const DesktopUser user(home);
        QVERIFY(writeFile(home + QLatin1Char('/') + others.at(0), "another product's"));
        QVERIFY(writeFile(home + QLatin1Char('/') + others.at(1),
                          "[Desktop Entry]\nType=Application\nName=Mine\nExec=/bin/true\n"));
        QVERIFY(writeFile(home + QLatin1Char('/') + others.at(2), ownList));
        QCOMPARE(RegistryKey::create(RegistryRoot::HKCU, QStringLiteral("Software\\Tovak\\Other"))
                     .setValue(QStringLiteral("x"), glim::platform::RegistryValue::string(QStringLiteral("1"))),
                 0u);
        // Glim's: settings and data, its user key, start-up both ways, "Open with" and the shell registrations.
        QVERIFY(writeFile(home + QStringLiteral("/.local/share/Tovak/Glim/config.ini"), "[General]\n"));
        QVERIFY(writeFile(home + QStringLiteral("/.local/share/Tovak/Glim/remarks.db"), "db"));
        QCOMPARE(RegistryKey::create(RegistryRoot::HKCU, QStringLiteral("Software\\Tovak\\Glim"))
                     .setValue(QStringLiteral("x"), glim::platform::RegistryValue::string(QStringLiteral("1"))),
                 0u);
        AutorunTarget run;
        run.valueName = QStringLiteral("Glim");
        run.programPath = dir + QStringLiteral("/Glim");
        QVERIFY(applyAutorun(run, true).done());
        glim::platform::TaskDefinition task;
        task.triggers = {glim::platform::TaskTrigger{}};
        task.actions = {glim::platform::TaskAction{glim::platform::tasks::kActionExec, dir + QStringLiteral("/Glim"),
                                                   QStringLiteral("--startup-task"), dir}};
        QCOMPARE(glim::platform::TaskStore::registerTask(QStringLiteral("GlimAutoStart_user"), task), 0u);
        glim::platform::ApplicationEntry viewer{
            QStringLiteral("GlimViewer"),
            QStringLiteral("GlimViewer"),
            {},
            {dir + QStringLiteral("/GlimViewer"), QStringLiteral("--"), QStringLiteral("%f")},
            {QStringLiteral("text/plain"), QStringLiteral("image/png")},
            false,
            dir};
        glim::platform::ApplicationEntry preview = viewer;
        preview.id = QStringLiteral("GlimPreview");
        preview.noDisplay = true;
        QVERIFY(glim::platform::registerOpenWith(viewer, preview).ok);
        for (const char* key : {"Software\\Classes\\*\\shell\\GlimSeparated\\command",
                                "Software\\Classes\\Directory\\shell\\GlimSeparated\\command",
                                "Software\\Classes\\Applications\\GlimViewer\\shell\\open\\command"})
            QCOMPARE(RegistryKey::create(RegistryRoot::HKCU, QLatin1String(key))
                         .setValue(QString(), glim::platform::RegistryValue::string(QStringLiteral("x"))),
                     0u);
    }
    const QStringList before = filesUnder(home);
    for (const char* glims :
         {".config/autostart/glim.desktop", ".config/autostart/glim-task-glimautostart_user.desktop",
          ".local/share/applications/GlimViewer.desktop", ".local/share/Tovak/emu/desktop/openwith.json",
          ".local/share/Tovak/emu/tasks/GlimAutoStart_user.json", ".local/share/Tovak/emu/registry/HKLM.json",
          ".local/bin/glim"})
        QVERIFY2(before.contains(QLatin1String(glims)), qPrintable(before.join(QLatin1Char('\n'))));

    uninstallWithWindow(dir + QStringLiteral("/uninst"), env, true, dir);
    if (QTest::currentTestFailed())
        return;

    // Only the user's and the other program's files are left, as they were; the hive holds the other key alone.
    const QStringList left = filesUnder(home);
    QVERIFY2(left == (QStringList{others.at(1), others.at(2), others.at(0), others.at(3)}),
             qPrintable(left.join(QLatin1Char('\n'))));
    QFile list(home + QLatin1Char('/') + others.at(2));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(list.readAll(), ownList);
    const DesktopUser user(home);
    QVERIFY(RegistryKey::exists(RegistryRoot::HKCU, QStringLiteral("Software\\Tovak\\Other")));
    QCOMPARE(RegistryKey::open(RegistryRoot::HKCU, QStringLiteral("Software")).subKeys(), QStringList{"Tovak"});
    QCOMPARE(RegistryKey::open(RegistryRoot::HKCU, QStringLiteral("Software\\Tovak")).subKeys(), QStringList{"Other"});
}

GLIM_TEST_CLASS(UninstallWindowTest)
#include "tst_uninstallwindow.moc"
