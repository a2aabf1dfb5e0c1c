// The browser with Glim's settings: the stored view mode opens its view and is written back only by the main
// window, sorting and the information-panel toggle likewise, shortcuts come from the keyboard keys, and sizes follow
// the device pixel ratio.
#include "dirviewfixture.h"
#include "settings/settingshelper.h"
#include "support/testsupport.h"
#include "viewers/dirs/dircolumnview.h"
#include "viewers/dirs/dircolumnviewinfownd.h"
#include "viewers/dirs/dirgalleryview.h"
#include "viewers/dirs/folder/folderdirviewer.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace dirstest;

namespace {

// Makes the settings on the first call and returns the same object after that, so one store serves
// the whole run and a value written by one test is still there for the next. A test that depends
// on a key therefore sets it before loading a viewer.
SettingsHelper* settings()
{
    static SettingsHelper* s = [] {
        SettingsHelper* h = SettingsHelper::init(false, 0);
        // Both ini files lie in a folder of their own under the test's private root, made before
        // the stores are loaded from it.
        const QString dir = glimtest::privateRoot() + QStringLiteral("/dirs-settings");
        QDir().mkpath(dir);
        h->loadStoresFrom(dir + QStringLiteral("/user.ini"),
                          {MainStoreChoice::Kind::Ini, dir + QStringLiteral("/config.ini")});
        return h;
    }();
    return s;
}

// What one loaded viewer needs to live. Members are destroyed in reverse order, so the viewer goes
// first, while the bar holding its buttons and the context it was given as a plain pointer still
// exist; keep the viewer last.
struct Loaded {
    std::unique_ptr<ViewerContext> ctx{ViewerContext::create()};
    QWidget bar;
    std::unique_ptr<FolderDirViewer> viewer;
};

// Loads a folder into `l` and tells whether it succeeded: the first command's second argument must
// be 1. No command within 30 seconds gives false, and the && keeps first() from being called on an
// empty spy. Use a fresh Loaded for each call, as the bar takes only one layout.
bool load(Loaded& l, const QString& path, bool mainWnd, double dpr = 1.0)
{
    // Path, window role and ratio are in the context before the viewer is constructed from it.
    l.ctx->setPath(path);
    l.ctx->setIsMainWnd(mainWnd);
    l.ctx->setDevicePixelRatio(dpr);
    l.viewer = std::make_unique<FolderDirViewer>(l.ctx.get());
    // The spy is connected before loadImpl(), so a command emitted during that call is caught too.
    QSignalSpy cmds(l.viewer.get(), &DirViewerBase::sigCmd);
    l.viewer->loadImpl(new QHBoxLayout(&l.bar));
    return QTest::qWaitFor([&] { return !cmds.isEmpty(); }, 30000) && cmds.first().at(1).toInt() == 1;
}

} // namespace

