// Glim as the desktop's previewer on the run's own session bus: ShowFile made with gdbus as Nautilus and Nemo make
// it shows the file in the preview window, close-if-shown and Close hide it, Visible follows the window, a URI that
// is no local file is refused, the arrow keys in the preview tell the file manager, the preview opens over the
// caller's window; and a name already owned by another program is left to it.
#include "filemanagers/desktopsession.h"
#include "support/sessionbus.h"
#include "trigger/glimrun.h"

#include "platform/core/sharedmapping.h"
#include "platform/memoryfigures.h"
#include "platform/previewerservice.h"
#include "platform/qtmessagewindow.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace {

const QString kName = QStringLiteral("org.gnome.NautilusPreviewer");
const QString kPath = QStringLiteral("/org/gnome/NautilusPreviewer");

const QString kNemoName = QStringLiteral("org.nemo.Preview");
const QString kNemoPath = QStringLiteral("/org/nemo/Preview");

// gdbus call on a previewer name (Nautilus's unless given); its exit code and what it wrote.
glimtest::ProgramRun gdbusCall(const QString& method, const QStringList& args, const QString& name = kName,
                               const QString& path = kPath)
{
    QStringList argv{QStringLiteral("call"),          QStringLiteral("--session"),
                     QStringLiteral("--dest"),        name,
                     QStringLiteral("--object-path"), path,
                     QStringLiteral("--method"),      method};
    argv += args;
    return glimtest::runCaptured(QStringLiteral("/usr/bin/gdbus"), argv, {}, 15000);
}

QString uriOf(const QString& path)
{
    return QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());
}

