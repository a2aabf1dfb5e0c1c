// The desktop's colour preference in the resident program: with the theme following the system, the portal's first
// answer and each SettingChanged after it reach the preview windows; the question is asked on a private session bus
// of the test's own, whose stand-in portal answers.
#include "app/coordinator/appcoordinator.h"
#include "platform/colorscheme.h"
#include "settings/settingshelper.h"
#include "support/flush.h"
#include "support/sessionbus.h"
#include "support/testsupport.h"
#include "windows/mainwndshell.h"
#include "windows/wndmanager.h"
#include "windows/wndoptions.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTest>

namespace {

// Answers Read for the colour scheme with `value` (1 dark, 2 light).
class Portal : public QDBusVirtualObject {
public:
    uint value = 2;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("Read"))
            return false;
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        return true;
    }
};

} // namespace

class TestDesktopScheme : public QObject {
    Q_OBJECT

    glimtest::PrivateSessionBus m_bus;
    Portal m_portal;

    static void announce(uint value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
        QVERIFY(QDBusConnection(QStringLiteral("portal")).send(signal));
    }

private slots:
    // Before anything in this process asks for the session bus: a bus that starts no services, the stand-in on it.
    void initTestCase()
    {
        QVERIFY(m_bus.start());
        m_bus.exportAddress();
        QDBusConnection portal = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("portal"));
        QVERIFY(portal.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &m_portal));
        QCOMPARE(portal.interface()->registerService(QStringLiteral("org.freedesktop.portal.Desktop")).value(),
                 QDBusConnectionInterface::ServiceRegistered);
        QVERIFY(SettingsHelper::init(false, 0));
        SettingsHelper::instance()->setIni("Others/version", QCoreApplication::applicationVersion());
        SettingsHelper::instance()->setIni("Others/theme_name", 2);
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        m_bus.stop();
    }

    void windowsFollowThePortal()
    {
        m_portal.value = 1;
        AppCoordinator coordinator;
        MainWndShell* main = coordinator.wndManager()->mainWnd();
        QVERIFY(main);
        // The first answer, come after the windows were made.
        QTRY_COMPARE_WITH_TIMEOUT(main->wndOptions()->theme(), 1, 10000);
        // A change: taken as the preference (without GlimApp, not made here, the coordinator takes the style's theme
        // for light, so the windows are put back by hand), and the next change reaches the windows.
        announce(2);
        QTRY_COMPARE(glim::platform::desktopColorScheme(), glim::platform::ColorScheme::Light);
        coordinator.wndManager()->updateTheme(0);
        QTRY_COMPARE(main->wndOptions()->theme(), 0);
        announce(1);
        QTRY_COMPARE_WITH_TIMEOUT(main->wndOptions()->theme(), 1, 10000);
        // The deferred start-up ends before the coordinator goes.
        QTRY_VERIFY_WITH_TIMEOUT(coordinator.isStarted(), 20000);
    }
};

GLIM_TEST_CLASS(TestDesktopScheme)
#include "tst_desktopscheme.moc"
