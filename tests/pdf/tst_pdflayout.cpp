// Page geometry: row layouts for single, double, grid and turned spreads, the fit zoom, page rectangles under
// rotation and the shadow pieces.

#include "viewers/pdf/pdfview/pdflayout.h"

#include "support/testsupport.h"

#include <QTest>

// Checks the page geometry functions against values worked out by hand, without any window or
// document. Methods ending in _data fill a table, and the method of the same name then runs once
// for each row and fetches the columns by name, so names and types must agree on both sides.
// Layout rectangles, the fit zoom and the mapping of page areas are tested this way; the shadow
// pieces and the corner cache are checked directly. The declaration here lets a list of rectangles
// travel through QVariant, which is how the table stores its cells.
Q_DECLARE_METATYPE(QList<QRectF>)

class TestPdfLayout : public QObject {
    Q_OBJECT
private slots:
    void layoutTable_data();
    void layoutTable();
    void emptyAndDegenerate();
    void fitScaleValues_data();
    void fitScaleValues();
    void mapPageRectRotations_data();
    void mapPageRectRotations();
    void shadowGeometry();
    void cornerCacheRebuilds();
};

void TestPdfLayout::layoutTable_data()
{
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<int>("rotate");
    QTest::addColumn<int>("perRow");
    QTest::addColumn<bool>("pairFromFirst");
    QTest::addColumn<QList<QRectF>>("rects");
    QTest::addColumn<QList<int>>("rowOfPage");
    QTest::addColumn<QSizeF>("content");

    // The widest page sets the cell width, so the content is 12 + 300 + 12 = 324 wide and the
    // narrower page is centred at 12 + (300 - 100) / 2 = 112. The height is 12 + 200 + 12 + 100 +
    // 12 = 336.
    QTest::newRow("single") << QList<QSize>{{100, 200}, {300, 100}} << 12.0 << 0 << 1 << false
                            << QList<QRectF>{{112, 12, 100, 200}, {12, 224, 300, 100}} << QList<int>{0, 1}
                            << QSizeF(324, 336);
    QTest::newRow("single, pairFromFirst changes nothing")
        << QList<QSize>{{100, 200}, {300, 100}} << 12.0 << 0 << 1 << true
        << QList<QRectF>{{112, 12, 100, 200}, {12, 224, 300, 100}} << QList<int>{0, 1} << QSizeF(324, 336);
    // Page 0 takes the right cell at 10 + 100 + 10 = 120, which makes the rows {0}, {1, 2} and
    // {3}. The last page stays alone on the left. Three rows and four spacings give 3 * 150 + 4 *
    // 10 = 490.
    QTest::newRow("double, first page alone on the right")
        << QList<QSize>(4, QSize(100, 150)) << 10.0 << 0 << 2 << false
        << QList<QRectF>{{120, 10, 100, 150}, {10, 170, 100, 150}, {120, 170, 100, 150}, {10, 330, 100, 150}}
        << QList<int>{0, 1, 1, 2} << QSizeF(230, 490);
    // The empty left cell still counts, so the width is 2 * 100 + 3 * 10 = 230.
    QTest::newRow("double, single page") << QList<QSize>{{100, 150}} << 10.0 << 0 << 2 << false
                                         << QList<QRectF>{{120, 10, 100, 150}} << QList<int>{0} << QSizeF(230, 170);
    // The fourth page opens a second row at the left, at 10 + 50 + 10 = 70. The width covers three
    // cells and four spacings: 150 + 40 = 190.
    QTest::newRow("grid of three, filled from the left")
        << QList<QSize>(4, QSize(50, 50)) << 10.0 << 0 << 3 << true
        << QList<QRectF>{{10, 10, 50, 50}, {70, 10, 50, 50}, {130, 10, 50, 50}, {10, 70, 50, 50}}
        << QList<int>{0, 0, 0, 1} << QSizeF(190, 130);
    // At a quarter turn the cells of a row lie below each other, so a row is 100 + 10 + 100 = 210
    // high. Page 0 sits in the second cell at 10 + 100 + 10 = 120 and row 1 starts at 10 + 210 +
    // 10 = 230. Two such rows and three spacings make 450.
    QTest::newRow("double, turned: spread stacked, page 0 in the lower cell")
        << QList<QSize>(2, QSize(150, 100)) << 10.0 << 90 << 2 << false
        << QList<QRectF>{{10, 120, 150, 100}, {10, 230, 150, 100}} << QList<int>{0, 1} << QSizeF(170, 450);
    // Page 1 is centred both ways: across at 10 + (100 - 60) / 2 = 30, and down its row, which
    // starts at 120 and is 100 high, at 120 + (100 - 80) / 2 = 130.
    QTest::newRow("narrow page centred in a wide cell")
        << QList<QSize>{{100, 100}, {60, 80}, {100, 100}} << 10.0 << 0 << 2 << false
        << QList<QRectF>{{120, 10, 100, 100}, {30, 130, 60, 80}, {120, 120, 100, 100}} << QList<int>{0, 1, 1}
        << QSizeF(230, 230);
    // The cell is 100 wide because of the other page, so its centre is at 10 + 50 = 60. The row
    // has no height but keeps its spacing, which puts the next one at 10 + 0 + 10 = 20.
    QTest::newRow("zero-size page sits at the centre of its cell")
        << QList<QSize>{{0, 0}, {100, 50}} << 10.0 << 0 << 1 << false
        << QList<QRectF>{{60, 10, 0, 0}, {10, 20, 100, 50}} << QList<int>{0, 1} << QSizeF(120, 80);
}

