/*
 * Checks that the hook gate counts live disablers and is open only at zero, whether a disabler
 * ends with its scope or with its parent object.
 */
#include "explorers/hookgate.h"
#include "support/testsupport.h"

#include <QTest>

#include <memory>

class TestHookGate : public QObject {
    Q_OBJECT
private slots:
    void disablersCloseTheGateWhileTheyLive()
    {
        QVERIFY(isHookGateOpen());
        auto parent = std::make_unique<QObject>();
        auto* first = new ScopedHookDisabler(parent.get());
        QVERIFY(!isHookGateOpen());
        {
            ScopedHookDisabler second;
            QCOMPARE(ScopedHookDisabler::count(), 2);
            QVERIFY(!isHookGateOpen());
        }
        QCOMPARE(ScopedHookDisabler::count(), 1);
        QVERIFY(!isHookGateOpen());
        // The owner window goes: its disabler goes with it and the gate opens at once.
        first->setParent(nullptr);
        first->setParent(parent.get());
        // Qt's parent ownership deletes the disabler here, so nothing deletes it by hand and the
        // count falls from 1 to 0.
        parent.reset();
        QCOMPARE(ScopedHookDisabler::count(), 0);
        QVERIFY(isHookGateOpen());
    }
};

GLIM_TEST_CLASS(TestHookGate)
#include "tst_hookgate.moc"
