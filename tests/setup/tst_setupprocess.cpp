// The installer across real processes, each test with an emulation root of its own: it relaunches itself elevated,
// installs, updates a running installation (stopping only the programs that run from it), uninstalls through its
// staged copy, and leaves a previous installation or a user's folder as they were when something is wrong.
#include "setupfixture.h"

#include "setup/restartdeletions.h"

#include "platform/core/processes.h"
#include "platform/pendingrenames.h"
#include "platform/registry.h"
#include "platform/shelllink.h"
#include "support/testprogram.h"
#include "support/testsupport.h"
#include "support/userplaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using glim::platform::RegistryKey;
using glim::platform::RegistryRoot;
using setuptest::SetupFixture;

namespace {

const QString kUninstall = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Glim");

QString recordValue(const SetupFixture& f, const QString& name)
{
    setuptest::EmuScope scope(f);
    return RegistryKey::open(RegistryRoot::HKLM, kUninstall).value(name).toStringList().join(QLatin1Char('|'));
}

// True once the installation's Uninstall entry is gone from the emulation root under a desktop user's data folder:
// the staged uninstaller, which runs on after the one started ends, is past its shortcuts then.
bool uninstallEntryGone(const QString& dataHome)
{
    const QByteArray old = qgetenv("GLIM_EMU_ROOT");
    qputenv("GLIM_EMU_ROOT", QFile::encodeName(dataHome + QStringLiteral("/Tovak/emu")));
    const bool gone = !RegistryKey::exists(RegistryRoot::HKLM, kUninstall);
    qputenv("GLIM_EMU_ROOT", old);
    return gone;
}

QStringList siblings(const SetupFixture& f)
{
    return QDir(f.programFiles()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class SetupProcessTest : public QObject {
    Q_OBJECT
private slots:
    void exitCodes_data();
    void exitCodes();
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
    void silentInstallWithoutDisplay();
    void windowModule_data();
    void windowModule();
    void installThenUpdateWhileRunning();
    void uninstallRemovesOnlyItsOwn();
    void installedThroughALinkUninstalls();
    void failedSilentUninstallSaysSo();
    void refusedFolderSaysWhy_data();
    void refusedFolderSaysWhy();
    void realDesktopEntries();
    void desktopPlacesKeepWhatIsNotGlims_data();
    void desktopPlacesKeepWhatIsNotGlims();
    void brokenUpgradeKeepsPrevious_data();
    void brokenUpgradeKeepsPrevious();
    void foreignPayloadInstallsNothing();
    void usersGlimFolderIsNeverEmptied();
    void secondUninstallWindowEndsAtOnce();
    void nextRunAppliesDeletionsAtRestart();

private:
    bool install(SetupFixture& f, const QString& media);
};

bool SetupProcessTest::install(SetupFixture& f, const QString& media)
{
    QByteArray out;
    const int code = f.run(media, {QStringLiteral("--silent"), QStringLiteral("--dir"), f.programFiles()}, &out);
    if (code != 0)
        qWarning().noquote() << out;
    return code == 0;
}

// The exit code, whether the log file was written, and the lines logged before it is set up (what the command line
// was read as, the relaunch), which go to the standard error stream ("@" stands for the folder given).
void SetupProcessTest::exitCodes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("elevation");
    QTest::addColumn<bool>("withPayload");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("logWritten");
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<QStringList>("never");
    const QStringList none;
    QTest::newRow("help") << QStringList{"/?"} << "" << true << 0 << false << none << QStringList{"[main]", "[cli]"};
    QTest::newRow("version") << QStringList{"--version"} << "" << true << 0 << false << none << QStringList{"[main]"};
    QTest::newRow("unknown option") << QStringList{"--unknown"} << "" << true << 1 << false << none
                                    << QStringList{"[main]"};
    QTest::newRow("update with uninstall")
        << QStringList{"/update", "-u"} << "" << true << 1 << false
        << QStringList{"[cli] error: --update and --uninstall are mutually exclusive\n", "Usage: GlimSetup"}
        << QStringList{"[main]"};
    // Only the elevated copy reads the command line for its run.
    QTest::newRow("elevation declined") << QStringList{"/S"} << "decline" << true << 1 << false
                                        << QStringList{"[main] not elevated, relaunching as admin\n",
                                                       "[main] relaunch failed or user cancelled UAC, exiting\n"}
                                        << QStringList{"[cli]"};
    QTest::newRow("payload missing")
        << QStringList{"/S", "/Update=1"} << "" << false << 1 << true
        << QStringList{"[main] args: QList(\"", "/GlimSetup\", \"/S\", \"/Update=1\", \"--dir\", \"@\")\n",
                       "[cli] dir: \"@\"\n", "[cli] slient updateMode is not supported, use silent install instead\n",
                       "[main] relaunch succeeded, exiting with code: 1\n"}
        << QStringList{"[cli] force updateMode"};
    QTest::newRow("uninstall drops the folder")
        << QStringList{"--uninstall", "/S"} << "" << false << 1 << true
        << QStringList{"[cli] force updateMode to false or silent mode\n"} << QStringList{"[cli] dir:"};
    QTest::newRow("console log") << QStringList{"/S", "/L"} << "" << false << 1 << false
                                 << QStringList{"[cli] dir: \"@\"\n"} << none;
}

void SetupProcessTest::exitCodes()
{
    QFETCH(QStringList, args);
    QFETCH(QString, elevation);
    QFETCH(bool, withPayload);
    QFETCH(int, code);
    QFETCH(bool, logWritten);
    QFETCH(QStringList, says);
    QFETCH(QStringList, never);
    SetupFixture f;
    QVERIFY(f.isValid());
    const QString media = f.makeMedia(f.makePayload(QStringLiteral("1")));
    QVERIFY(!media.isEmpty());
    if (!withPayload)
        QVERIFY(QFile::remove(media + QStringLiteral("/Glim.7z")));
    glimtest::TestProgram setup(media + QStringLiteral("/GlimSetup"),
                                args + QStringList{QStringLiteral("--dir"), f.programFiles()});
    setup.setEnvironment(f.environment()).withOwnFolders().setOutput(glimtest::TestProgram::Output::Capture);
    if (!elevation.isEmpty())
        setup.setEnv(QStringLiteral("GLIM_EMU_ELEVATION"), elevation);
    QVERIFY(setup.start());
    QVERIFY(setup.waitForExit(60000));
    QCOMPARE(setup.exitCode(), code);
    QCOMPARE(!setup.findFiles(QStringLiteral("setup.log")).isEmpty(), logWritten);
    QVERIFY(!QDir(f.installDir()).exists());
    const QString out = QString::fromLocal8Bit(setup.output());
    for (QString line : says)
        QVERIFY2(out.contains(line.replace(QLatin1Char('@'), f.programFiles())), qPrintable(line + '\n' + out));
    for (const QString& line : never)
        QVERIFY2(!out.contains(line), qPrintable(line + '\n' + out));
}

void SetupProcessTest::answersWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("says");
    const QStringList help{"/S", "/D=<folder>", "--uninstall", "/Update=1", "--help"};
    QTest::newRow("--help") << QStringList{"--help"} << 0 << help;
    QTest::newRow("/?") << QStringList{"/?"} << 0 << help;
    QTest::newRow("--version") << QStringList{"--version"} << 0 << QStringList{"GlimSetup "};
    QTest::newRow("bad option") << QStringList{"--bogus"} << 1 << QStringList{"bogus", "--help"};
    QTest::newRow("window without a display") << QStringList{} << 1 << QStringList{"no display", "/S"};
}

void SetupProcessTest::answersWithoutDisplay()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QStringList, says);
    SetupFixture f;
    QVERIFY(f.isValid());
    // No display of any kind, and not elevated: the answer needs neither a window system nor a relaunch.
    glimtest::TestProgram setup(glimtest::binDir() + QStringLiteral("/GlimSetup"), args);
    setup.setEnvironment(f.environment()).setOutput(glimtest::TestProgram::Output::Capture);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        setup.unsetEnv(QLatin1String(name));
    setup.setEnv(QStringLiteral("GLIM_EMU_ELEVATION"), QStringLiteral("decline"));
    QVERIFY(setup.start());
    QVERIFY(setup.waitForExit(30000));
    QVERIFY(setup.exitedNormally());
    QCOMPARE(setup.exitCode(), code);
    const QString out = QString::fromLocal8Bit(setup.output());
    for (const QString& text : says)
        QVERIFY2(out.contains(text), qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("[main]")), qPrintable(out));
}

