// The glimmsg test client against real windows and mappings, and message windows between two users: a request from
// another user is refused by the receiver, and a sender refuses a window of another user.
#include "platform/core/messagewindow.h"
#include "platform/core/sharedmapping.h"
#include "platform/qtmessagewindow.h"
#include "support/testsupport.h"
#include "tst_messagewindowpeer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace glim::platform;
using msgwintest::Peer;

namespace {

QString glimmsg()
{
    return glimtest::testsDir() + QStringLiteral("/glimmsg");
}

// Arguments to run the next program as `nobody`.
QStringList asNobody(uid_t uid, gid_t gid)
{
    // These are options for setpriv, which changes the ids and then runs what follows, so callers
    // append the program path and its arguments to this list. Clearing the groups matters: without
    // it the child would keep the supplementary groups of root.
    return {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid), "--clear-groups"};
}

// A scratch folder outside the test's private (0700) tree, so another user can reach into it; removed at the end.
struct SharedScratch {
    // Stays empty when mkdtemp fails; the tests check for that before using the folder.
    QString path;
    SharedScratch()
    {
        // mkdtemp writes the chosen name over the six X characters, so it needs a writable buffer
        // rather than a string literal.
        QByteArray tmpl("/tmp/glimmw-XXXXXX");
        if (::mkdtemp(tmpl.data()))
            path = QString::fromLocal8Bit(tmpl);
    }
    ~SharedScratch()
    {
        // An empty path must not get this far: QDir treats it as the current directory, and the
        // recursive removal would then delete that.
        if (!path.isEmpty())
            QDir(path).removeRecursively();
    }
};

} // namespace

// The glimmsg tests run the client as a child process and compare its exit code and output. The
// two tests with a second user need root and skip themselves otherwise, or when that user can't
// run the helper programs.
class TstMessageWindowTools : public QObject {
    Q_OBJECT
private slots:
    void glimmsgCommands_data()
    {
        QTest::addColumn<QStringList>("args"); // {H}: the peer's handle, {FILE}: a 1234-byte file
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out"); // expected standard output; {H} as above; "~x": contains x
        // The hex row expects this value in decimal, as the client prints results.
        const QString fnvAbc = QString::number(0x1A47E90Bu);
        QTest::newRow("find by class") << QStringList{"find", "ToolTest"} << 0 << "{H}\n";
        QTest::newRow("find by class and title") << QStringList{"find", "ToolTest", "tool window"} << 0 << "{H}\n";
        // The title has to match as a whole: "tool" is only the start of "tool window", so nothing
        // is found. Exit code 2 stands for a window that is missing or gives no answer, 1 for
        // arguments that make no sense.
        QTest::newRow("find, wrong title") << QStringList{"find", "ToolTest", "tool"} << 2 << "";
        QTest::newRow("find, no such class") << QStringList{"find", "NoSuchClass"} << 2 << "";
        QTest::newRow("info") << QStringList{"info", "{H}"} << 0 << "~\"class\":\"ToolTest\"";
        QTest::newRow("info, no such window") << QStringList{"info", "99999999999"} << 2 << "";
        QTest::newRow("list") << QStringList{"list", "ToolTest"} << 0 << "~\"handle\":{H},";
        // The expected result is the payload size in bytes. The text has six characters of one
        // UTF-16 unit each, space included, and an emoji that takes a surrogate pair: 8 units, 16
        // bytes.
        QTest::newRow("send UTF-16 text")
            << QStringList{"send", "{H}", "WM_COPYDATA", "--lparam", "1", "--text", "h\u00e9llo \U0001F600"} << 0
            << "result 16\n";
        // Five characters but 6 bytes, because é takes two in UTF-8.
        QTest::newRow("send UTF-8 bytes")
            << QStringList{"send", "{H}", "WM_COPYDATA", "--lparam", "1", "--utf8", "h\u00e9llo"} << 0 << "result 6\n";
        // 0x4a is 74, the number of WM_COPYDATA, so the rows cover the id by name, in hex and in
        // decimal. With lparam 5 the expected result depends on the content of the three bytes,
        // not on their count.
        QTest::newRow("send hex, class as target, numeric id")
            << QStringList{"send", "ToolTest", "0x4a", "--lparam", "5", "--hex", "61 62 63"} << 0
            << "result " + fnvAbc + "\n";
        QTest::newRow("send file") << QStringList{"send", "ToolTest", "74", "--lparam", "1", "--file", "{FILE}"} << 0
                                   << "result 1234\n";
        // The payload equals the title the peer is started with, and the row expects 1 for it.
        QTest::newRow("send other id") << QStringList{"send", "{H}", "WM_USER+2", "--utf8", "tool window"} << 0
                                       << "result 1\n";
        QTest::newRow("send times out") << QStringList{"send", "{H}",       "WM_USER+1", "--wparam",
                                                       "2000", "--timeout", "200"}
                                        << 2 << "";
        QTest::newRow("send, no such class") << QStringList{"send", "NoSuchClass", "WM_COPYDATA"} << 2 << "";
        QTest::newRow("send, bad id") << QStringList{"send", "{H}", "WM_BOGUS"} << 1 << "";
        // A single hex digit is half a byte, which is refused as a bad argument although the
        // window exists.
        QTest::newRow("send, bad hex") << QStringList{"send", "{H}", "74", "--hex", "6"} << 1 << "";
        QTest::newRow("no command") << QStringList{} << 1 << "";
    }

