// The preview window of the real Glim (offscreen), driven from outside as other programs do: through the test client
// glimmsg and through the platform's message windows and mappings.
#include "platform/core/processes.h"
#include "platform/core/sharedmapping.h"
#include "platform/core/windowregistry.h"
#include "platform/qtmessagewindow.h"
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

using glim::platform::WindowHandle;
using glim::platform::WM_COPYDATA;

QByteArray utf16(const QString& s)
{
    QByteArray b(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    b.append(2, '\0');
    return b;
}

// One Glim of a test: its own folders; the runtime folder is the test's, so one Glim at a time.
struct GlimEnv {
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    GlimEnv()
    {
        QDir(root.path()).mkpath("tmp");
        QDir(root.path()).mkpath("data");
        env.insert("TMPDIR", root.path() + "/tmp");
        env.insert("XDG_DATA_HOME", root.path() + "/data");
    }
    std::unique_ptr<glimtest::TestProgram> start(const QStringList& args) const
    {
        auto p = std::make_unique<glimtest::TestProgram>(QStringLiteral("Glim"), args);
        p->setEnvironment(env).setOutput(glimtest::TestProgram::Output::Forward);
        p->start();
        return p;
    }
};

WindowHandle waitForWindow(qint64 pid, int timeoutMs = 20000)
{
    return glimtest::waitForWindow("GlimWindowClass", pid, false, {}, timeoutMs);
}

// glimmsg's answer: its standard output and exit code.
struct ClientResult {
    QString out;
    int code = -1;
};

ClientResult glimmsg(const QStringList& args)
{
    QByteArray out;
    const int code = glimtest::runProgram(QStringLiteral("glimmsg"), args, &out, 15000);
    return {QString::fromUtf8(out).trimmed(), code};
}

qint64 send(WindowHandle h, quint64 id, const QByteArray& data = {}, int timeoutMs = 5000)
{
    const auto r = glim::platform::sendWindowMessage(h, WM_COPYDATA, 0, id, data, timeoutMs);
    return r.ok() ? r.result : -1;
}

// 5004 until it answers `expected` (the load finishes from the event loop).
bool waitVisible(WindowHandle h, qint64 expected, int timeoutMs = 5000)
{
    return glimtest::waitUntil([&] { return send(h, 5004) == expected; }, timeoutMs);
}

// The window's record, which other programs read, follows the window's own visibility change a moment later.
bool waitRecordVisible(WindowHandle h, bool expected, int timeoutMs = 5000)
{
    return glimtest::waitUntil(
        [&] {
            const auto info = glim::platform::liveWindowInfo(h);
            return info && info->visible == expected;
        },
        timeoutMs);
}

// Hides the preview once the help picture of a first start has loaded and the deferred start-up is over.
bool hideAndSettle(const glimtest::TestProgram& glim, WindowHandle h, int timeoutMs = 20000)
{
    const auto settled = [&] {
        const QString log = glim.log();
        return log.contains("init CL done") && log.contains("onLoaded end");
    };
    if (!glimtest::waitUntil(settled, timeoutMs))
        return false;
    send(h, 5005);
    return waitVisible(h, 0, timeoutMs);
}

void stop(glimtest::TestProgram* p, WindowHandle h)
{
    if (h)
        glim::platform::sendWindowMessage(h, 0x0401, 0, 0, {}, 2000);
    if (!p->waitForExit(10000))
        p->stop();
}

} // namespace

class TstGlimWindow : public QObject {
    Q_OBJECT
private slots:
    void commandsFromOutside()
    {
        GlimEnv e;
        QTemporaryDir files;
        const QString path = files.path() + "/notes.txt";
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("some notes\n");
        }
        auto glim = e.start({});
        QVERIFY(glim->pid() > 0);
        const WindowHandle h = waitForWindow(glim->pid());
        QVERIFY2(h != 0, "no GlimWindowClass window");

        // Found by class, as any program finds it.
        const ClientResult found = glimmsg({"find", "GlimWindowClass"});
        QCOMPARE(found.code, 0);
        QCOMPARE(found.out, QString::number(h));

        // The version, through the test client.
        const ClientResult version = glimmsg({"send", "GlimWindowClass", "WM_COPYDATA", "--lparam", "5007"});
        QCOMPARE(version.code, 0);
        QCOMPARE(version.out, QString("result 40800"));

        // Hidden (a first start shows its help picture; 5005 hides it).
        QVERIFY(hideAndSettle(*glim, h));

        // 5000 with a path opens it.
        const ClientResult open =
            glimmsg({"send", QString::number(h), "WM_COPYDATA", "--lparam", "5000", "--text", path});
        QCOMPARE(open.out, QString("result 0"));
        QVERIFY(waitVisible(h, 1));
        QVERIFY(waitRecordVisible(h, true));

