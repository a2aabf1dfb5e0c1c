// Cross-process tests with the real Glim and glimhelper from build/bin.
#include "platform/core/messagewindow.h"
#include "platform/core/processes.h"
#include "platform/core/sharedmapping.h"
#include "platform/core/windowregistry.h"
#include "platform/qtmessagewindow.h"
#include "support/testprogram.h"
#include "support/testsupport.h"
#include "trigger/glimrun.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>

namespace {

// The installer's quit request (WM_USER + 1): the event loop ends with 1025, seen by a Linux parent as 1.
constexpr quint32 kInstallerQuit = 0x0401;
constexpr int kInstallerQuitExit = 1025 & 0xFF;
// The updater's quit request, meant for GlimViewer windows only.
constexpr quint64 kUpdaterQuit = 6601;

QString glimPath()
{
    return glimtest::binDir() + "/Glim";
}

// One Glim "installation" of a test: its own temporary and data folders; with OwnRuntime also its own runtime folder,
// so that it is another single instance than the test's other Glims.
struct GlimEnv {
    enum Runtime { SharedRuntime, OwnRuntime };
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString runtime;
    explicit GlimEnv(Runtime r = SharedRuntime)
    {
        QDir(root.path()).mkpath("tmp");
        QDir(root.path()).mkpath("data");
        env.insert("TMPDIR", root.path() + "/tmp");
        env.insert("XDG_DATA_HOME", root.path() + "/data");
        if (r == OwnRuntime) {
            runtime = root.path() + "/run";
            env.insert("GLIM_RUNTIME_DIR", runtime);
        }
    }
    QString dataDir() const { return root.path() + "/data/Tovak/Glim/"; }
    // Every file of that name below the temporary folder.
    QStringList find(const QString& name) const
    {
        QStringList out;
        QDirIterator it(root.path() + "/tmp", {name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
        return out;
    }
    QString readFile(const QString& name) const
    {
        const QStringList files = find(name);
        if (files.isEmpty())
            return {};
        QFile f(files.first());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    std::unique_ptr<glimtest::TestProgram>
    start(const QStringList& args,
          glimtest::TestProgram::Output output = glimtest::TestProgram::Output::CaptureStdout) const
    {
        auto p = std::make_unique<glimtest::TestProgram>(glimPath(), args);
        p->setEnvironment(env).setOutput(output);
        p->start();
        return p;
    }
};

glim::platform::WindowHandle waitForGlimWindow(qint64 pid, int timeoutMs = 15000)
{
    return glimtest::waitForWindow("GlimWindowClass", pid, false, {}, timeoutMs);
}

bool waitForText(const std::function<QString()>& read, const QString& text, int timeoutMs = 10000)
{
    return glimtest::waitUntil([&] { return read().contains(text); }, timeoutMs);
}

// The auto-delete folder of process pid below the temporary folder, empty when it has none.
QString autoDelDirOf(const GlimEnv& e, qint64 pid)
{
    QDirIterator it(e.root.path() + "/tmp", {QString::number(pid)}, QDir::Dirs, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString dir = it.next();
        if (dir.section('/', -2, -2) == QLatin1String("autodel"))
            return dir;
    }
    return {};
}

bool windowFilesExist(glim::platform::WindowHandle h)
{
    const std::string dir = glim::platform::windowsDir();
    return QFile::exists(QString::fromStdString(glim::platform::windowInfoPath(dir, h))) ||
           QFile::exists(QString::fromStdString(glim::platform::windowSocketPath(dir, h)));
}

void quitGlim(glim::platform::WindowHandle h)
{
    glim::platform::sendWindowMessage(h, kInstallerQuit, 0, 0, {}, 5000);
}

// Looks up windows in another runtime folder than the test's for as long as it lives.
class InRuntime {
public:
    explicit InRuntime(const QString& dir) : m_old(qgetenv("GLIM_RUNTIME_DIR"))
    {
        qputenv("GLIM_RUNTIME_DIR", dir.toLocal8Bit());
    }
    ~InRuntime() { qputenv("GLIM_RUNTIME_DIR", m_old); }
    InRuntime(const InRuntime&) = delete;
    InRuntime& operator=(const InRuntime&) = delete;

private:
    QByteArray m_old;
};

} // namespace

class TstGlimProcess : public QObject {
    Q_OBJECT
private:
    std::vector<glim::platform::HeldProcess> m_strays; // Glims started by others, held once found

private slots:
    void cleanup()
    {
        for (const glim::platform::HeldProcess& stray : m_strays)
            stray.signal(SIGKILL);
        // Gone before the next test starts: a Glim still ending holds the instance that test's Glim would check.
        glimtest::waitUntil(
            [&] {
                return std::none_of(m_strays.begin(), m_strays.end(),
                                    [](const glim::platform::HeldProcess& stray) { return stray.running(); });
            },
            15000);
        m_strays.clear();
    }

    // A termination signal ends the event loop, so the clean-up runs: the window files and the extracted entries go.
    void terminationSignalsCleanUp_data()
    {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void terminationSignalsCleanUp()
    {
        QFETCH(int, sig);
        GlimEnv e;
        auto glim = e.start({});
        const auto window = waitForGlimWindow(glim->pid());
        QVERIFY(window != 0);
        QString autodel;
        QVERIFY(glimtest::waitUntil([&] { return !(autodel = autoDelDirOf(e, glim->pid())).isEmpty(); }));
        QFile entry(autodel + "/extracted.txt");
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.close();
        QVERIFY(glimtest::holdFound(glim->pid(), QStringLiteral("Glim")).signal(sig));
        QVERIFY(glim->waitForExit(20000));
        QVERIFY(glim->exitedNormally());
        QCOMPARE(glim->exitCode(), 128 + sig);
        QVERIFY(!windowFilesExist(window));
        QVERIFY(!QFile::exists(entry.fileName()));
    }

    // What a killed run left (its window files, its extracted entries) is gone once the next run is up.
    void nextStartRemovesWhatAKilledRunLeft()
    {
        GlimEnv e;
        auto first = e.start({});
        const auto window = waitForGlimWindow(first->pid());
        QVERIFY(window != 0);
        QString autodel;
        QVERIFY(glimtest::waitUntil([&] { return !(autodel = autoDelDirOf(e, first->pid())).isEmpty(); }));
        QFile entry(autodel + "/extracted.txt");
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.close();
        QVERIFY(glim::platform::killProcess(pid_t(first->pid())));
        QVERIFY(first->waitForExit(20000));
        QVERIFY(windowFilesExist(window));

        auto second = e.start({});
        QVERIFY(waitForGlimWindow(second->pid()) != 0);
        QTRY_VERIFY_WITH_TIMEOUT(!windowFilesExist(window), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(autodel), 20000);
        second->stop();
    }

    // A first start shows its help picture only when nothing else was asked for: a path on the command line wins,
    // and so does one that can't be shown (the user reads why instead).
    void firstStartShowsWhatWasAskedFor_data()
    {
        QTest::addColumn<QString>("ask"); // "", "png" or "missing"
        QTest::addColumn<QString>("shown");
        QTest::newRow("nothing asked: help") << ""
                                             << "Help.jpg";
        QTest::newRow("a picture") << "png"
                                   << "picture.png";
        QTest::newRow("a missing path") << "missing"
                                        << "";
    }
    void firstStartShowsWhatWasAskedFor()
    {
        QFETCH(QString, ask);
        QFETCH(QString, shown);
        GlimEnv e;
        QTemporaryDir files;
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(files.filePath("picture.png")));
        QStringList args;
        if (ask == "png")
            args << files.filePath("picture.png");
        else if (ask == "missing")
            args << files.filePath("gone.png");
        auto glim = e.start(args);
        const auto window = waitForGlimWindow(glim->pid());
        QVERIFY(window);
        const auto log = [&] { return e.readFile("glim.log"); };
        // The help is due right after the command line was read: then it either comes or is left out.
        QVERIFY(glimtest::waitUntil(
            [&] {
                const QString text = log();
                return text.contains("init CL done") &&
                       (text.contains("generate help img") || text.contains("first start: no help picture"));
            },
            20000));
        if (shown.isEmpty()) {
            QVERIFY(waitForText(log, "Can't show " + files.filePath("gone.png") + ": No such file or directory"));
            QVERIFY(waitForText(log, "the balloon is a toast"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(shownPath(window).endsWith("/" + shown), 15000);
        }
        QCOMPARE(log().contains("generate help img"), ask.isEmpty());
        quitGlim(window);
        QVERIFY(glim->waitForExit(15000));
    }

    void secondStartForwardsToTheFirst()
    {
        GlimEnv e;
        auto first = e.start({});
        QVERIFY(first->pid() > 0);
        const auto window = waitForGlimWindow(first->pid());
        QVERIFY(window != 0);

        QTemporaryDir files;
        const QString path = files.filePath("seen by the first.txt");
        QFile(path).open(QIODevice::WriteOnly);

        // A path: the first previews it (the window's title becomes the path); the second ends with -1.
        auto second = e.start({path});
        QVERIFY(second->waitForExit(15000));
        QVERIFY(second->exitedNormally());
        QCOMPARE(second->exitCode(), 255);
        // The preview window shows up for it (whatever title the window gives itself).
        QVERIFY(waitForText([&] { return e.readFile("glim.log"); }, "[app] [cli] parse QList(\"" + glimPath()));
        QTRY_VERIFY_WITH_TIMEOUT(glim::platform::readWindowInfo(window)->visible, 10000);
        QVERIFY(e.readFile("glim.log").contains(path));
        QVERIFY(!e.readFile("glim.log").contains("error: " + path));

        // A path that names nothing: the first says so on the screen; the forwarding itself worked, so the second
        // has nothing to say.
        const QString missing = files.filePath("not there.txt");
        auto lost = e.start({missing}, glimtest::TestProgram::Output::Capture);
        QVERIFY(lost->waitForExit(15000));
        QCOMPARE(lost->exitCode(), 255);
        QVERIFY(waitForText([&] { return e.readFile("glim.log"); },
                            "Can't show " + missing + ": No such file or directory"));
        QVERIFY2(!lost->output().contains("did not take"), lost->output().constData());

        // A name no text can hold is left out, with the reason on standard error: the first is not sent another,
        // missing, name. The shell passes the name's bytes as they are.
        {
            const QString script = QStringLiteral("exec \"$0\" \"$(printf '%1/caf\\351.txt')\"").arg(files.path());
            glimtest::TestProgram odd(QStringLiteral("/bin/sh"), {"-c", script, glimPath()});
            odd.setEnvironment(e.env).setOutput(glimtest::TestProgram::Output::CaptureStderr);
            QVERIFY(odd.start());
            QVERIFY(odd.waitForExit(15000));
            QCOMPARE(odd.exitCode(), 255);
            const QString err = QString::fromLocal8Bit(odd.output());
            QVERIFY2(err.contains(QStringLiteral("/caf\uFFFD.txt: its name is not valid UTF-8, and only UTF-8 names "
                                                 "can be opened\n")),
                     qPrintable(err));
            QVERIFY(!e.readFile("glim.log").contains(QStringLiteral("caf\uFFFD")));
        }

        // -t: the first shows its tray icon.
        auto third = e.start({"-t"});
        QVERIFY(third->waitForExit(15000));
        QCOMPARE(third->exitCode(), 255);
        QVERIFY(waitForText([&] { return e.readFile("glim.log"); }, "[main] tray icon shown"));

        // No arguments: the first tells the user it already runs.
        auto fourth = e.start({});
        QVERIFY(fourth->waitForExit(15000));
        QCOMPARE(fourth->exitCode(), 255);
        QVERIFY(waitForText([&] { return e.readFile("glim.log"); }, "Glim is already running."));
        // No tray host here: the notice is a toast.
        QVERIFY(waitForText([&] { return e.readFile("glim.log"); }, "the balloon is a toast"));

        quitGlim(window);
        QVERIFY(first->waitForExit(15000));
        QCOMPARE(first->exitCode(), kInstallerQuitExit);
        const QString log = e.readFile("glim.log");
        QVERIFY2(log.contains("[app] [cli] accepted: -t.  [END]"), qPrintable(log));
        QVERIFY(log.contains("[app] duplicate ins") == false); // the second instances log elsewhere, not here
        QVERIFY(log.contains("[app] return 0") == false);      // written after the log closed
        QVERIFY(log.contains("[app] ~GlimApp"));
        QVERIFY(!glim::platform::isWindow(window));
    }

    // One instance per runtime folder: a Glim of another folder runs beside the test's, and a second start meets the
    // Glim of its own folder only.
    void runtimeFolderScopesTheInstance()
    {
        GlimEnv a;
        GlimEnv b(GlimEnv::OwnRuntime);
        auto pa = a.start({});
        auto pb = b.start({});
        QVERIFY(pa->pid() > 0 && pb->pid() > 0);
        const auto wa = waitForGlimWindow(pa->pid());
        glim::platform::WindowHandle wb = 0;
        {
            InRuntime in(b.runtime);
            wb = waitForGlimWindow(pb->pid());
        }
        QVERIFY2(wa && wb, qPrintable(b.readFile("glim.log").right(800)));
        QVERIFY(pa->isRunning());
        QVERIFY(pb->isRunning());

        auto second = b.start({});
        QVERIFY(second->waitForExit(15000));
        QCOMPARE(second->exitCode(), 255);
        QVERIFY(waitForText([&] { return b.readFile("glim.log"); }, "Glim is already running."));
        QVERIFY(!a.readFile("glim.log").contains("Glim is already running."));

        quitGlim(wa);
        {
            InRuntime in(b.runtime);
            quitGlim(wb);
        }
        QVERIFY(pa->waitForExit(15000) && pb->waitForExit(15000));
        QCOMPARE(pa->exitCode(), kInstallerQuitExit);
        QCOMPARE(pb->exitCode(), kInstallerQuitExit);
    }

    // The updater's quit request is answered and otherwise ignored: Glim ends only on the installer's request.
    void updaterQuitRequestLeavesGlimRunning()
    {
        GlimEnv e;
        auto glim = e.start({});
        const auto window = waitForGlimWindow(glim->pid());
        QVERIFY(window);
        QVERIFY(waitForText([&] { return e.readFile("glim.log"); }, "init CL done", 20000));
        const auto r = glim::platform::sendWindowMessage(window, glim::platform::WM_COPYDATA, 0, kUpdaterQuit,
                                                         QByteArray("Glim is updating"), 5000);
        QVERIFY(r.ok());
        QCOMPARE(r.result, qint64(1));
        // Still answering afterwards, and its end is the installer's one.
        const auto version = glim::platform::sendWindowMessage(window, glim::platform::WM_COPYDATA, 0, 5007, {}, 5000);
        QVERIFY(version.ok());
        QCOMPARE(version.result, qint64(40800));
        quitGlim(window);
        QVERIFY(glim->waitForExit(15000));
        QCOMPARE(glim->exitCode(), kInstallerQuitExit);
        QVERIFY(!e.readFile("glim.log").contains("quitApp"));
    }

    void hungFirstInstanceCannotHangASecondStart()
    {
        // A runtime folder of its own: no window of another test's Glim can be the one the second start finds.
        GlimEnv e(GlimEnv::OwnRuntime);
        InRuntime in(e.runtime);
        auto first = e.start({});
        QVERIFY(first->pid() > 0);
        const auto window = waitForGlimWindow(first->pid());
        QVERIFY(window);
        const glim::platform::HeldProcess held = glimtest::holdFound(first->pid(), QStringLiteral("Glim"));
        QVERIFY(glimtest::stopProcess(held));
        QElapsedTimer t;
        t.start();
        auto second = e.start({"-t"}, glimtest::TestProgram::Output::Capture);
        const bool ended = second->waitForExit(20000);
        const qint64 ms = t.elapsed();
        // Read before it runs again: a failure says whether the first instance really was stopped meanwhile.
        const QByteArray stateMeanwhile = glimtest::processState(first->pid());
        held.signal(SIGCONT);
        QVERIFY(ended);
        // -1 whether or not the command line got through; whoever started it reads that it did not.
        QCOMPARE(second->exitCode(), 255);
        QVERIFY2(second->output().contains("Glim: another instance runs but did not take the command line (timeout"),
                 qPrintable(QStringLiteral("first %1 (window %2), stopped: %3\n%4")
                                .arg(first->pid())
                                .arg(window)
                                .arg(QString::fromLatin1(stateMeanwhile), QString::fromLocal8Bit(second->output()))));
        QVERIFY2(ms < 12000, qPrintable(QString::number(ms)));
        quitGlim(window);
        QVERIFY(first->waitForExit(15000));
    }

    void runAsAdministratorRestartsElevated()
    {
        GlimEnv e;
        QDir().mkpath(e.dataDir());
        {
            QSettings ini(e.dataDir() + "config.ini", QSettings::IniFormat);
            ini.setValue("Others/run_as_admin", true);
        }
        auto plain = e.start({});
        QVERIFY(plain->waitForExit(15000));
        QCOMPARE(plain->exitCode(), 254);
        QVERIFY(glim::platform::enumWindows("GlimWindowClass").empty() ||
                glim::platform::enumWindows("GlimWindowClass").front().pid != plain->pid());

        // glimhelper starts Glim elevated after a second; that one runs on.
        const auto window = waitForGlimWindow(0, 20000);
        QVERIFY2(window, qPrintable(e.readFile("glim.log").right(800)));
        const pid_t pid = glim::platform::windowPid(window);
        m_strays.push_back(glimtest::holdFound(pid, QStringLiteral("Glim")));
        QFile environ(QString("/proc/%1/environ").arg(pid));
        QVERIFY(environ.open(QIODevice::ReadOnly));
        QVERIFY(environ.readAll().split('\0').contains("GLIM_EMU_ELEVATED=1"));
        QVERIFY(waitForText([&] { return e.readFile("glim.log"); }, "*privileged*"));
        quitGlim(window);
        QTRY_VERIFY_WITH_TIMEOUT(!glim::platform::isOwnProcess(pid), 15000);
        QVERIFY(e.readFile("glim.log").contains("[app] isPrivilegeMatched admin need"));
        QVERIFY(e.readFile("glim.log").contains("[app] restart with privilege true true"));
        QVERIFY(e.readFile("glim.log").contains("[app] return -2 true"));
    }

    void declinedElevationIsReported()
    {
        GlimEnv e;
        e.env.insert("GLIM_EMU_ELEVATION", "decline");
        QDir().mkpath(e.dataDir());
        {
            QSettings ini(e.dataDir() + "config.ini", QSettings::IniFormat);
            ini.setValue("Others/run_as_admin", true);
        }
        auto plain = e.start({});
        QVERIFY(plain->waitForExit(15000));
        QCOMPARE(plain->exitCode(), 254);
        // The detached helper's own answer (exit code 0, "admin request failed:") is checked in the helper's tests;
        // here it must end without having started Glim.
        // Only this test's helper counts: other tests running at the same time start glimhelper too.
        const std::string helperExe = (glimtest::binDir() + "/glimhelper").toStdString();
        const QByteArray ownData = "XDG_DATA_HOME=" + QFile::encodeName(e.root.path() + "/data");
        const auto helperRuns = [&] {
            for (const auto& p : glim::platform::listProcesses()) {
                if (p.exePath != helperExe)
                    continue;
                QFile environ(QString("/proc/%1/environ").arg(p.pid));
                if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(ownData))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!helperRuns(), 15000);
        QVERIFY(glim::platform::enumWindows("GlimWindowClass").empty()); // no Glim was started
    }

    // The restart after the loop: glimhelper "0" "4" starts Glim again, without arguments, after a second.
    void helperRestartsGlim()
    {
        GlimEnv e;
        glimtest::TestProgram helper(QStringLiteral("glimhelper"), {"0", "4"});
        helper.setEnvironment(e.env);
        QElapsedTimer t;
        t.start();
        QVERIFY(helper.start());
        QVERIFY(helper.waitForExit(15000));
        QCOMPARE(helper.exitCode(), 1); // started
        QVERIFY(t.elapsed() >= 900);
        const auto window = waitForGlimWindow(0, 15000);
        QVERIFY(window);
        const pid_t pid = glim::platform::windowPid(window);
        m_strays.push_back(glimtest::holdFound(pid, QStringLiteral("Glim")));
        QFile cmdline(QString("/proc/%1/cmdline").arg(pid));
        QVERIFY(cmdline.open(QIODevice::ReadOnly));
        QCOMPARE(cmdline.readAll().count('\0'), 1); // the program path only
        quitGlim(window);
        QTRY_VERIFY_WITH_TIMEOUT(!glim::platform::isWindow(window), 15000);
    }

    void unknownHelperCommandFails()
    {
        QCOMPARE(glimtest::runProgram(QStringLiteral("glimhelper"), {"0", "99"}, nullptr, 15000), 255); // -1
    }

    void logRotatesPastThreeMiB()
    {
        GlimEnv e;
        // A first short run makes the log and tells where it is.
        auto run = e.start({"-v"});
        QVERIFY(run->waitForExit(15000));
        QCOMPARE(run->exitCode(), 0);
        const QString logPath = QString::fromLocal8Bit(run->output()).section('\n', 0, 0);
        QVERIFY2(logPath.endsWith("/glim.log") && QFile::exists(logPath), qPrintable(logPath));
        {
            QFile f(logPath);
            QVERIFY(f.open(QIODevice::Append));
            // Up to just below the limit: the next run's first lines push it over.
            const QByteArray line = QByteArray(1023, 'p') + "\n";
            while (f.size() + line.size() <= 0x300000 - 100)
                f.write(line);
        }
        run = e.start({"-v"});
        QVERIFY(run->waitForExit(15000));
        const QString backup = QFileInfo(logPath).absolutePath() + "/glim.1.log";
        QVERIFY(QFile::exists(backup));
        QVERIFY(QFileInfo(backup).size() <= 0x300000);
        QVERIFY(QFileInfo(logPath).size() < 0x100000);
        QFile b(backup);
        QVERIFY(b.open(QIODevice::ReadOnly));
        QVERIFY(b.readAll().contains("pppp"));
        QFile l(logPath);
        QVERIFY(l.open(QIODevice::ReadOnly));
        QVERIFY(!l.readAll().contains("pppp"));
    }

    void minusLKeepsTheLogFileOff()
    {
        GlimEnv e;
        auto run = e.start({"-v", "-l"});
        QVERIFY(run->waitForExit(15000));
        QCOMPARE(run->exitCode(), 0);
        QVERIFY(run->output().contains("4.8.0"));
        QVERIFY(e.find("glim.log").isEmpty());
        // glimhelper keeps a log of its own; only Glim's log and its backup are off.
        QVERIFY(e.find("glim.*.log").isEmpty());
    }

    void ownHelpAndVersionEndAtOnce()
    {
        GlimEnv e;
        auto run = e.start({"-?"}, glimtest::TestProgram::Output::Capture);
        QVERIFY(run->waitForExit(15000));
        QCOMPARE(run->exitCode(), 0);
        const QString out = QString::fromLocal8Bit(run->output());
        QVERIFY2(out.contains("You know what it is.") && out.contains("Shake the preview window."), qPrintable(out));
        QVERIFY(waitForGlimWindow(run->pid(), 200) == 0);
    }
};

GLIM_TEST_CLASS(TstGlimProcess)
#include "tst_glimprocess.moc"
