// The key's own time travels from the key source through the hook thread to the trigger's debounce. A class of its
// own: its key controllers take the hook procedure over from the process-wide one for the rest of the process.
#include "app/coordinator/appcoordinator.h"
#include "app/coordinator/triggercontroller.h"
#include "explorers/keyboardhookcontroller.h"
#include "platform/foreground.h"
#include "platform/keysource_x11.h"
#include "support/queuedkeysource.h"
#include "settings/settingshelper.h"
#include "support/flush.h"
#include "support/testsupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace glim::platform;

class TestTriggerKeyTimes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(SettingsHelper::init(false, 0));
        SettingsHelper::instance()->setIni("Others/version", QCoreApplication::applicationVersion());
        // No window in front: every press passes the hook's context checks and no file manager is asked.
        setForegroundProvider([] { return WindowHandle(0); });
    }
    void cleanupTestCase() { setForegroundProvider({}); }
    void init()
    {
        m_coordinator = std::make_unique<AppCoordinator>();
        QVERIFY(glimtest::flushPostedEvents());
        QVERIFY(glimtest::flushPostedEvents());
        // Triggers wait for the start-up's plug-in state, which is read on a worker.
        QTRY_VERIFY_WITH_TIMEOUT(m_coordinator->isStarted(), 20000);
    }
    void cleanup()
    {
        m_coordinator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Two presses 30 ms apart are one trigger even when the busy program handles them 400 ms apart; two 300 ms apart
    // are two even when handled back to back. The server's clock wraps between them.
    void keyTimesReachTheDebounce_data()
    {
        QTest::addColumn<qint64>("keyGap");
        QTest::addColumn<qint64>("handlerGap");
        QTest::addColumn<int>("accepted");
        QTest::newRow("30 ms apart, handled late") << qint64(30) << qint64(400) << 1;
        QTest::newRow("300 ms apart, handled together") << qint64(300) << qint64(1) << 2;
    }
    void keyTimesReachTheDebounce()
    {
        QFETCH(qint64, keyGap);
        QFETCH(qint64, handlerGap);
        QFETCH(int, accepted);
        QueuedKeySource* source = nullptr;
        KeyboardHookController keys(nullptr, [&source] {
            auto s = std::make_unique<QueuedKeySource>();
            source = s.get();
            return s;
        });
        QVERIFY(source);
        TriggerController* trigger = m_coordinator->triggerController();
        trigger->connectKeySource(&keys);
        qint64 now = 0;
        trigger->setTriggerClock([&now, handlerGap] { return now += handlerGap; });
        QSignalSpy pressed(&keys, &KeyboardHookController::sigKeyPressed);
        QSignalSpy handled(trigger, &TriggerController::sigTriggerHandled);
        const qint64 first = 0xfffffff0;
        const qint64 second = (first + keyGap) & 0xffffffff;
        for (qint64 t : {first, second}) {
            source->push(KeyEvent{VK_SPACE, true, false, false, t});
            source->push(KeyEvent{VK_SPACE, false, false, false, t});
        }
        QTRY_COMPARE_WITH_TIMEOUT(pressed.count(), 2, 10000);
        QCOMPARE(pressed.at(0).at(1).toLongLong(), first);
        QCOMPARE(pressed.at(1).at(1).toLongLong(), second);
        // The handlers are queued behind the presses.
        QVERIFY(glimtest::flushPostedEvents());
        QCOMPARE(handled.count(), accepted);
    }

private:
    std::unique_ptr<AppCoordinator> m_coordinator;
};

GLIM_TEST_CLASS(TestTriggerKeyTimes)
#include "tst_keytimes.moc"