void SetupProcessTest::silentInstallWithoutDisplay()
{
    SetupFixture f;
    QVERIFY(f.isValid());
    const QString media = f.makeMedia(f.makePayload(QStringLiteral("1")));
    glimtest::TestProgram setup(media + QStringLiteral("/GlimSetup"),
                                {QStringLiteral("/S"), QStringLiteral("/D=") + f.programFiles()});
    setup.setEnvironment(f.environment()).setOutput(glimtest::TestProgram::Output::Capture);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        setup.unsetEnv(QLatin1String(name));
    // The dynamic loader names every library it maps, in the starting process and in its elevated copy.
    setup.setEnv(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
    QVERIFY(setup.start());
    QVERIFY(setup.waitForExit(60000));
    const QByteArray out = setup.output();
    QVERIFY2(setup.exitedNormally() && setup.exitCode() == 0, out.right(4000).constData());
    QVERIFY(QFile::exists(f.installDir() + QStringLiteral("/Glim")));
    // A silent run shows no window: neither process maps the widgets, nor the GUI library under them.
    QVERIFY2(out.contains("libQt6Core.so"), out.left(2000).constData());
    for (const char* library : {"libQt6Widgets.so", "libQt6Gui.so"})
        QVERIFY2(!out.contains(library), library);
    // The uninstaller, copied while 7-Zip unpacks, is the installer whole.
    QFile media_(media + QStringLiteral("/GlimSetup"));
    QFile uninst(f.installDir() + QStringLiteral("/uninst"));
    QVERIFY(media_.open(QIODevice::ReadOnly) && uninst.open(QIODevice::ReadOnly));
    QVERIFY(uninst.readAll() == media_.readAll());
    QVERIFY(uninst.permissions() & QFileDevice::ExeOwner);
    // And its window comes along beside it.
    QFile mediaWindow(media + QStringLiteral("/glimsetupwindow.so"));
    QFile window(f.installDir() + QStringLiteral("/glimsetupwindow.so"));
    QVERIFY(mediaWindow.open(QIODevice::ReadOnly) && window.open(QIODevice::ReadOnly));
    QVERIFY(window.readAll() == mediaWindow.readAll());
}

// The windowed installer on a kernel that refuses memory files shows its window, its module loaded from the file
// beside it; without that file it says why and ends with 1.
void SetupProcessTest::windowModule_data()
{
    QTest::addColumn<bool>("withModule");
    QTest::newRow("memory files refused") << true;
    QTest::newRow("module missing") << false;
}

void SetupProcessTest::windowModule()
{
    QFETCH(bool, withModule);
    SetupFixture f;
    QVERIFY(f.isValid());
    const QString media = f.makeMedia(f.makePayload(QStringLiteral("1")));
    QVERIFY(QFileInfo::exists(media + QStringLiteral("/glimsetupwindow.so")));
    if (!withModule)
        QVERIFY(QFile::remove(media + QStringLiteral("/glimsetupwindow.so")));
    glimtest::TestProgram setup(media + QStringLiteral("/GlimSetup"), {QStringLiteral("--dir"), f.programFiles()});
    setup.setEnvironment(f.environment()).setOutput(glimtest::TestProgram::Output::Capture);
    setup.setEnv(QStringLiteral("LD_PRELOAD"), QStringLiteral(GLIM_MEMFD_REFUSED));
    setup.setEnv(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    setup.setEnv(QStringLiteral("GLIM_EMU_ELEVATED"), QStringLiteral("1")); // one process, the one that shows it
    QVERIFY(setup.start());
    if (withModule) {
        // The install page waits for the user.
        const QString log = QDir::tempPath() + QStringLiteral("/Glim/setup.log");
        QVERIFY2(glimtest::waitUntil([&] { return f.readText(log).contains(QStringLiteral("mode: gui install")); }),
                 setup.output().constData());
        QVERIFY(setup.isRunning());
        setup.stop();
        return;
    }
    QVERIFY(setup.waitForExit(30000));
    QCOMPARE(setup.exitCode(), 1);
    const QString out = QString::fromLocal8Bit(setup.output());
    QVERIFY2(out.contains(QStringLiteral("GlimSetup: the window cannot be shown: ")) &&
                 out.contains(media + QStringLiteral("/glimsetupwindow.so")),
             qPrintable(out));
    QVERIFY(!QDir(f.installDir()).exists());
}

void SetupProcessTest::installThenUpdateWhileRunning()
{
    SetupFixture f;
    QVERIFY(f.isValid());
    const QString v1 = f.makeMedia(f.makePayload(QStringLiteral("1"), {QStringLiteral("plugins/old.txt")}));
    QVERIFY(!v1.isEmpty());
    QVERIFY(install(f, v1));

    const QStringList v1Files{QStringLiteral("Glim"),
                              QStringLiteral("glimhelper"),
                              QStringLiteral("glimhookhelper"),
                              QStringLiteral("glimsetupwindow.so"),
                              QStringLiteral("libglim_remarks.so"),
                              QStringLiteral("plugins/old.txt"),
                              QStringLiteral("uninst"),
                              QStringLiteral("version.txt")};
    QCOMPARE(f.installedFiles(), v1Files);
    QCOMPARE(recordValue(f, QStringLiteral("InstallLocation")), f.installDir() + QLatin1Char('/'));
    QCOMPARE(recordValue(f, QStringLiteral("InstalledFiles")), v1Files.join(QLatin1Char('|')));
    glim::platform::ShellLink link;
    QVERIFY(glim::platform::readShellLink(f.emuRoot() + QStringLiteral("/knownfolders/PublicDesktop/Glim.lnk"), &link));
    QCOMPARE(link.target, f.installDir() + QStringLiteral("/Glim"));
    QCOMPARE(siblings(f), QStringList{QStringLiteral("Glim")});

    // Running: the installed Glim (deaf to SIGTERM, so only the kill ends it), its hook host, and a "Glim" elsewhere.
    const QString elsewhere = f.emuRoot() + QStringLiteral("/elsewhere/Glim");
    QDir().mkpath(QFileInfo(elsewhere).path());
    QVERIFY(QFile::copy(SetupFixture::fakeProgram(), elsewhere));
    glimtest::TestProgram running(f.installDir() + QStringLiteral("/Glim"), {QStringLiteral("--ignore-term")});
    glimtest::TestProgram hook(f.installDir() + QStringLiteral("/glimhookhelper"));
    glimtest::TestProgram other(elsewhere);
    for (glimtest::TestProgram* p : {&running, &hook, &other})
        QVERIFY(!p->startUntilLine(QStringLiteral("ready")).isEmpty());
    // A file of the user's own in the installation stays through the update.
    QVERIFY(QFile(f.installDir() + QStringLiteral("/notes.txt")).open(QIODevice::WriteOnly));

    const QString v2 = f.makeMedia(f.makePayload(QStringLiteral("2"), {QStringLiteral("plugins/new.txt")}));
    QByteArray out;
    QCOMPARE(f.run(v2, {QStringLiteral("/Update=1")}, &out), 0);

    QVERIFY(running.waitForExit(5000));
    QVERIFY(hook.waitForExit(5000));
    QVERIFY(other.isRunning());
    QCOMPARE(f.readText(f.installDir() + QStringLiteral("/version.txt")), QStringLiteral("2"));
    QVERIFY(!QFile::exists(f.installDir() + QStringLiteral("/plugins/old.txt")));
    QVERIFY(QFile::exists(f.installDir() + QStringLiteral("/plugins/new.txt")));
    QVERIFY(QFile::exists(f.installDir() + QStringLiteral("/notes.txt")));
    QVERIFY(!recordValue(f, QStringLiteral("InstalledFiles")).contains(QStringLiteral("notes.txt")));
    QCOMPARE(siblings(f), QStringList{QStringLiteral("Glim")});

    // The updated Glim runs from the installed folder, without the installer's elevation.
    QList<qint64> started;
    QVERIFY(glimtest::waitUntil([&] {
        started = setuptest::processesOf(f.installDir() + QStringLiteral("/Glim"));
        return !started.isEmpty();
    }));
    QCOMPARE(setuptest::environmentOf(started.first(), "GLIM_EMU_ELEVATED"), QByteArray());
    for (qint64 pid : started)
        glimtest::holdFound(pid, QStringLiteral("Glim")).signal(SIGKILL);
}

void SetupProcessTest::uninstallRemovesOnlyItsOwn()
{
    SetupFixture f;
    QVERIFY(f.isValid());
    const QString media = f.makeMedia(f.makePayload(QStringLiteral("1"), {QStringLiteral("plugins/a.txt")}));
    QVERIFY(install(f, media));
    QVERIFY(QFile(f.installDir() + QStringLiteral("/plugins/mine.txt")).open(QIODevice::WriteOnly));

    // The uninstaller in the installation stages itself, ends, and its staged copy does the work.
    QCOMPARE(f.run(f.installDir() + QStringLiteral("/uninst"), {QStringLiteral("/S")}), 0);
    QVERIFY(glimtest::waitUntil([&] { return recordValue(f, QStringLiteral("InstallLocation")).isEmpty(); }));
    QCOMPARE(f.installedFiles(), QStringList{QStringLiteral("plugins/mine.txt")});
    QVERIFY(!QFile::exists(f.emuRoot() + QStringLiteral("/knownfolders/PublicDesktop/Glim.lnk")));
    // The stage it ran from goes after it ended; the work folder stays.
    const QString work = QDir::tempPath() + QStringLiteral("/Glim/GlimSetup");
    QVERIFY(glimtest::waitUntil([&] { return QDir(work).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty(); }));
    QVERIFY(QDir(work).exists());
    QCOMPARE(QFile::permissions(work) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
}

void SetupProcessTest::installedThroughALinkUninstalls()
{
    SetupFixture f;
    QVERIFY(f.isValid());
    const QString media = f.makeMedia(f.makePayload(QStringLiteral("1")));
    const QString link = f.emuRoot() + QStringLiteral("/linked");
    QVERIFY(QDir().mkpath(f.programFiles()));
    QVERIFY(QFile::link(f.programFiles(), link));
    QByteArray out;
    QCOMPARE(f.run(media, {QStringLiteral("/S"), QStringLiteral("/D=") + link + QStringLiteral("/Glim")}, &out), 0);
    QVERIFY2(out.contains("Glim 4.8.0 is installed in " + f.installDir().toUtf8() + "/\n"), out.constData());
    // Recorded where the link leads, so that the uninstaller's own check accepts it.
    QCOMPARE(recordValue(f, QStringLiteral("InstallLocation")), f.installDir() + QLatin1Char('/'));
    QCOMPARE(f.run(f.installDir() + QStringLiteral("/uninst"), {QStringLiteral("/S")}, &out), 0);
    QVERIFY2(out.contains("Glim has been removed from " + f.installDir().toUtf8() + "/\n"), out.constData());
    QVERIFY(recordValue(f, QStringLiteral("InstallLocation")).isEmpty());
    QVERIFY(!QFileInfo::exists(f.installDir()));
    QVERIFY(QFileInfo(link).isSymLink());
}

void SetupProcessTest::failedSilentUninstallSaysSo()
{
    SetupFixture f;
    QVERIFY(f.isValid());
    const QString media = f.makeMedia(f.makePayload(QStringLiteral("1")));
    QVERIFY(install(f, media));
    // The record names a folder that no longer holds the installation: the safety check refuses.
    const QString uninst = f.emuRoot() + QStringLiteral("/uninst");
    QVERIFY(QFile::copy(f.installDir() + QStringLiteral("/uninst"), uninst));
    QVERIFY(QDir(f.installDir()).removeRecursively());
    QVERIFY(QDir().mkpath(f.installDir()));
    QByteArray out;
    QCOMPARE(f.run(uninst, {QStringLiteral("/S")}, &out), 1);
    QVERIFY(!recordValue(f, QStringLiteral("InstallLocation")).isEmpty());
}

// A folder the installer refuses: the run ends with 1 and says why on standard error, not only in setup.log.
void SetupProcessTest::refusedFolderSaysWhy_data()
{
    QTest::addColumn<QString>("folder"); // below the fixture's root
    QTest::addColumn<QString>("says");   // "@" for the root
    QTest::newRow("parent missing") << "none/deeper"
                                    << "GlimSetup: Parent directory does not exist: @/none/deeper";
    QTest::newRow("relative") << ""
                              << "GlimSetup: Installation path must be absolute: relative/Glim";
}

void SetupProcessTest::refusedFolderSaysWhy()
{
    QFETCH(QString, folder);
    QFETCH(QString, says);
    SetupFixture f;
    QVERIFY(f.isValid());
    const QString media = f.makeMedia(f.makePayload(QStringLiteral("1")));
    const QString target = folder.isEmpty() ? QStringLiteral("relative/Glim") : f.emuRoot() + QLatin1Char('/') + folder;
    glimtest::TestProgram setup(media + QStringLiteral("/GlimSetup"),
                                {QStringLiteral("/S"), QStringLiteral("/D=") + target});
    setup.setEnvironment(f.environment()).setOutput(glimtest::TestProgram::Output::CaptureStderr);
    QVERIFY(setup.start());
    QVERIFY(setup.waitForExit(60000));
    QCOMPARE(setup.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(setup.output());
    says.replace(QLatin1Char('@'), f.emuRoot());
    QVERIFY2(err.contains(says), qPrintable(err));
    QVERIFY(!QFileInfo::exists(f.emuRoot() + QStringLiteral("/none")));
}

void SetupProcessTest::realDesktopEntries()
{
    // No emulation root: the installation goes where a desktop finds it, in a home of the test's own.
    SetupFixture f;
    QVERIFY(f.isValid());
    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    QVERIFY2(!validate.isEmpty(), "desktop-file-validate (desktop-file-utils) is needed");
    const QString media = f.makeMedia(f.makePayload(QStringLiteral("1")));
    const QString home = f.emuRoot() + QStringLiteral("/home");
    const QString data = home + QStringLiteral("/.local/share");
    QProcessEnvironment env = f.environment();
    env.remove(QStringLiteral("GLIM_EMU_ROOT"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    QVERIFY(QDir().mkpath(data + QStringLiteral("/applications")));
    const QString others = data + QStringLiteral("/applications/other.desktop");
    QVERIFY(QFile(others).open(QIODevice::WriteOnly));
    auto run = [&](const QString& program, const QStringList& args) {
        glimtest::TestProgram p(program, args);
        p.setEnvironment(env).setOutput(glimtest::TestProgram::Output::Capture);
        if (!p.start() || !p.waitForExit(60000) || !p.exitedNormally()) {
            qWarning().noquote() << p.output();
            return -1;
        }
        if (p.exitCode() != 0)
            qWarning().noquote() << p.output();
        return p.exitCode();
    };
    QCOMPARE(run(media + QStringLiteral("/GlimSetup"), {QStringLiteral("/S")}), 0);

    const QString dir = home + QStringLiteral("/.local/opt/Glim");
    QVERIFY(QFile::exists(dir + QStringLiteral("/Glim")));
    const QStringList entries{data + QStringLiteral("/applications/tovak-glim.desktop"),
                              data + QStringLiteral("/applications/tovak-glim-uninstall.desktop"),
                              home + QStringLiteral("/Desktop/Glim.desktop")};
    for (const QString& entry : entries) {
        QVERIFY2(QFile::exists(entry), qPrintable(entry));
        QProcess check;
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(validate, {entry});
        QVERIFY(check.waitForFinished(20000));
        const QByteArray said = check.readAll();
        QVERIFY2(check.exitCode() == 0 && !said.contains("error"), said.constData());
    }
    QVERIFY(f.readText(entries[0]).contains(QStringLiteral("\nName=Glim\n")));
    QVERIFY(f.readText(entries[1]).contains(QStringLiteral("\nName=Uninstall Glim\n")));
    QVERIFY(f.readText(entries[1]).contains(QStringLiteral("\nExec=") + dir + QStringLiteral("/uninst --uninstall\n")));
    const QString icon = data + QStringLiteral("/icons/hicolor/256x256/apps/tovak-glim.png");
    QCOMPARE(QImage(icon).size(), QSize(256, 256));
    const QFileInfo command(home + QStringLiteral("/.local/bin/glim"));
    QVERIFY(command.isSymLink());
    QCOMPARE(command.symLinkTarget(), dir + QStringLiteral("/Glim"));
    // Nothing went to the emulated places.
    QVERIFY(!QFileInfo::exists(data + QStringLiteral("/Tovak/emu/knownfolders/PublicDesktop/Glim.lnk")));
    QVERIFY(!QFileInfo::exists(data + QStringLiteral("/Tovak/emu/knownfolders/ProgramFiles/Glim")));

    QCOMPARE(run(dir + QStringLiteral("/uninst"), {QStringLiteral("/S")}), 0);
    QVERIFY(glimtest::waitUntil([&] { return uninstallEntryGone(data); }, 60000));
    QVERIFY(!QFileInfo::exists(dir));
    for (const QString& path : entries + QStringList{icon})
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    QVERIFY(!QFileInfo(command.filePath()).isSymLink() && !QFileInfo::exists(command.filePath()));
    QVERIFY(QFile::exists(others));
    // Nor did the uninstall make the emulated folders an installation on a desktop never uses.
    for (const char* folder : {"CommonPrograms", "PublicDesktop"})
        QVERIFY2(!QFileInfo::exists(data + QStringLiteral("/Tovak/emu/knownfolders/") + QLatin1String(folder)), folder);
}

// A file of the user's own, or a link to a file elsewhere, at every place of the desktop Glim writes to: the
// installation and its uninstall leave each of them, and each link's target, as they were, and say so.
void SetupProcessTest::desktopPlacesKeepWhatIsNotGlims_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("own files") << int(glimtest::UserPlaces::Kind::OwnFile);
    QTest::newRow("links") << int(glimtest::UserPlaces::Kind::Link);
}

void SetupProcessTest::desktopPlacesKeepWhatIsNotGlims()
{
    QFETCH(int, kind);
    SetupFixture f;
    QVERIFY(f.isValid());
    const QString media = f.makeMedia(f.makePayload(QStringLiteral("1")));
    const QString home = f.emuRoot() + QStringLiteral("/home");
    const QString data = home + QStringLiteral("/.local/share");
    const QString config = home + QStringLiteral("/.config");
    QProcessEnvironment env = f.environment();
    env.remove(QStringLiteral("GLIM_EMU_ROOT"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    glimtest::UserPlaces places(home, data, config, f.emuRoot() + QStringLiteral("/elsewhere"));
    QVERIFY(places.plant(glimtest::UserPlaces::Kind(kind)));
    const auto run = [&](const QString& program, QByteArray* said) {
        glimtest::TestProgram p(program, {QStringLiteral("/S")});
        p.setEnvironment(env).setOutput(glimtest::TestProgram::Output::CaptureStdout);
        if (!p.start() || !p.waitForExit(60000) || !p.exitedNormally())
            return -1;
        *said = p.output();
        return p.exitCode();
    };
    // The uninstall's personal shortcut "Glim.lnk" is the user's desktop's name too.
    const QString personal = home + QStringLiteral("/Desktop/Glim.lnk");
    QVERIFY(!glimtest::writeTestFile(personal, "my own shortcut").isEmpty());
    QByteArray said;
    QCOMPARE(run(media + QStringLiteral("/GlimSetup"), &said), 0);
    const QString dir = home + QStringLiteral("/.local/opt/Glim");
    QVERIFY(QFile::exists(dir + QStringLiteral("/Glim")));
    QStringList changed = places.changed();
    QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1Char('\n'))));
    // The places of the installer's own that it could not take are named in its output.
    for (int i : {3, 4, 5, 6, 7})
        QVERIFY2(said.contains(places.places().at(i).toUtf8() + " was left as it is"), said.constData());

    QCOMPARE(run(dir + QStringLiteral("/uninst"), &said), 0);
    QVERIFY(glimtest::waitUntil([&] { return uninstallEntryGone(data); }, 60000));
    QVERIFY(!QFileInfo::exists(dir));
    changed = places.changed();
    QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1Char('\n'))));
    QCOMPARE(f.readText(personal), QStringLiteral("my own shortcut"));
}

void SetupProcessTest::brokenUpgradeKeepsPrevious_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("truncated payload") << "truncate";
    QTest::newRow("sound archive of another build") << "foreign";
    QTest::newRow("hive unreadable from the start") << "hive-before";
    QTest::newRow("hive made a directory while unpacking") << "hive-during";
}

