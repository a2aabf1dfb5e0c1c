// The folder variant on a real folder: loading, modifier clicks with an injected input state, the selection's
// action texts, double clicks and the failure of a missing folder.
#include "dirviewfixture.h"
#include "support/testsupport.h"
#include "viewers/dirs/dircolumnviewinfownd.h"
#include "viewers/dirs/dirgalleryview.h"
#include "viewers/dirs/dirtreeview.h"
#include "viewers/dirs/folder/folderdirviewer.h"

#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace dirstest;

namespace {

// What one test needs to load a folder. Members are destroyed in reverse order, so the spy goes
// first, then the viewer, and only then the bar and the context whose raw pointer the viewer was
// given. Keep that order when adding a field.
struct Loaded {
    std::unique_ptr<ViewerContext> ctx{ViewerContext::create()};
    QWidget bar;
    std::unique_ptr<FolderDirViewer> viewer;
    std::unique_ptr<QSignalSpy> cmds;
};

// Loads the folder; true once the listing is shown.
bool load(Loaded& l, const QString& path)
{
    l.ctx->setPath(path);
    l.viewer = std::make_unique<FolderDirViewer>(l.ctx.get());
    // Attached before loading starts, so that a command sent while loadImpl still runs is recorded
    // too.
    l.cmds = std::make_unique<QSignalSpy>(l.viewer.get(), &DirViewerBase::sigCmd);
    l.viewer->loadImpl(new QHBoxLayout(&l.bar));
    // The wait ends at the first command of whatever kind, so a failed load returns false without
    // using up the 30 seconds. On a timeout the && stops before first() is called on an empty spy.
    return QTest::qWaitFor([&] { return !l.cmds->isEmpty(); }, 30000) &&
           l.cmds->first().at(0).toInt() == VCT_StateChange && l.cmds->first().at(1).toInt() == 1;
}

// Looks at top-level rows only, comparing the displayed text of column 0 exactly. The result is an
// invalid index when no row matches.
QModelIndex rowNamed(TreeModel* m, const QString& name)
{
    for (int r = 0; r < m->rowCount(); ++r) {
        if (m->index(r, 0).data().toString() == name)
            return m->index(r, 0);
    }
    return {};
}

} // namespace

