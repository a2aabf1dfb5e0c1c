// The uninstaller a person starts from the installation folder: it stages itself, its staged copy shows the window,
// and the window's "Remove settings" box and "Uninstall" button, clicked through X, decide what goes.
#include "setup/setupfixture.h"
#include "support/testprogram.h"
#include "support/testsupport.h"
#include "support/xwindows.h"

#include "platform/registry.h"

#include <QDir>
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

    // The uninstaller stages itself and ends; the window is its staged copy's.
    glimtest::TestProgram uninst(f.installDir() + QStringLiteral("/uninst"));
    uninst.setEnvironment(f.environment()).setOutput(glimtest::TestProgram::Output::Discard);
    QVERIFY(uninst.start());
    QString xid;
    QVERIFY(glimtest::waitUntil([&] { return !(xid = setupWindow()).isEmpty(); }, 30000));
    const qint64 staged = runText({QStringLiteral("getwindowpid"), xid}).toLongLong();
    QVERIFY(staged > 0);
    const auto endStaged = qScopeGuard([staged] { ::kill(pid_t(staged), SIGKILL); });
    QVERIFY(xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), xid}) ||
            xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), xid}));

    // By keyboard, as a person without a mouse: the box has the focus first, Space ticks it, Tab reaches
    // "Uninstall", Space presses it.
    QStringList keys;
    if (removeSettings)
        keys << QStringLiteral("space");
    keys << QStringLiteral("Tab") << QStringLiteral("space");
    for (const QString& key : keys) {
        QVERIFY(xdo({QStringLiteral("key"), QStringLiteral("--window"), xid, key}));
    }

    // It removes what it installed and says so; its Close button (which has the focus) ends it, window and all.
    QVERIFY2(glimtest::waitUntil([&] { return !QFileInfo::exists(f.installDir()); }, 30000),
             qPrintable(f.installedFiles().join(QLatin1Char(' '))));
    QVERIFY(::kill(pid_t(staged), 0) == 0);
    QVERIFY(!setupWindow().isEmpty());
    QVERIFY(glimtest::waitUntil(
        [&] {
            xdo({QStringLiteral("key"), QStringLiteral("--window"), xid, QStringLiteral("space")});
            return glimtest::waitUntil([&] { return ::kill(pid_t(staged), 0) != 0; }, 2000);
        },
        30000));
    QVERIFY(setupWindow().isEmpty());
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

GLIM_TEST_CLASS(UninstallWindowTest)
#include "tst_uninstallwindow.moc"