// The tests share one temporary folder, which they only read once initTestCase() has filled it.
class TestDirSettings : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // Qt Test runs this before the other tests, and a failure here keeps them from running.
    void initTestCase()
    {
        QVERIFY(settings());
        // Contents of two bytes and one make the two orders differ: by name a.txt, b.txt; by size,
        // larger first, b.txt, a.txt. A test can thus tell from row 0 which order is in force.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("b.txt")), "bb"));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("a.txt")), "a"));
    }

    void storedViewModeOpensItsView_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("page");
        QTest::newRow("tree") << 0 << 0;
        QTest::newRow("column") << 1 << 1;
        QTest::newRow("gallery") << 2 << 2;
        // A stored number that stands for no view opens the tree, page 0.
        QTest::newRow("unknown") << 7 << 0;
    }
    void storedViewModeOpensItsView()
    {
        QFETCH(int, stored);
        QFETCH(int, page);
        // Stored before the load that reads it. The viewer is loaded as a non-main window, so the
        // switch at the end leaves the stored mode alone.
        settings()->setIni("Folder/view_mode", stored);
        Loaded l;
        QVERIFY(load(l, dir.path(), false));
        QCOMPARE(l.viewer->views()->currentIndex(), page);
        QCOMPARE(l.viewer->action(DirActionId::ColumnView)->isChecked(), page == 1);
        QCOMPARE(l.viewer->action(DirActionId::GalleryView)->isChecked(), page == 2);
        QCOMPARE(l.viewer->views()->currentWidget() == l.viewer->gallery(), page == 2);
        // The column view is made at once only when it is the view shown; then it lists the folder.
        QCOMPARE(l.viewer->columnListMade(), page == 1);
        if (page == 1) {
            QCOMPARE(l.viewer->views()->currentWidget(), l.viewer->columnList());
            QCOMPARE(l.viewer->columnList()->columns().size(), 1);
            // The two rows are a.txt and b.txt.
            QCOMPARE(l.viewer->columnList()->columns().first()->model()->rowCount(), 2);
        }
        // Whichever view was made first, each page keeps its place.
        l.viewer->action(DirActionId::ColumnView)->trigger();
        QCOMPARE(l.viewer->views()->currentIndex(), 1);
        QCOMPARE(l.viewer->views()->currentWidget(), l.viewer->columnList());
        if (page == 2)
            QCOMPARE(l.viewer->views()->indexOf(l.viewer->gallery()), 2);
    }

    // A column view made on the first switch takes what the viewer had meanwhile: the panel's toggle, the order,
    // and then keeps its own selection across later switches.
    void columnViewMadeOnSwitch()
    {
        // Starts on the tree with the panel on, so the single InfoView trigger below turns it off;
        // a column view that missed the toggle would still show it enabled.
        settings()->setIni("Folder/view_mode", 0);
        settings()->setIni("Folder/infoview", true);
        Loaded l;
        QVERIFY(load(l, dir.path(), false, 1.5));
        QVERIFY(!l.viewer->columnListMade());
        l.viewer->action(DirActionId::InfoView)->trigger();
        l.viewer->applySortOption(TreeModelCol::Size);
        // Neither the toggle nor the sorting may make the column view; otherwise the checks below
        // would not cover a late creation.
        QVERIFY(!l.viewer->columnListMade());
        l.viewer->action(DirActionId::ColumnView)->trigger();
        QVERIFY(l.viewer->columnListMade());
        DirColumnView* column = l.viewer->columnList();
        QCOMPARE(l.viewer->views()->currentWidget(), column);
        QVERIFY(!column->infoWnd()->infoViewState().enabled);
        QCOMPARE(column->columns().size(), 1);
        QListView* first = column->columns().first();
        // The ratio also has to reach a view made late: 337 is the column width expected at 1.5 in
        // sizesFollowRatio_data().
        QCOMPARE(first->width(), 337);
        QCOMPARE(first->model()->index(0, 0, first->rootIndex()).data().toString(), QStringLiteral("b.txt"));
        TreeModel* m = l.viewer->treeModel();
        // Row 1 is a.txt, because the size order puts b.txt first.
        QVERIFY(column->selectPath({m->index(1, 0)}));
        QCOMPARE(l.viewer->currentPath(), dir.filePath(QStringLiteral("a.txt")));
        l.viewer->action(DirActionId::TreeView)->trigger();
        QCOMPARE(l.viewer->views()->currentWidget(), l.viewer->tree());
        // currentPath() answers for the view shown: the selection was made in the column view, so
        // the tree has none.
        QVERIFY(l.viewer->currentPath().isEmpty());
        l.viewer->action(DirActionId::ColumnView)->trigger();
        QCOMPARE(l.viewer->columnList(), column);
        QCOMPARE(l.viewer->currentPath(), dir.filePath(QStringLiteral("a.txt")));
        // The pages keep the places they had when all were made at once.
        l.viewer->action(DirActionId::GalleryView)->trigger();
        QCOMPARE(l.viewer->views()->indexOf(column), 1);
        QCOMPARE(l.viewer->views()->indexOf(l.viewer->gallery()), 2);
    }

    // Only the main window writes the browser's state back.
    void mainWindowOnlyWrites_data()
    {
        QTest::addColumn<bool>("mainWnd");
        QTest::newRow("main window") << true;
        QTest::newRow("other window") << false;
    }
    void mainWindowOnlyWrites()
    {
        QFETCH(bool, mainWnd);
        // All three keys are reset for each row, since the main window's row leaves the sort
        // option and the panel changed in the shared store.
        settings()->setIni("Folder/view_mode", 0);
        settings()->setIni("Folder/sort_opt", 0);
        settings()->setIni("Folder/infoview", true);
        Loaded l;
        QVERIFY(load(l, dir.path(), mainWnd));
        QCOMPARE(l.viewer->treeModel()->index(0, 0).data().toString(), QStringLiteral("a.txt"));
        l.viewer->action(DirActionId::ColumnView)->trigger();
        QCOMPARE(settings()->getIni("Folder/view_mode").toInt(), mainWnd ? 1 : 0);
        l.viewer->action(DirActionId::InfoView)->trigger();
        // The panel starts on, so the toggle stores false from the main window, while another
        // window leaves true in place.
        QCOMPARE(settings()->getIni("Folder/infoview").toBool(), !mainWnd);
        l.viewer->applySortOption(TreeModelCol::Size);
        QCOMPARE(settings()->getIni("Folder/sort_opt").toInt(), mainWnd ? 1 : 0);
        // The viewer itself changed in either window.
        QCOMPARE(l.viewer->sortColumn(), TreeModelCol::Size);
        // By size the larger file comes first; by name it was second.
        QCOMPARE(l.viewer->treeModel()->index(0, 0).data().toString(), QStringLiteral("b.txt"));
        QVERIFY(!l.viewer->columnList()->infoWnd()->infoViewState().enabled);
        l.viewer->action(DirActionId::GalleryView)->trigger();
        QCOMPARE(settings()->getIni("Folder/view_mode").toInt(), mainWnd ? 2 : 0);
        l.viewer->action(DirActionId::TreeView)->trigger();
        // Zero for both rows: the main window went from 2 back to 0, the other never changed the
        // stored 0.
        QCOMPARE(settings()->getIni("Folder/view_mode").toInt(), 0);
    }

    // Re-sorting keeps the selected item of both views.
    void resortKeepsSelection()
    {
        Loaded l;
        QVERIFY(load(l, dir.path(), false));
        TreeModel* m = l.viewer->treeModel();
        // Found by name, so the test does not depend on the order the stored sort option gives.
        const QModelIndexList b = m->match(m->index(0, 0), Qt::DisplayRole, QStringLiteral("b.txt"));
        QVERIFY(!b.isEmpty());
        QVERIFY(l.viewer->tree()->selectIndex(b.first()));
        l.viewer->applySortOption(TreeModelCol::Size);
        // Compared by path, because the row changes: b.txt is row 0 by size and row 1 by name.
        QCOMPARE(l.viewer->tree()->currentPath(), dir.filePath(QStringLiteral("b.txt")));
        l.viewer->applySortOption(TreeModelCol::Name);
        QCOMPARE(l.viewer->tree()->currentPath(), dir.filePath(QStringLiteral("b.txt")));
    }

    void shortcutsFromSettings()
    {
        // Only this key is stored by the tests; the Alt+T and Ctrl+F expected below are what the
        // viewer has without a stored value, and Sort has no key at all.
        settings()->setIni("Keyboard/folder_reveal", QStringLiteral("Ctrl+Shift+R"));
        Loaded l;
        QVERIFY(load(l, dir.path(), false));
        QCOMPARE(l.viewer->action(DirActionId::TreeView)->shortcut(), QKeySequence(QStringLiteral("Alt+T")));
        QCOMPARE(l.viewer->action(DirActionId::Find)->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
        QCOMPARE(l.viewer->action(DirActionId::Reveal)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+R")));
        QVERIFY(l.viewer->action(DirActionId::Sort)->shortcut().isEmpty());
    }

    void sizesFollowRatio_data()
    {
        QTest::addColumn<double>("dpr");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("font");
        QTest::addColumn<int>("indent");
        QTest::addColumn<int>("column");
        // The numbers fit 30, 22, 22 and 225 times the ratio with the fraction dropped: at 1.25,
        // 30 gives 37.5, so 37, and 225 gives 281.25, so 281. Rounding to nearest would fail the
        // 1.25 row.
        QTest::newRow("1.5") << 1.5 << 45 << 33 << 33 << 337;
        QTest::newRow("1.25") << 1.25 << 37 << 27 << 27 << 281;
    }
    void sizesFollowRatio()
    {
        QFETCH(double, dpr);
        QFETCH(int, button);
        QFETCH(int, font);
        QFETCH(int, indent);
        QFETCH(int, column);
        Loaded l;
        QVERIFY(load(l, dir.path(), false, dpr));
        const QList<QToolButton*> buttons = l.bar.findChildren<QToolButton*>();
        // Checked before the loop, which would pass without testing anything if the bar had no
        // buttons.
        QCOMPARE(buttons.size(), 6);
        for (QToolButton* b : buttons) {
            QCOMPARE(b->size(), QSize(button, button));
            QCOMPARE(b->font().pixelSize(), font);
        }
        QCOMPARE(l.viewer->tree()->indentation(), indent);
        // No view mode is stored and no switch made here, so the width is asked for whichever page
        // the load opened.
        QCOMPARE(l.viewer->columnList()->columns().first()->width(), column);
    }
};

GLIM_TEST_CLASS(TestDirSettings)
#include "tst_dirsettings.moc"
