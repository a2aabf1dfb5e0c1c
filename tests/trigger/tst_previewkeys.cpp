// The trigger key as a person presses it in a preview that a file manager's own Space opened, for each key source:
// the file manager acts on the press, the preview gets the focus while the key is still down, and only the release
// reaches Glim. A class of its own: its key controllers take the hook procedure over from the process-wide one for
// the rest of the process.
#include "glimrun.h"

#include "app/coordinator/appcoordinator.h"
#include "app/coordinator/triggercontroller.h"
#include "explorers/keyboardhookcontroller.h"
#include "platform/keysource_x11.h"
#include "settings/settingshelper.h"
#include "support/flush.h"
#include "windows/mainwndshell.h"
#include "windows/wndmanager.h"
#include "windows/wndoptions.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <ctime>

using namespace glim::platform;

namespace {

enum class Keys {
    GlobalX11,  // the session's keyboard under X11, typed with xdotool
    OwnWindows, // what the toolkit hands Glim's windows: the only keys Glim sees on a native Wayland platform
};

bool xdotool(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// A key as the platform hands it to the focused window of this program, stamped with the platform's time.
void sendKey(QEvent::Type type, int key, qint64 time)
{
    QWindow* w = QGuiApplication::focusWindow();
    if (!w)
        return;
    QKeyEvent e(type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
    e.setTimestamp(quint64(time));
    QCoreApplication::sendEvent(w, &e);
}

// The clock X stamps its events with.
quint32 monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return quint32(quint64(ts.tv_sec) * 1000 + quint64(ts.tv_nsec) / 1000000);
}

} // namespace

class TestTriggerKeyInThePreview : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(SettingsHelper::init(false, 0));
        SettingsHelper::instance()->setIni("Others/version", QCoreApplication::applicationVersion());
        // Escape closes the preview: the test's marker that every key typed before it has been looked at.
        SettingsHelper::instance()->setIni("enable_esc_key", true);
        m_coordinator = std::make_unique<AppCoordinator>();
        QVERIFY(glimtest::flushPostedEvents());
        QVERIFY(glimtest::flushPostedEvents());
        QTRY_VERIFY(KeyboardHookController::instance()->isHookThreadRunning());
        QTRY_VERIFY_WITH_TIMEOUT(m_coordinator->isStarted(), 20000);
        KeyboardHookController::instance()->reloadOptions();
        m_file = QDir::homePath() + QStringLiteral("/files/held space.txt");
        QDir().mkpath(QFileInfo(m_file).absolutePath());
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("text\n");
    }
    void cleanupTestCase()
    {
        m_coordinator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A previewer call shows the preview, the preview gets the focus, and a Space release whose press was never seen
    // arrives: the preview stays. Then two whole presses of Space, seconds apart, each close the preview they find.
    // Key times (on the platform's clock for Glim's own windows) as X and a compositor stamp them, and as a virtual
    // keyboard that stamps every key 0 does.
    void spaceHeldIntoThePreview_data()
    {
        QTest::addColumn<int>("keys");
        QTest::addColumn<qint64>("firstTime"); // own windows: the time of the lone release
        QTest::addColumn<qint64>("step");      // and of each press after it
        // First: the process-wide controller is the one on X's keyboard, until a test's controller takes over.
        QTest::newRow("global source, X11") << int(Keys::GlobalX11) << qint64(0) << qint64(0);
        QTest::newRow("own windows, X server times, wrapping")
            << int(Keys::OwnWindows) << qint64(0xfffffc00) << qint64(1000);
        QTest::newRow("own windows, compositor times") << int(Keys::OwnWindows) << qint64(1884684) << qint64(6403);
        QTest::newRow("own windows, every time 0") << int(Keys::OwnWindows) << qint64(0) << qint64(0);
    }
    void spaceHeldIntoThePreview()
    {
        QFETCH(int, keys);
        QFETCH(qint64, firstTime);
        QFETCH(qint64, step);
        const bool x11 = Keys(keys) == Keys::GlobalX11;
        if (x11 && QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the test's X display");

        std::unique_ptr<KeyboardHookController> own;
        KeyboardHookController* controller = KeyboardHookController::instance();
        if (!x11) {
            own = std::make_unique<KeyboardHookController>(nullptr, &createOwnWindowsKeySource);
            QTRY_VERIFY(own->isHookThreadRunning());
            controller = own.get();
        }
        TriggerController* trigger = m_coordinator->triggerController();
        if (own)
            trigger->connectKeySource(own.get());
        // Seconds pass between the presses, as the handlers see it, for keys stamped here; X's keys wait for X's own
        // clock (the server's milliseconds since boot) to pass a second.
        if (!x11)
            trigger->setTriggerClock([this] { return m_now; });
        const auto restoreClock = qScopeGuard([trigger] { trigger->setTriggerClock({}); });
        QSignalSpy pressed(controller, &KeyboardHookController::sigKeyPressed);
        QSignalSpy escape(controller, &KeyboardHookController::sigESCKeyPressed);

        MainWndShell* receiver = nullptr;
        const auto showPreview = [&] {
            trigger->onPreviewerShowFile(m_file, false);
            receiver = m_coordinator->wndManager()->currentReceiver();
            QVERIFY(receiver);
            QTRY_VERIFY_WITH_TIMEOUT(receiver->isWndVisible() && !receiver->wndOptions()->isLoading(), 15000);
            receiver->setForeground();
            QTRY_VERIFY_WITH_TIMEOUT(receiver->isForeground() && QGuiApplication::focusWindow(), 10000);
        };
        qint64 time = firstTime;
        const auto pressSpace = [&] {
            m_now += 2000;
            time += step;
            if (x11) {
                if (!pressed.isEmpty()) {
                    const quint32 last = quint32(pressed.last().at(1).toLongLong());
                    QTRY_VERIFY_WITH_TIMEOUT(quint32(monotonicMs() - last) >= 1000, 10000);
                }
                QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
            } else {
                sendKey(QEvent::KeyPress, Qt::Key_Space, time);
                sendKey(QEvent::KeyRelease, Qt::Key_Space, time);
            }
        };

        showPreview();
        int pressedAtEscape = -1;
        const QMetaObject::Connection atEscape = connect(controller, &KeyboardHookController::sigESCKeyPressed, this,
                                                         [&] { pressedAtEscape = int(pressed.count()); });
        const auto forget = qScopeGuard([atEscape] { disconnect(atEscape); });
        if (x11) {
            // Space goes down before the hook watches, as it goes down in another program's window under Wayland.
            QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("space")}));
            QSignalSpy installed(controller, &KeyboardHookController::sigInstallResult);
            controller->requestReinstall();
            QTRY_VERIFY(installed.count() >= 1 && installed.last().at(2).toUInt() == controller->generation());
            QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("space")}));
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        } else {
            sendKey(QEvent::KeyRelease, Qt::Key_Space, time);
            sendKey(QEvent::KeyPress, Qt::Key_Escape, time + 20);
            sendKey(QEvent::KeyRelease, Qt::Key_Escape, time + 30);
        }
        // The release was looked at before Escape: it triggered nothing. Escape closes the preview (the window
        // itself, and once more the hook's signal, queued).
        QTRY_COMPARE_WITH_TIMEOUT(escape.count(), 1, 10000);
        QCOMPARE(pressedAtEscape, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!receiver->isWndVisible(), 10000);
        QVERIFY(glimtest::flushPostedEvents());

        for (int i = 1; i <= 2; ++i) {
            showPreview();
            pressSpace();
            QTRY_COMPARE_WITH_TIMEOUT(pressed.count(), i, 10000);
            QTRY_VERIFY2_WITH_TIMEOUT(!receiver->isWndVisible(), qPrintable(QStringLiteral("press %1").arg(i)), 10000);
        }
    }

private:
    std::unique_ptr<AppCoordinator> m_coordinator;
    QString m_file;
    // Past whatever the real clock said in an earlier row.
    qint64 m_now = qint64(1) << 40;
};

GLIM_TEST_CLASS(TestTriggerKeyInThePreview)
#include "tst_previewkeys.moc"
