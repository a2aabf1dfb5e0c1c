// Whether the selection kept for a file manager's window answers the trigger pressed now, from the key thread's counts
// alone: the grab answers a press as it reads it, before or after the key thread has counted that press.
#include "platform/frontfilemanager.h"
#include "support/testsupport.h"

#include <QTest>

using glim::platform::FrontFocus;

class TestKeptSelection : public QObject {
    Q_OBJECT
private slots:
    void triggerAnsweredFromTheKeptReading_data()
    {
        QTest::addColumn<QString>("since"); // after the reading: t a trigger's press, k another key's
        QTest::addColumn<bool>("counted");  // the press being answered is among them already
        QTest::addColumn<bool>("atHand");
        QTest::newRow("the trigger, counted before its answer") << QStringLiteral("t") << true << true;
        QTest::newRow("the trigger, answered before it is counted") << QString() << false << true;
        QTest::newRow("the closing press, counted before its answer") << QStringLiteral("tt") << true << true;
        QTest::newRow("the closing press, answered before it is counted") << QStringLiteral("t") << false << true;
        QTest::newRow("End before the trigger, counted") << QStringLiteral("kt") << true << false;
        QTest::newRow("End before the trigger, not counted yet") << QStringLiteral("k") << false << false;
        QTest::newRow("a key after the trigger, counted") << QStringLiteral("tkt") << true << false;
        QTest::newRow("a key after the trigger, not counted yet") << QStringLiteral("tk") << false << false;
        QTest::newRow("two triggers before this one (the reading not carried past them)")
            << QStringLiteral("ttt") << true << false;
    }
    void triggerAnsweredFromTheKeptReading()
    {
        QFETCH(QString, since);
        QFETCH(bool, counted);
        QFETCH(bool, atHand);
        FrontFocus focus;
        focus.xid = 1;
        focus.kind = FrontFocus::Kind::View;
        focus.selectionKept = true;
        focus.selectionPresses = glim::platform::frontFileManagerKeyPresses();
        for (const QChar c : since) {
            glim::platform::noteFrontFileManagerKeyPress();
            if (c == QLatin1Char('t'))
                glim::platform::noteFrontTriggerPress();
        }
        QCOMPARE(glim::platform::frontSelectionAtHand(focus, counted), atHand);
        // No reading kept: nothing at hand, whatever the counts.
        focus.selectionKept = false;
        QVERIFY(!glim::platform::frontSelectionAtHand(focus, counted));
    }
};

GLIM_TEST_CLASS(TestKeptSelection)
#include "tst_keptselection.moc"
