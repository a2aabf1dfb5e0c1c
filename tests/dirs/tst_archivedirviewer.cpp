// The archive variant with the real 7-Zip: listing into the views, the single top-level folder unfolded, opening an
// entry as an archive-entry request, refusing folders, and failing on broken archives.
#include "dirviewfixture.h"
#include "support/testsupport.h"
#include "viewers/dirs/archive/archivedirviewer.h"
#include "viewers/dirs/dircolumnview.h"
#include "viewers/dirs/dirtreeview.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace dirstest;

namespace {

// Members are destroyed in reverse order: the spy, the viewer, then the bar and the context the
// viewer was loaded with. Reordering the fields changes that teardown.
struct Loaded {
    std::unique_ptr<ViewerContext> ctx{ViewerContext::create()};
    QWidget bar;
    std::unique_ptr<ArchiveDirViewer> viewer;
    std::unique_ptr<QSignalSpy> cmds;
};

// Loads the archive; the load's state (1 shown, 2 failed, 0 no answer).
int load(Loaded& l, const QString& path)
{
    // The order matters: the path is in the context before the viewer is made from it, and the spy
    // listens before loadImpl() runs, so even a state reported at once is recorded.
    l.ctx->setPath(path);
    l.viewer = std::make_unique<ArchiveDirViewer>(l.ctx.get());
    l.cmds = std::make_unique<QSignalSpy>(l.viewer.get(), &DirViewerBase::sigCmd);
    l.viewer->loadImpl(new QHBoxLayout(&l.bar));
    // Position of the first state change among the recorded commands, or -1 while there is none.
    // The position is needed as well as the value, because the toast check below depends on what
    // came before it.
    const auto stateIndex = [&] {
        for (int i = 0; i < l.cmds->size(); ++i) {
            if (l.cmds->at(i).at(0).toInt() == VCT_StateChange)
                return i;
        }
        return -1;
    };
    if (!QTest::qWaitFor([&] { return stateIndex() >= 0; }, 60000))
        return 0;
    // Argument 0 of the signal is the command, argument 1 its payload, which for a state change is
    // the state number.
    const int state = l.cmds->at(stateIndex()).at(1).toInt();
    // A failure says why before it reports the state; a success says nothing else.
    const bool toast = stateIndex() == 1 && l.cmds->first().at(0).toInt() == VCT_ShowToastMsg &&
                       !l.cmds->first().at(1).toString().isEmpty();
    // A further result, -1, marks a wrong order of commands. The toast counts when it is the very
    // first command, has text and is directly followed by the state change. That must hold for
    // state 2 and must not for state 1, so a warning on a successful listing may not be the lone
    // command ahead of the state.
    if (toast != (state == 2))
        return -1;
    return state;
}

} // namespace