bool visibleProperty()
{
    QDBusMessage get = QDBusMessage::createMethodCall(kName, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.gnome.NautilusPreviewer2") << QStringLiteral("Visible");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

} // namespace

// Collects the previewer's signals seen on the bus.
class PreviewerSignals : public QObject {
    Q_OBJECT
public:
    QList<uint> selections;
    QList<bool> visibles;
public slots:
    void onSelection(uint direction) { selections << direction; }
    void onProperties(const QString& iface, const QVariantMap& changed, const QStringList&)
    {
        if (iface == QLatin1String("org.gnome.NautilusPreviewer2") && changed.contains(QStringLiteral("Visible")))
            visibles << changed.value(QStringLiteral("Visible")).toBool();
    }
};

class TestPreviewerRole : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "runs inside a session bus");
        QString why;
        if (!m_wm.start(&why))
            QSKIP(qPrintable(why));
        QVERIFY2(m_glim.start(), qPrintable(m_glim.output() + m_glim.log().right(3000)));
        QVERIFY2(m_glim.waitForLog(QStringLiteral("Glim is the desktop's previewer"), 20000),
                 qPrintable(m_glim.log().right(3000)));
        QDBusConnection bus = QDBusConnection::sessionBus();
        QCOMPARE(bus.interface()->servicePid(kName).value(), uint(m_glim.pid()));
        QVERIFY(bus.connect(kName, kPath, QStringLiteral("org.gnome.NautilusPreviewer2"),
                            QStringLiteral("SelectionEvent"), &m_signals, SLOT(onSelection(uint))));
        QVERIFY(bus.connect(kName, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("PropertiesChanged"), &m_signals,
                            SLOT(onProperties(QString, QVariantMap, QStringList))));
        m_folder = QDir::homePath() + QStringLiteral("/shown");
        QVERIFY(!glimtest::writeTestFile(m_folder + QStringLiteral("/a.txt"), "first file\n").isEmpty());
        QVERIFY(
            !glimtest::writeTestFile(m_folder + QStringLiteral("/b c #\u00e9.txt"), "a name to escape\n").isEmpty());
    }
    void cleanupTestCase()
    {
        QVERIFY2(m_glim.isRunning(), qPrintable(m_glim.log().right(3000)));
        QVERIFY(m_glim.quit());
    }

    // Nautilus's call: the URI, the window handle, close-if-shown.
    void showFileAsNautilus()
    {
        const QString a = m_folder + QStringLiteral("/a.txt"), b = m_folder + QStringLiteral("/b c #\u00e9.txt");
        auto run = gdbusCall(QStringLiteral("org.gnome.NautilusPreviewer2.ShowFile"),
                             {uriOf(a), QStringLiteral("x11:0"), QStringLiteral("false")});
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        QVERIFY2(m_glim.waitVisible(true, 15000), qPrintable(m_glim.log().right(3000)));
        QTRY_COMPARE_WITH_TIMEOUT(shownPath(m_glim.previewWindow()), a, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(visibleProperty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_signals.visibles.contains(true), 5000);

        // The selection moved: the next item replaces it in the same window, close-if-shown or not.
        run = gdbusCall(QStringLiteral("org.gnome.NautilusPreviewer2.ShowFile"),
                        {uriOf(b), QStringLiteral("x11:0"), QStringLiteral("true")});
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        QTRY_COMPARE_WITH_TIMEOUT(shownPath(m_glim.previewWindow()), b, 15000);
        // The same item without close-if-shown stays.
        run = gdbusCall(QStringLiteral("org.gnome.NautilusPreviewer2.ShowFile"),
                        {uriOf(b), QStringLiteral("x11:0"), QStringLiteral("false")});
        QVERIFY(run.finished && run.exitCode == 0);
        QVERIFY(!glimtest::waitUntil([&] { return m_glim.isPreviewVisible() != 1; }, 1000));
        // Space again in Nautilus: the same item with close-if-shown hides it.
        m_signals.visibles.clear();
        run = gdbusCall(QStringLiteral("org.gnome.NautilusPreviewer2.ShowFile"),
                        {uriOf(b), QStringLiteral("x11:0"), QStringLiteral("true")});
        QVERIFY(run.finished && run.exitCode == 0);
        QVERIFY2(m_glim.waitVisible(false, 15000), qPrintable(m_glim.log().right(3000)));
        QTRY_VERIFY_WITH_TIMEOUT(!visibleProperty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_signals.visibles.contains(false), 5000);
    }

    // The older interface, Nemo's own name (org.nemo.Preview, as Nemo 5.6 calls it), and Close on each.
    void olderInterfaceAndClose_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("iface");
        QTest::addColumn<QString>("handle");
        QTest::newRow("NautilusPreviewer2")
            << kName << kPath << QStringLiteral("org.gnome.NautilusPreviewer2") << QStringLiteral("x11:0");
        QTest::newRow("NautilusPreviewer")
            << kName << kPath << QStringLiteral("org.gnome.NautilusPreviewer") << QStringLiteral("0");
        QTest::newRow("org.nemo.Preview") << kNemoName << kNemoPath << kNemoName << QStringLiteral("0");
    }
    void olderInterfaceAndClose()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, iface);
        QFETCH(QString, handle);
        QCOMPARE(QDBusConnection::sessionBus().interface()->servicePid(name).value(), uint(m_glim.pid()));
        const QString a = m_folder + QStringLiteral("/a.txt");
        auto run =
            gdbusCall(iface + QStringLiteral(".ShowFile"), {uriOf(a), handle, QStringLiteral("false")}, name, path);
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        QTRY_COMPARE_WITH_TIMEOUT(shownPath(m_glim.previewWindow()), a, 15000);
        run = gdbusCall(iface + QStringLiteral(".Close"), {}, name, path);
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        QVERIFY2(m_glim.waitVisible(false, 15000), qPrintable(m_glim.log().right(3000)));
    }

    // What the accessibility reader would not take is refused with an error, no preview, and the reason on screen
    // (a toast here, with no tray to hold a balloon), as for a path the command line names that Glim can't show.
    void refusedUris_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("reason");
        const QString notHere = QStringLiteral("only a file in a folder of this computer can be previewed");
        const QString badName = QStringLiteral("its name holds a line break or another control character");
        QTest::newRow("the trash") << QStringLiteral("trash:///a.txt") << notHere;
        QTest::newRow("another scheme") << QStringLiteral("sftp://host/home/me/a.txt") << notHere;
        QTest::newRow("a web address") << QStringLiteral("https://example.org/a.txt") << notHere;
        QTest::newRow("another host") << QStringLiteral("file://elsewhere/etc/passwd") << notHere;
        QTest::newRow("a plain path") << (QDir::homePath() + QStringLiteral("/shown/a.txt")) << notHere;
        QTest::newRow("a name that is not UTF-8") << uriOf(QDir::homePath() + QStringLiteral("/shown/")) + "caf%E9.txt"
                                                  << QStringLiteral("its name is not valid UTF-8");
        QTest::newRow("a control character")
            << uriOf(QDir::homePath() + QStringLiteral("/shown/a")) + "%0A.txt" << badName;
        QTest::newRow("an escaped NUL") << uriOf(QDir::homePath() + QStringLiteral("/shown/a.txt")) + "%00" << badName;
        QTest::newRow("the root") << QStringLiteral("file:///") << badName;
    }
    void refusedUris()
    {
        QFETCH(QString, uri);
        QFETCH(QString, reason);
        const qsizetype mark = m_glim.logSize();
        const auto run = gdbusCall(QStringLiteral("org.gnome.NautilusPreviewer2.ShowFile"),
                                   {uri, QStringLiteral("x11:0"), QStringLiteral("false")});
        QVERIFY(run.finished);
        QVERIFY(run.exitCode != 0);
        QVERIFY2(run.err.contains("Not a local file"), run.err.constData());
        QVERIFY(m_glim.waitForLog(QStringLiteral("previewer: refused"), 5000, mark));
        QVERIFY2(m_glim.waitForLog(QStringLiteral("Can't show "), 10000, mark), qPrintable(m_glim.logSince(mark)));
        const QString said =
            m_glim.logSince(mark).section(QStringLiteral("Can't show "), 1).section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(said.contains(reason), qPrintable(said));
        QCOMPARE(m_glim.isPreviewVisible(), 0);
        if (QByteArray(QTest::currentDataTag()) == "the trash") {
            QDir().mkpath(glimtest::buildDir() + QStringLiteral("/screenshots"));
            QVERIFY(
                !glimtest::grabScreenArea(QRect(0, 0, 1920, 1080),
                                          glimtest::buildDir() + QStringLiteral("/screenshots/previewer-refused.png"))
                     .isNull());
        }
    }

    // Down and Right in the preview that the file manager asked for go back to it as SelectionEvent (GTK's
    // directions: 3 down, 5 right); the preview keeps its item until the file manager answers with the next one.
    void arrowKeysTellTheFileManager()
    {
        const QString a = m_folder + QStringLiteral("/a.txt");
        const auto run = gdbusCall(QStringLiteral("org.gnome.NautilusPreviewer2.ShowFile"),
                                   {uriOf(a), QStringLiteral("x11:0"), QStringLiteral("false")});
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        QTRY_COMPARE_WITH_TIMEOUT(shownPath(m_glim.previewWindow()), a, 15000);
        QString xid;
        QVERIFY(
            glimtest::waitUntil([&] { return !(xid = glimtest::firstVisibleWindow(m_glim.pid())).isEmpty(); }, 15000));
        QVERIFY(glimtest::activate(xid));
        m_signals.selections.clear();
        QVERIFY(glimtest::typeKeys({QStringLiteral("Down")}));
        QTRY_COMPARE_WITH_TIMEOUT(m_signals.selections, QList<uint>{3}, 10000);
        QVERIFY(glimtest::typeKeys({QStringLiteral("Right")}));
        QTRY_COMPARE_WITH_TIMEOUT(m_signals.selections, (QList<uint>{3, 5}), 10000);
        QCOMPARE(shownPath(m_glim.previewWindow()), a);
        gdbusCall(QStringLiteral("org.gnome.NautilusPreviewer2.Close"), {});
        QVERIFY(m_glim.waitVisible(false, 15000));
    }

    // The window handle of the call places the preview it opens centred over that window, here one at the right of
    // the screen, away from where the preview goes by itself (the middle of the screen).
    void opensOverTheCallersWindow()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display");
        QVERIFY(m_glim.waitVisible(false, 15000));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget caller;
        caller.setWindowTitle(QStringLiteral("caller"));
        caller.setGeometry(screen.right() - 700, screen.top() + 200, 600, 500);
        caller.show();
        QVERIFY(QTest::qWaitForWindowExposed(&caller));
        const QString callerXid = QString::number(quint64(caller.winId()));
        QRect callerRect;
        QVERIFY(glimtest::waitUntil(
            [&] {
                callerRect = glimtest::windowGeometry(callerXid);
                return callerRect.isValid() && callerRect.left() > screen.center().x();
            },
            10000));

        const QString a = m_folder + QStringLiteral("/a.txt");
        const QString handle = QStringLiteral("x11:") + QString::number(quint64(caller.winId()), 16);
        const auto run = gdbusCall(QStringLiteral("org.gnome.NautilusPreviewer2.ShowFile"),
                                   {uriOf(a), handle, QStringLiteral("false")});
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        QTRY_COMPARE_WITH_TIMEOUT(shownPath(m_glim.previewWindow()), a, 15000);
        QString xid;
        QVERIFY(
            glimtest::waitUntil([&] { return !(xid = glimtest::firstVisibleWindow(m_glim.pid())).isEmpty(); }, 15000));
        QRect preview;
        const bool over = glimtest::waitUntil(
            [&] {
                preview = glimtest::windowGeometry(xid);
                return preview.isValid() && callerRect.contains(preview.center());
            },
            10000);
        QVERIFY2(over, qPrintable(QStringLiteral("preview %1,%2 %3x%4, caller %5,%6 %7x%8\n%9")
                                      .arg(preview.x())
                                      .arg(preview.y())
                                      .arg(preview.width())
                                      .arg(preview.height())
                                      .arg(callerRect.x())
                                      .arg(callerRect.y())
                                      .arg(callerRect.width())
                                      .arg(callerRect.height())
                                      .arg(m_glim.log().right(3000))));
        QVERIFY(screen.contains(preview.center()));
        gdbusCall(QStringLiteral("org.gnome.NautilusPreviewer2.Close"), {});
        QVERIFY(m_glim.waitVisible(false, 15000));
    }

