// The remark row with the real remarks library: saving with its notice, clearing, refused saves kept as drafts
// across items, and drafts of deleted files dropped after five tries.
#include "support/testsupport.h"
#include "uikit/widgets/remarktextedit.h"
#include "utilities/remarks/remarkhelper.h"
#include "viewers/dirs/dirremarkrow.h"
#include "viewers/dirs/remarkstate.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Each test builds its own row, gives it a file with setPath(), types into its editor and then
// checks the status, the pending drafts and the text read back from the library. Files and stored
// remarks outlive a single test, so each test uses file names of its own.
class TestDirRemarkRow : public QObject {
    Q_OBJECT

    QTemporaryDir data;
    QTemporaryDir files;

    // Creates an empty file on first use and leaves an existing one as it is, so repeated calls
    // with one name give the same path.
    QString file(const QString& name)
    {
        const QString p = files.filePath(name);
        QFile f(p);
        if (!f.exists())
            f.open(QIODevice::WriteOnly);
        return p;
    }

private slots:
    // A skip here skips every test of the class, because none of them can store a remark without
    // the library.
    void initTestCase()
    {
        RemarkHelper::setLibraryDir(glimtest::binDir());
        RemarkHelper::instance()->init(data.path() + '/', {});
        if (!RemarkHelper::instance()->isEnabled())
            QSKIP("the remarks library is not built");
    }

    void saveAndClear_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("status");
        QTest::newRow("new remark") << ""
                                    << "first note"
                                    << "✓ Saved";
        QTest::newRow("cleared remark") << "old note"
                                        << ""
                                        << "";
        // Blank text is kept as typed: the three spaces are read back unchanged, yet no saved
        // notice appears.
        QTest::newRow("blank remark") << "old note"
                                      << "   "
                                      << "";
        QTest::newRow("unchanged") << "same"
                                   << "same"
                                   << "";
    }
    void saveAndClear()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, status);
        // One file per data row, named after its tag ("new remark" gives new_remark), so that no
        // row starts with a remark left by another.
        const QString path = file(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
        // An empty result means the write succeeded.
        QCOMPARE(writeRemarkText(path, before), QString());
        DirRemarkRow row;
        row.setPath(path, true);
        QVERIFY(!row.isHidden());
        QCOMPARE(row.editor()->toPlainText(), before);
        row.editor()->setPlainText(typed);
        // Goes through the editor's signal instead of calling commitRemark(), so the row's
        // connection to it is tested too.
        emit row.editor()->sigCommitRequested();
        QCOMPARE(row.statusText(), status);
        QCOMPARE(readRemarkState(path, true).text, typed);
        QVERIFY(row.pendingDrafts().isEmpty());
        // The notice must clear by itself, without another action on the row.
        if (!status.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(row.statusText(), QString(), 10000);
    }

    void refusedSaveBecomesDraft()
    {
        const QString a = file(QStringLiteral("draft-a.txt"));
        const QString b = file(QStringLiteral("draft-b.txt"));
        DirRemarkRow row;
        row.setPath(a, true);
        const QString tooLong(9000, u'x');
        row.editor()->setPlainText(tooLong);
        // Switching files is what tries to save the text typed for the first one. The refusal is
        // reported although the row has already moved on.
        row.setPath(b, true);
        QVERIFY(row.statusIsErrorShown());
        QVERIFY(!row.statusText().isEmpty());
        QCOMPARE(row.pendingDrafts().size(), 1);
        // Back on the first file the draft, not the stored text, is in the editor.
        row.setPath(a, true);
        QCOMPARE(row.editor()->toPlainText(), tooLong);
        row.editor()->setPlainText(QStringLiteral("short enough"));
        // A successful save must also remove the draft, or the old long text would come back on
        // the next visit.
        row.commitRemark();
        QVERIFY(row.pendingDrafts().isEmpty());
        QCOMPARE(readRemarkState(a, true).text, QStringLiteral("short enough"));
    }

    // Names that differ only in letter case are two files: a draft of one is neither shown for nor saved to the
    // other.
    void draftKeepsToItsOwnFile()
    {
        // This needs a file system that tells letter case apart; elsewhere both names would open
        // one file.
        const QString upper = file(QStringLiteral("Notes.txt"));
        const QString lower = file(QStringLiteral("notes.txt"));
        QCOMPARE(writeRemarkText(lower, QStringLiteral("lower note")), QString());
        DirRemarkRow row;
        row.setPath(upper, true);
        const QString tooLong(9000, u'n');
        row.editor()->setPlainText(tooLong);
        row.setPath(lower, true);
        QCOMPARE(row.pendingDrafts().size(), 1);
        QCOMPARE(row.editor()->toPlainText(), QStringLiteral("lower note"));
        row.editor()->setPlainText(QStringLiteral("lower edited"));
        row.commitRemark();
        QCOMPARE(readRemarkState(lower, true).text, QStringLiteral("lower edited"));
        // Saving the lower-case file's remark must not use up the draft that waits for the other
        // name.
        QCOMPARE(row.pendingDrafts().size(), 1);
        row.setPath(upper, true);
        QCOMPARE(row.editor()->toPlainText(), tooLong);
    }

    void draftOfDeletedFileDropped()
    {
        const QString gone = file(QStringLiteral("gone.txt"));
        const QString other = file(QStringLiteral("other.txt"));
        DirRemarkRow row;
        row.setPath(gone, true);
        row.editor()->setPlainText(QString(9000, u'y'));
        row.setPath(other, true);
        QCOMPARE(row.pendingDrafts().size(), 1);
        QVERIFY(QFile::remove(gone));
        // The row stays on the other file, so each commit tries the waiting draft again. Commits 1
        // to 4 keep it and the fifth drops it, still with the message. The refusal at the switch,
        // when the file existed, is not one of the five.
        for (int i = 1; i <= 5; ++i) {
            row.commitRemark();
            QCOMPARE(row.statusText(), QStringLiteral("File no longer exists: gone.txt"));
            QCOMPARE(row.pendingDrafts().size(), i < 5 ? 1 : 0);
        }
    }

    void foldersAndDisabledGetNoRow_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("folder") << true << true;
        QTest::newRow("archive entry") << false << false;
    }
    void foldersAndDisabledGetNoRow()
    {
        QFETCH(bool, folder);
        QFETCH(bool, enabled);
        DirRemarkRow row;
        // Each data row has one reason to hide: a folder with remarks enabled, or an ordinary
        // existing file with them disabled.
        row.setPath(folder ? files.path() : file(QStringLiteral("plain.txt")), enabled);
        QVERIFY(row.isHidden());
        QVERIFY(row.shownPath().isEmpty());
    }
};

GLIM_TEST_CLASS(TestDirRemarkRow)
#include "tst_dirremarkrow.moc"
