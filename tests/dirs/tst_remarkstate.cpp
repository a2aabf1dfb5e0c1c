// The remark row's state from the facts about a path, and the messages of a refused save.
#include "support/testsupport.h"

#include "utilities/remarks/remarkhelper.h"
#include "viewers/dirs/remarkstate.h"
#include <QDir>
#include <QFile>

#include <QTemporaryDir>
#include <QTest>

class TestRemarkState : public QObject {
    Q_OBJECT
private:
    // One folder holds what the remark helper stores, the other the entries under test. As members
    // they outlive each test function and are removed with the test object.
    QTemporaryDir data;
    QTemporaryDir files;

    static void makeReadOnly(const QString& path)
    {
        // A failing QVERIFY returns from this helper only. The failure is recorded, but the
        // calling test goes on.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }

private slots:
    void initTestCase()
    {
        // The library folder is given before init, and isEnabled is asked only afterwards.
        // Skipping here, in initTestCase, skips the test functions of the whole class.
        RemarkHelper::setLibraryDir(glimtest::binDir());
        RemarkHelper::instance()->init(data.path() + '/', {});
        if (!RemarkHelper::instance()->isEnabled())
            QSKIP("the remarks library is not built");
    }

    void stateOfRealEntries()
    {
        const QString plain = files.filePath("plain.txt");
        const QString noted = files.filePath("noted.txt");
        const QString locked = files.filePath("locked.txt");
        const QString lockedNoted = files.filePath("locked-noted.txt");
        const QString linkToLocked = files.filePath("link.txt");
        const QString folder = files.filePath("folder");
        const QString linkToFolder = files.filePath("folderlink");
        // The temporary QFile creates an empty file and closes it at the end of the statement.
        for (const QString& f : {plain, noted, locked, lockedNoted})
            QVERIFY(QFile(f).open(QIODevice::WriteOnly));
        QVERIFY(QDir().mkpath(folder));
        // QFile::link takes the target first and the link's name second.
        QVERIFY(QFile::link(lockedNoted, linkToLocked));
        QVERIFY(QFile::link(folder, linkToFolder));
        // An empty string means the remark was saved. The remarks are written while the files are
        // still writable, so the setup does not depend on saving to a read-only one.
        QCOMPARE(writeRemarkText(noted, "note"), QString());
        QCOMPARE(writeRemarkText(lockedNoted, "locked note"), QString());
        // The link gets a text different from its target's, so the check below can tell whose
        // remark was read.
        QCOMPARE(writeRemarkText(linkToLocked, "the link's own"), QString());
        QCOMPARE(writeRemarkText(folder, "folder note"), QString());
        makeReadOnly(locked);
        makeReadOnly(lockedNoted);

        // The checks inside this lambda return from the lambda alone, so one bad path does not
        // stop the next ones. The path is the message, since the line number is the same for each
        // call.
        auto check = [](const QString& path, bool visible, bool readOnly, const QString& text) {
            const RemarkRowState s = readRemarkState(path, true);
            QVERIFY2(s.visible == visible, qPrintable(path));
            QVERIFY2(s.readOnly == readOnly, qPrintable(path));
            QCOMPARE(s.text, text);
        };
        check(plain, true, false, QString());
        check(noted, true, false, QStringLiteral("note"));
        // The state stays read-only although the row is hidden: nothing to show and nothing may be
        // written.
        check(locked, false, true, QString());
        check(lockedNoted, true, true, QStringLiteral("locked note"));
        check(linkToLocked, true, true, QStringLiteral("the link's own")); // the target's attributes, the link's remark
        // The folder does have a saved remark, yet neither it nor the link to it shows a row or
        // passes the text on.
        check(folder, false, false, QString());
        check(linkToFolder, false, false, QString());
        QVERIFY(!readRemarkState(noted, false).visible); // switched off by the caller
    }

    // The first four columns are the facts passed in, the last three the expected row.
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
        // The text counts only when the read result is 1, so the "x" that comes with -1 is dropped
        // and the row is offered empty for writing.
        QTest::newRow("writable, read failed") << false << false << -1 << "x" << true << false << "";
        QTest::newRow("writable with remark") << false << false << 1 << "note" << true << false << "note";
        QTest::newRow("read-only with remark") << true << false << 1 << "note" << true << true << "note";
        QTest::newRow("read-only without remark") << true << false << 0 << "" << false << true << "";
        // A successful read of an empty text counts as no remark, so a read-only file hides the
        // row.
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
        // An empty path is refused with the same message as error -2; the next line pins its
        // wording.
        QCOMPARE(writeRemarkText(QString(), "x"), RemarkHelper::errorText(-2));
        QCOMPARE(RemarkHelper::errorText(-2), QStringLiteral("Failed to save remark"));
    }
};

GLIM_TEST_CLASS(TestRemarkState)
#include "tst_remarkstate.moc"
