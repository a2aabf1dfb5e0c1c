// Search over the listing: a new text selects the first result, F3 and Shift+F3 step with wrap-around in both
// views, and closing the bar clears the model's search. The bar is made when first opened; F3 before that is the
// viewer's and does nothing.
#include "dirviewfixture.h"
#include "support/testsupport.h"
#include "uikit/widgets/findbar.h"
#include "viewers/dirs/dircolumnview.h"
#include "viewers/dirs/dirtreeview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

using namespace dirstest;

namespace {
// Names with "x": /r/a/x1, /r/x2 (folder with /r/x2/x3), /r/y, /r/zx.
NodeFolderPtr searchTree()
{
    NodeFolderPtr root(new LocalFolderNode);
    root->path = QStringLiteral("/r");
    root->loadState = FolderLoadState::Read;
    auto* a = localFolder(root.data(), QStringLiteral("a"));
    localFile(a, QStringLiteral("x1"));
    auto* x2 = localFolder(root.data(), QStringLiteral("x2"));
    localFile(x2, QStringLiteral("x3"));
    localFile(root.data(), QStringLiteral("y"));
    localFile(root.data(), QStringLiteral("zx"));
    return root;
}

// Counts the F3 presses that reach a widget.
class F3Counter : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F3)
            ++presses;
        return QObject::eventFilter(watched, event);
    }
};
// A viewer shown at 900×600 with its control bar; `installTree()` gives it a listing of searchTree().
struct ShownViewer {
    std::unique_ptr<ViewerContext> ctx{ViewerContext::create()};
    QWidget bar;
    ProbeDirViewer viewer;
    TreeModel model;
    explicit ShownViewer(DirViewerType type = DirViewerType_Archive) : viewer(atRoot(ctx.get()), type)
    {
        viewer.loadImpl(new QHBoxLayout(&bar));
        viewer.resize(900, 600);
        viewer.show();
    }
    bool exposed() { return QTest::qWaitForWindowExposed(&viewer); }
    static ViewerContext* atRoot(ViewerContext* c)
    {
        c->setPath(QStringLiteral("/r"));
        return c;
    }
    void installTree()
    {
        model.setRootNode(searchTree(), localColumns());
        viewer.install(&model);
    }
};

} // namespace