void SetupProcessTest::brokenUpgradeKeepsPrevious()
{
    QFETCH(QString, fault);
    SetupFixture f;
    QVERIFY(f.isValid());
    QVERIFY(install(f, f.makeMedia(f.makePayload(QStringLiteral("1"), {QStringLiteral("plugins/old.txt")}))));
    const QStringList before = f.installedFiles();
    const QString recordBefore = recordValue(f, QStringLiteral("InstalledFiles"));

    const QString hive = f.emuRoot() + QStringLiteral("/registry/HKLM.json");
    QString script;
    if (fault == QLatin1String("hive-during"))
        script = QStringLiteral("\"$SEVENZIP\" \"$@\"; rc=$?; mv '%1' '%1.bak' && mkdir '%1'; exit $rc").arg(hive);
    const QString v2 = f.makeMedia(f.makePayload(QStringLiteral("2"), {QStringLiteral("plugins/new.txt")}), script);
    if (fault == QLatin1String("truncate")) {
        QFile archive(v2 + QStringLiteral("/Glim.7z"));
        QVERIFY(archive.resize(archive.size() / 2));
    }
    if (fault == QLatin1String("foreign")) {
        const QString other = f.makeMedia(f.makePayload(QStringLiteral("3")));
        QVERIFY(QFile::remove(v2 + QStringLiteral("/Glim.7z")));
        QVERIFY(QFile::copy(other + QStringLiteral("/Glim.7z"), v2 + QStringLiteral("/Glim.7z")));
    }
    if (fault == QLatin1String("hive-before")) {
        QVERIFY(QFile::rename(hive, hive + QStringLiteral(".bak")));
        QVERIFY(QDir().mkdir(hive));
    }
    QCOMPARE(f.run(v2, {QStringLiteral("/S"), QStringLiteral("/D=") + f.programFiles()}), 1);

    QCOMPARE(f.installedFiles(), before);
    QCOMPARE(f.readText(f.installDir() + QStringLiteral("/version.txt")), QStringLiteral("1"));
    QCOMPARE(siblings(f), QStringList{QStringLiteral("Glim")});
    if (QFileInfo(hive).isDir()) {
        QVERIFY(QDir().rmdir(hive));
        QVERIFY(QFile::rename(hive + QStringLiteral(".bak"), hive));
    }
    QCOMPARE(recordValue(f, QStringLiteral("InstalledFiles")), recordBefore);
}