private:
    glimtest::WindowManager m_wm;
    GlimRun m_glim;
    QString m_folder;
    PreviewerSignals m_signals;
};

// Another previewer owns the names: Glim leaves them to it, says which program has them, and waits in their queues;
// when that previewer quits, Glim takes them (and never takes one from its owner).
class TestPreviewerNameTaken : public QObject {
    Q_OBJECT
private slots:
    void nameTakenWhenTheOwnerLeaves()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerService(kName));
        QVERIFY(bus.registerService(kNemoName));
        GlimRun glim;
        QVERIFY2(glim.start(), qPrintable(glim.log().right(3000)));
        // Named by its executable, not by the kernel's name of the process, which is cut at 15 characters.
        const QString owner = QStringLiteral("is owned by process %1 (%2)")
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
        QVERIFY2(glim.waitForLog(owner, 20000), qPrintable(glim.log().right(3000)));
        QVERIFY(!glim.log().contains(QStringLiteral("Glim is the desktop's previewer")));
        QCOMPARE(bus.interface()->servicePid(kName).value(), uint(QCoreApplication::applicationPid()));

        // The owner quits: the bus hands the names to the first in their queues, Glim.
        QVERIFY(bus.unregisterService(kName));
        QTRY_COMPARE_WITH_TIMEOUT(bus.interface()->servicePid(kName).value(), uint(glim.pid()), 10000);
        QVERIFY(bus.unregisterService(kNemoName));
        QTRY_COMPARE_WITH_TIMEOUT(bus.interface()->servicePid(kNemoName).value(), uint(glim.pid()), 10000);
        QVERIFY2(glim.waitForLog(QStringLiteral("Glim is the desktop's previewer"), 10000),
                 qPrintable(glim.log().right(3000)));
        // Now its own: a call reaches it. And nobody can take the name from it.
        const QString file = QDir::homePath() + QStringLiteral("/taken.txt");
        QVERIFY(!glimtest::writeTestFile(file, "text\n").isEmpty());
        const auto run = gdbusCall(QStringLiteral("org.gnome.NautilusPreviewer2.ShowFile"),
                                   {uriOf(file), QStringLiteral("x11:0"), QStringLiteral("false")});
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        QTRY_COMPARE_WITH_TIMEOUT(shownPath(glim.previewWindow()), file, 15000);
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> taken = other.interface()->registerService(
            kName, QDBusConnectionInterface::ReplaceExistingService, QDBusConnectionInterface::DontAllowReplacement);
        QVERIFY(taken.isValid());
        QCOMPARE(taken.value(), QDBusConnectionInterface::ServiceNotRegistered);
        QCOMPARE(bus.interface()->servicePid(kName).value(), uint(glim.pid()));
        QDBusConnection::disconnectFromBus(QStringLiteral("other"));
        QVERIFY(glim.quit());
    }
};