class TestDirSearch : public QObject {
    Q_OBJECT

private slots:
    void stepping_data()
    {
        QTest::addColumn<bool>("columnView");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("index");
        for (bool column : {false, true}) {
            const char* v = column ? "column" : "tree";
            QTest::addRow("%s: first result", v) << column << "" << 0;
            QTest::addRow("%s: next", v) << column << "n" << 1;
            QTest::addRow("%s: next wraps", v) << column << "nnnn" << 0;
            QTest::addRow("%s: prev wraps", v) << column << "p" << 3;
            QTest::addRow("%s: next then prev", v) << column << "nnp" << 1;
        }
    }
    void stepping()
    {
        QFETCH(bool, columnView);
        QFETCH(QString, steps);
        QFETCH(int, index);
        ShownViewer fixture;
        QVERIFY(fixture.exposed());
        ProbeDirViewer& viewer = fixture.viewer;
        TreeModel& model = fixture.model;
        if (columnView)
            viewer.action(DirActionId::ColumnView)->trigger();
        QCOMPARE(viewer.views()->currentIndex(), columnView ? 1 : 0);
        fixture.installTree();

        viewer.showFindBar();
        viewer.finder()->searchField()->setText(QStringLiteral("x"));
        QTRY_COMPARE_WITH_TIMEOUT(model.matchCount(), qsizetype(4), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(viewer.currentSearchIndex(), 0, 10000);
        for (QChar s : steps) {
            if (s == u'n')
                viewer.findNext();
            else
                viewer.findPrev();
        }
        QCOMPARE(viewer.currentSearchIndex(), index);
        const Node* expected = model.matchedNode(index);
        QVERIFY(expected);
        QCOMPARE(viewer.currentPath(), expected->path);
        QCOMPARE(viewer.finder()->currentStatusText().remove(u' '), QStringLiteral("%1/%2").arg(index + 1).arg(4));

        // Switching the view shows the same result in the other view.
        viewer.action(columnView ? DirActionId::TreeView : DirActionId::ColumnView)->trigger();
        QCOMPARE(viewer.currentPath(), expected->path);

        emit viewer.finder()->closed();
        QCOMPARE(viewer.currentSearchIndex(), -1);
        QCOMPARE(model.matchCount(), qsizetype(0));
    }

    // The bar sits in the top right corner, left of the shown view's vertical scroll bar where it has one.
    void findBarClearsScrollBar_data()
    {
        QTest::addColumn<int>("view"); // stack page: tree, column, gallery
        QTest::addColumn<bool>("allowance");
        QTest::newRow("tree") << 0 << true;
        QTest::newRow("column view gets none") << 1 << false;
        QTest::newRow("gallery") << 2 << true;
    }
    void findBarClearsScrollBar()
    {
        QFETCH(int, view);
        QFETCH(bool, allowance);
        ShownViewer fixture(DirViewerType_Folder);
        QVERIFY(fixture.exposed());
        ProbeDirViewer& viewer = fixture.viewer;
        fixture.installTree();
        const DirActionId id = view == 0   ? DirActionId::TreeView
                               : view == 1 ? DirActionId::ColumnView
                                           : DirActionId::GalleryView;
        viewer.action(id)->trigger();
        QCOMPARE(viewer.views()->currentIndex(), view);
        // Each view's vertical bar shown, whatever its content needs.
        QScrollBar* treeBar = viewer.tree()->verticalScrollBar();
        QScrollBar* stripBar = viewer.gallery()->stripView()->verticalScrollBar();
        viewer.tree()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        viewer.gallery()->stripView()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QScrollBar* shown = view == 0 ? treeBar : stripBar;
        if (allowance)
            QTRY_VERIFY_WITH_TIMEOUT(shown->isVisible(), 10000);
        viewer.showFindBar();
        viewer.resize(901, 600);
        const int margin = 16;
        const int expectedRight = viewer.width() - margin - (allowance ? shown->width() : 0);
        QTRY_COMPARE_WITH_TIMEOUT(viewer.finder()->anchor().x() + viewer.finder()->anchor().width(), expectedRight,
                                  10000);
        QCOMPARE(viewer.finder()->anchor().y(), 12);
    }

    // A text typed before the listing arrived is applied to it; no model means stepping does nothing.
    void searchBeforeModel()
    {
        std::unique_ptr<ViewerContext> ctx(ViewerContext::create());
        QWidget bar;
        auto* barLayout = new QHBoxLayout(&bar);
        ProbeDirViewer viewer(ctx.get());
        viewer.loadImpl(barLayout);
        viewer.showFindBar();
        viewer.finder()->searchField()->setText(QStringLiteral("x"));
        QTRY_VERIFY_WITH_TIMEOUT(!viewer.finder()->isSearchPending(), 10000);
        viewer.findNext();
        QCOMPARE(viewer.currentSearchIndex(), -1);
        TreeModel model;
        model.setRootNode(searchTree(), localColumns());
        viewer.install(&model);
        QCOMPARE(model.matchCount(), qsizetype(4));
        QCOMPARE(viewer.currentSearchIndex(), 0);
    }

    // Loading a listing makes no bar; the Find action or its shortcut makes and opens it, and its text searches.
    void barMadeWhenOpened_data()
    {
        QTest::addColumn<bool>("byShortcut");
        QTest::newRow("action") << false;
        QTest::newRow("shortcut") << true;
    }
    void barMadeWhenOpened()
    {
        QFETCH(bool, byShortcut);
        ShownViewer fixture(DirViewerType_Folder);
        QVERIFY(fixture.exposed());
        ProbeDirViewer& viewer = fixture.viewer;
        TreeModel& model = fixture.model;
        fixture.installTree();
        viewer.resize(901, 600);
        viewer.action(DirActionId::ColumnView)->trigger();
        viewer.action(DirActionId::TreeView)->trigger();
        QVERIFY(!viewer.finder());
        QVERIFY(viewer.findChildren<FindBar*>().isEmpty());

        if (byShortcut) {
            QAction* find = viewer.action(DirActionId::Find);
            if (find->shortcut().isEmpty()) // no settings loaded here: the default key
                find->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
            QApplication::setActiveWindow(&viewer);
            viewer.tree()->setFocus();
            QTest::keyClick(viewer.tree(), Qt::Key_F, Qt::ControlModifier);
        } else {
            viewer.action(DirActionId::Find)->trigger();
        }
        FindBar* finder = viewer.finder();
        QVERIFY(finder);
        QCOMPARE(finder->parentWidget(), &viewer);
        QVERIFY(finder->isOpen());
        QVERIFY(!finder->anchor().isEmpty());
        finder->searchField()->setText(QStringLiteral("x"));
        QTRY_COMPARE_WITH_TIMEOUT(model.matchCount(), qsizetype(4), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(viewer.currentSearchIndex(), 0, 10000);
        QCOMPARE(viewer.currentPath(), model.matchedNode(0)->path);
        // Opening it again keeps the same bar.
        viewer.action(DirActionId::Find)->trigger();
        QCOMPARE(viewer.finder(), finder);
        QCOMPARE(viewer.findChildren<FindBar*>().size(), 1);
    }

    // F3 and Shift+F3 before the bar was ever opened are the viewer's: they reach no view, make no bar and move
    // nothing; once the bar is open they step through the results.
    void stepKeysBeforeBar()
    {
        ShownViewer fixture;
        QVERIFY(fixture.exposed());
        ProbeDirViewer& viewer = fixture.viewer;
        TreeModel& model = fixture.model;
        fixture.installTree();
        QApplication::setActiveWindow(&viewer);
        viewer.tree()->setFocus();
        F3Counter counter;
        viewer.tree()->installEventFilter(&counter);
        const QString before = viewer.currentPath();

        QTest::keyClick(viewer.tree(), Qt::Key_F3);
        QTest::keyClick(viewer.tree(), Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(counter.presses, 0);
        QVERIFY(!viewer.finder());
        QCOMPARE(viewer.currentSearchIndex(), -1);
        QCOMPARE(viewer.currentPath(), before);

        viewer.showFindBar();
        viewer.finder()->searchField()->setText(QStringLiteral("x"));
        QTRY_COMPARE_WITH_TIMEOUT(viewer.currentSearchIndex(), 0, 10000);
        viewer.tree()->setFocus();
        QTest::keyClick(viewer.tree(), Qt::Key_F3);
        QCOMPARE(viewer.currentSearchIndex(), 1);
        QTest::keyClick(viewer.tree(), Qt::Key_F3, Qt::ShiftModifier);
        QTest::keyClick(viewer.tree(), Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(viewer.currentSearchIndex(), 3);
        QCOMPARE(viewer.currentPath(), model.matchedNode(3)->path);
        QCOMPARE(counter.presses, 0);
    }
};

GLIM_TEST_CLASS(TestDirSearch)
#include "tst_dirsearch.moc"