void TestPdfLayout::layoutTable()
{
    QFETCH(QList<QSize>, sizes);
    QFETCH(double, spacing);
    QFETCH(int, rotate);
    QFETCH(int, perRow);
    QFETCH(bool, pairFromFirst);
    QFETCH(QList<QRectF>, rects);
    QFETCH(QList<int>, rowOfPage);
    QFETCH(QSizeF, content);

    const PageLayout layout = layoutPages(sizes, spacing, rotate, perRow, pairFromFirst);
    QCOMPARE(layout.contentSize, content);
    // The sizes must agree before the loop, which indexes both lists by the same number.
    QCOMPARE(layout.placements.size(), rects.size());
    for (int i = 0; i < rects.size(); ++i) {
        // Placements come in page order, so the position in the list is also the page index.
        QCOMPARE(layout.placements[i].index, i);
        QCOMPARE(layout.placements[i].row, rowOfPage[i]);
        QCOMPARE(layout.placements[i].rect, rects[i]);
    }
    // Rows follow each other with one spacing between them.
    for (int r = 1; r < layout.rows.size(); ++r)
        QCOMPARE(layout.rows[r].top, layout.rows[r - 1].top + layout.rows[r - 1].height + spacing);
}

void TestPdfLayout::emptyAndDegenerate()
{
    const PageLayout empty = layoutPages({}, 12, 0, 1, false);
    QVERIFY(empty.rows.isEmpty());
    QVERIFY(empty.placements.isEmpty());
    // With no pages the spacing remains: one on each side gives 24, and one at the top gives 12.
    QCOMPARE(empty.contentSize, QSizeF(24, 12));

    // Pages per row below 1 count as 1; a rotation that is no quarter turn acts as none.
    const PageLayout zeroCols = layoutPages({{10, 20}, {10, 20}}, 5, 45, 0, true);
    QCOMPARE(zeroCols.rows.size(), 2);
    QCOMPARE(zeroCols.placements[1].rect, QRectF(5, 30, 10, 20));

    // Turned double spread: 90 and 270 place the pages alike.
    const QList<QSize> turned(3, QSize(150, 100));
    const PageLayout a = layoutPages(turned, 10, 90, 2, false);
    const PageLayout b = layoutPages(turned, 10, 270, 2, false);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(a.placements[i].rect, b.placements[i].rect);
    // Pages 1 and 2 share the second row. The earlier page is the upper one, and by the loop above
    // that holds at 270 degrees too.
    QVERIFY(a.placements[1].rect.top() < a.placements[2].rect.top());
}