// The payload's digest is read while 7-Zip unpacks it into the stage, and nothing moves into the installation folder
// before it matched. Where that folder goes, a file stands in for it once 7-Zip is done: an install that moved
// anything there before the digest said no would trip over it and report that instead; as it is, the sound archive
// of another build is refused for what it is, the stand-in untouched, no stage left beside it and no record written.
void SetupProcessTest::foreignPayloadInstallsNothing()
{
    SetupFixture f;
    QVERIFY(f.isValid());
    const QString script =
        QStringLiteral("\"$SEVENZIP\" \"$@\"; rc=$?; printf mine > '%1'; exit $rc").arg(f.installDir());
    const QString media = f.makeMedia(f.makePayload(QStringLiteral("1")), script);
    const QString other = f.makeMedia(f.makePayload(QStringLiteral("2")));
    QVERIFY(QFile::remove(media + QStringLiteral("/Glim.7z")));
    QVERIFY(QFile::copy(other + QStringLiteral("/Glim.7z"), media + QStringLiteral("/Glim.7z")));
    QCOMPARE(f.run(media, {QStringLiteral("/S"), QStringLiteral("/D=") + f.programFiles()}), 1);
    const QString log = f.readText(QDir::tempPath() + QStringLiteral("/Glim/setup.log"));
    QVERIFY(log.contains(QStringLiteral("The installation archive does not match this installer:\\n") + media +
                         QStringLiteral("/Glim.7z")));
    QCOMPARE(f.readText(f.installDir()), QStringLiteral("mine"));
    QCOMPARE(siblings(f), QStringList{QStringLiteral("Glim")});
    QCOMPARE(recordValue(f, QStringLiteral("InstallLocation")), QString());
}

