#include "settingsfixture.h"
#include "support/testsupport.h"

#include "platform/registry.h"
#include "platform/xdgautostart.h"
#include "services/autorunqueue.h"
#include "settings/autorun.h"
#include "settings/registrystore.h"
#include "settings/settingsmigrations.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using glim::platform::RegistryKey;
using glim::platform::RegistryRoot;
using glim::platform::RegistryValue;

namespace {

const QString kRun = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");

RegistryValue runValue(const QString& name)
{
    return RegistryKey::open(RegistryRoot::HKCU, kRun).value(name);
}

void setRunValue(const QString& name, const QString& data)
{
    RegistryKey key = RegistryKey::create(RegistryRoot::HKCU, kRun);
    QCOMPARE(key.setValue(name, RegistryValue::string(data)), 0u);
}

AutorunTarget registryTarget()
{
    AutorunTarget t;
    t.valueName = QStringLiteral("GlimTest");
    t.programPath = QStringLiteral("/opt/My Tools/glim/Glim");
    return t;
}

} // namespace

class TstAutorun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { settingstest::setProgramNames(); }
    void init() { RegistryKey::deleteTree(RegistryRoot::HKCU, kRun); }

    void exePath_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("exe");
        QTest::newRow("quoted") << "\"C:/Program Files/Glim/Glim.exe\" --startup-run"
                                << "C:/Program Files/Glim/Glim.exe";
        QTest::newRow("unquoted with blanks") << "C:/Program Files/Glim/Glim.exe --startup-run"
                                              << "C:/Program Files/Glim/Glim.exe";
        QTest::newRow("case kept") << "  C:/X/GLIM.EXE  "
                                   << "C:/X/GLIM.EXE";
        QTest::newRow("no closing quote") << "\"C:/X/Glim.exe --startup-run"
                                          << "";
        QTest::newRow("empty quotes") << "\"\" C:/X/Glim.exe"
                                      << "";
        QTest::newRow("no .exe") << "/opt/glim/Glim --startup-run"
                                 << "/opt/glim/Glim";
        QTest::newRow("no .exe, no option") << "/opt/glim/Glim extra"
                                            << "/opt/glim/Glim";
        QTest::newRow("blank dash in folder") << "C:/My -Tools/Glim.exe"
                                              << "C:/My";
        QTest::newRow("empty") << "   "
                               << "";
    }

    void exePath()
    {
        QFETCH(QString, commandLine);
        QFETCH(QString, exe);
        QCOMPARE(exePathFromCommandLine(commandLine), exe);
    }

    void commandLine()
    {
        QCOMPARE(quotedCommandLine("/opt/glim/Glim", "--startup-run"),
                 QStringLiteral("\"/opt/glim/Glim\" --startup-run"));
        QCOMPARE(quotedCommandLine("/opt/glim/Glim", QString()), QStringLiteral("\"/opt/glim/Glim\""));
        QCOMPARE(runKeyPath(), kRun);
    }

    void runValueRoundTrip()
    {
        const AutorunTarget t = registryTarget();
        QVERIFY(!autorunEnabled(t));
        settingstest::MessageCapture log;
        applyAutorun(t, true);
        QCOMPARE(runValue(t.valueName), RegistryValue::string("\"/opt/My Tools/glim/Glim\" --startup-run"));
        QVERIFY(autorunEnabled(t));
        // Enabling again leaves one value and logs the change only once.
        applyAutorun(t, true);
        QCOMPARE(RegistryKey::open(RegistryRoot::HKCU, kRun).valueNames(), QStringList{t.valueName});
        QCOMPARE(log.count("autorun changed true"), 1);
        applyAutorun(t, false);
        QCOMPARE(log.count("autorun changed false"), 1);
        QVERIFY(!runValue(t.valueName).isValid());
        QVERIFY(!autorunEnabled(t));
    }

    // What was not carried out is reported as a failure with its reason; nothing is left that starts the program.
    void failuresAreReported_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("enable");
        QTest::newRow("store edition") << "store" << true;
        QTest::newRow("Run value not written") << "hive" << true;
        QTest::newRow("Run value not removed") << "hive" << false;
        QTest::newRow("no settings") << "settings" << true;
    }
    void failuresAreReported()
    {
        QFETCH(QString, failure);
        QFETCH(bool, enable);
        AutorunTarget t = registryTarget();
        if (!enable)
            applyAutorun(t, true);
        glim::platform::PlaceOutcome out;
        out.result = glim::platform::PlaceOutcome::Result::Done; // so a row that leaves it untouched fails
        if (failure == "settings") {
            QVERIFY2(!SettingsHelper::instance()->mainStore(), "this row runs before any settings store is open");
            QObject context;
            bool answered = false;
            AutorunQueue::shared().write(enable, &context, [&](const glim::platform::PlaceOutcome& o) {
                out = o;
                answered = true;
            });
            QTRY_VERIFY(answered);
        } else {
            t.storeEdition = failure == "store";
            if (failure == "hive")
                glim::platform::setRegistryWriteFault([](RegistryRoot root) { return root == RegistryRoot::HKCU; });
            out = applyAutorun(t, enable);
            glim::platform::setRegistryWriteFault({});
        }
        QVERIFY(!out.done());
        QVERIFY(!out.leftInPlace());
        QVERIFY2(!out.error.isEmpty(), "the user is told why");
        t.storeEdition = false;
        if (failure == "hive" && enable) {
            QVERIFY(!runValue(t.valueName).isValid());
            QVERIFY(!QFileInfo::exists(glim::platform::autostartEntryPath("glimtest")));
        }
        if (!enable)
            QVERIFY(runValue(t.valueName).isValid()); // what the hive kept is what is reported as in force
        applyAutorun(t, false);
    }

    void otherCopiesCountAsOff()
    {
        AutorunTarget t = registryTarget();
        setRunValue(t.valueName, "\"/elsewhere/glim/Glim\" --startup-run");
        QVERIFY(!autorunEnabled(t));
        setRunValue(t.valueName, "/opt/My Tools/glim/Glim --startup-run"); // unquoted: cut at the first blank
        QVERIFY(!autorunEnabled(t));
        setRunValue(t.valueName, "\"/opt/My Tools/glim/Glim\" --other");
        QVERIFY(!autorunEnabled(t)); // nothing in the session's autostart starts it
        QVERIFY(glim::platform::writeAutostartEntry("glimtest", "GlimTest", "/opt/My Tools/glim/Glim", {"--other"}));
        QVERIFY(autorunEnabled(t));
        t.storeEdition = true;
        QVERIFY(!autorunEnabled(t));
        applyAutorun(t, false);
        QVERIFY(runValue(t.valueName).isValid());
    }

    void portableShortcutRoundTrip()
    {
        QTemporaryDir dir;
        AutorunTarget t = registryTarget();
        t.portable = true;
        t.programPath = dir.filePath("app/Glim");
        t.shortcutPath = dir.filePath("autostart/glim-startup-shortcut.desktop");
        // A file of the user's where builds before put the shortcut is theirs.
        t.formerShortcutPath = dir.filePath("Programs/Startup/Glim.lnk");
        QVERIFY(QDir().mkpath(dir.filePath("Programs/Startup")));
        QVERIFY(!glimtest::writeTestFile(t.formerShortcutPath, "[Desktop Entry]\nName=Mine\n").isEmpty());
        QVERIFY(!autorunEnabled(t));
        applyAutorun(t, true);
        QVERIFY(QFile::exists(t.shortcutPath));
        QCOMPARE(readShortcutTarget(t.shortcutPath), t.programPath);
        QVERIFY(autorunEnabled(t));
        QVERIFY(!runValue(t.valueName).isValid()); // the Run key is not used in portable mode
        QFile lnk(t.shortcutPath);
        QVERIFY(lnk.open(QIODevice::ReadOnly));
        QVERIFY(lnk.readAll().contains("--startup-shortcut"));
        lnk.close();
        AutorunTarget other = t;
        other.programPath = dir.filePath("other/Glim");
        QVERIFY(!autorunEnabled(other));
        applyAutorun(t, false);
        QVERIFY(!QFile::exists(t.shortcutPath));
        QVERIFY(!autorunEnabled(t));
        QVERIFY(QFile::exists(t.formerShortcutPath));
    }

    void shortcutTargetEscaping()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("odd \\ \"name\" $x\nline/Glim");
        const QString link = dir.filePath("x.lnk");
        QVERIFY(createStartupShortcut(target, link, "--startup-shortcut"));
        QCOMPARE(readShortcutTarget(link), target);
        QCOMPARE(readShortcutTarget(dir.filePath("missing.lnk")), QString());
        // The session's autostart folder is where the shortcut starts anything.
        QCOMPARE(QFileInfo(startupShortcutPath()).absolutePath(),
                 qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart");
        QVERIFY(startupShortcutPath().endsWith(".desktop"));
        QVERIFY(formerStartupShortcutPath().endsWith("/Startup/Glim.lnk"));
    }

    void autorunEntryMigration_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("storeEdition");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("entry"); // the session's autostart now starts the program
        const QString current = "\"/opt/glim/Glim\" --startup-run";
        QTest::newRow("no marker") << "\"/opt/glim/Glim\"" << false << current << true;
        QTest::newRow("unquoted") << "/opt/glim/Glim --startup-run" << false << current << true;
        QTest::newRow("current with blanks") << "  " + current + " " << false << "  " + current + " " << true;
        QTest::newRow("other folder") << "\"/other/glim/Glim\"" << false << "\"/other/glim/Glim\"" << false;
        QTest::newRow("store edition") << "\"/opt/glim/Glim\"" << true << "\"/opt/glim/Glim\"" << false;
    }

    void autorunEntryMigration()
    {
        QFETCH(QString, stored);
        QFETCH(bool, storeEdition);
        QFETCH(QString, after);
        QFETCH(bool, entry);
        glim::platform::removeAutostartEntry("glimtest");
        setRunValue("GlimTest", stored);
        migrateAutorunEntry(storeEdition, "GlimTest", "/opt/glim/Glim");
        QCOMPARE(runValue("GlimTest"), RegistryValue::string(after));
        QCOMPARE(glim::platform::autostartEntryProgram("glimtest"), entry ? QString("/opt/glim/Glim") : QString());
        glim::platform::removeAutostartEntry("glimtest");
    }

    void autorunEntryMigrationWithoutValue()
    {
        migrateAutorunEntry(false, "GlimTest", "/opt/glim/Glim");
        QVERIFY(!RegistryKey::exists(RegistryRoot::HKCU, kRun));
    }

    void pluginInstallDirMigration_data()
    {
        QTest::addColumn<QVariant>("current");
        QTest::addColumn<QVariant>("older");
        QTest::addColumn<QString>("after");
        QTest::newRow("neither") << QVariant() << QVariant() << "/data/plugins/";
        QTest::newRow("blank current") << QVariant("   ") << QVariant() << "/data/plugins/";
        QTest::newRow("older key") << QVariant() << QVariant(" /old/plugins ") << "/old/plugins";
        QTest::newRow("current kept") << QVariant("/mine") << QVariant("/old") << "/mine";
    }

    void pluginInstallDirMigration()
    {
        QFETCH(QVariant, current);
        QFETCH(QVariant, older);
        QFETCH(QString, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("config.ini");
        QSettings store(path, QSettings::IniFormat);
        if (current.isValid())
            store.setValue("Plugins/install_dir", current);
        if (older.isValid())
            store.setValue("Others/plugins_install_dir", older);
        migratePluginInstallDir(&store, "/data/plugins/");
        // Synced at once: another reader sees it without waiting for this store.
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("Plugins/install_dir").toString(), after);
        if (older.isValid())
            QCOMPARE(store.value("Others/plugins_install_dir"), older);
    }

    void taskRecord()
    {
        SettingsHelper* s = SettingsHelper::init(false, 0);
        QVERIFY(s);
        saveAutostartTaskRecord("Glim Logon", "/opt/glim/Glim", 1);
        QVERIFY(hasAutostartTaskName());
        QVERIFY(isAutostartTaskElevated());
        QCOMPARE(s->getIni(QStringLiteral("Others/autostart_registered_path")).toString(),
                 QStringLiteral("/opt/glim/Glim"));
        clearAutostartTaskRecord();
        QVERIFY(!hasAutostartTaskName());
        QVERIFY(!isAutostartTaskElevated());
        QCOMPARE(s->getIni(QStringLiteral("Others/autostart_runlevel")).toInt(), 0);
    }

    void settingsHelperUsesRunningProgram()
    {
        SettingsHelper* s = SettingsHelper::init(false, 0);
        s->setAutorun(true);
        const QString expected =
            quotedCommandLine(QDir::toNativeSeparators(QCoreApplication::applicationFilePath()), "--startup-run");
        QCOMPARE(runValue("Glim"), RegistryValue::string(expected));
        QVERIFY(s->isAutorunEnabled());
        // The session's autostart entry starts this very program, and is a valid desktop entry.
        const QString entry = glim::platform::autostartEntryPath("glim");
        QCOMPARE(QFileInfo(entry).absolutePath(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart");
        QCOMPARE(glim::platform::autostartEntryProgram("glim"), QCoreApplication::applicationFilePath());
        QVERIFY(QFile(entry).open(QIODevice::ReadOnly));
        if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
            QProcess validate;
            validate.start("desktop-file-validate", {entry});
            QVERIFY(validate.waitForFinished(30000));
            QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput().constData());
            QCOMPARE(validate.readAllStandardOutput(), QByteArray());
        }
        s->setAutorun(false);
        QVERIFY(!s->isAutorunEnabled());
        QVERIFY(!QFileInfo::exists(entry));
    }

    // What the page reads back follows the session's entry: removed, hidden or switched off there, autostart is off.
    void entryDecidesReadBack_data()
    {
        QTest::addColumn<QByteArray>("change");
        QTest::newRow("removed") << QByteArray("remove");
        QTest::newRow("Hidden") << QByteArray("Hidden=true\n");
        QTest::newRow("GNOME switch off") << QByteArray("X-GNOME-Autostart-enabled=false\n");
        QTest::newRow("another program") << QByteArray("Exec=/usr/bin/other --startup-run\n");
    }
    void entryDecidesReadBack()
    {
        QFETCH(QByteArray, change);
        const AutorunTarget t = registryTarget();
        applyAutorun(t, true);
        QVERIFY(autorunEnabled(t));
        const QString entry = glim::platform::autostartEntryPath("glimtest");
        if (change == "remove") {
            QVERIFY(QFile::remove(entry));
        } else {
            QFile f(entry);
            QVERIFY(f.open(QIODevice::Append));
            f.write(change);
        }
        QVERIFY(!autorunEnabled(t));
        applyAutorun(t, false);
        QVERIFY(!QFileInfo::exists(entry));
    }

    // A session's autostart run (dex -a, as a desktop session without its own runner does it) starts the program
    // while autostart is on and not after it was switched off, installed and portable alike; the portable shortcut of
    // a build before, which no session read, goes where it is Glim's.
    void sessionStartsProgram_data()
    {
        QTest::addColumn<bool>("portable");
        QTest::newRow("Run entry") << false;
        QTest::newRow("portable start-up shortcut") << true;
    }
    void sessionStartsProgram()
    {
        QFETCH(bool, portable);
        if (QStandardPaths::findExecutable("dex").isEmpty())
            QSKIP("dex (Debian package dex) is not installed");
        QTemporaryDir dir;
        const QString marker = dir.filePath("started.txt"), sentinel = dir.filePath("sentinel.txt");
        const auto stub = [&](const QString& path, const QString& out) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"%1.tmp\" && mv \"%1.tmp\" \"%1\"\n")
                        .arg(out)
                        .toUtf8());
            f.setPermissions(f.permissions() | QFile::ExeOwner);
        };
        AutorunTarget t = registryTarget();
        t.programPath = dir.filePath("my tools/Glim");
        QVERIFY(QDir().mkpath(dir.filePath("my tools")));
        stub(t.programPath, marker);
        const QString former = dir.filePath("applications/Startup/Glim.lnk");
        if (portable) {
            t.portable = true;
            t.shortcutPath = startupShortcutPath();
            t.formerShortcutPath = former;
            QVERIFY(QDir().mkpath(QFileInfo(former).path()));
            QVERIFY(!glimtest::writeTestFile(former, "[Desktop Entry]\nType=Application\nName=Glim\nTryExec=" +
                                                         t.programPath.toUtf8() + "\nExec=\"" + t.programPath.toUtf8() +
                                                         "\" --startup-shortcut\nX-Glim-Installation=" +
                                                         dir.filePath("my tools").toUtf8() + "\n")
                         .isEmpty());
        }
        stub(dir.filePath("sentinel"), sentinel);
        // Only this test's autostart folder: no system-wide entries.
        const QString systemDirs = dir.filePath("xdg");
        QVERIFY(QDir().mkpath(systemDirs));
        const auto runSession = [&] {
            QProcess dex;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("XDG_CONFIG_DIRS", systemDirs);
            dex.setProcessEnvironment(env);
            dex.start("dex", {"-a"});
            QVERIFY(dex.waitForFinished(30000));
            QCOMPARE(dex.exitCode(), 0);
        };

        applyAutorun(t, true);
        runSession();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 20000);
        QFile args(marker);
        QVERIFY(args.open(QIODevice::ReadOnly));
        QCOMPARE(args.readAll(), QByteArray(portable ? "--startup-shortcut\n" : "--startup-run\n"));
        QVERIFY(QFile::remove(marker));
        QVERIFY(autorunEnabled(t));
        QVERIFY(!QFileInfo::exists(former));

        applyAutorun(t, false);
        QVERIFY(!autorunEnabled(t));
        QVERIFY(glim::platform::writeAutostartEntry("sentinel", "Sentinel", dir.filePath("sentinel"), {}));
        runSession();
        // The run happened (the sentinel started beside where Glim would have), and Glim was not among it.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(sentinel), 20000);
        QVERIFY(!QFileInfo::exists(marker));
        QVERIFY(glim::platform::removeAutostartEntry("sentinel"));
    }
};

GLIM_TEST_CLASS(TstAutorun)
#include "tst_autorun.moc"