// The tests share one folder, written once and left unchanged by them, while each loads a viewer
// of its own.
class TestFolderDirViewer : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(writeFile(dir.filePath(QStringLiteral("f1.txt")), "one"));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("sub/inner.txt")), "two"));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("a_name_that_is_much_longer_than_25.txt")), "x"));
    }
    // The input state source outlives the test that sets it, so it is reset here even after a
    // failed test. Otherwise the next test's selections would still see the injected buttons and
    // modifiers.
    void cleanup() { setDirInputStateSource({}); }

    void modifierClicks_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("command"); // -1: none
        const int L = Qt::LeftButton;
        QTest::newRow("plain click") << L << 0 << -1;
        QTest::newRow("ctrl") << L << int(Qt::ControlModifier) << int(VCT_LoadWindowWithNewPath);
        QTest::newRow("shift") << L << int(Qt::ShiftModifier) << int(VCT_OpenByDefaultSoftware);
        QTest::newRow("alt") << L << int(Qt::AltModifier) << int(VCT_RevealInExplorer);
        QTest::newRow("alt+shift") << L << int(Qt::AltModifier | Qt::ShiftModifier) << int(VCT_LoadSeparated);
        // Ctrl changes nothing when added to Alt+Shift, yet it cancels the command when added to
        // Shift alone or Alt alone, as the two rows below show.
        QTest::newRow("ctrl+alt+shift") << L << int(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)
                                        << int(VCT_LoadSeparated);
        QTest::newRow("ctrl+shift") << L << int(Qt::ControlModifier | Qt::ShiftModifier) << -1;
        QTest::newRow("ctrl+alt") << L << int(Qt::ControlModifier | Qt::AltModifier) << -1;
        // No mouse button is down here: a selection moved by the keyboard sends no command,
        // whatever modifiers are held.
        QTest::newRow("keyboard with ctrl") << 0 << int(Qt::ControlModifier) << -1;
        QTest::newRow("keyboard with alt+shift") << 0 << int(Qt::AltModifier | Qt::ShiftModifier) << -1;
    }
    void modifierClicks()
    {
        QFETCH(int, buttons);
        QFETCH(int, modifiers);
        QFETCH(int, command);
        Loaded l;
        QVERIFY(load(l, dir.path()));
        // The values are captured by copy because the source stays installed until cleanup, after
        // this function's locals are gone.
        setDirInputStateSource([=] {
            return DirInputState{Qt::MouseButtons(buttons), Qt::KeyboardModifiers(modifiers)};
        });
        const QModelIndex f1 = rowNamed(l.viewer->treeModel(), QStringLiteral("f1.txt"));
        QVERIFY(f1.isValid());
        // Drops the state change recorded by the load, so the counts below start from zero.
        l.cmds->clear();
        QVERIFY(l.viewer->tree()->selectIndex(f1));
        // Never inside the selection handler: the command comes on the next event-loop turn.
        QCOMPARE(l.cmds->size(), 0);
        // Needed for the rows without a command as well: a command wrongly queued would show up
        // only after this turn.
        QVERIFY(drainZeroTimers());
        if (command < 0) {
            QCOMPARE(l.cmds->size(), 0);
        } else {
            QCOMPARE(l.cmds->size(), 1);
            QCOMPARE(l.cmds->first().at(0).toInt(), command);
            QCOMPARE(l.cmds->first().at(1).toString(), dir.filePath(QStringLiteral("f1.txt")));
        }
    }

    // A command waiting for the next turn is dropped with the viewer.
    void pendingCommandDroppedWithViewer()
    {
        Loaded l;
        QVERIFY(load(l, dir.path()));
        setDirInputStateSource([] { return DirInputState{Qt::LeftButton, Qt::ShiftModifier}; });
        QVERIFY(l.viewer->tree()->selectIndex(rowNamed(l.viewer->treeModel(), QStringLiteral("f1.txt"))));
        // No event-loop turn has run since the selection, so its command is still waiting when the
        // viewer goes. With the spy gone too, nothing is counted: the test is that the drain
        // completes without the destroyed viewer being used.
        l.cmds.reset();
        l.viewer.reset();
        QVERIFY(drainZeroTimers());
    }

    void selectionTexts()
    {
        Loaded l;
        QVERIFY(load(l, dir.path()));
        QAction* open = l.viewer->action(DirActionId::OpenWithDefault);
        QVERIFY(!open->isEnabled());
        QCOMPARE(open->text(), QStringLiteral("Open"));
        QVERIFY(l.viewer->tree()->selectIndex(
            rowNamed(l.viewer->treeModel(), QStringLiteral("a_name_that_is_much_longer_than_25.txt"))));
        QVERIFY(open->isEnabled());
        QVERIFY(l.viewer->action(DirActionId::OpenInGlim)->isEnabled());
        // The 38-character name is cut to its first 11 and last 11 characters around three dots,
        // 25 in all.
        QCOMPARE(open->text(), QStringLiteral("Open a_name_that...than_25.txt"));
        QCOMPARE(l.viewer->action(DirActionId::EnterFolder)->text(),
                 QStringLiteral("Enter Folder a_name_that...than_25.txt"));
        // The button keeps an empty text while the action carries the long one. Its single
        // private-use character is back once the selection is cleared.
        QVERIFY(l.viewer->openWithDefaultButton()->text().isEmpty());
        l.viewer->tree()->selectionModel()->clearSelection();
        QVERIFY(!open->isEnabled());
        QCOMPARE(l.viewer->openWithDefaultButton()->text(), QString(QChar(0xE905)));
        QCOMPARE(l.viewer->revealButton()->toolTip(), QStringLiteral("Display Selected Item In File Manager"));
    }

    void shortenedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("25 whole") << "abcdefghijklmnopqrstuvwxy"
                                  << "abcdefghijklmnopqrstuvwxy";
        // The first length that is cut: 11 + 3 + 11 = 25 characters remain, and "lmno" is lost
        // from the middle.
        QTest::newRow("26 cut") << "abcdefghijklmnopqrstuvwxyz"
                                << "abcdefghijk...pqrstuvwxyz";
        QTest::newRow("empty") << ""
                               << "";
    }
    void shortenedNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(FolderDirViewer::shortenedName(name), shown);
    }

    // Expanding an unread folder in the tree reads it and replaces its placeholder.
    void treeExpansionReadsSubFolder()
    {
        Loaded l;
        QVERIFY(load(l, dir.path()));
        TreeModel* m = l.viewer->treeModel();
        const QModelIndex sub = rowNamed(m, QStringLiteral("sub"));
        QVERIFY(sub.isValid());
        // The status goes from 1, unread, to 3, read. The reading ends on a later event-loop turn,
        // hence the retrying check after the expansion.
        QCOMPARE(int(getNodeStatus(sub)), 1);
        l.viewer->tree()->expand(sub);
        QTRY_COMPARE_WITH_TIMEOUT(int(getNodeStatus(sub)), 3, 30000);
        // Row 0 must be the real entry, which also shows that no placeholder is left ahead of it.
        QCOMPARE(m->index(0, 0, sub).data().toString(), QStringLiteral("inner.txt"));
    }

    // A gallery first shown after the listing came in tree view: it shows the folder's rows, drills into an unread
    // folder (which is read for it) and keeps the settings' details view.
    void galleryShownAfterTheListing()
    {
        Loaded l;
        QVERIFY(load(l, dir.path()));
        TreeModel* m = l.viewer->treeModel();
        QAction* details = l.viewer->action(DirActionId::InfoView);
        // The starting state can come from the settings, so the details are switched off
        // explicitly. The hidden info panel checked below depends on it.
        if (details->isChecked())
            details->trigger();
        QVERIFY(!details->isChecked());
        QVERIFY(l.viewer->views()->currentWidget() == l.viewer->tree());
        l.viewer->action(DirActionId::GalleryView)->trigger();
        DirGalleryView* gallery = l.viewer->gallery();
        QVERIFY(gallery);
        QCOMPARE(l.viewer->views()->currentWidget(), static_cast<QWidget*>(gallery));
        // The gallery works on the tree's own model, so a folder read for one view is read for the
        // other.
        QCOMPARE(gallery->stripView()->model(), static_cast<QAbstractItemModel*>(m));
        QCOMPARE(gallery->stripView()->model()->rowCount(gallery->stripRoot()), m->rowCount());
        // The viewer is never shown here, so isVisible() would be false in any case. isVisibleTo()
        // tells whether the panel itself is hidden within the gallery.
        QVERIFY(!gallery->infoPanel()->isVisibleTo(gallery));
        const QModelIndex sub = rowNamed(m, QStringLiteral("sub"));
        QVERIFY(sub.isValid());
        QCOMPARE(int(getNodeStatus(sub)), 1);
        // Makes the folder the current item, which enterCurrentFolder then acts on.
        QVERIFY(gallery->revealIndex(sub));
        gallery->enterCurrentFolder();
        QTRY_COMPARE_WITH_TIMEOUT(gallery->currentFolderPath(), dir.filePath(QStringLiteral("sub")), 30000);
        QCOMPARE(int(getNodeStatus(sub)), 3);
        QCOMPARE(gallery->currentPath(), dir.filePath(QStringLiteral("sub/inner.txt")));
    }

    void missingFolderFails()
    {
        Loaded l;
        QVERIFY(!load(l, dir.filePath(QStringLiteral("gone"))));
        // load() returns false for a timeout or another command too, so the failure state 2 is
        // checked by itself.
        QCOMPARE(l.cmds->first().at(1).toInt(), 2);
        QVERIFY(!l.viewer->treeModel());
    }

    void preferredSize_data()
    {
        QTest::addColumn<double>("dpr");
        QTest::addColumn<bool>("column");
        QTest::addColumn<QSize>("size");
        QTest::newRow("tree 1") << 1.0 << false << QSize(950, 800);
        QTest::newRow("tree 1.5") << 1.5 << false << QSize(1425, 1200);
        // The size follows both the view and the ratio: 1200 x 700 times 1.5 here, against 950 x
        // 800 times 1.5 for the tree.
        QTest::newRow("column 1.5") << 1.5 << true << QSize(1800, 1050);
    }
    void preferredSize()
    {
        QFETCH(double, dpr);
        QFETCH(bool, column);
        QFETCH(QSize, size);
        Loaded l;
        // Set before load() creates the viewer from this context.
        l.ctx->setDevicePixelRatio(dpr);
        QVERIFY(load(l, dir.path()));
        if (column)
            l.viewer->action(DirActionId::ColumnView)->trigger();
        QCOMPARE(l.viewer->getPreferredSize(), size);
    }
};

GLIM_TEST_CLASS(TestFolderDirViewer)
#include "tst_folderdirviewer.moc"