void SetupProcessTest::usersGlimFolderIsNeverEmptied()
{
    SetupFixture f;
    QVERIFY(f.isValid());
    const QString media = f.makeMedia(f.makePayload(QStringLiteral("1")));
    // The user's own folder named Glim, holding a program of that name: chosen as target, it is refused untouched.
    const QString mine = f.emuRoot() + QStringLiteral("/users/Glim");
    QDir().mkpath(mine + QStringLiteral("/photos"));
    for (const char* name : {"Glim", "uninst", "photos/a.jpg"})
        QVERIFY(QFile(mine + QLatin1Char('/') + QLatin1String(name)).open(QIODevice::WriteOnly));
    QCOMPARE(f.run(media, {QStringLiteral("--silent"), QStringLiteral("--dir=") + mine}), 1);
    QCOMPARE(QDir(mine).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 3);
    QVERIFY(QFile::exists(mine + QStringLiteral("/photos/a.jpg")));

    // With an installation recorded elsewhere, the user's folder is still no installation of the installer's.
    QVERIFY(install(f, media));
    QCOMPARE(f.run(media, {QStringLiteral("--silent"), QStringLiteral("--dir=") + mine}), 1);
    QVERIFY(QFile::exists(mine + QStringLiteral("/photos/a.jpg")));
    QVERIFY(QFile::exists(mine + QStringLiteral("/Glim")));
}