// The service in this process: calls answered on its own thread while the user-interface thread is busy, the last
// of a burst delivered alone, and a name request still on its way given back by stop().
class TestPreviewerService : public QObject {
    Q_OBJECT
private slots:
    void burstAnsweredAndCoalesced()
    {
        glim::platform::PreviewerService service;
        QVERIFY(service.start());
        // The bus's answer comes through this thread's events, as the bus connection's first calls do.
        QTRY_VERIFY_WITH_TIMEOUT(service.holdsRole(), 10000);
        QDBusConnection bus = QDBusConnection::sessionBus();
        QCOMPARE(bus.interface()->servicePid(kName).value(), uint(QCoreApplication::applicationPid()));
        QSignalSpy shown(&service, &glim::platform::PreviewerService::showFileRequested);
        QSignalSpy refused(&service, &glim::platform::PreviewerService::showFileRefused);
        QDBusConnection caller = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("caller"));
        QVERIFY(caller.isConnected());
        const QString folder = QDir::homePath() + QStringLiteral("/burst");
        constexpr int kCalls = 500;
        QDBusPendingCall last = QDBusPendingCall::fromError(QDBusError());
        for (int i = 0; i < kCalls; ++i) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                kName, kPath, QStringLiteral("org.gnome.NautilusPreviewer2"), QStringLiteral("ShowFile"));
            // A refused one in the middle of the burst: the last call wins all the same.
            call << (i == kCalls / 2 ? QStringLiteral("trash:///x") : uriOf(folder + QStringLiteral("/%1.txt").arg(i)))
                 << QStringLiteral("x11:0") << false;
            last = caller.asyncCall(call, 30000);
        }
        // Every call is answered while this thread, the user-interface thread, does not run its events.
        last.waitForFinished();
        QVERIFY2(!last.isError(), qPrintable(last.error().message()));
        QCOMPARE(shown.count(), 0);
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(shown.first().at(0).toString(), folder + QStringLiteral("/%1.txt").arg(kCalls - 1));
        QCOMPARE(shown.first().at(3).toBool(), true);
        QCOMPARE(refused.count(), 0);
        QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
        service.stop();
    }

    // Only Nemo's call, which tells nothing when Nemo's selection moves, names its caller on the bus: the preview
    // follows that caller's selection itself. Nautilus's calls follow by their own SelectionEvent.
    void callerNamedOnlyForNemo_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("iface");
        QTest::addColumn<bool>("named");
        QTest::newRow("Nemo") << kNemoName << kNemoPath << kNemoName << true;
        QTest::newRow("Nautilus") << kName << kPath << QStringLiteral("org.gnome.NautilusPreviewer2") << false;
        QTest::newRow("Nautilus, older") << kName << kPath << kName << false;
    }
    void callerNamedOnlyForNemo()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, iface);
        QFETCH(bool, named);
        glim::platform::PreviewerService service;
        QVERIFY(service.start());
        QDBusConnection bus = QDBusConnection::sessionBus();
        QTRY_COMPARE_WITH_TIMEOUT(bus.interface()->servicePid(name).value(), uint(QCoreApplication::applicationPid()),
                                  10000);
        QSignalSpy shown(&service, &glim::platform::PreviewerService::showFileRequested);
        QDBusConnection caller = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("caller"));
        QVERIFY(caller.isConnected());
        QDBusMessage call = QDBusMessage::createMethodCall(name, path, iface, QStringLiteral("ShowFile"));
        call << uriOf(QDir::homePath() + QStringLiteral("/called.txt"));
        if (iface == QLatin1String("org.gnome.NautilusPreviewer2"))
            call << QStringLiteral("x11:0");
        else
            call << 0;
        call << false;
        const QDBusMessage answer = caller.call(call, QDBus::Block, 10000);
        QCOMPARE(answer.type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(shown.first().at(4).toString(), named ? caller.baseService() : QString());
        QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
        service.stop();
        // Given back before the next row asks again.
        QTRY_VERIFY(!bus.interface()->isServiceRegistered(name).value());
    }

    void stopGivesBackARequestOnItsWay()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(!bus.interface()->isServiceRegistered(kName).value());
        {
            glim::platform::PreviewerService service;
            QVERIFY(service.start());
            // Stopped before the bus answered: the request is taken back, not left to give Glim the name later.
            service.stop();
        }
        // This connection's later call is answered after the bus handled the two before it.
        QVERIFY(!bus.interface()->isServiceRegistered(kName).value());
        QVERIFY(!bus.interface()->isServiceRegistered(kNemoName).value());

        // Waiting behind another owner, then stopped: the name does not come when that owner leaves.
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("owner"));
        QVERIFY(other.registerService(kName));
        {
            glim::platform::PreviewerService service;
            QVERIFY(service.start());
            QTRY_VERIFY(glim::platform::previewerCallServes("nautilus"));
            QCOMPARE(bus.interface()->serviceOwner(kName).value(), other.baseService());
            service.stop();
            QVERIFY(!glim::platform::previewerCallServes("nautilus"));
        }
        QVERIFY(other.unregisterService(kName));
        QVERIFY(!bus.interface()->isServiceRegistered(kName).value());
        QDBusConnection::disconnectFromBus(QStringLiteral("owner"));
    }
};

