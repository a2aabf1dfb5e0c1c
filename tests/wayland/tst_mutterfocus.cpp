// Glim through Xwayland under GNOME's compositor (mutter, headless), called as the previewer from a Wayland window
// (Nautilus native in front): mutter gives no focus to a window that maps unasked, so the preview a call opens asks for
// it with the server's time, and gets it. The call is made as Nautilus makes it, on a session bus of the test's own.
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

using namespace glimtest;

namespace {

// Used for the method calls, the property reads and the wait in initTestCase(), so the process
// that owns this name is the one the tests talk to.
constexpr const char* kPreviewer = "org.gnome.NautilusPreviewer";
constexpr const char* kPath = "/org/gnome/NautilusPreviewer";

} // namespace

// The two tests share one desktop, built once in initTestCase(). Qt Test runs them in the order
// they are declared, and that order matters: previewTakesTheFocus() uses the Glim held in
// m_program, while helpPictureTakesTheFocus() ends it and starts one of its own each round. Focus
// is read from the X side through activePid(), so a Wayland window in front shows up as "not Glim"
// and not by name.
class TestMutterFocus : public QObject {
    Q_OBJECT
private slots:
    // Each step yields what the next needs: the bus address goes into environment(), mutter's
    // output gives the display, its runtime folder gives the authority file, and Glim needs all
    // three. A missing program skips before any process is started.
    void initTestCase()
    {
        m_glim = QStringLiteral(GLIM_BUILD_DIR) + QStringLiteral("/bin/Glim");
        if (!QFileInfo(m_glim).isExecutable())
            QSKIP("Glim is not built");
        for (const char* program : {"mutter", "Xwayland", "nautilus", "dbus-daemon", "xprop"}) {
            if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/install-deps)").arg(program)));
        }
        QVERIFY(m_dir.isValid());
        for (const char* sub : {"run", "home/files", "glimrun"})
            QVERIFY(QDir().mkpath(m_dir.filePath(QLatin1String(sub))));
        // The runtime folder must be open to its owner alone, as the XDG base directory rules ask;
        // mkpath() leaves the mode to the umask.
        for (const char* sub : {"run", "glimrun"})
            QVERIFY(::chmod(m_dir.filePath(QLatin1String(sub)).toLocal8Bit().constData(), 0700) == 0);
        // Two files, so that each round of previewTakesTheFocus() asks for another one than the
        // round before.
        for (const char* name : {"a.txt", "b.txt"}) {
            QFile f(m_dir.filePath(QStringLiteral("home/files/") + QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("some text\n");
        }

        // The session's bus.
        m_bus = std::make_unique<TestProgram>(
            QStringLiteral("dbus-daemon"),
            QStringList{QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        // The daemon prints its address on stdout (--print-address=1), and startUntilLine() hands
        // back that line.
        m_bus->setOutput(TestProgram::Output::CaptureStdout);
        m_address = m_bus->startUntilLine(QStringLiteral("unix:"), 20000).trimmed();
        QVERIFY2(m_address.startsWith(QLatin1String("unix:")), "the session bus did not start");
        // A named connection to this bus, apart from QDBusConnection::sessionBus(), which would
        // follow the test's own environment to the bus of whoever runs it. cleanupTestCase()
        // closes it by the same name.
        m_connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_address, QStringLiteral("glimtest-mutter")));
        QVERIFY(m_connection->isConnected());

        // mutter, headless, with Xwayland.
        m_mutter = std::make_unique<TestProgram>(
            QStringLiteral("mutter"), QStringList{QStringLiteral("--wayland"), QStringLiteral("--headless"),
                                                  QStringLiteral("--virtual-monitor"), QStringLiteral("1280x800")});
        m_mutter->setOutput(TestProgram::Output::Capture);
        for (const auto& [name, value] : environment())
            m_mutter->setEnv(name, value);
        // After the loop, because environment() sets WAYLAND_DISPLAY for the clients. Mutter is
        // the server here: it makes wayland-0 itself and must not be pointed at a display, its own
        // or an inherited one.
        m_mutter->unsetEnv(QStringLiteral("DISPLAY"));
        m_mutter->unsetEnv(QStringLiteral("WAYLAND_DISPLAY"));
        QVERIFY(m_mutter->start());
        const QByteArray said = "Using public X11 display ";
        QVERIFY2(m_mutter->waitForOutput(said, 60000), "mutter did not start Xwayland");
        const QByteArray out = m_mutter->output();
        // The display number is mutter's choice, so it is read from what it says: the text after
        // the phrase, up to the first comma. ":1, (using" gives ":1".
        m_display =
            QString::fromLatin1(out.mid(out.indexOf(said) + said.size())).section(QLatin1Char(','), 0, 0).trimmed();
        QVERIFY2(m_display.startsWith(QLatin1Char(':')), qPrintable(m_display));
        // The socket's name is the one environment() gives the clients as WAYLAND_DISPLAY, so none
        // may start before it is there.
        QVERIFY(waitUntil([&] { return QFile::exists(m_dir.filePath(QStringLiteral("run/wayland-0"))); }, 20000));
        // The file's name begins with a dot, so without QDir::Hidden it would not be listed. X
        // clients need it as XAUTHORITY to be let in by this Xwayland.
        const QStringList auth = QDir(m_dir.filePath(QStringLiteral("run")))
                                     .entryList({QStringLiteral(".mutter-Xwaylandauth.*")}, QDir::Hidden | QDir::Files);
        QVERIFY2(!auth.isEmpty(), "no Xwayland authority");
        m_auth = m_dir.filePath(QStringLiteral("run/") + auth.first());

        // Nautilus native, in front: a Wayland window has the focus when the call comes.
        m_nautilus = std::make_unique<TestProgram>(
            QStringLiteral("nautilus"),
            QStringList{QStringLiteral("--new-window"), m_dir.filePath(QStringLiteral("home/files"))});
        m_nautilus->setOutput(TestProgram::Output::Discard);
        for (const auto& [name, value] : environment())
            m_nautilus->setEnv(name, value);
        // Keeps Nautilus off Xwayland. As an X window it could be the active window activePid()
        // reads, and the calls would no longer come from a Wayland window.
        m_nautilus->setEnv(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        QVERIFY(m_nautilus->start());
        QVERIFY2(
            waitUntil(
                [&] { return m_connection->interface()->isServiceRegistered(QStringLiteral("org.gnome.Nautilus")); },
                60000),
            "Nautilus did not start");

        m_program = std::make_unique<TestProgram>(m_glim);
        m_program->setOutput(TestProgram::Output::Discard);
        for (const auto& [name, value] : environment())
            m_program->setEnv(name, value);
        // environment() names the Wayland display as well, so Qt is told outright to use X; the
        // tests are about an X window under mutter.
        m_program->setEnv(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_program->setEnv(QStringLiteral("DISPLAY"), m_display);
        m_program->setEnv(QStringLiteral("XAUTHORITY"), m_auth);
        QVERIFY(m_program->start());
        QVERIFY2(waitUntil(
                     [&] {
                         // The owner's pid is compared, not just whether the name is taken, since
                         // another previewer could hold it. While nobody does, the reply is an
                         // error whose value is 0, and the wait goes on.
                         return m_connection->interface()->servicePid(QLatin1String(kPreviewer)).value() ==
                                uint(m_program->pid());
                     },
                     60000),
                 "Glim did not become the previewer");
        // The first start's help picture shows (and goes with the first call).
    }
    void cleanupTestCase()
    {
        // Clients go before the compositor they are connected to, and the bus goes last. Resetting
        // an empty pointer does nothing, so this also serves after a skipped start or after
        // helpPictureTakesTheFocus() has already emptied m_program.
        m_program.reset();
        m_nautilus.reset();
        m_connection.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("glimtest-mutter"));
        m_mutter.reset();
        m_bus.reset();
    }

    // Ten calls, each from a Wayland window in front: the preview each opens has the keyboard focus (Xwayland's
    // active window is Glim's), and closed, it gives it back.
    void previewTakesTheFocus()
    {
        // A missed focus is counted and the rounds go on, so the log tells how many of the ten had
        // it. A call that fails or a preview that doesn't show or close ends the test at once.
        int focused = 0;
        for (int round = 0; round < 10; ++round) {
            const QString file =
                m_dir.filePath(round % 2 ? QStringLiteral("home/files/b.txt") : QStringLiteral("home/files/a.txt"));
            // Focus left over from the round before would otherwise be counted for this one. No
            // active X window (0) passes as well.
            QVERIFY(waitUntil([&] { return activePid() != m_program->pid(); }, 10000));
            // The types of the arguments make the D-Bus signature, here two strings and a boolean,
            // so the encoded URL is turned from bytes into a QString first.
            QVERIFY(
                call(QStringLiteral("ShowFile"), {QString::fromUtf8(QUrl::fromLocalFile(file).toEncoded()),
                                                  QStringLiteral("wayland:0f1e2d3c4b5a69788796a5b4c3d2e1f0"), false}));
            QVERIFY(waitUntil([&] { return visible(); }, 15000));
            // The focus may come some time after the window shows, so it is waited for and not
            // read once.
            if (waitUntil([&] { return activePid() == m_program->pid(); }, 10000))
                ++focused;
            QVERIFY(call(QStringLiteral("Close"), {}));
            QVERIFY(waitUntil([&] { return !visible(); }, 10000));
        }
        qInfo().noquote() << QStringLiteral("previews a Wayland caller opened under mutter through Xwayland that had "
                                            "the focus: %1 of 10")
                                 .arg(focused);
        QCOMPARE(focused, 10);
    }

    // Ten first starts, each with Nautilus native in front: the help picture has the keyboard focus (Xwayland's active
    // window is Glim's), and Escape typed then closes it.
    void helpPictureTakesTheFocus()
    {
        // Each round starts a Glim in the same home and runtime folder, so the shared one goes
        // first. A test that uses m_program has to be declared above this one.
        m_program.reset();
        int focused = 0, closed = 0;
        for (int round = 0; round < 10; ++round) {
            // A first start: no settings kept from the round before.
            // Its settings sit below hidden folders (.config, .local).
            for (QDirIterator it(m_dir.filePath(QStringLiteral("home")), {QStringLiteral("*.ini")},
                                 QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                 it.hasNext();)
                QFile::remove(it.next());
            // Local to the round, so it is destroyed before the next round removes the settings,
            // on the `continue` below too.
            TestProgram glim(m_glim);
            glim.setOutput(TestProgram::Output::Discard);
            for (const auto& [name, value] : environment())
                glim.setEnv(name, value);
            glim.setEnv(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            glim.setEnv(QStringLiteral("DISPLAY"), m_display);
            glim.setEnv(QStringLiteral("XAUTHORITY"), m_auth);
            QVERIFY(glim.start());
            QVERIFY2(waitUntil([&] { return !visibleWindows(glim.pid()).isEmpty(); }, 60000),
                     "the help picture did not show");
            // Escape goes to whichever window has the focus, so it is not typed unless Glim has
            // it. A round missed here counts for neither number: with one such round, focused is 9
            // and closed at most 9.
            if (!waitUntil([&] { return activePid() == glim.pid(); }, 10000))
                continue;
            ++focused;
            // Without a window named, xdotool types through the X server as a keyboard would, so
            // the picture closing shows that the keys really reach it.
            QVERIFY(runProgram(QStringLiteral("env"),
                               {QStringLiteral("DISPLAY=") + m_display, QStringLiteral("XAUTHORITY=") + m_auth,
                                QStringLiteral("xdotool"), QStringLiteral("key"), QStringLiteral("Escape")},
                               nullptr, 5000) == 0);
            if (waitUntil([&] { return visibleWindows(glim.pid()).isEmpty(); }, 10000))
                ++closed;
        }
        qInfo().noquote() << QStringLiteral("first starts under mutter through Xwayland whose help picture had the "
                                            "focus: %1 of 10, closed by Escape: %2 of 10")
                                 .arg(focused)
                                 .arg(closed);
        QCOMPARE(focused, 10);
        QCOMPARE(closed, 10);
    }

private:
    // The viewable X windows of process `pid`.
    QByteArray visibleWindows(qint64 pid)
    {
        // The display and authority are passed through env, for this command alone, leaving the
        // test's own environment as it is. xdotool prints one window id a line; empty output reads
        // as no window.
        QByteArray out;
        runProgram(QStringLiteral("env"),
                   {QStringLiteral("DISPLAY=") + m_display, QStringLiteral("XAUTHORITY=") + m_auth,
                    QStringLiteral("xdotool"), QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--pid"), QString::number(pid)},
                   &out, 5000);
        return out.trimmed();
    }
    QList<QPair<QString, QString>> environment() const
    {
        // Everything written goes below m_dir, away from the settings of whoever runs the test,
        // and the *.ini search in helpPictureTakesTheFocus() relies on the XDG folders lying under
        // home. Call it once m_address is known. DISPLAY and XAUTHORITY are left to the callers,
        // as they exist only after mutter is up.
        return {{QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run"))},
                {QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home"))},
                {QStringLiteral("TMPDIR"), m_dir.filePath(QStringLiteral("home"))},
                {QStringLiteral("GLIM_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("glimrun"))},
                {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address},
                {QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0")},
                {QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("home/.config"))},
                {QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("home/.local/share"))},
                {QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("home/.cache"))}};
    }
    bool call(const QString& member, const QVariantList& args)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(QLatin1String(kPreviewer), QLatin1String(kPath),
                                                        QStringLiteral("org.gnome.NautilusPreviewer2"), member);
        m.setArguments(args);
        // An error reply or no answer within 10 seconds gives false; a method that returns nothing
        // still sends a reply and gives true.
        return m_connection->call(m, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
    }
    bool visible()
    {
        QDBusMessage get =
            QDBusMessage::createMethodCall(QLatin1String(kPreviewer), QLatin1String(kPath),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.gnome.NautilusPreviewer2") << QStringLiteral("Visible");
        const QDBusMessage r = m_connection->call(get, QDBus::Block, 5000);
        // Get answers with a variant, which Qt hands over as a QDBusVariant inside the QVariant,
        // hence the two steps to the boolean. A failed read counts as not visible.
        return r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty() &&
               r.arguments().first().value<QDBusVariant>().variant().toBool();
    }
    // The process of Xwayland's active window (mutter names it while an X window has the focus); 0 for none.
    qint64 activePid()
    {
        const QStringList env{QStringLiteral("DISPLAY=") + m_display, QStringLiteral("XAUTHORITY=") + m_auth};
        QByteArray out;
        runProgram(
            QStringLiteral("env"),
            env + QStringList{QStringLiteral("xprop"), QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")},
            &out, 5000);
        // The last word of xprop's line: "window id # 0x400007" gives "0x400007". An unset
        // property ends in "not found." and no output gives an empty word; neither starts with 0x,
        // so both mean no active window.
        const QByteArray window = out.mid(out.lastIndexOf(' ') + 1).trimmed();
        if (!window.startsWith("0x") || window == "0x0")
            return 0;
        out.clear();
        runProgram(QStringLiteral("env"),
                   env + QStringList{QStringLiteral("xprop"), QStringLiteral("-id"), QString::fromLatin1(window),
                                     QStringLiteral("_NET_WM_PID")},
                   &out, 5000);
        // "_NET_WM_PID(CARDINAL) = 4321" gives 4321. A window without the property, or one gone
        // since the first query, leaves no number to parse and gives 0.
        return out.mid(out.lastIndexOf(' ') + 1).trimmed().toLongLong();
    }

    QString m_glim;
    QTemporaryDir m_dir;
    QString m_address, m_display, m_auth;
    // Members are destroyed from the last to the first, so the connection and then the programs go
    // before m_dir removes the folder they work in.
    std::unique_ptr<TestProgram> m_bus, m_mutter, m_nautilus, m_program;
    std::unique_ptr<QDBusConnection> m_connection;
};

GLIM_TEST_CLASS(TestMutterFocus)
#include "tst_mutterfocus.moc"