void SetupProcessTest::secondUninstallWindowEndsAtOnce()
{
    SetupFixture f;
    QVERIFY(f.isValid());
    const QString media = f.makeMedia(f.makePayload(QStringLiteral("1")));
    QVERIFY(install(f, media));
    const QString log = QDir::tempPath() + QStringLiteral("/Glim/setup.log");
    const QString work = QDir::tempPath() + QStringLiteral("/Glim/GlimSetup");

    // The first uninstallation's window waits for the user in its staged copy.
    QCOMPARE(f.run(media, {QStringLiteral("--uninstall")}), 0);
    QVERIFY(glimtest::waitUntil([&] { return f.readText(log).contains(QStringLiteral("mode: uninstall gui")); }));
    const QStringList stages = QDir(work).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(stages.size(), 1);
    const QList<qint64> first =
        setuptest::processesOf(work + QLatin1Char('/') + stages.first() + QStringLiteral("/uninst"));
    QCOMPARE(first.size(), 1);

    // A second one stages too, but its copy finds the first window and ends without touching anything.
    QCOMPARE(f.run(media, {QStringLiteral("--uninstall"), QStringLiteral("--silent")}), 0);
    QVERIFY(glimtest::waitUntil(
        [&] { return f.readText(log).contains(QStringLiteral("Another uninstall UI instance is already running")); }));
    QVERIFY(QFile::exists(f.installDir() + QStringLiteral("/Glim")));
    QCOMPARE(recordValue(f, QStringLiteral("InstallLocation")), f.installDir() + QLatin1Char('/'));
    QVERIFY(glimtest::holdFound(first.first(), QStringLiteral("uninst")).signal(SIGKILL));
}

