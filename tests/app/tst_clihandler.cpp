#include "app/clihandler.h"
#include "framework/resolvers/pathrequest.h"
#include "platform/taskstore.h"
#include "services/taskscheduler.h"
#include "settings/autorun.h"
#include "settings/settingshelper.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
QStringList g_lines;
void capture(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    g_lines << msg;
}
} // namespace

class TstCliHandler : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_file;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_file = m_dir.filePath("a file.txt");
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        registerPathScheme("zip");
        SettingsHelper::init(false, 0);
        QVERIFY(SettingsHelper::instance()->mainStore());
    }
    void init()
    {
        g_lines.clear();
        qInstallMessageHandler(capture);
    }
    void cleanup() { qInstallMessageHandler(nullptr); }

    // Which one action a command line turns into: -t, then -c, then -s, then the path.
    void precedence_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("logged");
        const QString f = "FILE";
        QTest::newRow("tray wins over a path") << QStringList{"-t", f} << "tray"
                                               << "accepted: -t.  [END]";
        QTest::newRow("long tray") << QStringList{"--ticn"} << "tray"
                                   << "accepted: -t.  [END]";
        QTest::newRow("tray wins over hide") << QStringList{"-c", "-t"} << "tray"
                                             << "";
        QTest::newRow("hide wins over shake") << QStringList{"-s", "-c", f} << "hide"
                                              << "accepted: -c.  [END]";
        QTest::newRow("long hide") << QStringList{"--cya"} << "hide"
                                   << "";
        QTest::newRow("shake wins over a path") << QStringList{f, "--shake"} << "shake"
                                                << "accepted: -s.  [END]";
        QTest::newRow("path") << QStringList{f} << "preview"
                              << "";
        QTest::newRow("log option and path") << QStringList{"--log", f} << "preview"
                                             << "accepted: -l.";
        QTest::newRow("log alone") << QStringList{"-l"} << "none"
                                   << "[path] argument not found.  [END]";
        QTest::newRow("first path only") << QStringList{f, "/nonexistent/second"} << "preview"
                                         << "";
        QTest::newRow("missing file") << QStringList{"/nonexistent/x.txt"} << "none"
                                      << "error: /nonexistent/x.txt not found.  [END]";
        QTest::newRow("unknown option") << QStringList{"--bogus", f} << "none"
                                        << "Unknown option 'bogus'.";
        QTest::newRow("one dash for one letter") << QStringList{"-ticn"} << "none"
                                                 << "Unknown options:";
        QTest::newRow("virtual scheme as is") << QStringList{"zip://no/such.zip/entry"} << "virtual"
                                              << "virtual uri:";
        QTest::newRow("forwarded version ignored") << QStringList{"-v"} << "none"
                                                   << "ignored: -v.\tExit Glim and try again.\t[END]";
        QTest::newRow("forwarded help ignored") << QStringList{"-?", "-t"} << "none"
                                                << "ignored: -?.\tExit Glim and try again.\t[END]";
    }
    void precedence()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, action);
        QFETCH(QString, logged);
        args.replaceInStrings("FILE", m_file);

        CLIHandler cli;
        QSignalSpy tray(&cli, &CLIHandler::sigShowTrayIcon);
        QSignalSpy hide(&cli, &CLIHandler::sigHideWnd);
        QSignalSpy shake(&cli, &CLIHandler::sigShakeWnd);
        QSignalSpy preview(&cli, &CLIHandler::sigPreviewAFile);
        QSignalSpy dup(&cli, &CLIHandler::sigDuplicatedIns);
        cli.parse(QStringList{"/opt/glim/Glim"} + args, false);

        const int total = tray.size() + hide.size() + shake.size() + preview.size() + dup.size();
        QCOMPARE(total, action == "none" ? 0 : 1);
        if (action == "tray")
            QCOMPARE(tray.size(), 1);
        else if (action == "hide")
            QCOMPARE(hide.size(), 1);
        else if (action == "shake")
            QCOMPARE(shake.size(), 1);
        else if (action == "preview")
            QCOMPARE(preview.at(0).at(0).value<PathRequest>().raw, m_file);
        else if (action == "virtual")
            QCOMPARE(preview.at(0).at(0).value<PathRequest>().raw, args.first());
        if (!logged.isEmpty()) {
            const QString all = g_lines.join('\n');
            QVERIFY2(all.contains(logged), qPrintable(all));
        }
    }

    void relativePathAgainstCurrentFolder()
    {
        const QString saved = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        CLIHandler cli;
        QSignalSpy preview(&cli, &CLIHandler::sigPreviewAFile);
        cli.parse({"Glim", "a file.txt"}, false);
        QDir::setCurrent(saved);
        QCOMPARE(preview.size(), 1);
        QCOMPARE(preview.at(0).at(0).value<PathRequest>().raw, m_file);
    }

    // A second start resolves its relative paths in its own folder before the running instance sees them.
    void absoluteArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("expected");
        const QString w = "/home/u/work";
        QTest::newRow("relative file") << QStringList{"Glim", "a file.txt"} << QStringList{"Glim", w + "/a file.txt"};
        QTest::newRow("parent folder") << QStringList{"Glim", "../x.txt"} << QStringList{"Glim", "/home/u/x.txt"};
        QTest::newRow("dot") << QStringList{"Glim", "."} << QStringList{"Glim", w};
        QTest::newRow("absolute kept") << QStringList{"Glim", "/etc/hosts"} << QStringList{"Glim", "/etc/hosts"};
        QTest::newRow("options kept") << QStringList{"Glim", "-l", "--ticn", "b.txt"}
                                      << QStringList{"Glim", "-l", "--ticn", w + "/b.txt"};
        QTest::newRow("dash file after --")
            << QStringList{"Glim", "--", "-odd.txt"} << QStringList{"Glim", "--", w + "/-odd.txt"};
        QTest::newRow("virtual scheme kept")
            << QStringList{"Glim", "zip://a.zip/e"} << QStringList{"Glim", "zip://a.zip/e"};
        QTest::newRow("file url kept") << QStringList{"Glim", "file:///tmp/a.txt"}
                                       << QStringList{"Glim", "file:///tmp/a.txt"};
        QTest::newRow("relative program path kept") << QStringList{"./Glim", "c"} << QStringList{"./Glim", w + "/c"};
    }
    void absoluteArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, expected);
        QCOMPARE(::absoluteArguments(args, "/home/u/work"), expected);
    }

    void forwardedProgramPathOnly()
    {
        CLIHandler cli;
        QSignalSpy dup(&cli, &CLIHandler::sigDuplicatedIns);
        QSignalSpy preview(&cli, &CLIHandler::sigPreviewAFile);
        cli.onNewInsActivated({"/opt/glim/Glim"});
        QCOMPARE(dup.size(), 1);
        QVERIFY(!g_lines.join('\n').contains("parse"));
        cli.onNewInsActivated({"/opt/glim/Glim", m_file});
        QCOMPARE(dup.size(), 1);
        QCOMPARE(preview.size(), 1);
    }

    void startupSource_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("source");
        QTest::newRow("none") << QStringList{} << "manual";
        QTest::newRow("run") << QStringList{"--startup-run"} << "run";
        QTest::newRow("task beats run") << QStringList{"--startup-run", "--startup-task"} << "task";
        QTest::newRow("run beats shortcut") << QStringList{"--startup-shortcut", "--startup-run"} << "run";
        QTest::newRow("shortcut") << QStringList{"--startup-shortcut", "-l"} << "shortcut";
    }
    void startupSource()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, source);
        SettingsHelper* s = SettingsHelper::instance();
        s->setIni("Others/last_startup_source", QString());
        CLIHandler cli;
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        cli.parse(QStringList{"Glim"} + args, true);
        const QString stored = s->getIni("Others/last_startup_source").toString();
        QCOMPARE(stored.section('|', 0, 0), source);
        const QDateTime when = QDateTime::fromString(stored.section('|', 1), Qt::ISODate);
        QVERIFY(when.isValid());
        QVERIFY(when >= before);
        QVERIFY(!stored.section('|', 1).contains('+') && !stored.section('|', 1).endsWith('Z'));
    }

    void parseErrorRecordsNothing()
    {
        SettingsHelper* s = SettingsHelper::instance();
        s->setIni("Others/last_startup_source", QString("unchanged"));
        CLIHandler cli;
        cli.parse({"Glim", "--startup-task", "--nope"}, true);
        QCOMPARE(s->getIni("Others/last_startup_source").toString(), QString("unchanged"));
        cli.parse({"Glim", "--startup-task"}, false);
        QCOMPARE(s->getIni("Others/last_startup_source").toString(), QString("unchanged"));
    }

    void selfHeal()
    {
        SettingsHelper* s = SettingsHelper::instance();
        const QString current = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
        using glim::platform::TaskStore;

        // Alien task: removed, record cleared.
        QVERIFY(taskSchedulerRegister("/opt/other/Glim", 0));
        QVERIFY(TaskStore::deleteTask(startupTaskName()) == 0);
        glim::platform::TaskDefinition def;
        QCOMPARE(TaskStore::registerTask("GlimAutoStart_someone_else", def), 0u);
        saveAutostartTaskRecord("GlimAutoStart_someone_else", "/opt/other/Glim", 0);
        s->setIni("Others/autostart_use_task", true);
        selfHealStartupTask();
        QVERIFY(!TaskStore::taskNames().contains("GlimAutoStart_someone_else"));
        QVERIFY(s->getIni("Others/autostart_task_name").toString().isEmpty());

        // Same name in other letter case, but the task is not in use: removed.
        QVERIFY(taskSchedulerRegister(current, 0));
        saveAutostartTaskRecord(startupTaskName().toUpper(), current, 0);
        s->setIni("Others/autostart_use_task", false);
        selfHealStartupTask();
        QString path;
        QVERIFY(!taskSchedulerRegisteredPath(path));
        QVERIFY(s->getIni("Others/autostart_task_name").toString().isEmpty());

        // In use, path drifted, least privilege: registered anew for this program.
        QVERIFY(taskSchedulerRegister("/old/place/Glim", 0));
        saveAutostartTaskRecord(startupTaskName(), "/old/place/Glim", 0);
        s->setIni("Others/autostart_use_task", true);
        selfHealStartupTask();
        QVERIFY(taskSchedulerRegisteredPath(path));
        QCOMPARE(path, QCoreApplication::applicationFilePath());
        QCOMPARE(QDir::toNativeSeparators(s->getIni("Others/autostart_registered_path").toString()), current);

        // Elevated record with drift: left alone.
        saveAutostartTaskRecord(startupTaskName(), "/old/place/Glim", 1);
        selfHealStartupTask();
        QCOMPARE(s->getIni("Others/autostart_registered_path").toString(), QString("/old/place/Glim"));
        QVERIFY(g_lines.join('\n').contains("self-heal: elevated task path drift, skipped to avoid boot UAC"));
        clearAutostartTaskRecord();
        deleteStartupTask();
    }
};

GLIM_TEST_CLASS(TstCliHandler)
#include "tst_clihandler.moc"
