// The desktop's colour preference over a private bus with a stand-in settings portal: asked once without waiting,
// answered late or not at all, and followed through SettingChanged.
#include "platform/colorscheme.h"
#include "support/sessionbus.h"
#include "support/testsupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>

using glim::platform::ColorScheme;
using glim::platform::DesktopColorScheme;

Q_DECLARE_METATYPE(ColorScheme)

namespace {

// Answers Read with the value given, or keeps the question until answerHeld().
class FakePortal : public QDBusVirtualObject {
public:
    QVariant value;
    bool hold = false;
    QList<QDBusMessage> asked;
    QList<QDBusMessage> held;
    std::function<void()> onAsked;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.portal.Settings") ||
            message.member() != QLatin1String("Read"))
            return false;
        asked << message;
        if (onAsked)
            onAsked();
        if (hold) {
            held << message;
            return true;
        }
        answer(message, connection);
        return true;
    }
    void answer(const QDBusMessage& message, const QDBusConnection& connection) const
    {
        if (message.arguments() !=
            QVariantList{QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme")}) {
            connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("unknown setting")));
            return;
        }
        connection.send(message.createReply(value));
    }
    void answerHeld(const QDBusConnection& connection)
    {
        for (const QDBusMessage& m : std::as_const(held))
            answer(m, connection);
        held.clear();
    }
};

QVariant wrapped(const QVariant& value, int times)
{
    QVariant v = value;
    for (int i = 0; i < times; ++i)
        v = QVariant::fromValue(QDBusVariant(v));
    return v;
}

} // namespace

class TstColorScheme : public QObject {
    Q_OBJECT

    glimtest::PrivateSessionBus m_bus;
    FakePortal m_portal;

    static QDBusConnection portalBus() { return QDBusConnection(QStringLiteral("portal")); }

    // The stand-in takes the portal's name on a connection of the test's own.
    static bool ownPortalName(bool own)
    {
        QDBusConnection bus = portalBus();
        const QString name = QStringLiteral("org.freedesktop.portal.Desktop");
        if (!own)
            return bus.interface()->unregisterService(name).value();
        return bus.interface()->registerService(name).value() == QDBusConnectionInterface::ServiceRegistered;
    }