void TestPdfLayout::fitScaleValues_data()
{
    QTest::addColumn<double>("available");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<double>("extent");
    QTest::addColumn<double>("dpr");
    QTest::addColumn<double>("expected");

    QTest::newRow("one page") << 1000.0 << 1 << 12.0 << 612.0 << 1.0 << (1000.0 - 24 - 2) / 612.0;
    QTest::newRow("two pages") << 1000.0 << 2 << 12.0 << 612.0 << 1.0 << (1000.0 - 36 - 2) / 1224.0;
    // Spacing is given in device pixels and the fixed margin is 2 * dpr, while the extent is
    // scaled by dpr. Doubling all of them leaves the zoom as in the first row: 1948 / 1224 = 974 /
    // 612.
    QTest::newRow("high dpr") << 2000.0 << 1 << 24.0 << 612.0 << 2.0 << (2000.0 - 48 - 4) / 1224.0;
    // 20 - 24 - 2 is -6, so nothing is left for the page and -1 reports that there is no fit. The
    // next row has 4 pixels left and gets a real, very small zoom.
    QTest::newRow("no room") << 20.0 << 1 << 12.0 << 612.0 << 1.0 << -1.0;
    QTest::newRow("just room") << 30.0 << 1 << 12.0 << 612.0 << 1.0 << 4.0 / 612.0;
    // Zero pages, extent or dpr would make the divisor zero; these rows expect -1 instead of a
    // division.
    QTest::newRow("no pages") << 1000.0 << 0 << 12.0 << 612.0 << 1.0 << -1.0;
    QTest::newRow("no extent") << 1000.0 << 1 << 12.0 << 0.0 << 1.0 << -1.0;
    QTest::newRow("no dpr") << 1000.0 << 1 << 12.0 << 612.0 << 0.0 << -1.0;
}

void TestPdfLayout::fitScaleValues()
{
    QFETCH(double, available);
    QFETCH(int, count);
    QFETCH(double, spacing);
    QFETCH(double, extent);
    QFETCH(double, dpr);
    QFETCH(double, expected);
    const double s = fitScale(available, count, spacing, extent, dpr);
    QVERIFY2(qAbs(s - expected) < 1e-9, qPrintable(QString::number(s)));
    if (s > 0) {
        // count pages, count + 1 spacings and 2 * dpr fill the space exactly.
        QVERIFY(qAbs(count * extent * s * dpr + (count + 1) * spacing + 2 * dpr - available) < 1e-6);
    }
}

void TestPdfLayout::mapPageRectRotations_data()
{
    QTest::addColumn<int>("rotate");
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<QRectF>("expected");
    // The area starts a tenth in from the left and the top of a 600 by 800 page and covers a fifth
    // of each side. In the 300 by 400 target of the test that is 60 by 80, with margins of 30 and
    // 40, at each quarter turn. What changes is the corner the margins are measured from: top
    // left, top right, bottom right, then bottom left.
    const QRectF area(60, 80, 120, 160);
    QTest::newRow("0") << 0 << area << QRectF(40, 60, 60, 80);
    QTest::newRow("90") << 90 << area << QRectF(220, 60, 60, 80);
    QTest::newRow("180") << 180 << area << QRectF(220, 300, 60, 80);
    QTest::newRow("270") << 270 << area << QRectF(40, 300, 60, 80);
    QTest::newRow("360 acts as 0") << 360 << area << QRectF(40, 60, 60, 80);
    QTest::newRow("-90 acts as 0") << -90 << area << QRectF(40, 60, 60, 80);
    // An area without width maps to a null rectangle, not to one of zero width at the mapped
    // place.
    QTest::newRow("empty area") << 0 << QRectF(60, 80, 0, 160) << QRectF();
}

