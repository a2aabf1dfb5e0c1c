// glimhelper and GlimViewer as processes: the helper's digest reply against md5sum and sha1sum, its folder
// statistics; GlimViewer's exit codes for a bad command line and a missing file, a file that appears while it waits,
// the hash reply reaching its window, and the quit request to every running viewer.
#include "platform/core/processes.h"
#include "platform/core/windowregistry.h"
#include "platform/qtmessagewindow.h"
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>

namespace {

using glim::platform::WindowHandle;

// One GlimViewer of a test: its own home, data, configuration and temporary folders; the runtime folder is shared
// with the test so that the test finds its window.
struct ViewerProcess {
    glimtest::TestProgram process{QStringLiteral("GlimViewer")};
    explicit ViewerProcess(const QStringList& args) { process.setArguments(args).withOwnFolders().start(); }
    // The files of this run whose name is `name`.
    QStringList find(const QString& name) const { return process.findFiles(name); }
    QString log() const { return process.log(); }
    bool waitExit(int ms) { return process.waitForExit(ms); }
};

// The window of process pid of the class, once it is visible with a title; 0 when none appeared in time.
WindowHandle waitForWindow(qint64 pid, const std::string& title = {}, int timeoutMs = 20000)
{
    return glimtest::waitForWindow("GlimViewerWindowClass", pid, true, title, timeoutMs);
}

QString toolOutput(const QString& program, const QString& file)
{
    QByteArray out;
    glimtest::runProgram(program, {file}, &out, 10000);
    return QString::fromLatin1(out).section(QLatin1Char(' '), 0, 0).trimmed();
}

// glimhelper's reply to a message window of this test.
struct HelperRun {
    int exitCode = -100;
    QJsonObject reply;
    int replies = 0;
};

HelperRun runHelper(const QStringList& args, bool withWindow)
{
    HelperRun run;
    glim::platform::QtMessageWindow window(QStringLiteral("TestReplyWindow"));
    window.setHandler([&run](const glim::platform::QtWindowMessage& m) -> qint64 {
        if (m.msg == glim::platform::WM_COPYDATA && m.lParam == 6600) {
            run.reply = QJsonDocument::fromJson(m.data).object();
            ++run.replies;
        }
        return 0;
    });
    QStringList all = args;
    if (withWindow)
        all << QString::number(window.handle());
    // The helper waits in its send until this thread serves the window (runProgram serves it while it waits).
    run.exitCode = glimtest::runProgram(QStringLiteral("glimhelper"), all, nullptr, 20000);
    return run;
}

QString entry(const QJsonObject& reply, const QString& key)
{
    for (const QJsonValue& v : reply.value("property_data").toArray())
        if (v.toObject().contains(key))
            return v.toObject().value(key).toString();
    return {};
}

} // namespace

