// Glim as the desktop's previewer on the run's own session bus: ShowFile made with gdbus as Nautilus and Nemo make
// it shows the file in the preview window, close-if-shown and Close hide it, Visible follows the window, a URI that
// is no local file is refused, the arrow keys in the preview tell the file manager, the preview opens over the
// caller's window; and a name already owned by another program is left to it.
#include "filemanagers/desktopsession.h"
#include "trigger/glimrun.h"

#include "platform/core/sharedmapping.h"
#include "platform/qtmessagewindow.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWidget>

namespace {

const QString kName = QStringLiteral("org.gnome.NautilusPreviewer");
const QString kPath = QStringLiteral("/org/gnome/NautilusPreviewer");

// gdbus call on the previewer; its exit code and what it wrote.
glimtest::ProgramRun gdbusCall(const QString& method, const QStringList& args)
{
    QStringList argv{QStringLiteral("call"),          QStringLiteral("--session"),
                     QStringLiteral("--dest"),        kName,
                     QStringLiteral("--object-path"), kPath,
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

void makeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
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
        makeFile(m_folder + QStringLiteral("/a.txt"), "first file\n");
        makeFile(m_folder + QStringLiteral("/b c #\u00e9.txt"), "a name to escape\n");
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

    // Nemo's older interface, and Close on both.
    void olderInterfaceAndClose_data()
    {
        QTest::addColumn<QString>("iface");
        QTest::addColumn<QString>("handle");
        QTest::newRow("NautilusPreviewer2")
            << QStringLiteral("org.gnome.NautilusPreviewer2") << QStringLiteral("x11:0");
        QTest::newRow("NautilusPreviewer") << QStringLiteral("org.gnome.NautilusPreviewer") << QStringLiteral("0");
    }
    void olderInterfaceAndClose()
    {
        QFETCH(QString, iface);
        QFETCH(QString, handle);
        const QString a = m_folder + QStringLiteral("/a.txt");
        auto run = gdbusCall(iface + QStringLiteral(".ShowFile"), {uriOf(a), handle, QStringLiteral("false")});
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        QTRY_COMPARE_WITH_TIMEOUT(shownPath(m_glim.previewWindow()), a, 15000);
        run = gdbusCall(iface + QStringLiteral(".Close"), {});
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        QVERIFY2(m_glim.waitVisible(false, 15000), qPrintable(m_glim.log().right(3000)));
    }

    // What the accessibility reader would not take is refused with an error, and nothing is shown.
    void refusedUris_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::newRow("another scheme") << QStringLiteral("sftp://host/home/me/a.txt");
        QTest::newRow("a web address") << QStringLiteral("https://example.org/a.txt");
        QTest::newRow("another host") << QStringLiteral("file://elsewhere/etc/passwd");
        QTest::newRow("a plain path") << (QDir::homePath() + QStringLiteral("/shown/a.txt"));
        QTest::newRow("a control character") << uriOf(QDir::homePath() + QStringLiteral("/shown/a")) + "%0A.txt";
        QTest::newRow("an escaped NUL") << uriOf(QDir::homePath() + QStringLiteral("/shown/a.txt")) + "%00";
        QTest::newRow("the root") << QStringLiteral("file:///");
    }
    void refusedUris()
    {
        QFETCH(QString, uri);
        const qsizetype mark = m_glim.logSize();
        const auto run = gdbusCall(QStringLiteral("org.gnome.NautilusPreviewer2.ShowFile"),
                                   {uri, QStringLiteral("x11:0"), QStringLiteral("false")});
        QVERIFY(run.finished);
        QVERIFY(run.exitCode != 0);
        QVERIFY2(run.err.contains("Not a local file"), run.err.constData());
        QVERIFY(m_glim.waitForLog(QStringLiteral("previewer: refused"), 5000, mark));
        QCOMPARE(m_glim.isPreviewVisible(), 0);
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

// Another previewer owns the name: Glim leaves it and says who has it.
class TestPreviewerNameTaken : public QObject {
    Q_OBJECT
private slots:
    void nameOwnedByAnother()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerService(kName));
        GlimRun glim;
        QVERIFY2(glim.start(), qPrintable(glim.log().right(3000)));
        QVERIFY2(
            glim.waitForLog(QStringLiteral("is owned by process %1").arg(QCoreApplication::applicationPid()), 20000),
            qPrintable(glim.log().right(3000)));
        QVERIFY(!glim.log().contains(QStringLiteral("Glim is the desktop's previewer")));
        QCOMPARE(bus.interface()->servicePid(kName).value(), uint(QCoreApplication::applicationPid()));
        QVERIFY(glim.quit());
    }
};

GLIM_TEST_CLASS(TestPreviewerRole)
GLIM_TEST_CLASS(TestPreviewerNameTaken)
#include "tst_previewer.moc"