void SetupProcessTest::nextRunAppliesDeletionsAtRestart()
{
    SetupFixture f;
    QVERIFY(f.isValid());
    // Its own entry inside an installation folder goes; a file outside, whether another program scheduled it or an
    // entry of the installer's record names it, stays.
    QVERIFY(QDir().mkpath(f.installDir()));
    const QString locked = f.installDir() + QStringLiteral("/left-over.old_1_2");
    const QString foreign = f.emuRoot() + QStringLiteral("/someone-elses.txt");
    const QString forged = f.emuRoot() + QStringLiteral("/Documents/notes.txt");
    QVERIFY(QDir().mkpath(f.emuRoot() + QStringLiteral("/Documents")));
    for (const QString& path : {locked, foreign, forged})
        QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    {
        setuptest::EmuScope scope(f);
        qputenv("GLIM_EMU_ELEVATED", "1");
        const bool scheduled = glim_setup::restart::scheduleDelete(f.installDir(), locked);
        const bool refused = !glim_setup::restart::scheduleDelete(f.installDir(), forged);
        const bool other =
            glim::platform::scheduleDeleteOnRestart(foreign) && glim::platform::scheduleDeleteOnRestart(forged);
        // A record edited by hand to claim the outside file as the installer's own.
        RegistryKey own = RegistryKey::create(RegistryRoot::HKLM, QStringLiteral("Software\\Tovak\\GlimSetup"));
        QStringList entries = own.value(QStringLiteral("PendingDeletions")).toStringList();
        entries << f.emuRoot() << forged << f.installDir() << forged;
        own.setValue(QStringLiteral("PendingDeletions"), glim::platform::RegistryValue::multiString(entries));
        qunsetenv("GLIM_EMU_ELEVATED");
        QVERIFY(scheduled);
        QVERIFY(refused);
        QVERIFY(other);
    }
    const QString media = f.makeMedia(f.makePayload(QStringLiteral("1")));
    QVERIFY(QFile::remove(media + QStringLiteral("/Glim.7z")));
    QCOMPARE(f.run(media, {QStringLiteral("/S"), QStringLiteral("/D=") + f.programFiles()}), 1);
    QVERIFY(!QFile::exists(locked));
    QVERIFY(QFile::exists(foreign));
    QVERIFY(QFile::exists(forged));
    setuptest::EmuScope scope(f);
    QCOMPARE(glim::platform::pendingDeletions(), (QStringList{foreign, forged}));
}

GLIM_TEST_CLASS(SetupProcessTest)
#include "tst_setupprocess.moc"
