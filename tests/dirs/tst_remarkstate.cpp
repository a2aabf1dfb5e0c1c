// The remark row's state from the facts about a path, and the messages of a refused save.
#include "support/testsupport.h"
#include "utilities/remarks/remarkhelper.h"
#include "viewers/dirs/remarkstate.h"

#include <QTemporaryDir>
#include <QTest>

class TestRemarkState : public QObject {
    Q_OBJECT
private slots:
    void rowState_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("isFolder");
        QTest::addColumn<int>("readResult");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("rowReadOnly");
        QTest::addColumn<QString>("rowText");
        QTest::newRow("writable without remark") << false << false << 0 << "" << true << false << "";
        QTest::newRow("writable, read failed") << false << false << -1 << "x" << true << false << "";
        QTest::newRow("writable with remark") << false << false << 1 << "note" << true << false << "note";
        QTest::newRow("read-only with remark") << true << false << 1 << "note" << true << true << "note";
        QTest::newRow("read-only without remark") << true << false << 0 << "" << false << true << "";
        QTest::newRow("read-only, empty remark") << true << false << 1 << "" << false << true << "";
        QTest::newRow("folder") << false << true << 1 << "note" << false << false << "";
    }

    void rowState()
    {
        QFETCH(bool, readOnly);
        QFETCH(bool, isFolder);
        QFETCH(int, readResult);
        QFETCH(QString, text);
        QFETCH(bool, visible);
        QFETCH(bool, rowReadOnly);
        QFETCH(QString, rowText);
        const RemarkRowState s = makeRemarkRowState(readOnly, isFolder, readResult, text);
        QCOMPARE(s.visible, visible);
        QCOMPARE(s.readOnly, rowReadOnly);
        QCOMPARE(s.text, rowText);
    }

    void hiddenWithoutPathOrSwitch()
    {
        QTemporaryDir dir;
        const RemarkRowState off = readRemarkState(dir.path() + "/f", false);
        QVERIFY(!off.visible);
        QVERIFY(!readRemarkState(QString(), true).visible);
    }

    void saveMessages()
    {
        QCOMPARE(writeRemarkText(QString(), "x"), RemarkHelper::errorText(-2));
        QCOMPARE(RemarkHelper::errorText(-2), QStringLiteral("Failed to save remark"));
    }
};

GLIM_TEST_CLASS(TestRemarkState)
#include "tst_remarkstate.moc"
