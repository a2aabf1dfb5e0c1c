// Suspend, resume and unlock notices from logind, on a private bus standing in for the system bus.
#include "platform/sessionevents.h"
#include "support/sessionbus.h"
#include "support/testsupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using glim::platform::SessionEvents;

class TstSessionEvents : public QObject {
    Q_OBJECT

    glimtest::PrivateSessionBus m_bus{glimtest::PrivateSessionBus::Services::Session};

    static void sendSignal(QDBusConnection& login1, const QString& path, const QString& interface, const QString& name,
                           const QVariantList& args = {})
    {
        QDBusMessage m = QDBusMessage::createSignal(path, interface, name);
        m.setArguments(args);
        QVERIFY(login1.send(m));
    }

private slots:
    // A private bus for the whole class, named as the system bus before anything in this process asks for it.
    void initTestCase()
    {
        QVERIFY(m_bus.start());
        m_bus.exportAddress("DBUS_SYSTEM_BUS_ADDRESS");
    }

    void cleanupTestCase() { m_bus.stop(); }

    // The constructor leaves the connecting to a worker; once it is done the notices come through, each as its own
    // signal.
    void noticesComeOnceConnected()
    {
        QDBusConnection login1 = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("login1"));
        QVERIFY(login1.isConnected());
        QVERIFY(login1.interface()->registerService(QStringLiteral("org.freedesktop.login1")).value() ==
                QDBusConnectionInterface::ServiceRegistered);

        SessionEvents events;
        QSignalSpy connected(&events, &SessionEvents::connectedChanged);
        QSignalSpy suspending(&events, &SessionEvents::suspending);
        QSignalSpy resumed(&events, &SessionEvents::resumed);
        QSignalSpy unlocked(&events, &SessionEvents::unlocked);
        QTRY_VERIFY(events.isConnected());
        QCOMPARE(connected.count(), 1);

        const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
        sendSignal(login1, QStringLiteral("/org/freedesktop/login1"), manager, QStringLiteral("PrepareForSleep"),
                   {true});
        QTRY_COMPARE(suspending.count(), 1);
        sendSignal(login1, QStringLiteral("/org/freedesktop/login1"), manager, QStringLiteral("PrepareForSleep"),
                   {false});
        QTRY_COMPARE(resumed.count(), 1);
        sendSignal(login1, QStringLiteral("/org/freedesktop/login1/session/auto"),
                   QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Unlock"));
        QTRY_COMPARE(unlocked.count(), 1);
        QCOMPARE(suspending.count(), 1);
        QCOMPARE(resumed.count(), 1);
        QDBusConnection::disconnectFromBus(QStringLiteral("login1"));
    }

    // An object gone before the worker has connected is left alone by it.
    void goneBeforeConnected()
    {
        auto* events = new SessionEvents;
        delete events;
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QCoreApplication::processEvents();
    }
};

GLIM_TEST_CLASS(TstSessionEvents)
#include "tst_sessionevents.moc"