// The real Glim on a session bus of the test's own (a dbus-daemon of its own, beside the run's desktop bus): a flood
// of ShowFile calls is answered while its window keeps answering and its memory stays put, and the last call is what
// shows; a call far larger than any URI is refused, and the connection goes on answering after it.
class TestPreviewerFlood : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_daemon.start());
        const QString address = m_daemon.address();
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("flood")));
        // The pings go apart from the flood, so that they don't wait behind it in this side's own queue.
        m_pingBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("ping")));
        QVERIFY(m_bus->isConnected() && m_pingBus->isConnected());
        m_glim.setEnv(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        QVERIFY2(m_glim.start(), qPrintable(m_glim.log().right(3000)));
        QVERIFY2(m_glim.waitForLog(QStringLiteral("Glim is the desktop's previewer"), 20000),
                 qPrintable(m_glim.log().right(3000)));
        QCOMPARE(m_bus->interface()->servicePid(kName).value(), uint(m_glim.pid()));
        m_glimConnection = m_bus->interface()->serviceOwner(kName).value();
        m_folder = QDir::homePath() + QStringLiteral("/flood");
        for (int i = 0; i < kFiles; ++i)
            QVERIFY(!glimtest::writeTestFile(fileOf(i), QByteArray("file ") + QByteArray::number(i) + '\n').isEmpty());
    }
    void cleanupTestCase()
    {
        QVERIFY2(m_glim.isRunning(), qPrintable(m_glim.log().right(3000)));
        QVERIFY(m_glim.quit());
        m_bus.reset();
        m_pingBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("flood"));
        QDBusConnection::disconnectFromBus(QStringLiteral("ping"));
    }

    void floodIsCoalesced()
    {
        const qint64 before = residentKb(m_glim.pid());
        std::atomic<bool> done{false};
        std::thread flood([&] {
            for (int i = 0; i < kFloodCalls; ++i)
                m_bus->send(showFile(fileOf(i % kFiles)));
            done.store(true);
        });
        // Glim's window answers all along, and so does its bus connection.
        int windowPings = 0, busPings = 0, unanswered = 0;
        qint64 slowestMs = 0;
        while (!done.load()) {
            QElapsedTimer t;
            t.start();
            if (m_glim.isPreviewVisible() < 0)
                ++unanswered;
            ++windowPings;
            if (!ping())
                ++unanswered;
            ++busPings;
            slowestMs = std::max(slowestMs, t.elapsed());
        }
        flood.join();
        // The call after the flood is answered once every call before it was: the last one shows.
        const QDBusMessage last = m_bus->call(showFile(fileOf(kFiles - 1)), QDBus::Block, 60000);
        QVERIFY2(last.type() == QDBusMessage::ReplyMessage, qPrintable(last.errorMessage()));
        QTRY_COMPARE_WITH_TIMEOUT(shownPath(m_glim.previewWindow()), fileOf(kFiles - 1), 15000);
        const qint64 after = residentKb(m_glim.pid());
        qInfo().noquote() << QStringLiteral("%1 calls; %2 window and %3 bus pings, the slowest pair %4 ms; resident "
                                            "%5 -> %6 KiB; %7 previews loaded")
                                 .arg(kFloodCalls)
                                 .arg(windowPings)
                                 .arg(busPings)
                                 .arg(slowestMs)
                                 .arg(before)
                                 .arg(after)
                                 .arg(m_glim.log().count(QStringLiteral("previewer call \"")));
        QCOMPARE(unanswered, 0);
        QVERIFY(windowPings > 0);
        // Coalesced: far fewer previews than calls; and the calls held nowhere, neither queued nor kept.
        QVERIFY(m_glim.log().count(QStringLiteral("previewer call \"")) < kFloodCalls / 10);
        QVERIFY2(after - before < kMaxGrowthKb, qPrintable(QStringLiteral("%1 -> %2 KiB").arg(before).arg(after)));
        gdbusClose();
    }

    // A single call of about 70 MB (Qt's connection stops reading at 63 MB of messages held and, once that call is
    // gone, must read again): refused, and Ping, ShowFile and Close are answered after it; Glim still holds the name.
    void oversizedCallRefused()
    {
        QString huge = QStringLiteral("file:///");
        huge += QString(70 * 1024 * 1024, QLatin1Char('a'));
        QDBusMessage call = QDBusMessage::createMethodCall(kName, kPath, QStringLiteral("org.gnome.NautilusPreviewer2"),
                                                           QStringLiteral("ShowFile"));
        call << huge << QStringLiteral("x11:0") << false;
        huge.clear();
        const QDBusMessage answer = m_bus->call(call, QDBus::Block, 120000);
        call = QDBusMessage();
        QCOMPARE(answer.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(answer.errorName(), QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"));
        for (int round = 0; round < 3; ++round) {
            QVERIFY2(ping(), qPrintable(m_glim.log().right(2000)));
            const QDBusMessage shown = m_bus->call(showFile(fileOf(round)), QDBus::Block, 5000);
            QVERIFY2(shown.type() == QDBusMessage::ReplyMessage, qPrintable(shown.errorMessage()));
            QTRY_COMPARE_WITH_TIMEOUT(shownPath(m_glim.previewWindow()), fileOf(round), 15000);
            QVERIFY(gdbusClose());
            QVERIFY(m_glim.waitVisible(false, 15000));
        }
        QCOMPARE(m_bus->interface()->servicePid(kName).value(), uint(m_glim.pid()));
    }

private:
    static constexpr int kFiles = 8;
    static constexpr int kFloodCalls = 50000;
    static constexpr qint64 kMaxGrowthKb = 64 * 1024;

    QString fileOf(int i) const { return m_folder + QStringLiteral("/%1.txt").arg(i); }
    static QDBusMessage showFile(const QString& path)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(kName, kPath, QStringLiteral("org.gnome.NautilusPreviewer2"),
                                                        QStringLiteral("ShowFile"));
        m << uriOf(path) << QStringLiteral("x11:0") << false;
        return m;
    }
    // org.freedesktop.DBus.Peer.Ping to Glim's connection, answered within 5 s.
    bool ping() const
    {
        const QDBusMessage m = m_pingBus->call(
            QDBusMessage::createMethodCall(m_glimConnection, QStringLiteral("/"),
                                           QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
            QDBus::Block, 5000);
        return m.type() == QDBusMessage::ReplyMessage;
    }
    bool gdbusClose() const
    {
        const QDBusMessage m =
            m_bus->call(QDBusMessage::createMethodCall(kName, kPath, QStringLiteral("org.gnome.NautilusPreviewer2"),
                                                       QStringLiteral("Close")),
                        QDBus::Block, 5000);
        return m.type() == QDBusMessage::ReplyMessage;
    }
    static qint64 residentKb(qint64 pid)
    {
        QHash<QByteArray, double> kib;
        return glim::platform::readProcessMemoryFigures(pid, &kib) ? qint64(kib.value("VmRSS", -1)) : -1;
    }

    glimtest::PrivateSessionBus m_daemon{glimtest::PrivateSessionBus::Services::Session};
    std::unique_ptr<QDBusConnection> m_bus;
    std::unique_ptr<QDBusConnection> m_pingBus;
    QString m_glimConnection;
    GlimRun m_glim;
    QString m_folder;
};

GLIM_TEST_CLASS(TestPreviewerRole)
GLIM_TEST_CLASS(TestPreviewerNameTaken)
GLIM_TEST_CLASS(TestPreviewerService)
GLIM_TEST_CLASS(TestPreviewerFlood)
#include "tst_previewer.moc"