    void glimmsgCommands()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        Peer peer(QStringLiteral("ToolTest"), {"--title", "tool window"});
        // The handle is 0 until the peer's ready line has been read, so this has to come before
        // the placeholders are filled in.
        QVERIFY(peer.waitReady());
        QTemporaryDir tmp;
        const QString file = tmp.filePath("payload.bin");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1234, 'z'));
        f.close();
        const QString h = QString::number(peer.handle());
        for (QString& a : args)
            a.replace("{H}", h).replace("{FILE}", file);
        out.replace("{H}", h);

        QProcess p;
        p.start(glimmsg(), args);
        // Blocking here is fine because the window belongs to the peer process; nothing on this
        // thread has to answer the client.
        QVERIFY(p.waitForFinished(30000));
        const QString got = QString::fromUtf8(p.readAllStandardOutput());
        QCOMPARE(p.exitCode(), exitCode);
        if (out.startsWith('~'))
            QVERIFY2(got.contains(out.mid(1)), qPrintable(got));
        else
            QCOMPARE(got, out);
        if (exitCode != 0)
            QVERIFY(!p.readAllStandardError().isEmpty()); // a failure always says why
    }

    void glimmsgMapping_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("text up to the first NUL") << QStringList{} << QByteArray("C:\\dir\\\xc3\xbc.txt\n");
        // Four bytes are two UTF-16 units, low byte first: 43 00 is C and 3a 00 is the colon.
        QTest::newRow("hex") << QStringList{"--hex", "--size", "4"} << QByteArray("00000000  43 00 3a 00\n");
        // The explicit length is needed: without it QByteArray would stop at the first NUL and
        // hold only "C".
        QTest::newRow("raw") << QStringList{"--raw", "--size", "6"} << QByteArray("C\0:\0\\\0", 6);
    }

    void glimmsgMapping()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, out);
        // The process id keeps test runs at the same time from sharing a mapping.
        const QString name = QStringLiteral("GLIMMSG_TEST_MAPPING_%1").arg(::getpid());
        auto m = SharedMapping::create(name.toStdString(), 4096);
        QVERIFY(m);
        const QString text = QStringLiteral("C:\\dir\\\u00fc.txt");
        // The size is counted in UTF-16 units, hence the factor 2: 12 units make 24 bytes, far
        // below the 4096 of the mapping.
        std::memcpy(m->data(), text.utf16(), size_t(text.size()) * 2); // NUL-terminated by the zero fill

        QProcess p;
        p.start(glimmsg(), QStringList{"mapping", name} + options);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput(), out);

        // Once the creator lets go of the mapping, its name must be gone too, and the client
        // reports that with exit code 2.
        m.reset();
        p.start(glimmsg(), {"mapping", name});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 2);
    }

    // The receiver checks who connected, not only who may open the socket: the socket is made reachable for
    // `nobody`, whose request then gets no answer and never reaches the handler, while the same bytes from this
    // user are answered.
    void requestFromAnotherUserRefused()
    {
        if (::getuid() != 0)
            QSKIP("needs root to start a process as another user");
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            QSKIP("no user nobody");
        // Declared before the window so that it is destroyed after it; the folder is still there
        // while the window shuts down.
        SharedScratch scratch;
        QVERIFY(!scratch.path.isEmpty());
        // mkdtemp creates the folder with mode 0700. 0711 lets others pass through to a known path
        // without listing the folder.
        QCOMPARE(::chmod(scratch.path.toLocal8Bit().constData(), 0711), 0);

        const QByteArray savedRuntime = qgetenv("GLIM_RUNTIME_DIR");
        // Set only around the window's construction, which puts its socket below the scratch
        // folder, where the path built further down expects it.
        qputenv("GLIM_RUNTIME_DIR", (scratch.path + "/run").toLocal8Bit());
        int handled = 0;
        QtMessageWindow window(QStringLiteral("UserTest"));
        qputenv("GLIM_RUNTIME_DIR", savedRuntime);
        QVERIFY2(window.isValid(), qPrintable(window.errorString()));
        window.setHandler([&](const QtWindowMessage& m) -> qint64 {
            ++handled;
            return m.data.size();
        });
        const QString sock = scratch.path + QStringLiteral("/run/windows/%1.sock").arg(window.handle());
        // Connecting needs search permission on each folder along the path, and on Linux also
        // write permission on the socket itself.
        for (const QString& dir : {scratch.path + "/run", scratch.path + "/run/windows"})
            QCOMPARE(::chmod(dir.toLocal8Bit().constData(), 0711), 0);
        QCOMPARE(::chmod(sock.toLocal8Bit().constData(), 0666), 0);

        const QString raw = glimtest::testsDir() + "/glimfake_rawwire";
        const QStringList request{sock, "request", "74", "0", "1", "hello"};
        QProcess p;
        // The receiving window lives on this thread, so the event loop must run while the child
        // does. A plain waitForFinished would leave the request unserved.
        QVERIFY(msgwintest::runServing(p, "setpriv",
                                       asNobody(nobody->pw_uid, nobody->pw_gid) + QStringList{raw} + request));
        const QByteArray asOther = p.readAllStandardOutput();
        // 126 and 127 are the usual exit codes for a program that can't be executed or isn't
        // found. That says nothing about the window, so the test is skipped instead of failed.
        if (p.exitCode() == 126 || p.exitCode() == 127 || asOther.isEmpty())
            QSKIP("nobody can't run the test programs here");
        // The first line proves that the file permissions let the request in; without it, a closed
        // connection would not show that the receiver made the decision.
        QCOMPARE(asOther, QByteArray("connected\nclosed\n")); // reached the socket, refused by the receiver
        QCOMPARE(handled, 0);

        // The counterpart run as this user: the handler returns the payload size, 5 for "hello",
        // and the count goes from 0 to 1.
        QVERIFY(msgwintest::runServing(p, raw, request));
        QCOMPARE(p.readAllStandardOutput(), QByteArray("connected\nreply 5\n"));
        QCOMPARE(handled, 1);
    }

    // A sender only takes an answer from a window of its own user.
    void windowOfAnotherUserRefused()
    {
        if (::getuid() != 0)
            QSKIP("needs root to start a process as another user");
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            QSKIP("no user nobody");
        SharedScratch scratch;
        QVERIFY(!scratch.path.isEmpty());
        // The other user must own the folder to create the runtime folder inside it.
        QCOMPARE(::chown(scratch.path.toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid), 0);

        // Peer is not used here because it has no way to set the environment or to start the
        // program through setpriv.
        QProcess peer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GLIM_RUNTIME_DIR", scratch.path + "/run");
        peer.setProcessEnvironment(env);
        peer.start("setpriv", asNobody(nobody->pw_uid, nobody->pw_gid) +
                                  QStringList{glimtest::testsDir() + "/glimfake_msgpeer", "--class", "UserTest"});
        QVERIFY(peer.waitForStarted(20000));
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains('\n') && t.elapsed() < 20000 && peer.state() == QProcess::Running) {
            peer.waitForReadyRead(500);
            out += peer.readAllStandardOutput();
        }
        if (!out.startsWith("ready ")) {
            peer.kill();
            peer.waitForFinished(5000);
            QSKIP("nobody can't run the test programs here");
        }
        // Skips the six characters of "ready " and the line end: "ready 123" gives "123".
        const QString handle = QString::fromLatin1(out.mid(6).trimmed());
        const std::string sock = (scratch.path + "/run/windows/" + handle + ".sock").toStdString();

        // The socket path is given directly because the window is registered below the scratch
        // folder, not in this process's runtime folder.
        const SendResult r = sendMessageToSocket(sock, WM_COPYDATA, 0, 1, "hello", 20000);
        QCOMPARE(int(r.error), int(SendError::Refused));
        // The text is checked as well, so that a refusal for some other reason does not pass.
        QVERIFY2(r.errorText.find("another user") != std::string::npos, r.errorText.c_str());

        // The peer ends when its input closes. Reading the rest of its output after the exit makes
        // sure that a late "msg " line would be seen.
        peer.closeWriteChannel();
        QVERIFY(peer.waitForFinished(20000));
        QVERIFY(!peer.readAllStandardOutput().contains("msg ")); // nothing was delivered
    }
};

GLIM_TEST_CLASS(TstMessageWindowTools)
#include "tst_messagewindowtools.moc"
