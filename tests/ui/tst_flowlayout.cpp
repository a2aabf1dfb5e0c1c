/*
 * Checks FlowLayout's arithmetic with boxes of fixed size, so that each expected position and
 * height can be worked out by hand. heightForWidth() is asked first and setGeometry() then places
 * the boxes, and both must agree on where rows break. Margins, spacing, out-of-range indexes and
 * the style's default spacing are covered as well.
 */
#include "support/testsupport.h"
#include "uikit/widgets/flowlayout.h"
#include "uitestutil.h"

#include <QTest>
#include <QWidget>

namespace {
// A plain QWidget has no size hint, so the fixed size is what the layout measures. The parent owns
// the box.
QWidget* fixedBox(QWidget* parent, int w, int h)
{
    auto* box = new QWidget(parent);
    box->setFixedSize(w, h);
    return box;
}
} // namespace

class TstFlowLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { uitest::ensureStyle(); }

    void rowsWrapAtTheRightEdge_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<QPoint>>("positions");
        QTest::addColumn<int>("height");
        // Boxes are 50 by 20 with gaps of 4: the second starts at x 54, the next row at y 24, and
        // two rows take 20 + 4 + 20 = 44.
        QTest::newRow("110: two then one") << 110 << QList<QPoint>{{0, 0}, {54, 0}, {0, 24}} << 44;
        QTest::newRow("105: still two") << 105 << QList<QPoint>{{0, 0}, {54, 0}, {0, 24}} << 44;
        // x + w = 104 is compared with right() = width - 1, so at 104 the second item wraps.
        QTest::newRow("104: one per row") << 104 << QList<QPoint>{{0, 0}, {0, 24}, {0, 48}} << 68;
        QTest::newRow("wide: one row") << 400 << QList<QPoint>{{0, 0}, {54, 0}, {108, 0}} << 20;
        // A box wider than the layout still gets a row of its own, with no empty row before the
        // first.
        QTest::newRow("narrow: overflow") << 30 << QList<QPoint>{{0, 0}, {0, 24}, {0, 48}} << 68;
    }
    void rowsWrapAtTheRightEdge()
    {
        QFETCH(int, width);
        QFETCH(QList<QPoint>, positions);
        QFETCH(int, height);
        QWidget host;
        auto* layout = new FlowLayout(&host, 0, 4, 4);
        QList<QWidget*> boxes;
        for (int i = 0; i < 3; ++i) {
            boxes << fixedBox(&host, 50, 20);
            layout->addWidget(boxes.last());
        }
        QCOMPARE(layout->heightForWidth(width), height);
        layout->setGeometry(QRect(0, 0, width, height));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(boxes[i]->geometry().topLeft(), positions[i]);
    }

    void marginsAndEmptyLayout()
    {
        FlowLayout empty(3, 4, 4);
        // With no items the size starts as the invalid QSize(-1, -1), and the two margins of 3 are
        // added to it.
        QCOMPARE(empty.minimumSize(), QSize(-1 + 6, -1 + 6));
        QCOMPARE(empty.heightForWidth(500), 6);
        QCOMPARE(empty.itemAt(-1), nullptr);
        QCOMPARE(empty.itemAt(0), nullptr);
        QCOMPARE(empty.takeAt(0), nullptr);
        QVERIFY(empty.hasHeightForWidth());
        QCOMPARE(empty.expandingDirections(), Qt::Orientations());

        QWidget host;
        auto* layout = new FlowLayout(&host, 5, 2, 3);
        layout->addWidget(fixedBox(&host, 40, 10));
        layout->addWidget(fixedBox(&host, 30, 25));
        // The largest width and the largest height are taken separately, here from different
        // boxes, plus 5 on each side.
        QCOMPARE(layout->minimumSize(), QSize(40 + 10, 25 + 10));
        QCOMPARE(layout->sizeHint(), layout->minimumSize());
        QCOMPARE(layout->heightForWidth(200), 5 + 25 + 5);
        // Index 2 is one past the end: nothing is returned and nothing is removed.
        QCOMPARE(layout->takeAt(2), nullptr);
        QCOMPARE(layout->count(), 2);
        layout->setSpacing(9);
        QCOMPARE(layout->horizontalSpacing(), 9);
        QCOMPARE(layout->verticalSpacing(), 9);
    }

    void automaticSpacing()
    {
        // A spacing of -1 means "ask the parent's style"; without a parent, -1 is returned.
        FlowLayout orphan(0, -1, -1);
        QCOMPARE(orphan.horizontalSpacing(), -1);
        QWidget host;
        auto* layout = new FlowLayout(&host, 0, -1, -1);
        QCOMPARE(layout->horizontalSpacing(), host.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &host));
    }
};

GLIM_TEST_CLASS(TstFlowLayout)
#include "tst_flowlayout.moc"
