// The file icons held for the tree's first frame of a listing: offered before that frame while the tree is shown,
// they reach the model once the tree has painted its rows, or when they are released with another view shown;
// offered after it, or with another view shown, they reach it at once. Only a whole tree's icons go below the root.
#include "dirviewfixture.h"
#include "support/testsupport.h"
#include "viewers/dirs/dirheldicons.h"

#include <QPixmap>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using namespace dirstest;

namespace {

QModelIndex rowNamed(const TreeModel& model, const QString& name, const QModelIndex& parent = {})
{
    const QModelIndexList hits = model.match(model.index(0, 0, parent), Qt::DisplayRole, name, 1, Qt::MatchExactly);
    return hits.isEmpty() ? QModelIndex() : hits.first();
}

qint64 iconKey(const QModelIndex& index)
{
    return qvariant_cast<QIcon>(index.data(Qt::DecorationRole)).cacheKey();
}

// A viewer over sampleTree(), not shown yet, and icons for ".txt" to offer it.
struct Listing {
    std::unique_ptr<ViewerContext> ctx{ViewerContext::create()};
    QWidget bar;
    ProbeDirViewer viewer{ctx.get()};
    TreeModel model;
    QIcon txt;

    Listing()
    {
        viewer.loadImpl(new QHBoxLayout(&bar));
        model.setRootNode(sampleTree(), localColumns());
        viewer.install(&model);
        QPixmap blue(16, 16);
        blue.fill(Qt::blue);
        txt = QIcon(blue);
    }
    QHash<QString, QIcon> icons() const { return {{QStringLiteral("txt"), txt}}; }
    bool hasIcon(const QModelIndex& index) const { return index.isValid() && iconKey(index) == txt.cacheKey(); }
    bool topHasIcon() const { return hasIcon(rowNamed(model, QStringLiteral("c.txt"))); }
    bool nestedHasIcon() const
    {
        return hasIcon(rowNamed(model, QStringLiteral("a1.txt"), rowNamed(model, QStringLiteral("a"))));
    }
    // Shows the viewer and waits for the tree's rows to be painted and the paint's queued calls to be made.
    bool showPainted()
    {
        QSignalSpy painted(viewer.tree(), &DirTreeView::sigRowsPainted);
        viewer.resize(800, 500);
        viewer.show();
        return QTest::qWaitForWindowExposed(&viewer) && (painted.count() > 0 || painted.wait()) && drainZeroTimers();
    }
};

} // namespace

class TestDirHeldIcons : public QObject {
    Q_OBJECT

private slots:
    void offeredIcons_data()
    {
        QTest::addColumn<bool>("paintedFirst");
        QTest::addColumn<bool>("columnShown");
        QTest::addColumn<bool>("wholeTree");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("before the tree's first frame") << false << false << false << false;
        QTest::newRow("before the tree's first frame, whole tree") << false << false << true << false;
        QTest::newRow("after the tree's first frame") << true << false << false << true;
        QTest::newRow("after the tree's first frame, whole tree") << true << false << true << true;
        QTest::newRow("column view shown") << false << true << true << true;
    }
    void offeredIcons()
    {
        QFETCH(bool, paintedFirst);
        QFETCH(bool, columnShown);
        QFETCH(bool, wholeTree);
        QFETCH(bool, atOnce);
        Listing l;
        DirHeldIcons held(&l.viewer);
        held.holdUntilListingPainted(wholeTree);
        if (columnShown)
            l.viewer.views()->setCurrentWidget(l.viewer.columnList());
        if (paintedFirst)
            QVERIFY(l.showPainted());
        held.offer(l.icons());
        QCOMPARE(l.topHasIcon(), atOnce);
        if (!atOnce) {
            QVERIFY(l.showPainted());
            QTRY_VERIFY_WITH_TIMEOUT(l.topHasIcon(), 10000);
        }
        QCOMPARE(l.nestedHasIcon(), wholeTree);
    }

    // Released while the tree is shown, the icons stay held; with another view shown they reach the model.
    void releasedForAnotherView()
    {
        Listing l;
        DirHeldIcons held(&l.viewer);
        held.holdUntilListingPainted(false);
        held.offer(l.icons());
        held.release();
        QVERIFY(!l.topHasIcon());
        l.viewer.views()->setCurrentWidget(l.viewer.columnList());
        held.release();
        QVERIFY(l.topHasIcon());
        QVERIFY(!l.nestedHasIcon());
    }
};

GLIM_TEST_CLASS(TestDirHeldIcons)
#include "tst_dirheldicons.moc"