    static void sendChange(const QString& space, const QString& key, const QVariant& value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << space << key << QVariant::fromValue(QDBusVariant(value));
        QVERIFY(portalBus().send(signal));
    }

private slots:
    // A private session bus for the whole class, before anything in this process asks for the session bus. It
    // starts no services: the desktop's own portal would answer in place of the stand-in.
    void initTestCase()
    {
        QVERIFY(m_bus.start());
        m_bus.exportAddress();
        QDBusConnection bus = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("portal"));
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &m_portal));
    }

    void init()
    {
        m_portal.hold = false;
        m_portal.asked.clear();
        m_portal.held.clear();
    }

    void cleanupTestCase()
    {
        portalBus().unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        m_bus.stop();
    }

    // Nobody to answer: no preference, and nothing changes.
    void withoutPortalNoPreference()
    {
        DesktopColorScheme scheme(QDBusConnection::sessionBus());
        QSignalSpy changed(&scheme, &DesktopColorScheme::changed);
        QTRY_VERIFY(scheme.answered());
        QCOMPARE(scheme.scheme(), ColorScheme::Unknown);
        QCOMPARE(changed.size(), 0);
    }

    void answers_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<ColorScheme>("expected");
        QTest::newRow("dark") << wrapped(1u, 1) << ColorScheme::Dark;
        QTest::newRow("light, wrapped twice") << wrapped(2u, 2) << ColorScheme::Light;
        QTest::newRow("no preference") << wrapped(0u, 1) << ColorScheme::Unknown;
        QTest::newRow("out of range") << wrapped(7u, 1) << ColorScheme::Unknown;
        QTest::newRow("signed dark") << wrapped(1, 1) << ColorScheme::Dark;
        QTest::newRow("a word") << wrapped(QStringLiteral("dark"), 1) << ColorScheme::Unknown;
        QTest::newRow("wrapped too deep") << wrapped(1u, 4) << ColorScheme::Unknown;
    }

    // Asked once; the answer is kept, and said once when it is a preference.
    void answers()
    {
        QFETCH(QVariant, value);
        QFETCH(ColorScheme, expected);
        m_portal.value = value;
        QVERIFY(ownPortalName(true));
        auto release = qScopeGuard([] { ownPortalName(false); });

        DesktopColorScheme scheme(QDBusConnection::sessionBus());
        QSignalSpy changed(&scheme, &DesktopColorScheme::changed);
        QTRY_VERIFY(scheme.answered());
        QCOMPARE(scheme.scheme(), expected);
        QCOMPARE(changed.size(), expected == ColorScheme::Unknown ? 0 : 1);
        QCOMPARE(scheme.scheme(), expected);
        QCOMPARE(m_portal.asked.size(), 1);
    }

    // A portal that answers late never holds this thread: the constructor returns before the portal hears the
    // question, a zero timer fires while it is out, the preference is unknown meanwhile, and the answer, given only
    // once all that has happened, comes as a change.
    void latePortalNeverWaitedFor()
    {
        m_portal.value = wrapped(1u, 1);
        m_portal.hold = true;
        QStringList events;
        m_portal.onAsked = [&events] { events << QStringLiteral("asked"); };
        auto forget = qScopeGuard([this] { m_portal.onAsked = nullptr; });
        QVERIFY(ownPortalName(true));
        auto release = qScopeGuard([] { ownPortalName(false); });

        DesktopColorScheme scheme(QDBusConnection::sessionBus());
        events << QStringLiteral("constructed");
        QSignalSpy changed(&scheme, &DesktopColorScheme::changed);
        connect(&scheme, &DesktopColorScheme::changed, this, [&events] { events << QStringLiteral("changed"); });
        QCOMPARE(scheme.scheme(), ColorScheme::Unknown);
        QTimer::singleShot(0, this, [&events] { events << QStringLiteral("timer"); });
        QTRY_VERIFY(events.contains(QStringLiteral("timer")) && events.contains(QStringLiteral("asked")));
        QCOMPARE(events.first(), QStringLiteral("constructed"));
        QVERIFY(!scheme.answered());
        QCOMPARE(scheme.scheme(), ColorScheme::Unknown);
        QCOMPARE(changed.size(), 0);

        events << QStringLiteral("answered");
        m_portal.answerHeld(portalBus());
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(events.mid(events.indexOf(QStringLiteral("answered"))),
                 (QStringList{QStringLiteral("answered"), QStringLiteral("changed")}));
        QCOMPARE(changed.at(0).at(0).value<ColorScheme>(), ColorScheme::Dark);
        QCOMPARE(scheme.scheme(), ColorScheme::Dark);
        QCOMPARE(m_portal.asked.size(), 1);
    }

    // Connected on a thread of its own: the constructor returns while the connection is still being made, off the
    // caller's thread; the question goes out once it is, its answer comes, and the changes after it are followed.
    // With no bus to connect to there is no preference.
    void connectedOnAThreadOfItsOwn()
    {
        m_portal.value = wrapped(1u, 1);
        QVERIFY(ownPortalName(true));
        auto release = qScopeGuard([] { ownPortalName(false); });

        std::promise<void> go;
        const std::shared_future<void> gone = go.get_future().share();
        std::atomic<bool> onCaller{true};
        const Qt::HANDLE caller = QThread::currentThreadId();
        DesktopColorScheme scheme([gone, caller, &onCaller] {
            onCaller = QThread::currentThreadId() == caller;
            gone.wait_for(std::chrono::seconds(10));
            return QDBusConnection::sessionBus();
        });
        QSignalSpy changed(&scheme, &DesktopColorScheme::changed);
        QVERIFY(!scheme.answered());
        QCOMPARE(scheme.scheme(), ColorScheme::Unknown);
        go.set_value();
        QTRY_COMPARE(changed.size(), 1);
        QVERIFY(!onCaller);
        QCOMPARE(scheme.scheme(), ColorScheme::Dark);
        QCOMPARE(m_portal.asked.size(), 1);
        sendChange(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2u);
        QTRY_COMPARE(changed.size(), 2);
        QCOMPARE(scheme.scheme(), ColorScheme::Light);

        DesktopColorScheme none([] { return QDBusConnection(QStringLiteral("no such connection")); });
        QTRY_VERIFY(none.answered());
        QCOMPARE(none.scheme(), ColorScheme::Unknown);
    }

    // The portal's SettingChanged for the colour scheme is followed; other settings are not, nor a value that says
    // nothing.
    void followsSettingChanged()
    {
        m_portal.value = wrapped(2u, 1);
        QVERIFY(ownPortalName(true));
        auto release = qScopeGuard([] { ownPortalName(false); });

        DesktopColorScheme scheme(QDBusConnection::sessionBus());
        QSignalSpy changed(&scheme, &DesktopColorScheme::changed);
        QTRY_COMPARE(scheme.scheme(), ColorScheme::Light);
        sendChange(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 1u);
        sendChange(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 1u);
        sendChange(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1u);
        QTRY_COMPARE(changed.size(), 2);
        QCOMPARE(changed.at(1).at(0).value<ColorScheme>(), ColorScheme::Dark);
        QCOMPARE(scheme.scheme(), ColorScheme::Dark);
        sendChange(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 0u);
        QTRY_COMPARE(changed.size(), 3);
        QCOMPARE(scheme.scheme(), ColorScheme::Unknown);
        // A change before the first answer is the answer: the question's late reply no longer counts.
        m_portal.hold = true;
        DesktopColorScheme early(QDBusConnection::sessionBus());
        QSignalSpy earlyChanged(&early, &DesktopColorScheme::changed);
        QTRY_COMPARE(m_portal.asked.size(), 2);
        sendChange(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1u);
        QTRY_COMPARE(earlyChanged.size(), 1);
        m_portal.value = wrapped(2u, 1);
        m_portal.answerHeld(portalBus());
        QVERIFY(early.answered());
        QCOMPARE(early.scheme(), ColorScheme::Dark);
    }
};

GLIM_TEST_CLASS(TstColorScheme)
#include "tst_colorscheme.moc"