        // 5006 returns the path through a mapping this side creates and owns.
        const QString name = QStringLiteral("GlimCurFile_%1_1").arg(QCoreApplication::applicationPid());
        auto mapping = glim::platform::SharedMapping::create(name.toStdString(), 1024);
        QVERIFY(mapping);
        QByteArray payload = utf16(name);
        payload.append(QByteArray(1024 - payload.size(), '\0'));
        QCOMPARE(send(h, 5006, payload), 1);
        QCOMPARE(QString::fromUtf16(static_cast<const char16_t*>(mapping->data())), path);
        // The test client reads the same mapping.
        const ClientResult read = glimmsg({"mapping", name, "--text"});
        QCOMPARE(read.out, path);
        // A mapping smaller than the data written: nothing is written, the answer is 0.
        const QString small = QStringLiteral("GlimCurFile_%1_2").arg(QCoreApplication::applicationPid());
        auto smallMapping = glim::platform::SharedMapping::create(small.toStdString(), 16);
        QVERIFY(smallMapping);
        QByteArray smallPayload = utf16(small);
        smallPayload.append(QByteArray(1024 - smallPayload.size(), '\0'));
        QCOMPARE(send(h, 5006, smallPayload), 0);
        QCOMPARE(static_cast<const char16_t*>(smallMapping->data())[0], char16_t(0));

        // 5000 with the same path hides the window.
        QCOMPARE(send(h, 5000, utf16(path)), 0);
        QVERIFY(waitVisible(h, 0));
        QVERIFY(waitRecordVisible(h, false));
        // Hidden: 5006 writes an empty string.
        std::memset(mapping->data(), 0x41, 1024);
        QCOMPARE(send(h, 5006, payload), 1);
        QCOMPARE(static_cast<const char16_t*>(mapping->data())[0], char16_t(0));

        // The installer's quit ends the program with 1025.
        QVERIFY(glim::platform::sendWindowMessage(h, 0x0401, 0, 0, {}, 2000).ok());
        QVERIFY(glim->waitForExit(10000));
        // 1025 as the event loop's result; a Linux parent sees its low eight bits.
        QCOMPARE(glim->exitCode(), 1025 & 0xFF);
        QVERIFY(!glim::platform::isWindow(h));
    }

    void secondInstanceIsActedOn()
    {
        GlimEnv e;
        QTemporaryDir files;
        const QString path = files.path() + "/second.txt";
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("second\n");
        }
        auto first = e.start({});
        QVERIFY(first->pid() > 0);
        const WindowHandle h = waitForWindow(first->pid());
        QVERIFY(h != 0);
        QVERIFY(hideAndSettle(*first, h));

        // The second start forwards its command line (5183) and ends; the first previews the path.
        auto second = e.start({path});
        QVERIFY(second->waitForExit(20000));
        QCOMPARE(second->exitCode(), 255); // -1
        QVERIFY(waitVisible(h, 1));

        // The same forwarded by hand, with "-c" (hide the preview window).
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << QStringList{glimtest::binDir() + "/Glim", "-c"};
        }
        QCOMPARE(send(h, 5183, bytes), 0);
        QVERIFY(waitVisible(h, 0));
        stop(first.get(), h);
    }

    void blockedReceiverFailsASendCleanly()
    {
        GlimEnv e;
        auto glim = e.start({});
        QVERIFY(glim->pid() > 0);
        const WindowHandle h = waitForWindow(glim->pid());
        QVERIFY(h != 0);
        QCOMPARE(send(h, 5007), 40800);

        // A receiver that does not answer: the send gives up after 300 ms with a timeout, nothing else.
        const glim::platform::HeldProcess held = glimtest::holdFound(glim->pid(), QStringLiteral("Glim"));
        QVERIFY(glimtest::stopProcess(held));
        QElapsedTimer t;
        t.start();
        const auto r = glim::platform::sendWindowMessage(h, WM_COPYDATA, 0, 5007, {}, 300);
        const qint64 elapsed = t.elapsed();
        QCOMPARE(int(r.error), int(glim::platform::SendError::Timeout));
        QVERIFY2(elapsed >= 250 && elapsed < 3000, qPrintable(QString::number(elapsed)));
        QVERIFY(held.signal(SIGCONT));

        // The receiver goes on working; the late request was answered into nowhere.
        QCOMPARE(send(h, 5007), 40800);
        QVERIFY(hideAndSettle(*glim, h));
        stop(glim.get(), h);
    }
};

GLIM_TEST_CLASS(TstGlimWindow)
#include "tst_glimwindow.moc"
