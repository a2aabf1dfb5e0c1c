// The desktop's colour scheme asked for ahead, over a private bus with a stand-in settings portal.
#include "platform/shell.h"
#include "support/testsupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>

using glim::platform::ColorScheme;

Q_DECLARE_METATYPE(ColorScheme)

namespace {

// Answers Read with the value given, or keeps the question unanswered.
class FakePortal : public QDBusVirtualObject {
public:
    QVariant value;
    bool hold = false;
    QList<QDBusMessage> asked;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.portal.Settings") ||
            message.member() != QLatin1String("Read"))
            return false;
        asked << message;
        if (hold)
            return true;
        if (message.arguments() != QVariantList{QStringLiteral("org.freedesktop.appearance"),
                                                QStringLiteral("color-scheme")}) {
            connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("unknown setting")));
            return true;
        }
        connection.send(message.createReply(value));
        return true;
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

    QProcess m_bus;
    QByteArray m_address;
    QTemporaryDir m_dir;
    FakePortal m_portal;

    // The stand-in takes the portal's name on a connection of the test's own.
    static bool ownPortalName(bool own)
    {
        QDBusConnection bus(QStringLiteral("portal"));
        const QString name = QStringLiteral("org.freedesktop.portal.Desktop");
        if (!own)
            return bus.interface()->unregisterService(name).value();
        return bus.interface()->registerService(name).value() == QDBusConnectionInterface::ServiceRegistered;
    }

    // Asks on a worker, as the user-interface thread's wait would hold the stand-in's answer back.
    static ColorScheme askAhead(int timeoutMs)
    {
        glim::platform::prefetchDesktopColorScheme(timeoutMs);
        std::future<ColorScheme> answer =
            std::async(std::launch::async, [timeoutMs] { return glim::platform::desktopColorScheme(timeoutMs); });
        const bool ready = QTest::qWaitFor(
            [&answer] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000);
        if (!ready)
            QTest::qFail("no answer came", __FILE__, __LINE__);
        return ready ? answer.get() : ColorScheme::Unknown;
    }

private slots:
    // A private session bus for the whole class, before anything in this process asks for the session bus. It
    // starts no services: the desktop's own portal would answer in place of the stand-in.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<busconfig><type>session</type><listen>unix:tmpdir=" + QFile::encodeName(m_dir.path()) +
                   "</listen><policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                   "<allow own=\"*\"/>"
                   "</policy></busconfig>\n");
        file.close();
        m_bus.start(QStringLiteral("dbus-daemon"), {"--config-file=" + config, "--nofork", "--print-address=1"});
        QVERIFY(m_bus.waitForStarted());
        QTRY_VERIFY(m_bus.canReadLine());
        m_address = m_bus.readLine().trimmed();
        QVERIFY(!m_address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address);
        QDBusConnection portalBus =
            QDBusConnection::connectToBus(QString::fromLatin1(m_address), QStringLiteral("portal"));
        QVERIFY(portalBus.isConnected());
        QVERIFY(portalBus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &m_portal));
    }

    void cleanupTestCase()
    {
        QDBusConnection(QStringLiteral("portal")).unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        m_bus.kill();
        m_bus.waitForFinished();
    }

    // Nobody to answer: no preference, at once.
    void withoutPortalNoPreference() { QCOMPARE(askAhead(2000), ColorScheme::Unknown); }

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

    // The answer asked for ahead is the one the first call takes; the next call asks again.
    void answers()
    {
        QFETCH(QVariant, value);
        QFETCH(ColorScheme, expected);
        m_portal.value = value;
        m_portal.hold = false;
        m_portal.asked.clear();
        QVERIFY(ownPortalName(true));
        auto release = qScopeGuard([] { ownPortalName(false); });

        QCOMPARE(askAhead(5000), expected);
        QCOMPARE(m_portal.asked.size(), 1);
        std::future<ColorScheme> again =
            std::async(std::launch::async, [] { return glim::platform::desktopColorScheme(5000); });
        QTRY_VERIFY(again.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QCOMPARE(again.get(), expected);
        QCOMPARE(m_portal.asked.size(), 2);
    }

    // A portal that never answers holds the first call no longer than the question's time-out.
    void silentPortalEndsAtTheTimeOut()
    {
        m_portal.hold = true;
        m_portal.asked.clear();
        QVERIFY(ownPortalName(true));
        auto release = qScopeGuard([] { ownPortalName(false); });

        QCOMPARE(askAhead(200), ColorScheme::Unknown);
        QCOMPARE(m_portal.asked.size(), 1);
    }
};

GLIM_TEST_CLASS(TstColorScheme)
#include "tst_colorscheme.moc"
