// Message windows between threads and real processes: registration files, finding, sending with results, nested
// answers during a send, time-outs, stale windows, the size cap and arrival order.
#include "platform/core/messagewindow.h"
#include "platform/core/wireformat.h"
#include "platform/qtmessagewindow.h"
#include "support/flush.h"
#include "support/testsupport.h"
#include "tst_messagewindowpeer.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace glim::platform;
using msgwintest::Peer;

namespace {

QString windowsPath()
{
    return QString::fromStdString(windowsDir());
}

QJsonObject readDescription(WindowHandle h)
{
    QFile f(windowsPath() + QStringLiteral("/%1.json").arg(h));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

bool filesExist(WindowHandle h)
{
    return QFileInfo::exists(windowsPath() + QStringLiteral("/%1.json").arg(h)) ||
           QFileInfo::exists(windowsPath() + QStringLiteral("/%1.sock").arg(h));
}

std::unique_ptr<MessageWindow> makeWindow(const std::string& cls, const std::string& title = {},
                                          MessageHandler handler = {})
{
    MessageWindow::Options o;
    o.className = cls;
    o.title = title;
    return MessageWindow::create(o, std::move(handler));
}

std::uint32_t fnv1a(const QByteArray& s)
{
    std::uint32_t h = 2166136261u;
    for (const char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

QByteArray randomBytes(qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    auto* gen = QRandomGenerator::global();
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char(gen->bounded(256));
    return b;
}

// Resident memory of a process in KiB, from /proc; -1 when unknown.
qint64 residentKiB(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Waits for a line starting with `prefix` on p's output; the line, or empty after timeoutMs.
QByteArray waitLine(QProcess& p, const QByteArray& prefix, int timeoutMs)
{
    QByteArray seen;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        while (p.canReadLine()) {
            const QByteArray line = p.readLine().trimmed();
            if (line.startsWith(prefix))
                return line;
        }
        if (p.state() != QProcess::Running)
            break;
        p.waitForReadyRead(200);
    }
    return {};
}

// A flood from glimfake_rawwire, stopped (standard input closed) when it goes out of scope.
struct Flood {
    QProcess proc;
    Flood(WindowHandle target, const QStringList& args)
    {
        proc.start(glimtest::testsDir() + "/glimfake_rawwire",
                   QStringList{QString::fromStdString(windowSocketPath(windowsDir(), target))} + args);
        proc.waitForStarted(20000);
    }
    ~Flood()
    {
        proc.closeWriteChannel();
        if (!proc.waitForFinished(10000))
            proc.kill();
        proc.waitForFinished(5000);
    }
};

} // namespace

class TstMessageWindow : public QObject {
    Q_OBJECT
private slots:
    void registrationFiles()
    {
        MessageWindow::Options o;
        o.className = "GlimWindowClass";
        o.title = "first \"title\"";
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        auto w = MessageWindow::create(o, {});
        QVERIFY(w);
        const WindowHandle h = w->handle();
        QVERIFY(h != 0);

        const QString dir = windowsPath();
        struct stat st {};
        QCOMPARE(::lstat(QStringLiteral("%1/%2.sock").arg(dir).arg(h).toLocal8Bit().constData(), &st), 0);
        QVERIFY(S_ISSOCK(st.st_mode));
        QCOMPARE(::stat(dir.toLocal8Bit().constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);

        QJsonObject j = readDescription(h);
        QStringList keys = j.keys();
        keys.sort();
        QCOMPARE(keys, QStringList({"activated", "bits", "class", "created", "handle", "pid", "title", "visible"}));
        QCOMPARE(quint64(j["handle"].toInteger()), h);
        QCOMPARE(j["class"].toString(), QStringLiteral("GlimWindowClass"));
        QCOMPARE(j["title"].toString(), QStringLiteral("first \"title\""));
        QCOMPARE(j["pid"].toInteger(), qint64(::getpid()));
        QVERIFY(j["created"].toInteger() >= before && j["created"].toInteger() <= QDateTime::currentMSecsSinceEpoch());
        QCOMPARE(j["activated"].toInteger(), 0);
        QCOMPARE(j["visible"].toBool(), false); // hidden, and still findable
        QCOMPARE(j["bits"].toInt(), 64);
        QCOMPARE(findWindow("GlimWindowClass"), h);
        QCOMPARE(className(h), std::string("GlimWindowClass"));
        QCOMPARE(windowPid(h), ::getpid());
        QVERIFY(isWindow(h));

        // Title, visibility and activation rewrite the description.
        QVERIFY(w->setTitle("second"));
        QCOMPARE(readDescription(h)["title"].toString(), QStringLiteral("second"));
        QVERIFY(w->setVisible(true));
        QCOMPARE(readDescription(h)["visible"].toBool(), true);
        // What did not change is not written again: the file is the same one.
        const auto inode = [h] {
            struct stat st {};
            return ::stat(QFile::encodeName(windowsPath() + QStringLiteral("/%1.json").arg(h)).constData(), &st) == 0
                       ? st.st_ino
                       : ino_t(0);
        };
        const ino_t described = inode();
        QVERIFY(described != 0);
        QVERIFY(w->setTitle("second"));
        QVERIFY(w->setVisible(true));
        QCOMPARE(inode(), described);
        QVERIFY(w->markActivated());
        const qint64 activated = readDescription(h)["activated"].toInteger();
        QVERIFY(activated >= before);
        QVERIFY(w->markActivated());
        QVERIFY(readDescription(h)["activated"].toInteger() > activated);
        QCOMPARE(readDescription(h)["created"].toInteger(), j["created"].toInteger());

        // Destroyed: both files gone, no temporary file left behind.
        w.reset();
        QVERIFY(!filesExist(h));
        QVERIFY(!isWindow(h));
        QCOMPARE(findWindow("GlimWindowClass"), WindowHandle(0));
        const QStringList left = QDir(dir).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(left, QStringList({".next-handle"}));
    }

    void handlesUniqueAcrossProcesses()
    {
        std::vector<std::unique_ptr<Peer>> peers;
        for (int i = 0; i < 6; ++i)
            peers.push_back(std::make_unique<Peer>(QStringLiteral("UniqueTest")));
        std::vector<std::unique_ptr<MessageWindow>> mine;
        for (int i = 0; i < 20; ++i)
            mine.push_back(makeWindow("UniqueTest"));
        QSet<quint64> handles;
        for (auto& p : peers) {
            QVERIFY(p->waitReady());
            handles.insert(p->handle());
        }
        for (auto& w : mine) {
            QVERIFY(w);
            handles.insert(w->handle());
        }
        QCOMPARE(handles.size(), 26);
        QVERIFY(!handles.contains(0));
        QCOMPARE(int(enumWindows("UniqueTest").size()), 26);
    }

    void findWindowOrder()
    {
        // Distinct creation times: each window after the millisecond clock moved on.
        const auto nextMs = [] {
            const auto now = currentTimeMs();
            return QTest::qWaitFor([now] { return currentTimeMs() > now; }, 1000);
        };
        auto a = makeWindow("OrderTest", "alpha");
        QVERIFY(nextMs());
        auto b = makeWindow("OrderTest", "beta");
        QVERIFY(nextMs());
        auto c = makeWindow("OrderTest", "alpha");
        auto other = makeWindow("OtherClass", "alpha");
        QVERIFY(a && b && c && other);

        // Nothing activated: the newest.
        QCOMPARE(findWindow("OrderTest"), c->handle());
        QCOMPARE(findWindow("OrderTest", std::string("beta")), b->handle());
        QCOMPARE(findWindow("OrderTest", std::string("gamma")), WindowHandle(0));
        QCOMPARE(findWindow("NoSuchClass"), WindowHandle(0));
        // Activation wins over creation.
        QVERIFY(a->markActivated());
        QCOMPARE(findWindow("OrderTest"), a->handle());
        QCOMPARE(findWindow("OrderTest", std::string("alpha")), a->handle());
        QVERIFY(b->markActivated());
        QCOMPARE(findWindow("OrderTest"), b->handle());
        QCOMPARE(findWindow("OrderTest", std::string("alpha")), a->handle());

        std::vector<WindowHandle> order;
        for (const auto& info : enumWindows("OrderTest"))
            order.push_back(info.handle);
        QCOMPARE(order, (std::vector<WindowHandle>{b->handle(), a->handle(), c->handle()}));
        // Any class, by title.
        QCOMPARE(int(enumWindows({}, std::string("alpha")).size()), 3);

        // A window of another process activated last comes first.
        Peer peer(QStringLiteral("OrderTest"));
        QVERIFY(peer.waitReady());
        QCOMPARE(findWindow("OrderTest"), b->handle());
        QCOMPARE(sendMessage(peer.handle(), WM_USER + 3, 0, 0, {}, 20000).result, 1);
        QCOMPARE(findWindow("OrderTest"), peer.handle());
        // ... and its title is looked up as it is now.
        QCOMPARE(sendMessage(peer.handle(), WM_USER + 2, 0, 0, "renamed", 20000).result, 1);
        QCOMPARE(findWindow("OrderTest", std::string("renamed")), peer.handle());
    }

    void copyDataCrossProcess_data()
    {
        QTest::addColumn<quint32>("msg");
        QTest::addColumn<quint64>("dwData");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<qint64>("expected"); // -1: the peer's view of our pid
        const QByteArray text = QByteArray("h\0e\0l\0l\0o\0", 10);
        QTest::newRow("no data") << WM_COPYDATA << quint64(1) << QByteArray() << qint64(0);
        QTest::newRow("UTF-16 text") << WM_COPYDATA << quint64(1) << text << qint64(10);
        const QByteArray k64 = randomBytes(65536 + 7);
        QTest::newRow("64 KiB intact") << WM_COPYDATA << quint64(5) << k64 << qint64(fnv1a(k64));
        const QByteArray max = randomBytes(wire::kMaxPayload);
        QTest::newRow("16 MiB intact") << WM_COPYDATA << quint64(5) << max << qint64(fnv1a(max));
        QTest::newRow("sender pid") << WM_COPYDATA << quint64(4) << QByteArray() << qint64(-1);
        QTest::newRow("unhandled message") << quint32(WM_USER + 50) << quint64(0) << QByteArray("x") << qint64(0);
    }

    void copyDataCrossProcess()
    {
        QFETCH(quint32, msg);
        QFETCH(quint64, dwData);
        QFETCH(QByteArray, data);
        QFETCH(qint64, expected);
        Peer peer(QStringLiteral("CopyDataTest"));
        QVERIFY(peer.waitReady());
        const SendResult r = sendWindowMessage(peer.handle(), msg, 0, dwData, data, 30000);
        QVERIFY2(r.ok(), r.errorText.c_str());
        QCOMPARE(r.result, expected == -1 ? qint64(::getpid()) : expected);
    }

    void sizeCapAndMalformedRequests()
    {
        Peer peer(QStringLiteral("CapTest"));
        QVERIFY(peer.waitReady());
        const std::string tooBig(wire::kMaxPayload + 1, 'x');
        const SendResult big = sendMessage(peer.handle(), WM_COPYDATA, 0, 1, tooBig, 20000);
        QCOMPARE(int(big.error), int(SendError::TooLarge));

        // What a careless sender puts on the wire is refused without an answer and without reaching the handler.
        const QString sock = windowsPath() + QStringLiteral("/%1.sock").arg(peer.handle());
        for (const char* mode : {"oversize", "badmagic", "partial"}) {
            QProcess raw;
            raw.start(glimtest::testsDir() + "/glimfake_rawwire", {sock, QString::fromLatin1(mode)});
            QVERIFY(raw.waitForFinished(30000));
            QCOMPARE(raw.readAllStandardOutput(), QByteArray("connected\nclosed\n"));
        }
        // The window still serves, and handled only this one message.
        QCOMPARE(sendMessage(peer.handle(), WM_COPYDATA, 0, 1, "abc", 20000).result, 3);
        QCOMPARE(peer.handledCount(1), 1);
    }

    // A sender that stops halfway holds nothing up: its request is dropped after the arrival time-out.
    void stalledRequestDropped()
    {
        int handled = 0;
        QtMessageWindow w(QStringLiteral("StallTest"));
        w.setHandler([&](const QtWindowMessage&) -> qint64 { return ++handled; });
        MessageDispatcher::setRequestArrivalTimeout(300);
        QProcess raw;
        qint64 pid = 0;
        const bool ran =
            msgwintest::runServing(raw, glimtest::testsDir() + "/glimfake_rawwire",
                                   {QString::fromStdString(windowSocketPath(windowsDir(), w.handle())), "stall"}, &pid);
        MessageDispatcher::setRequestArrivalTimeout(30000);
        QVERIFY(ran);
        QCOMPARE(raw.readAllStandardOutput(), QByteArray("connected\nclosed\n"));
        QCOMPARE(handled, 0);
        QCOMPARE(sendWindowMessage(w.handle(), WM_USER, 0, 0).result, 1); // direct call, same thread
        QProcess tool;
        QVERIFY(msgwintest::runServing(tool, glimtest::testsDir() + "/glimmsg",
                                       {"send", QString::number(w.handle()), "WM_USER", "--timeout", "20000"}));
        QCOMPARE(tool.readAllStandardOutput(), QByteArray("result 2\n"));
    }

    // Slow senders filling every connection slot neither lock out a new client nor stay long: a header must come at
    // once, so they are closed well before the arrival time-out.
    void slowFloodLeavesRoom()
    {
        Peer peer(QStringLiteral("SlowFlood"));
        QVERIFY(peer.waitReady());
        Flood flood(peer.handle(), {"slowflood", "256"});
        QCOMPARE(waitLine(flood.proc, "flooding", 30000), QByteArray("flooding 256"));
        for (int i = 0; i < 3; ++i) {
            const SendResult r = sendMessage(peer.handle(), WM_COPYDATA, 0, 1, "abc", 20000);
            QVERIFY2(r.ok(), r.errorText.c_str());
            QCOMPARE(r.result, 3);
        }
        QCOMPARE(waitLine(flood.proc, "all-closed", 20000), QByteArray("all-closed"));
    }

    // Half-open connections that come back as soon as they are dropped, more than the connection cap and the backlog
    // hold: a sender with the default time-out still gets through every time. The receiver writes a few lines a
    // second about the drops, not one each (thousands a second held it in its log output).
    void reconnectingFloodLetsSendersThrough()
    {
        Peer peer(QStringLiteral("HalfOpenFlood"));
        QVERIFY(peer.waitReady());
        Flood flood(peer.handle(), {"slowflood", "600", "reconnect"});
        QVERIFY(!waitLine(flood.proc, "flooding", 30000).isEmpty());
        for (int i = 0; i < 24; ++i) {
            const SendResult r = sendMessage(peer.handle(), WM_COPYDATA, 0, 1, "abc", 0);
            QVERIFY2(r.ok(), (std::to_string(i) + ": " + r.errorText).c_str());
            QCOMPARE(r.result, 3);
        }
    }

    // Senders that stall just short of the end of the largest requests hold a bounded amount of the receiver's
    // memory, and requests of others, large and small, still get through.
    void stalledLargeRequestsBounded()
    {
        Peer peer(QStringLiteral("BigFlood"));
        QVERIFY(peer.waitReady());
        QCOMPARE(sendMessage(peer.handle(), WM_COPYDATA, 0, 1, "warm", 20000).result, 4);
        const qint64 idle = residentKiB(peer.pid());
        QVERIFY(idle > 0);
        Flood flood(peer.handle(), {"bigflood", "40"});
        const QByteArray holding = waitLine(flood.proc, "holding", 120000);
        QVERIFY(!holding.isEmpty());
        const qint64 grown = residentKiB(peer.pid()) - idle;
        QVERIFY2(grown < 64 * 1024, QByteArray::number(grown / 1024) + " MiB above idle; flood " + holding);

        const QByteArray large = randomBytes(4 * 1024 * 1024);
        for (const QByteArray& data : {QByteArray("abc"), large}) {
            const SendResult r = sendMessage(peer.handle(), WM_COPYDATA, 0, 5,
                                             std::string_view(data.constData(), size_t(data.size())), 30000);
            QVERIFY2(r.ok(), r.errorText.c_str());
            QCOMPARE(r.result, qint64(fnv1a(data)));
        }
        QVERIFY(residentKiB(peer.pid()) - idle < 64 * 1024);
    }

    // The receiver answers with a message of its own to the sender's window while handling; the sender's handler
    // sees it before its own send returns, and nothing else of the sender's runs meanwhile.
    void nestedReplyDuringSend_data()
    {
        QTest::addColumn<bool>("askBack");
        QTest::newRow("answer") << false;
        // Our handler in turn asks the peer, which is itself waiting in its send to us: served there, nested.
        QTest::newRow("answer after asking back") << true;
    }

    void nestedReplyDuringSend()
    {
        QFETCH(bool, askBack);
        QtMessageWindow mine(QStringLiteral("GlimWindowClass"));
        QVERIFY(mine.isValid());
        bool timerFired = false;
        QTimer::singleShot(0, this, [&] { timerFired = true; });
        QList<QByteArray> seen;
        qint64 seenPid = 0;
        bool timerFiredDuringNested = true;
        mine.setHandler([&](const QtWindowMessage& m) -> qint64 {
            if (m.msg != WM_COPYDATA || m.lParam != 3)
                return 0;
            seen << m.data;
            seenPid = m.senderPid;
            timerFiredDuringNested = timerFired;
            if (askBack) // the peer put its own window in wParam
                return sendWindowMessage(m.wParam, WM_COPYDATA, mine.handle(), 1, "xyz", 30000).result;
            return 42;
        });

        Peer peer(QStringLiteral("NestedTest"));
        QVERIFY(peer.waitReady());
        const SendResult r = sendWindowMessage(peer.handle(), WM_COPYDATA, mine.handle(), 2, "path", 30000);
        QVERIFY2(r.ok(), r.errorText.c_str());
        QCOMPARE(seen, QList<QByteArray>({"re:path"})); // before the send returned
        QCOMPARE(r.result, askBack ? 1003 : 1042);      // the peer got our handler's answer
        QCOMPARE(seenPid, peer.pid());
        QVERIFY(!timerFiredDuringNested);
        QVERIFY(!timerFired);
        QTRY_VERIFY(timerFired);
    }

    void timeoutAndLateReplyDropped()
    {
        Peer peer(QStringLiteral("HangTest"));
        QVERIFY(peer.waitReady());
        QElapsedTimer t;
        t.start();
        // The peer blocks 1.5 s; we give it 0.2 s.
        const SendResult hung = sendMessage(peer.handle(), WM_USER + 1, 1500, 0, {}, 200);
        QCOMPARE(int(hung.error), int(SendError::Timeout));
        QVERIFY(t.elapsed() >= 190);
        QVERIFY(t.elapsed() < 1400);
        // The next send gets its own answer (the hung one's 77 goes nowhere).
        const SendResult next = sendMessage(peer.handle(), WM_COPYDATA, 0, 1, "12345", 30000);
        QVERIFY2(next.ok(), next.errorText.c_str());
        QCOMPARE(next.result, 5);
        QCOMPARE(peer.handledCount(2), 2);
    }

    void staleWindows_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("process killed") << "killed";
        QTest::newRow("pid alive, nobody listening") << "deaf";
        QTest::newRow("pid alive, socket missing") << "nosocket";
        QTest::newRow("pid gone") << "deadpid";
    }

    void staleWindows()
    {
        QFETCH(QString, kind);
        const QString dir = windowsPath();
        WindowHandle h = 0;
        std::unique_ptr<Peer> peer;
        if (kind == "killed") {
            peer = std::make_unique<Peer>(QStringLiteral("StaleTest"));
            QVERIFY(peer->waitReady());
            h = peer->handle();
            QVERIFY(isWindow(h));
            ::kill(pid_t(peer->pid()), SIGKILL);
            QVERIFY(peer->process().waitForFinished(20000));
            QVERIFY(filesExist(h)); // a killed process can't clean up
        } else {
            // A description some other process left behind.
            h = allocateWindowHandle(dir.toStdString());
            QVERIFY(h != 0);
            WindowInfo info;
            info.handle = h;
            info.className = "StaleTest";
            info.pid = kind == "deadpid" ? 0x3FFFFFF0 : ::getppid(); // pid_max is lower than the first
            QVERIFY(writeWindowInfo(dir.toStdString(), info));
            if (kind != "nosocket") {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un addr{};
                addr.sun_family = AF_UNIX;
                const QByteArray path = QStringLiteral("%1/%2.sock").arg(dir).arg(h).toLocal8Bit();
                qstrncpy(addr.sun_path, path.constData(), sizeof addr.sun_path);
                QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
                ::close(fd); // bound, never listening
            }
        }
        auto live = makeWindow("StaleTest");
        QVERIFY(live);
        QCOMPARE(findWindow("StaleTest"), live->handle());
        QVERIFY(!filesExist(h));
        QVERIFY(!isWindow(h));
        QCOMPARE(windowPid(h), 0);
        QCOMPARE(int(sendMessage(h, WM_COPYDATA, 0, 1, {}, 5000).error), int(SendError::NoSuchWindow));
    }

    // A FIFO in a description's place is refused at once instead of blocking every lookup of that handle.
    void fifoInPlaceOfADescription()
    {
        const QString dir = windowsPath();
        const WindowHandle h = allocateWindowHandle(dir.toStdString());
        QVERIFY(h != 0);
        const QByteArray fifo = QStringLiteral("%1/%2.json").arg(dir).arg(h).toLocal8Bit();
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        std::atomic<int> done{0};
        std::thread reader([&] {
            const bool found = readWindowInfo(h).has_value() || isWindow(h) || findWindow("FifoTest") != 0;
            done = found ? 2 : 1;
        });
        const bool returned = QTest::qWaitFor([&] { return done != 0; }, 15000);
        // Release a blocked reader (each lookup opens the FIFO anew) so the test can end.
        for (int i = 0; !returned && done == 0 && i < 200; ++i) {
            const int w = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (w >= 0)
                ::close(w);
            if (QTest::qWaitFor([&] { return done != 0; }, 50))
                break;
        }
        reader.join();
        ::unlink(fifo.constData());
        QVERIFY2(returned, "reading a FIFO description blocked");
        QCOMPARE(done.load(), 1);
    }

    // A window of a process that was killed is found gone by the sender as well, which removes its files.
    void sendToKilledWindow()
    {
        Peer peer(QStringLiteral("StaleSendTest"));
        QVERIFY(peer.waitReady());
        ::kill(pid_t(peer.pid()), SIGKILL);
        QVERIFY(peer.process().waitForFinished(20000));
        const SendResult r = sendMessage(peer.handle(), WM_COPYDATA, 0, 1, {}, 5000);
        QCOMPARE(int(r.error), int(SendError::NoSuchWindow));
        QVERIFY(!filesExist(peer.handle()));
        QCOMPARE(int(sendMessage(0, WM_COPYDATA, 0, 1).error), int(SendError::NoSuchWindow));
        QCOMPARE(int(sendMessage(0x7FFFFFFFFFull, WM_COPYDATA, 0, 1).error), int(SendError::NoSuchWindow));
    }

    void destroyedWhileHandling()
    {
        // Another process destroys its window in the handler: the answer still arrives, the files go.
        Peer peer(QStringLiteral("DestroyTest"));
        QVERIFY(peer.waitReady());
        const SendResult r = sendMessage(peer.handle(), WM_DESTROY, 0, 0, {}, 20000);
        QVERIFY2(r.ok(), r.errorText.c_str());
        QVERIFY(peer.process().waitForFinished(20000));
        QCOMPARE(peer.process().exitCode(), 0);
        QVERIFY(!filesExist(peer.handle()));

        // A Qt window deleting itself in its own handler, reached from another process.
        auto* self = new QtMessageWindow(QStringLiteral("SelfDestroyTest"));
        const WindowHandle h = self->handle();
        self->setHandler([self](const QtWindowMessage&) -> qint64 {
            delete self;
            return 9;
        });
        QProcess tool;
        QVERIFY(msgwintest::runServing(tool, glimtest::testsDir() + "/glimmsg",
                                       {"send", QString::number(h), "WM_CLOSE", "--timeout", "20000"}));
        QCOMPARE(tool.readAllStandardOutput(), QByteArray("result 9\n"));
        QVERIFY(!filesExist(h));
        // The notifier of the thread goes away later; nothing may fire on a dead window meanwhile.
        QVERIFY(glimtest::flushPostedEvents());
        QVERIFY(glimtest::flushPostedEvents());
    }

    // Requests are handled in the order they arrived, and each answer goes back on its own connection.
    void arrivalOrder()
    {
        std::vector<std::uint64_t> handled;
        auto w = makeWindow("ArrivalTest", {}, [&](const WindowMessage& m) -> std::int64_t {
            handled.push_back(m.wParam);
            return std::int64_t(m.wParam) * 10;
        });
        QVERIFY(w);
        std::vector<int> clients;
        for (std::uint64_t i = 0; i < 8; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            qstrncpy(addr.sun_path, w->socketPath().c_str(), sizeof addr.sun_path);
            QCOMPARE(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
            const std::string payload(size_t(i) * 1000, 'p');
            const auto head = wire::encodeRequestHeader({WM_COPYDATA, i, 0, std::uint32_t(payload.size())});
            QCOMPARE(::send(fd, head.data(), head.size(), 0), ssize_t(head.size()));
            QCOMPARE(::send(fd, payload.data(), payload.size(), 0), ssize_t(payload.size()));
            clients.push_back(fd);
        }
        QCOMPARE(MessageDispatcher::current().processPending(), 8);
        QCOMPARE(handled, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
        for (size_t i = 0; i < clients.size(); ++i) {
            unsigned char reply[wire::kReplySize];
            QCOMPARE(::recv(clients[i], reply, sizeof reply, MSG_WAITALL), ssize_t(sizeof reply));
            std::int64_t result = 0;
            QVERIFY(wire::decodeReply(reply, &result));
            QCOMPARE(result, std::int64_t(i) * 10);
            ::close(clients[i]);
        }
    }

    // A message to a window of the sending thread is a direct call; one of another thread of this process is served
    // by that thread.
    void threadsOfOneProcess()
    {
        std::vector<pid_t> pids;
        auto own = makeWindow("ThreadTest", {}, [&](const WindowMessage& m) -> std::int64_t {
            pids.push_back(m.senderPid);
            return 5;
        });
        QVERIFY(own);
        QCOMPARE(sendMessage(own->handle(), WM_USER, 0, 0).result, 5);
        QCOMPARE(pids, std::vector<pid_t>{::getpid()});

        QThread worker;
        worker.start();
        std::unique_ptr<QtMessageWindow> remote;
        QThread* handledOn = nullptr;
        QObject context;
        context.moveToThread(&worker);
        QMetaObject::invokeMethod(
            &context,
            [&] {
                remote = std::make_unique<QtMessageWindow>(QStringLiteral("ThreadTest"), QStringLiteral("worker"));
                remote->setHandler([&](const QtWindowMessage&) -> qint64 {
                    handledOn = QThread::currentThread();
                    return 6;
                });
            },
            Qt::BlockingQueuedConnection);
        QVERIFY(remote && remote->isValid());
        const SendResult r = sendMessage(remote->handle(), WM_USER, 0, 0, {}, 20000);
        QVERIFY2(r.ok(), r.errorText.c_str());
        QCOMPARE(r.result, 6);
        QCOMPARE(handledOn, &worker);
        QMetaObject::invokeMethod(
            &context, [&] { remote.reset(); }, Qt::BlockingQueuedConnection);
        worker.quit();
        worker.wait();
    }

    // A host without Qt: a plain thread running the dispatcher's own wait loop.
    void plainThreadHost()
    {
        std::atomic<WindowHandle> handle{0};
        std::atomic<bool> quit{false};
        std::thread host([&] {
            MessageWindow::Options o;
            o.className = "PlainHostTest";
            o.visible = true;
            o.bits = 32;
            auto w = MessageWindow::create(o, [&](const WindowMessage& m) -> std::int64_t {
                if (m.msg == WM_CLOSE)
                    quit = true;
                return std::int64_t(m.data.size()) + 100;
            });
            handle = w ? w->handle() : ~WindowHandle(0);
            while (!quit)
                MessageDispatcher::current().waitAndProcess(-1);
        });
        QTRY_VERIFY(handle != 0);
        QVERIFY(handle != ~WindowHandle(0));
        const auto info = liveWindowInfo(handle);
        QVERIFY(info);
        QCOMPARE(info->visible, true);
        QCOMPARE(info->bits, 32);
        QCOMPARE(sendMessage(handle, WM_COPYDATA, 0, 1, "four", 20000).result, 104);
        QCOMPARE(sendMessage(handle, WM_CLOSE, 0, 0, {}, 20000).result, 100);
        host.join();
        QVERIFY(!filesExist(handle)); // the window went with its thread's scope
    }

    void qtWindowSignalAndUnregister()
    {
        WindowHandle h = 0;
        {
            QtMessageWindow w(QStringLiteral("QtAdapterTest"), QStringLiteral("t"));
            QVERIFY(w.isValid());
            h = w.handle();
            QSignalSpy spy(&w, &QtMessageWindow::sigMessage);
            w.setHandler([](const QtWindowMessage& m) -> qint64 { return m.data.size() * 2; });
            QProcess tool;
            qint64 toolPid = 0;
            QVERIFY(msgwintest::runServing(
                tool, glimtest::testsDir() + "/glimmsg",
                {"send", "QtAdapterTest", "WM_COPYDATA", "--lparam", "9", "--utf8", "abcd", "--timeout", "20000"},
                &toolPid));
            QCOMPARE(tool.readAllStandardOutput(), QByteArray("result 8\n"));
            QCOMPARE(spy.count(), 1);
            const auto m = spy.at(0).at(0).value<QtWindowMessage>();
            QCOMPARE(m.msg, WM_COPYDATA);
            QCOMPARE(m.lParam, quint64(9));
            QCOMPARE(m.data, QByteArray("abcd"));
            QCOMPARE(m.senderPid, toolPid);
            QCOMPARE(spy.at(0).at(1).toLongLong(), 8);
            QVERIFY(w.setTitle(QStringLiteral("u")));
            QCOMPARE(findWindow("QtAdapterTest", std::string("u")), h);
        }
        QVERIFY(!filesExist(h));
        QVERIFY(!isWindow(h));
    }

    // A window followed by its message window: title, visibility and activation reach the description.
    void qtWindowFollowsWindow()
    {
        QWindow window;
        window.setTitle(QStringLiteral("before"));
        QtMessageWindow w(QStringLiteral("FollowTest"));
        w.followWindow(&window);
        QCOMPARE(readDescription(w.handle())["title"].toString(), QStringLiteral("before"));
        window.setTitle(QStringLiteral("after"));
        QCOMPARE(readDescription(w.handle())["title"].toString(), QStringLiteral("after"));
        QCOMPARE(readDescription(w.handle())["visible"].toBool(), false);
        window.show();
        QCOMPARE(readDescription(w.handle())["visible"].toBool(), true);
        window.requestActivate();
        QTRY_VERIFY(window.isActive());
        QTRY_VERIFY(readDescription(w.handle())["activated"].toInteger() > 0);
        window.hide();
        QCOMPARE(readDescription(w.handle())["visible"].toBool(), false);
    }
};

GLIM_TEST_CLASS(TstMessageWindow)
#include "tst_messagewindow.moc"