// The archives are made once in initTestCase() and stay in the temporary directory as long as this
// object lives. Each test loads one into a Loaded of its own, so no viewer or recorded command
// carries over between rows.
class TestArchiveDirViewer : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        const QString src = dir.filePath(QStringLiteral("src"));
        QVERIFY(writeFile(src + QStringLiteral("/top/a b.txt"), "alpha"));
        QVERIFY(writeFile(src + QStringLiteral("/top/sub/c.txt"), "gamma"));
        // Packing from inside src with a relative name stores the entries as top/..., without the
        // temporary directory's path. The openEntry() rows rely on these names.
        QVERIFY(run7z({QStringLiteral("a"), dir.filePath(QStringLiteral("one.zip")), QStringLiteral("top")}, src));
        QVERIFY(writeFile(src + QStringLiteral("/second.txt"), "beta"));
        QVERIFY(run7z({QStringLiteral("a"), dir.filePath(QStringLiteral("two.7z")), QStringLiteral("top"),
                       QStringLiteral("second.txt")},
                      src));
        // Two ways to be no archive: 4096 equal bytes without a structure, and a file of no bytes
        // at all.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("garbage.zip")), QByteArray(4096, 'g')));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("empty.zip")), QByteArray()));
    }

    void loading_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("topRows");
        QTest::addColumn<bool>("firstExpanded");
        QTest::newRow("single top folder unfolds") << "one.zip" << 1 << 1 << true;
        QTest::newRow("two top entries stay folded") << "two.7z" << 1 << 2 << false;
        // For state 2 the last two columns are fillers: loading() returns before it reads them.
        QTest::newRow("not an archive") << "garbage.zip" << 2 << 0 << false;
        QTest::newRow("empty file") << "empty.zip" << 2 << 0 << false;
        QTest::newRow("missing file") << "missing.zip" << 2 << 0 << false;
    }
    void loading()
    {
        QFETCH(QString, file);
        QFETCH(int, state);
        QFETCH(int, topRows);
        QFETCH(bool, firstExpanded);
        Loaded l;
        QCOMPARE(load(l, dir.filePath(file)), state);
        // A failed load leaves the viewer without a model, so nothing below may run for it.
        if (state != 1) {
            QVERIFY(!l.viewer->treeModel());
            return;
        }
        TreeModel* m = l.viewer->treeModel();
        QCOMPARE(m->rowCount(), topRows);
        // Row 0 is the folder top in both archives. It is unfolded for one.zip, where it is the
        // sole row, and stays folded for two.7z, where second.txt stands beside it.
        QCOMPARE(l.viewer->tree()->isExpanded(m->index(0, 0)), firstExpanded);
        QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Packed"));
    }

    // What the window says beside the rows or in their place: the warning of a listing with errors (a tar of
    // libarchive's test suite), and a pipe under an archive's name, said at once (the real 7-Zip would wait in its
    // open for a writer).
    void toastOnScreen_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("toast");
        QTest::newRow("tar listed with an error")
            << QStringLiteral(GLIM_SOURCE_DIR "/tests/dirs/data/libarchive/test_compat_tar_hardlink_1.tar") << 1
            << "7-Zip reported errors: the list of entries may be incomplete.";
        QTest::newRow("pipe named like an archive") << dir.filePath(QStringLiteral("pipe.zip")) << 2
                                                    << "\"pipe.zip\" is a pipe, not a file: there is nothing in it to show.";
    }
    void toastOnScreen()
    {
        QFETCH(QString, file);
        QFETCH(int, state);
        QFETCH(QString, toast);
        // Made on demand, and only if it is not there yet, since mkfifo fails on an existing name.
        if (file.endsWith(QLatin1String("pipe.zip")) && !QFileInfo::exists(file))
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        Loaded l;
        QCOMPARE(load(l, file), state);
        QStringList toasts;
        for (const QList<QVariant>& cmd : std::as_const(*l.cmds)) {
            if (cmd.at(0).toInt() == VCT_ShowToastMsg)
                toasts << cmd.at(1).toString();
        }
        // Comparing the whole list proves that the text is right and also that it was said once,
        // with no other toast around it.
        QCOMPARE(toasts, QStringList{toast});
        if (state == 1)
            QVERIFY(l.viewer->treeModel()->rowCount() > 0);
    }

    void openEntry_data()
    {
        QTest::addColumn<QString>("entry"); // row names from the top, "/"-separated
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("request");
        // The request is the entry's path percent-encoded as a single value: the slash becomes %2F
        // and the blank %20. An empty request, as for the folder, skips the address check.
        QTest::newRow("file with blank") << "top/a b.txt" << int(VCT_LoadSeparated) << "top%2Fa%20b.txt";
        QTest::newRow("nested file") << "top/sub/c.txt" << int(VCT_LoadSeparated) << "top%2Fsub%2Fc.txt";
        QTest::newRow("folder shakes") << "top/sub" << int(VCT_WiggleWindow) << "";
    }
    void openEntry()
    {
        QFETCH(QString, entry);
        QFETCH(int, command);
        QFETCH(QString, request);
        Loaded l;
        const QString archive = dir.filePath(QStringLiteral("one.zip"));
        QCOMPARE(load(l, archive), 1);
        TreeModel* m = l.viewer->treeModel();
        QModelIndex index;
        // Goes down one level for each part. The invalid index stands for the root, so the first
        // part is looked up among the top rows; top/sub/c.txt takes three rounds. A part that is
        // not found ends the test with its name.
        for (const QString& part : entry.split(u'/')) {
            QModelIndex found;
            for (int r = 0; r < m->rowCount(index); ++r) {
                if (m->index(r, 0, index).data().toString() == part)
                    found = m->index(r, 0, index);
            }
            QVERIFY2(found.isValid(), qPrintable(part));
            index = found;
        }
        // Without a selection the action is disabled. Selecting a folder enables it too; the
        // refusal comes when it is triggered, as a wiggle command.
        QVERIFY(!l.viewer->action(DirActionId::OpenInGlim)->isEnabled());
        QVERIFY(l.viewer->tree()->selectIndex(index));
        QVERIFY(l.viewer->action(DirActionId::OpenInGlim)->isEnabled());
        // Drops the commands of the load, so that the count below covers the trigger alone.
        l.cmds->clear();
        l.viewer->action(DirActionId::OpenInGlim)->trigger();
        QCOMPARE(l.cmds->size(), 1);
        QCOMPARE(l.cmds->first().at(0).toInt(), command);
        if (!request.isEmpty()) {
            // Builds the expected encoding independently of the viewer, byte by byte over UTF-8.
            // In "%%1" the first percent sign stays and %1 takes two hex digits, so a slash (47)
            // gives %2f, then %2F in upper case.
            QString encodedArchive;
            for (char c : archive.toUtf8()) {
                if (QChar::isLetterOrNumber(uchar(c)) || QByteArray("-._~").contains(c))
                    encodedArchive += QLatin1Char(c);
                else
                    encodedArchive += QStringLiteral("%%1").arg(uchar(c), 2, 16, QLatin1Char('0')).toUpper();
            }
            QCOMPARE(l.cmds->first().at(1).toString(),
                     QStringLiteral("glim-archive:///") + encodedArchive + QStringLiteral("?entry=") + request);
        }
        // The copy command copies the entry's name only.
        l.viewer->onCopyTriggered();
        // The last part of the path: "a b.txt" for "top/a b.txt".
        QCOMPARE(QGuiApplication::clipboard()->text(), entry.section(u'/', -1));
    }

    // Alt+Shift with a mouse button opens the entry on the next turn; the keyboard never does.
    void altShiftClick_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("commands");
        QTest::newRow("click") << int(Qt::LeftButton) << 1;
        QTest::newRow("keyboard") << 0 << 0;
    }
    void altShiftClick()
    {
        QFETCH(int, buttons);
        QFETCH(int, commands);
        Loaded l;
        QCOMPARE(load(l, dir.filePath(QStringLiteral("two.7z"))), 1);
        // Stands in for the real mouse and keyboard state while the selection changes. It is taken
        // back straight after, before the timers run, so what is opened later must depend on the
        // state at the time of selection.
        setDirInputStateSource([=] {
            return DirInputState{Qt::MouseButtons(buttons), Qt::AltModifier | Qt::ShiftModifier};
        });
        l.cmds->clear();
        TreeModel* m = l.viewer->treeModel();
        // Row 1 is second.txt, a file; row 0 is the folder top.
        QVERIFY(l.viewer->tree()->selectIndex(m->index(1, 0)));
        setDirInputStateSource({});
        // Nothing may be opened from within the selection change itself. Timers of zero length
        // fire in the order they were queued, so after the drain an opening has happened. In the
        // keyboard row the same wait gives a wrongly queued opening time to show up.
        QCOMPARE(l.cmds->size(), 0);
        QVERIFY(drainZeroTimers());
        QCOMPARE(l.cmds->size(), commands);
        if (commands)
            QVERIFY(l.cmds->first().at(1).toString().endsWith(QStringLiteral("?entry=second.txt")));
    }

    void propertiesAndSize()
    {
        Loaded l;
        // Set before load() creates the viewer; the size expected below belongs to this ratio.
        l.ctx->setDevicePixelRatio(1.5);
        QCOMPARE(load(l, dir.filePath(QStringLiteral("one.zip"))), 1);
        QCOMPARE(l.viewer->getPreferredSize(), QSize(1275, 956));
        l.cmds->clear();
        l.viewer->appendProperties();
        QCOMPARE(l.cmds->size(), 1);
        QCOMPARE(l.cmds->first().at(0).toInt(), int(VCT_AppendProperty));
        // A payload of another type would convert to an empty list, so the check below covers the
        // type as well.
        const auto rows = l.cmds->first().at(1).value<QList<std::pair<QString, QString>>>();
        QVERIFY(!rows.isEmpty());
    }
};

GLIM_TEST_CLASS(TestArchiveDirViewer)
#include "tst_archivedirviewer.moc"
