// The installer's command line: every accepted form of each option, the rules between options, and what each form
// makes of the run.
#include "setup/setupargs.h"

#include "support/testsupport.h"

#include <QTest>

using Outcome = SetupArgs::Outcome;

class SetupArgsTest : public QObject {
    Q_OBJECT
private slots:
    void forms_data();
    void forms();
    void rewriting_data();
    void rewriting();
};

void SetupArgsTest::forms_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("flags"); // u(pdate) U(ninstall) s(ilent) l(og-console)
    QTest::addColumn<QString>("dir");

    const QString setup = QStringLiteral("/x/GlimSetup");
    auto row = [&](const char* name, QStringList args, Outcome outcome, const char* flags, const char* dir,
                   const QString& program = {}) {
        QTest::newRow(name) << args << (program.isEmpty() ? setup : program) << int(outcome)
                            << QString::fromLatin1(flags) << QString::fromLatin1(dir);
    };
    row("none", {}, Outcome::Run, "", "");
    row("/Update=1", {"/Update=1"}, Outcome::Run, "u", "");
    row("/update", {"/update"}, Outcome::Run, "u", "");
    row("-UPDATE", {"-UPDATE"}, Outcome::Run, "u", "");
    row("--update=1", {"--update=1"}, Outcome::Run, "u", "");
    row("--update", {"--update"}, Outcome::Run, "u", "");
    row("--update=0", {"--update=0"}, Outcome::Run, "", "");
    row("--update=true", {"--update=true"}, Outcome::Run, "", "");
    row("/update=", {"/update="}, Outcome::Run, "", "");
    row("update with /S", {"/Update=1", "/S"}, Outcome::Run, "s", "");
    row("/S", {"/S"}, Outcome::Run, "s", "");
    row("-s", {"-s"}, Outcome::Run, "s", "");
    row("--SILENT", {"--SILENT"}, Outcome::Run, "s", "");
    row("/silent", {"/silent"}, Outcome::Run, "s", "");
    row("/L", {"/L"}, Outcome::Run, "l", "");
    row("--log-console", {"--log-console"}, Outcome::Run, "l", "");
    row("/D pair", {"/D", "C:\\Apps\\Glim"}, Outcome::Run, "", "C:/Apps/Glim");
    // A folder that reads like a switch is still the folder.
    row("/D then /s", {"/D", "/s"}, Outcome::Run, "", "/s");
    row("--dir then /u", {"--dir", "/u", "-s"}, Outcome::Run, "s", "/u");
    row("after --", {"--", "/u"}, Outcome::Run, "", "");
    row("-dir=", {"-dir=C:\\Apps\\Glim"}, Outcome::Run, "", "C:/Apps/Glim");
    row("/d=", {"/d=C:\\Apps\\Glim"}, Outcome::Run, "", "C:/Apps/Glim");
    row("--dir= keeps case", {"--dir=C:\\Apps\\GLIM\\"}, Outcome::Run, "", "C:/Apps/GLIM");
    row("unix dir cleaned", {"--dir=/opt//apps/./Glim/"}, Outcome::Run, "", "/opt/apps/Glim");
    row("uninstall drops dir", {"--uninstall", "--dir=D:\\X"}, Outcome::Run, "U", "");
    row("-su compacted", {"-su"}, Outcome::Run, "sU", "");
    row("/unknown ignored", {"/unknown"}, Outcome::Run, "", "");
    row("--unknown", {"--unknown"}, Outcome::Error, "", "");
    row("-x", {"-x"}, Outcome::Error, "", "");
    row("--silent=1", {"--silent=1"}, Outcome::Error, "", "");
    row("update and uninstall", {"/update", "-u"}, Outcome::Error, "", "");
    row("update as uninst", {"/update"}, Outcome::Error, "", "", QStringLiteral("/opt/Glim/UnInst"));
    row("named uninst", {}, Outcome::Run, "U", "", QStringLiteral("/opt/Glim/uninst"));
    row("named UNINST.EXE", {}, Outcome::Run, "U", "", QStringLiteral("/opt/Glim/UNINST.EXE"));
    row("named uninstaller", {}, Outcome::Run, "", "", QStringLiteral("/opt/Glim/uninstaller"));
    row("/?", {"/?"}, Outcome::Help, "", "");
    row("-h", {"-h"}, Outcome::Help, "", "");
    row("/HELP", {"/HELP"}, Outcome::Help, "", "");
    row("--version", {"--version"}, Outcome::Version, "", "");
}

void SetupArgsTest::forms()
{
    QFETCH(QStringList, args);
    QFETCH(QString, program);
    QFETCH(int, outcome);
    QFETCH(QString, flags);
    QFETCH(QString, dir);
    const SetupArgs result = readSetupArgs(QStringList{program} + args);
    QCOMPARE(int(result.outcome), outcome);
    if (result.outcome == Outcome::Error) {
        QCOMPARE(result.exitCode, 1);
        QVERIFY(!result.text.isEmpty());
        return;
    }
    QCOMPARE(result.exitCode, 0);
    if (result.outcome == Outcome::Version)
        QCOMPARE(result.text, QStringLiteral("GlimSetup 4.8.0"));
    if (result.outcome == Outcome::Help)
        QVERIFY(result.text.contains(QStringLiteral("Glim Installer")));
    if (result.outcome != Outcome::Run)
        return;
    const AppContext& c = result.context;
    QCOMPARE(c.update_mode, flags.contains(QLatin1Char('u')));
    QCOMPARE(c.uninstall, flags.contains(QLatin1Char('U')));
    QCOMPARE(c.silent, flags.contains(QLatin1Char('s')));
    QCOMPARE(c.log_console, flags.contains(QLatin1Char('l')));
    QCOMPARE(c.dir_app, dir);
    QVERIFY(c.dir_work.isEmpty());
}

void SetupArgsTest::rewriting_data()
{
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("canonical");
    QTest::newRow("/Update=1") << "/Update=1"
                               << "--update=1";
    QTest::newRow("/UPDATE=Yes keeps value case") << "/UPDATE=Yes"
                                                  << "--update=Yes";
    QTest::newRow("/D=") << "/D=X:\\A"
                         << "--dir=X:\\A";
    QTest::newRow("-Dir=") << "-Dir=x"
                           << "--dir=x";
    QTest::newRow("/?") << "/?"
                        << "--help";
    QTest::newRow("lone /") << "/"
                            << "/";
    QTest::newRow("lone --") << "--"
                             << "--";
    QTest::newRow("plain word") << "word"
                                << "word";
    QTest::newRow("-su untouched") << "-su"
                                   << "-su";
}

void SetupArgsTest::rewriting()
{
    QFETCH(QString, arg);
    QFETCH(QString, canonical);
    QCOMPARE(rewriteSetupArgs({QStringLiteral("p"), arg}), (QStringList{QStringLiteral("p"), canonical}));
}

GLIM_TEST_CLASS(SetupArgsTest)
#include "tst_setupargs.moc"