void TestPdfLayout::mapPageRectRotations()
{
    QFETCH(int, rotate);
    QFETCH(QRectF, area);
    QFETCH(QRectF, expected);
    const QRectF got = mapPageRect(area, QRectF(10, 20, 300, 400), QSizeF(600, 800), rotate);
    if (expected.isNull()) {
        QVERIFY(got.isNull());
        return;
    }
    QVERIFY2(qAbs(got.x() - expected.x()) < 1e-9 && qAbs(got.y() - expected.y()) < 1e-9 &&
                 qAbs(got.width() - expected.width()) < 1e-9 && qAbs(got.height() - expected.height()) < 1e-9,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
    // A target or a page without a size gives a null rectangle as well, whatever the rotation.
    QVERIFY(mapPageRect(area, QRectF(), QSizeF(600, 800), rotate).isNull());
    QVERIFY(mapPageRect(area, QRectF(10, 20, 300, 400), QSizeF(), rotate).isNull());
}

void TestPdfLayout::shadowGeometry()
{
    // The shadow takes half the spacing, rounded down, so those of two neighbouring pages fit into
    // the gap between them. A negative spacing gives 0.
    QCOMPARE(pageShadowSize(12), 6);
    QCOMPARE(pageShadowSize(15), 7);
    QCOMPARE(pageShadowSize(1), 0);
    QCOMPARE(pageShadowSize(-3), 0);

    // All pieces lie outside the page, which ends at x = 110 and y = 70. The order is part of the
    // contract: left, right, top, bottom, then the corners from the top left at 4 to the bottom
    // right at 7.
    const auto pieces = pageShadowRects(QRectF(10, 20, 100, 50), 6);
    QCOMPARE(pieces[0], QRectF(4, 20, 6, 50));
    QCOMPARE(pieces[1], QRectF(110, 20, 6, 50));
    QCOMPARE(pieces[2], QRectF(10, 14, 100, 6));
    QCOMPARE(pieces[3], QRectF(10, 70, 100, 6));
    QCOMPARE(pieces[4], QRectF(4, 14, 6, 6));
    QCOMPARE(pieces[7], QRectF(110, 70, 6, 6));

    QVERIFY(qAbs(shadowFalloff(0.375, 0, 1) - 0.29) < 1e-9);
    // When start and end are equal the falloff becomes a step: 1 before that point, 0 from it on.
    // With a real range, values outside it stay at 1 and 0, as the two checks after these show.
    QCOMPARE(shadowFalloff(0.49, 0.5, 0.5), 1.0);
    QCOMPARE(shadowFalloff(0.5, 0.5, 0.5), 0.0);
    QCOMPARE(shadowFalloff(-1, 0, 1), 1.0);
    QCOMPARE(shadowFalloff(2, 0, 1), 0.0);

    // The pixel at the page corner of a top corner, main-view set, size 6.
    QCOMPARE(int(shadowCornerAlpha(0, 0, 6, kMainShadow.topAlpha, kMainShadow.sideAlpha, 0, kMainShadow.topReach)), 15);
    QCOMPARE(int(shadowCornerAlpha(0, 0, 0, 12, 40, 0, 1)), 0);
    QVERIFY(makeShadowCorner(0, kMainShadow, false, 0.1, Qt::black).isNull());
    const QImage corner = makeShadowCorner(6, kMainShadow, true, 0.1, QColor(10, 20, 30));
    QCOMPARE(corner.size(), QSize(6, 6));
    // The true passed to makeShadowCorner selects the bottom set, hence bottomAlpha here where the
    // top corner above used topAlpha.
    QCOMPARE(qAlpha(corner.pixel(0, 0)),
             int(shadowCornerAlpha(0, 0, 6, kMainShadow.bottomAlpha, kMainShadow.sideAlpha, 0.1, 1.0)));
    QCOMPARE(qRed(corner.pixel(0, 0)), 10);
    // Pixel (0, 0) touches the page corner and (5, 5) is the farthest from it, where the shadow
    // has to be gone.
    QCOMPARE(qAlpha(corner.pixel(5, 5)), 0);
}

void TestPdfLayout::cornerCacheRebuilds()
{
    ShadowCornerCache cache;
    // Bound by reference, so its size is read before the calls below can rebuild the cache.
    const QImage& first = cache.corner(3, 6, 0.2, Qt::black, kMainShadow);
    QCOMPARE(first.size(), QSize(6, 6));
    // Asking for another corner with the same values builds nothing, as one build makes all four
    // images. After that one value changes at a time: colour, size, then shadow set, and each
    // change costs exactly one build.
    cache.corner(0, 6, 0.2, Qt::black, kMainShadow);
    QCOMPARE(cache.builds, 1);
    cache.corner(1, 6, 0.2, Qt::gray, kMainShadow);
    QCOMPARE(cache.builds, 2);
    cache.corner(1, 7, 0.2, Qt::gray, kMainShadow);
    QCOMPARE(cache.builds, 3);
    cache.corner(1, 7, 0.2, Qt::gray, kSideShadow);
    QCOMPARE(cache.builds, 4);
    // Corner images are mirrors of each other: top-left is the top-right mirrored sideways.
    QCOMPARE(cache.images[0], cache.images[1].mirrored(true, false));
    QCOMPARE(cache.images[2], cache.images[3].mirrored(true, false));
}

GLIM_TEST_CLASS(TestPdfLayout)
#include "tst_pdflayout.moc"
