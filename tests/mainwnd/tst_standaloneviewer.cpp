// GlimViewer's start-up with the extension state: its one window is an ordinary application window and offers the
// plug-in Control actions of the records in the shared settings, which it reads without ever writing them.
#include "platform/core/messagewindow.h"
#include "platform/core/windowregistry.h"
#include "platform/core/wireformat.h"
#include "support/testprogram.h"
#include "support/testsupport.h"
#include "windows/borderless/borderlessbtm.h"
#include "windows/borderless/borderlessmid.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString glimLog(const QString& root)
{
    QString text;
    QDirIterator it(root, {"glim.log"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(f.readAll());
    }
    return text;
}

// No display of any kind to connect to: what the program prints then must need none.
void withoutDisplay(glimtest::TestProgram& program)
{
    program.unsetEnv(QStringLiteral("QT_QPA_PLATFORM"))
        .setEnv(QStringLiteral("DISPLAY"), QString())
        .unsetEnv(QStringLiteral("WAYLAND_DISPLAY"));
}

glim::platform::WindowHandle visibleWindowOf(qint64 pid)
{
    for (const auto& w : glim::platform::enumWindows("GlimViewerWindowClass"))
        if (w.pid == pid && w.visible)
            return w.handle;
    return 0;
}

bool isVisibleWindow(glim::platform::WindowHandle h)
{
    const auto info = glim::platform::readWindowInfo(h);
    return info && info->visible;
}

// One WM_COPYDATA request written to a window's socket at once, in the bytes any sender writes; its answer is read
// later, so the window need not be serving while the request goes out.
class EarlyRequest {
public:
    ~EarlyRequest()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool send(glim::platform::WindowHandle h, quint64 command, const QByteArray& payload)
    {
        const std::string path = glim::platform::windowSocketPath(glim::platform::windowsDir(), h);
        sockaddr_un addr{};
        if (path.size() >= sizeof addr.sun_path)
            return false;
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
            return false;
        glim::platform::wire::RequestHeader head;
        head.msg = glim::platform::WM_COPYDATA;
        head.lParam = command;
        head.length = std::uint32_t(payload.size());
        const auto bytes = glim::platform::wire::encodeRequestHeader(head);
        QByteArray out(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        out += payload;
        return ::send(m_fd, out.constData(), size_t(out.size()), MSG_NOSIGNAL) == ssize_t(out.size());
    }

    // The window's answer; none when it hung up without one or nothing came in time.
    std::optional<qint64> answer(int timeoutMs)
    {
        unsigned char reply[glim::platform::wire::kReplySize];
        size_t have = 0;
        QElapsedTimer clock;
        clock.start();
        while (have < sizeof reply && clock.elapsed() < timeoutMs) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = ::recv(m_fd, reply + have, sizeof reply - have, 0);
            if (n <= 0)
                break;
            have += size_t(n);
        }
        std::int64_t result = 0;
        if (have != sizeof reply || !glim::platform::wire::decodeReply(reply, &result))
            return std::nullopt;
        return result;
    }

private:
    int m_fd = -1;
};

QByteArray utf16(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

} // namespace

class TestStandaloneViewer : public QObject {
    Q_OBJECT
private slots:
    void appWindowMode_data()
    {
        QTest::addColumn<bool>("app");
        QTest::newRow("application window") << true;
        QTest::newRow("top-most tool window") << false;
    }
    void appWindowMode()
    {
        QFETCH(bool, app);
        auto* content = new BorderlessBtm(QStringLiteral("probe"));
        content->setAppWindowMode(!app);
        content->setAppWindowMode(app);
        const Qt::WindowFlags f = content->midWidget()->windowFlags();
        QCOMPARE(f & Qt::WindowType_Mask, app ? Qt::Window : Qt::Tool);
        QCOMPARE(f.testFlag(Qt::WindowMinimizeButtonHint), app);
        QCOMPARE(f.testFlag(Qt::WindowSystemMenuHint), app);
        QCOMPARE(f.testFlag(Qt::WindowStaysOnTopHint), !app);
        QVERIFY(f.testFlag(Qt::FramelessWindowHint));
        QCOMPARE(content->isShowInTaskbar(), app);
        content->destroyWnd();
    }

    void startsWithExtensionState()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("shown");
        QVERIFY(QDir().mkpath(file + "/inner"));
        const QVariantList registry{
            QVariantMap{{"schema_version", 3},
                        {"execution_contract", "user_control_v1"},
                        {"id", "viewer.action"},
                        {"user_control_action",
                         QVariantMap{{"executable", "/bin/true"}, {"extensions", QStringList{"${type_folder}"}}}},
                        {"capability_hints", QVariantList{2}}},
            QVariantMap{{"schema_version", 2}, {"execution_contract", "nonsense"}, {"id", "bad"}}};
        // The viewer's own data and temporary folders; its settings file holds the registry.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("TMPDIR", dir.filePath("tmp"));
        QDir().mkpath(dir.filePath("tmp"));
        const QString ini = dir.filePath("data/Tovak/Glim/config.ini");
        {
            QSettings store(ini, QSettings::IniFormat);
            store.setValue("Plugins/registry", registry);
        }

        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), {"--", file});
        // Its log lines go to standard output too: nobody reads them here.
        viewer.setEnvironment(env).setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(viewer.start());
        glim::platform::WindowHandle h = 0;
        glimtest::waitUntil([&] { return (h = visibleWindowOf(viewer.pid())) != 0; }, 30000);
        QVERIFY2(h, qPrintable(glimLog(dir.path()).right(3000)));
        // The window's control bar offers the action of the stored record, and only that one.
        QTRY_VERIFY2_WITH_TIMEOUT(glimLog(dir.path()).contains("opener buttons QList(\"viewer.action\")"),
                                  qPrintable(glimLog(dir.path()).split('\n').filter("wnd]").join('\n').right(3000)),
                                  15000);

        const auto r = glim::platform::sendWindowMessage(h, glim::platform::WM_COPYDATA, 0, 6601, QByteArray("test"));
        QVERIFY(r.ok());
        QVERIFY(viewer.waitForExit(15000));
        QCOMPARE(viewer.exitCode(), 0);
        // Read-only: the stored registry, the unreadable item included, is as it was.
        QCOMPARE(QSettings(ini, QSettings::IniFormat).value("Plugins/registry").toList(), registry);
    }

    // What the first frame does not need runs after it: the text is painted before the hash helper starts, and the
    // helper's digest, the text's counts and the shell viewer's registration all still come.
    void workAfterTheFirstTextStillHappens()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("shown.txt");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("first line\nsecond line\n");
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("TMPDIR", dir.filePath("tmp"));
        QDir().mkpath(dir.filePath("tmp"));
        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), {"--", file});
        viewer.setEnvironment(env).setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(viewer.start());
        QTRY_VERIFY2_WITH_TIMEOUT(glimLog(dir.path()).contains("hash received"),
                                  qPrintable(glimLog(dir.path()).right(3000)), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(glimLog(dir.path()).contains("\"VCT_AppendProperty\""), 15000);
        const QString log = glimLog(dir.path());
        const qsizetype painted = log.indexOf("first text painted");
        QVERIFY2(painted >= 0, qPrintable(log.right(3000)));
        QVERIFY2(log.indexOf("[wnd] check hash") > painted, qPrintable(log.right(3000)));
        QVERIFY(log.contains("register \"Plugin_System\""));

        glim::platform::WindowHandle h = 0;
        glimtest::waitUntil([&] { return (h = visibleWindowOf(viewer.pid())) != 0; }, 30000);
        QVERIFY(h);
        QVERIFY(glim::platform::sendWindowMessage(h, glim::platform::WM_COPYDATA, 0, 6601, QByteArray("test")).ok());
        QVERIFY(viewer.waitForExit(15000));
        QCOMPARE(viewer.exitCode(), 0);
    }

    // A request that reaches GlimViewer while its window is still hidden is answered before the window shows. A quit
    // request then ends the program with 0, without a loop and without the window ever showing; any other request
    // leaves the start-up as it was. The stored placement, read just before the window first shows, is a pipe here:
    // the viewer waits on it while the request goes out.
    void requestBeforeTheWindowShows_data()
    {
        QTest::addColumn<quint64>("command");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<qint64>("answer");
        QTest::addColumn<bool>("quits");
        QTest::newRow("updater quit") << quint64(6601) << QByteArray("Glim is updating") << qint64(1) << true;
        QTest::newRow("quit without a reason") << quint64(6601) << QByteArray() << qint64(1) << true;
        QTest::newRow("standalone request")
            << quint64(5009) << utf16(QStringLiteral("/elsewhere.txt")) << qint64(0) << false;
    }
    void requestBeforeTheWindowShows()
    {
        QFETCH(quint64, command);
        QFETCH(QByteArray, payload);
        QFETCH(qint64, answer);
        QFETCH(bool, quits);
        QTemporaryDir dir;
        const QString file = dir.filePath("shown.txt");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("some text\n");
        }
        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), {"--", file});
        viewer.withOwnFolders().setOutput(glimtest::TestProgram::Output::Discard);
        const QString dataDir = viewer.root() + QStringLiteral("/data/Tovak/Glim");
        QVERIFY(QDir().mkpath(dataDir));
        const QByteArray placement = QFile::encodeName(dataDir + QStringLiteral("/GlimViewer.ini"));
        QVERIFY(::mkfifo(placement.constData(), 0600) == 0);

        QVERIFY(viewer.start());
        const glim::platform::WindowHandle h = viewer.waitForWindow("GlimViewerWindowClass");
        QVERIFY2(h, qPrintable(viewer.log().right(3000)));
        EarlyRequest request;
        QVERIFY(request.send(h, command, payload));
        // A writer opens the pipe without waiting only once the viewer has it open for reading; until then the
        // viewer cannot get past it, so the window seen just before is the window while the request waits.
        int writer = -1;
        bool hiddenWhileHeld = false;
        glimtest::waitUntil(
            [&] {
                hiddenWhileHeld = !isVisibleWindow(h);
                writer = ::open(placement.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                return writer >= 0 || !viewer.isRunning();
            },
            30000);
        QVERIFY2(writer >= 0, qPrintable(viewer.log().right(3000)));
        QVERIFY(hiddenWhileHeld);
        ::close(writer);

        bool shown = false;
        glimtest::waitUntil(
            [&] {
                shown = shown || isVisibleWindow(h);
                return shown || !viewer.isRunning();
            },
            30000);
        if (quits)
            QVERIFY2(!shown, qPrintable(viewer.log().right(3000)));
        const std::optional<qint64> got = request.answer(20000);
        QVERIFY2(got == answer, qPrintable(QStringLiteral("answer %1, shown %2\n%3")
                                               .arg(got ? QString::number(*got) : QStringLiteral("none"))
                                               .arg(shown)
                                               .arg(viewer.log().right(3000))));
        if (quits) {
            QVERIFY(viewer.waitForExit(30000));
            const QString log = viewer.log();
            QVERIFY(viewer.exitedNormally());
            QCOMPARE(viewer.exitCode(), 0);
            QVERIFY2(log.contains("exiting before show (update quit)"), qPrintable(log.right(3000)));
            QVERIFY2(!log.contains("viewer up"), qPrintable(log.right(3000)));
            // Never shown, so no placement was kept: the pipe is still there.
            struct stat st {};
            QVERIFY(::stat(placement.constData(), &st) == 0 && S_ISFIFO(st.st_mode));
            return;
        }
        QVERIFY2(shown, qPrintable(viewer.log().right(3000)));
        // The window keeps its placement when it hides; a plain file takes it.
        QVERIFY(::unlink(placement.constData()) == 0);
        const auto r = glim::platform::sendWindowMessage(h, glim::platform::WM_COPYDATA, 0, 6601, QByteArray("test"));
        QVERIFY(r.ok());
        QCOMPARE(r.result, qint64(1));
        QVERIFY(viewer.waitForExit(30000));
        QCOMPARE(viewer.exitCode(), 0);
        QVERIFY(viewer.log().contains("viewer up"));
    }

    // What ends the viewer before a window shows is said on standard error, in the program's own name, with or
    // without a display to connect to.
    void earlyEndSaysWhy_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("usage");
        QTest::addColumn<bool>("display");
        for (const bool display : {true, false}) {
            const char* tag = display ? "" : " no display";
            QTest::addRow("missing path%s", tag) << QStringList{"--", "MISSING"} << 254
                                                 << "GlimViewer: MISSING: no such file or folder" << false << display;
            QTest::addRow("unknown option%s", tag)
                << QStringList{"--bogus", "/a"} << 255 << "GlimViewer: unknown option '--bogus'" << true << display;
            QTest::addRow("no path%s", tag) << QStringList{} << 255 << "GlimViewer: no path given" << true << display;
        }
    }
    void earlyEndSaysWhy()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, reason);
        QFETCH(bool, usage);
        QFETCH(bool, display);
        QTemporaryDir dir;
        const QString missing = dir.filePath("no such.txt");
        args.replaceInStrings("MISSING", missing);
        reason.replace("MISSING", missing);
        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), args);
        viewer.withOwnFolders().setOutput(glimtest::TestProgram::Output::CaptureStderr);
        if (!display)
            withoutDisplay(viewer);
        QVERIFY(viewer.start());
        QVERIFY(viewer.waitForExit(30000));
        QVERIFY(viewer.exitedNormally());
        const QString err = QString::fromLocal8Bit(viewer.output());
        QVERIFY2(err.contains(reason + '\n'), qPrintable(err));
        QCOMPARE(err.contains("usage: GlimViewer [--seek-ms=N]"), usage);
        QVERIFY2(!err.contains(".exe"), qPrintable(err));
        QCOMPARE(viewer.exitCode(), code);
    }

    // A name in another encoding than UTF-8 can't be held as text: the viewer says so instead of calling the file
    // missing. The shell passes the name's bytes as they are.
    void nameThatIsNotUtf8SaysSo()
    {
        QTemporaryDir dir;
        const QByteArray name = QFile::encodeName(dir.path()) + "/caf\xe9.txt";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        const QString script = QStringLiteral("exec \"$0\" -- \"$(printf '%1/caf\\351.txt')\"").arg(dir.path());
        glimtest::TestProgram viewer(QStringLiteral("/bin/sh"),
                                     {"-c", script, glimtest::binDir() + QStringLiteral("/GlimViewer")});
        viewer.withOwnFolders().setOutput(glimtest::TestProgram::Output::CaptureStderr);
        withoutDisplay(viewer);
        QVERIFY(viewer.start());
        QVERIFY(viewer.waitForExit(30000));
        const QString err = QString::fromLocal8Bit(viewer.output());
        QVERIFY2(err.contains(QStringLiteral(": its name is not valid UTF-8, and only UTF-8 names can be opened\n")),
                 qPrintable(err));
        QVERIFY2(!err.contains("no such file"), qPrintable(err));
        QCOMPARE(viewer.exitCode(), 254);
    }

    // A file in a folder the user may not enter is not "missing": the viewer says the system's reason. Run as nobody
    // through runuser, since file modes don't stop the root user this suite runs as.
    void unreachablePathSaysTheSystemsReason()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to run the viewer as another user");
        const QString runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"), {"/usr/sbin", "/sbin"});
        if (runuser.isEmpty())
            QSKIP("runuser is not installed");
        QTemporaryDir dir; // 0700 and the root user's: nobody may not enter it
        const QString file = dir.filePath("inside.txt");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("text\n");
        f.close();
        glimtest::TestProgram viewer(runuser, {"-u", "nobody", "--", glimtest::binDir() + "/GlimViewer", "--", file});
        viewer.setOutput(glimtest::TestProgram::Output::CaptureStderr);
        withoutDisplay(viewer);
        QVERIFY(viewer.start());
        QVERIFY(viewer.waitForExit(30000));
        const QString err = QString::fromLocal8Bit(viewer.output());
        QVERIFY2(err.contains("GlimViewer: " + file + ": Permission denied\n"), qPrintable(err));
        QVERIFY2(!err.contains("no such file"), qPrintable(err));
        QCOMPARE(viewer.exitCode(), 254);
    }

    void helpIsUsageOnStandardOutput_data()
    {
        QTest::addColumn<bool>("display");
        QTest::newRow("display") << true;
        QTest::newRow("no display") << false;
    }
    void helpIsUsageOnStandardOutput()
    {
        QFETCH(bool, display);
        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), {"--help"});
        viewer.withOwnFolders().setOutput(glimtest::TestProgram::Output::CaptureStdout);
        if (!display)
            withoutDisplay(viewer);
        QVERIFY(viewer.start());
        QVERIFY(viewer.waitForExit(30000));
        QVERIFY(viewer.exitedNormally());
        const QString out = QString::fromLocal8Bit(viewer.output());
        QVERIFY2(out.contains("usage: GlimViewer [--seek-ms=N]"), qPrintable(out));
        QVERIFY2(!out.contains("ERROR"), qPrintable(out));
        QCOMPARE(viewer.exitCode(), 0);
    }
};

GLIM_TEST_CLASS(TestStandaloneViewer)
#include "tst_standaloneviewer.moc"