class TestProcesses : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    void helperDigestsMatchReferenceTools()
    {
        const QString path = m_dir.path() + "/digest.bin";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Several 64 KiB blocks and a tail.
        QByteArray data;
        for (int i = 0; i < 200000; ++i)
            data.append(char(i * 31 % 251));
        f.write(data);
        f.close();
        const HelperRun run = runHelper({"7", "2", path}, true);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.replies, 1);
        QCOMPARE(run.reply.value("window_index").toString(), QString("7"));
        QCOMPARE(run.reply.value("input").toString(), path);
        QCOMPARE(entry(run.reply, "MD5"), toolOutput("md5sum", path));
        QCOMPARE(entry(run.reply, "SHA1"), toolOutput("sha1sum", path));
    }

    void helperFolderStatistics()
    {
        const QString folder = m_dir.path() + "/stats";
        QDir(folder).mkpath("a/b");
        for (const char* name : {"one.txt", "a/two.txt", "a/b/three.txt"}) {
            QFile f(folder + "/" + QLatin1String(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("12345");
        }
        const HelperRun run = runHelper({"0", "3", folder}, true);
        QCOMPARE(run.replies, 1);
        QCOMPARE(entry(run.reply, "Folder Count"), QString("2"));
        QCOMPARE(entry(run.reply, "File Count"), QString("3"));
        const QString total = entry(run.reply, "Total Size[ext]").isEmpty() ? entry(run.reply, "Total Size")
                                                                            : entry(run.reply, "Total Size[ext]");
        QCOMPARE(total, QString("15"));
    }

    void helperRefusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("too few arguments") << QStringList{"0", "2"} << 255;
        QTest::newRow("digest of a folder") << QStringList{"0", "2", QDir::tempPath()} << 255;
        // Folder statistics end with 0 in every case; only the missing reply tells.
        QTest::newRow("statistics of a missing folder") << QStringList{"0", "3", "/no/such/folder"} << 0;
    }
    void helperRefusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        const HelperRun run = runHelper(args, args.size() >= 3);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.replies, 0);
    }

    void viewerExitCodes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("no arguments") << QStringList{} << 255;
        QTest::newRow("unknown option") << QStringList{"--bogus", "/tmp/x"} << 255;
        QTest::newRow("two paths") << QStringList{"--", "/tmp/a", "/tmp/b"} << 255;
        QTest::newRow("bad seek") << QStringList{"--seek-ms=1.5", "--", "/tmp/a"} << 255;
        QTest::newRow("missing file") << QStringList{"--", "/no/such/file.txt"} << 254;
    }
    void viewerExitCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        ViewerProcess v(args);
        QVERIFY(v.waitExit(30000));
        QCOMPARE(v.process.exitCode(), exitCode);
        // A missing path is refused before any window exists (its message on stderr is checked with the
        // stand-alone viewer's tests).
        if (exitCode == 254)
            QVERIFY(!v.log().contains("viewer up"));
    }

    void viewerWaitsForFileAndGetsDigest()
    {
        const QString path = m_dir.path() + "/late.txt";
        ViewerProcess v({"--wait-file", "--wait-timeout=10000", "--", path});
        QVERIFY(v.process.isRunning());
        // The file comes after the viewer has made its pending request.
        QTRY_VERIFY_WITH_TIMEOUT(v.log().contains("[app] load "), 20000);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("written late\n");
        f.close();
        const WindowHandle h = waitForWindow(v.process.pid(), "late.txt");
        QVERIFY2(h, qPrintable(v.log().right(3000)));
        // The helper's digest reached the window (the reply is matched to its request and path).
        QTRY_VERIFY_WITH_TIMEOUT(v.log().contains("hash received"), 10000);
        QVERIFY(v.log().contains("onLoaded end"));

        // A reply from a process that was not asked is refused, even for the shown path.
        const QJsonObject forged{
            {"window_index", "1"}, {"input", path}, {"property_data", QJsonArray{QJsonObject{{"MD5", "forged"}}}}};
        const auto r = glim::platform::sendWindowMessage(h, glim::platform::WM_COPYDATA, 0, 6600,
                                                         QJsonDocument(forged).toJson(QJsonDocument::Compact));
        QVERIFY(r.ok());
        QTRY_VERIFY_WITH_TIMEOUT(v.log().contains("property data from a process that was not asked"), 5000);
        QCOMPARE(v.log().count("hash received"), 1);
    }

    // GlimViewer starts no other viewer (5009 answers 0) and takes a pinned path into its own window (5010) when the
    // path exists.
    void viewerAnswersStandaloneAndPinnedRequests()
    {
        const QString first = m_dir.path() + "/pin-first.txt";
        const QString second = m_dir.path() + "/pin-second.txt";
        for (const QString& p : {first, second}) {
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("text\n");
        }
        ViewerProcess v({"--", first});
        const WindowHandle h = waitForWindow(v.process.pid(), "pin-first.txt");
        QVERIFY2(h, qPrintable(v.log().right(3000)));
        auto utf16 = [](const QString& s) {
            return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
        };
        auto send = [&](quint64 id, const QString& path) {
            const auto r = glim::platform::sendWindowMessage(h, glim::platform::WM_COPYDATA, 0, id, utf16(path), 5000);
            return r.ok() ? r.result : -1;
        };
        QCOMPARE(send(5009, second), qint64(0));
        QTRY_VERIFY_WITH_TIMEOUT(v.log().contains("ignoring GLIM_INVOKE_W32_STANDALONE in standalone viewer"), 10000);
        QCOMPARE(send(5010, m_dir.path() + "/no-such-file.txt"), qint64(0));
        QCOMPARE(send(5010, second), qint64(1));
        QVERIFY2(waitForWindow(v.process.pid(), "pin-second.txt"), qPrintable(v.log().right(3000)));
        QVERIFY(v.process.isRunning());
    }

    // The digest helper of a file far too large to finish ends with the viewer, however the viewer is asked to quit.
    void helperEndsWithTheViewer_data()
    {
        QTest::addColumn<quint32>("msg");
        QTest::addColumn<quint64>("id");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("installer's quit") << quint32(0x0401) << quint64(0) << (1025 & 0xFF);
        QTest::newRow("updater's quit") << quint32(glim::platform::WM_COPYDATA) << quint64(6601) << 0;
    }
    void helperEndsWithTheViewer()
    {
        QFETCH(quint32, msg);
        QFETCH(quint64, id);
        QFETCH(int, exitCode);
        // Sparse: nothing on disk, but hours of digest work.
        const QString path = m_dir.path() + "/endless.glimtestbin";
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(qint64(200) << 30));
        }
        ViewerProcess v({"--", path});
        const WindowHandle h = waitForWindow(v.process.pid(), "endless.glimtestbin");
        QVERIFY2(h, qPrintable(v.log().right(3000)));
        const std::string helperExe = (glimtest::binDir() + "/glimhelper").toStdString();
        pid_t helper = 0;
        QVERIFY(glimtest::waitUntil(
            [&] {
                for (const auto& p : glim::platform::listProcesses())
                    if (p.parentPid == v.process.pid() && p.exePath == helperExe)
                        helper = p.pid;
                return helper != 0;
            },
            20000));
        // Whatever happens below, the helper of this test goes.
        const auto held = glimtest::holdFound(helper, QStringLiteral("glimhelper"));
        const auto reap = qScopeGuard([&held] { held.signal(SIGKILL); });
        const auto r = glim::platform::sendWindowMessage(h, msg, 0, id, QByteArray("Glim is updating"), 5000);
        QVERIFY(r.ok());
        QVERIFY(v.waitExit(15000));
        QCOMPARE(v.process.exitCode(), exitCode);
        QTRY_VERIFY_WITH_TIMEOUT(!glim::platform::isOwnProcess(helper), 15000);
    }

    void quitRequestEndsEveryViewer()
    {
        const QString a = m_dir.path() + "/quit-a.txt";
        const QString b = m_dir.path() + "/quit-b.txt";
        for (const QString& p : {a, b}) {
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("text\n");
        }
        ViewerProcess va({"--", a});
        ViewerProcess vb({"--", b});
        QVERIFY(waitForWindow(va.process.pid(), "quit-a.txt"));
        QVERIFY(waitForWindow(vb.process.pid(), "quit-b.txt"));
        int sent = 0;
        for (const auto& w : glim::platform::enumWindows("GlimViewerWindowClass")) {
            if (w.pid != va.process.pid() && w.pid != vb.process.pid())
                continue;
            const auto r = glim::platform::sendWindowMessage(w.handle, glim::platform::WM_COPYDATA, 0, 6601,
                                                             QByteArray("Glim is updating"));
            QVERIFY(r.ok());
            QCOMPARE(r.result, qint64(1));
            ++sent;
        }
        QCOMPARE(sent, 2);
        QVERIFY(va.waitExit(15000));
        QVERIFY(vb.waitExit(15000));
        QVERIFY(va.process.exitedNormally());
        QCOMPARE(va.process.exitCode(), 0);
        QCOMPARE(vb.process.exitCode(), 0);
        QCOMPARE(va.find("GlimViewer.ini").size(), 1);
        QCOMPARE(vb.find("GlimViewer.ini").size(), 1);
    }
};

GLIM_TEST_CLASS(TestProcesses)
#include "tst_processes.moc"
