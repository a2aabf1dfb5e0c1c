// The page viewport: render requests only for exposed pages without a fitting image, answers checked against the
// generation, paint slot and size, the bounded image cache that never evicts a drawn page, hit tests and links.

#include "viewers/pdf/pdfview/pdfviewport.h"

#include "support/testsupport.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

// Ten pages of 100 x 100 units, one column, spacing 12: page i spans y 12 + 112 i to 112 + 112 i.
struct Fixture {
    PDFViewport vp{QLatin1String("[vp.test]")};

    explicit Fixture(int pages = 10, int perRow = 1)
    {
        vp.setPageSizes(QList<QSize>(pages, QSize(100, 100)));
        vp.setPagesPerRow(perRow);
        vp.onTransformChanged();
        vp.resize(vp.minimumSize());
    }

    // Paints the band of the widget that holds pages first to last, as an exposed area would.
    void paintPages(int first, int last)
    {
        const int top = 12 + 112 * first;
        const int bottom = 112 + 112 * last;
        QImage target(vp.size(), QImage::Format_ARGB32_Premultiplied);
        vp.render(&target, QPoint(), QRegion(0, top, vp.width(), bottom - top));
    }

    QImage image(int page) const
    {
        for (const auto& g : vp.geos()) {
            if (g.index == page) {
                QImage img(g.size, QImage::Format_ARGB32);
                img.fill(Qt::white);
                return img;
            }
        }
        return QImage();
    }

    void deliver(int page) { vp.onPageReady(page, page, vp.generation(), image(page)); }
};

QList<int> cachedPages(const PDFViewport& vp)
{
    return vp.images().keys();
}

} // namespace

class TestPdfViewport : public QObject {
    Q_OBJECT
private slots:
    void relayoutNeedsPages();
    void requestsOncePerGenerationAndSize();
    void requestsHeldWhileScrollingOrNotReady();
    void pagesBeyondTheRenderBoundAreAskedSmaller_data();
    void pagesBeyondTheRenderBoundAreAskedSmaller();
    void answerChecks_data();
    void answerChecks();
    void cacheKeepsVisiblePages();
    void cacheEvictsLowestHiddenFirst();
    void cacheBudgetWithVisiblePages();
    void rotationAndStyleEmptyCache();
    void zoomKeepsImagesWithinTolerance();
    void hitTests();
    void linksAskedOncePerGeneration();
    void dividers_data();
    void dividers();
};

void TestPdfViewport::relayoutNeedsPages()
{
    PDFViewport vp(QLatin1String("[vp.test]"));
    QSignalSpy reset(&vp, &PDFViewport::sigReseted);
    QSignalSpy gen(&vp, &PDFViewport::sigGenerationChanged);
    vp.onTransformChanged();
    QCOMPARE(reset.count(), 0);
    QCOMPARE(gen.count(), 0);
    QCOMPARE(vp.generation(), quint64(0));
    // Painting without pages shows the background only and asks for nothing.
    QSignalSpy req(&vp, &PDFViewport::sigRenderRequest);
    vp.resize(200, 200);
    vp.grab();
    QCOMPARE(req.count(), 0);
}

void TestPdfViewport::requestsOncePerGenerationAndSize()
{
    Fixture f;
    QSignalSpy req(&f.vp, &PDFViewport::sigRenderRequest);
    f.paintPages(0, 1);
    QCOMPARE(req.count(), 2);
    QCOMPARE(req.at(0).at(0).toInt(), 0);
    QCOMPARE(req.at(1).at(0).toInt(), 1);
    QCOMPARE(req.at(0).at(6).toSize(), QSize(100, 100));
    f.paintPages(0, 1);
    QCOMPARE(req.count(), 2); // still outstanding: not asked again

    f.vp.transform().scale = 1.5;
    f.vp.onTransformChanged();
    f.vp.resize(f.vp.minimumSize());
    f.paintPages(0, 0);
    QVERIFY(req.count() >= 3);
    QCOMPARE(req.last().at(0).toInt(), 0);
    QCOMPARE(req.last().at(2).toULongLong(), f.vp.generation());
    QCOMPARE(req.last().at(6).toSize(), QSize(150, 150));
}

void TestPdfViewport::pagesBeyondTheRenderBoundAreAskedSmaller_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<QSize>("asked");
    QTest::newRow("within the bound") << QSize(300, 200) << QSize(300, 200);
    QTest::newRow("wider than 16k pixels") << QSize(40000, 100) << QSize(16384, 40);
    QTest::newRow("taller than 16k pixels") << QSize(50, 20000) << QSize(40, 16384);
}

void TestPdfViewport::pagesBeyondTheRenderBoundAreAskedSmaller()
{
    // A page shown larger than any rendered picture may be (a poster at full size) is asked at the largest size of
    // its shape within the bound, and that answer is kept and drawn, enlarged, instead of an empty page.
    QFETCH(QSize, page);
    QFETCH(QSize, asked);
    Fixture f(1);
    f.vp.setPageSizes({page});
    f.vp.onTransformChanged();
    f.vp.resize(f.vp.minimumSize());
    QSignalSpy req(&f.vp, &PDFViewport::sigRenderRequest);
    QImage target(f.vp.size(), QImage::Format_ARGB32_Premultiplied);
    f.vp.render(&target);
    QCOMPARE(req.count(), 1);
    QCOMPARE(req.at(0).at(6).toSize(), asked);

    QImage answer(asked, QImage::Format_ARGB32);
    answer.fill(Qt::red);
    f.vp.onPageReady(0, 0, f.vp.generation(), answer);
    QCOMPARE(cachedPages(f.vp), QList<int>{0});
    target.fill(Qt::white);
    f.vp.render(&target);
    QCOMPARE(req.count(), 1); // drawn from the answer, not asked again
    const PDFViewport::PageGeo& g = f.vp.geos().at(0);
    const QPoint middle(int(g.left + g.size.width() / 2), int(g.top + g.size.height() / 2));
    QCOMPARE(target.pixelColor(middle), QColor(Qt::red));
}

void TestPdfViewport::requestsHeldWhileScrollingOrNotReady()
{
    Fixture f;
    QSignalSpy req(&f.vp, &PDFViewport::sigRenderRequest);
    f.vp.setScrolling(true);
    f.paintPages(0, 2);
    QCOMPARE(req.count(), 0);
    f.vp.setScrolling(false);
    f.paintPages(0, 2);
    QCOMPARE(req.count(), 3);

    Fixture g;
    QSignalSpy req2(&g.vp, &PDFViewport::sigRenderRequest);
    g.vp.setPaintReady(false);
    g.paintPages(0, 0);
    g.vp.setScrollAnimating(true);
    g.vp.setPaintReady(true);
    g.paintPages(0, 0);
    QCOMPARE(req2.count(), 0);
    g.vp.setScrollAnimating(false);
    g.paintPages(0, 0);
    QCOMPARE(req2.count(), 1);
}

void TestPdfViewport::answerChecks_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("paint");
    QTest::addColumn<int>("genDelta");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("stored");
    QTest::newRow("fitting answer") << 3 << 3 << 0 << QSize(100, 100) << true;
    QTest::newRow("older generation") << 3 << 3 << -1 << QSize(100, 100) << false;
    QTest::newRow("paint index -1") << 3 << -1 << 0 << QSize(100, 100) << false;
    QTest::newRow("paint index past the end") << 3 << 10 << 0 << QSize(100, 100) << false;
    QTest::newRow("paint slot of another page") << 3 << 4 << 0 << QSize(100, 100) << false;
    QTest::newRow("size changed while rendering") << 3 << 3 << 0 << QSize(90, 100) << false;
    QTest::newRow("null image") << 3 << 3 << 0 << QSize() << false;
}

void TestPdfViewport::answerChecks()
{
    QFETCH(int, page);
    QFETCH(int, paint);
    QFETCH(int, genDelta);
    QFETCH(QSize, size);
    QFETCH(bool, stored);
    Fixture f;
    f.paintPages(3, 3);
    QVERIFY(f.vp.pending().contains(3));
    QImage img;
    if (size.isValid()) {
        img = QImage(size, QImage::Format_ARGB32);
        img.fill(Qt::white);
    }
    QSignalSpy first(&f.vp, &PDFViewport::sigFirstRenderDone);
    f.vp.onPageReady(page, paint, f.vp.generation() + genDelta, img);
    QCOMPARE(f.vp.images().contains(page), stored);
    QCOMPARE(first.count(), stored ? 1 : 0);
    // The outstanding entry goes whenever the answer is of its generation, so the next paint asks again.
    QCOMPARE(f.vp.pending().contains(3), genDelta != 0);
    if (stored) {
        f.paintPages(3, 3);
        QVERIFY(f.vp.drawnRects().contains(3));
    }
}

void TestPdfViewport::cacheKeepsVisiblePages()
{
    Fixture f;
    QCOMPARE(int(f.vp.style().cacheCount), 6);
    // Seven pages on screen: the seventh store evicts nothing.
    f.paintPages(0, 6);
    for (int p = 0; p <= 6; ++p) {
        f.deliver(p);
        f.paintPages(0, 6);
    }
    QCOMPARE(cachedPages(f.vp), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    // The view moves to page 8: the next store evicts hidden pages, lowest first, until the limits hold.
    f.paintPages(8, 8);
    f.deliver(8);
    QCOMPARE(cachedPages(f.vp), (QList<int>{2, 3, 4, 5, 6, 8}));
    QCOMPARE(f.vp.cachedBytes(), 6 * qint64(100 * 4 * 100));
}

void TestPdfViewport::cacheEvictsLowestHiddenFirst()
{
    Fixture f;
    f.paintPages(0, 9);
    for (int p = 1; p <= 6; ++p)
        f.deliver(p);
    QCOMPARE(cachedPages(f.vp), (QList<int>{1, 2, 3, 4, 5, 6}));
    f.paintPages(5, 5);
    QCOMPARE(f.vp.drawnRects().keys(), QList<int>{5});
    f.vp.onPageReady(9, 9, f.vp.generation(), f.image(9));
    QCOMPARE(cachedPages(f.vp), (QList<int>{2, 3, 4, 5, 6, 9}));
}

void TestPdfViewport::cacheBudgetWithVisiblePages()
{
    Fixture f;
    const qint64 one = 100 * 4 * 100;
    f.vp.style().cacheBudget = 3 * one;
    f.paintPages(0, 4);
    for (int p = 0; p <= 4; ++p) {
        f.deliver(p);
        f.paintPages(0, 4);
    }
    // Five visible pages stay although they exceed the budget.
    QCOMPARE(cachedPages(f.vp).size(), 5);
    QCOMPARE(f.vp.cachedBytes(), 5 * one);
    f.paintPages(9, 9);
    f.deliver(9);
    QVERIFY(f.vp.cachedBytes() <= 3 * one);
    QVERIFY(f.vp.images().contains(9));
}

void TestPdfViewport::rotationAndStyleEmptyCache()
{
    Fixture f;
    f.paintPages(0, 1);
    f.deliver(0);
    f.deliver(1);
    QCOMPARE(f.vp.images().size(), 2);
    QSignalSpy gen(&f.vp, &PDFViewport::sigGenerationChanged);
    f.vp.onStyleChanged();
    QCOMPARE(gen.count(), 1);
    QVERIFY(f.vp.images().isEmpty());
    QCOMPARE(f.vp.cachedBytes(), qint64(0));

    f.paintPages(0, 0);
    f.deliver(0);
    QCOMPARE(f.vp.images().size(), 1);
    f.vp.transform().rotate = 90;
    f.vp.onTransformChanged();
    QVERIFY(f.vp.images().isEmpty());
}

void TestPdfViewport::zoomKeepsImagesWithinTolerance()
{
    Fixture f;
    f.paintPages(0, 0);
    f.deliver(0);
    f.vp.transform().scale = 1.2; // images 100 wide against 120: ratio 0.83, kept
    f.vp.onTransformChanged();
    QVERIFY(f.vp.images().contains(0));
    // Kept, but not drawn: only an image of the exact placed size is drawn, and the page is asked again.
    f.vp.resize(f.vp.minimumSize());
    QSignalSpy req(&f.vp, &PDFViewport::sigRenderRequest);
    f.paintPages(0, 0);
    QCOMPARE(req.count(), 1);
    QVERIFY(!f.vp.drawnRects().contains(0));
    f.vp.transform().scale = 2.0; // ratio 0.5: dropped
    f.vp.onTransformChanged();
    QVERIFY(!f.vp.images().contains(0));
}

void TestPdfViewport::hitTests()
{
    Fixture f(4, 2);
    // Double layout: page 0 alone right, pages 1 and 2 side by side, page 3 alone left.
    const auto& geos = f.vp.geos();
    QCOMPARE(geos.size(), 4);
    const QRectF r1 = f.vp.geoRect(geos[1]);
    const QRectF r2 = f.vp.geoRect(geos[2]);
    QCOMPARE(f.vp.geoIndexAt(r1.center()), 1);
    QCOMPARE(f.vp.geoIndexAt(r2.center()), 2);
    const QPointF gap((r1.right() + r2.left()) / 2, r1.center().y());
    QCOMPARE(f.vp.geoIndexAt(gap), -1);
    QCOMPARE(f.vp.geoIndexAt(QPointF(r1.center().x(), r1.top() - 2)), -1);
    // pageAt hits only pages drawn with an image in the last paint.
    QCOMPARE(f.vp.pageAt(r1.center()), -1);
    QCOMPARE(f.vp.firstGeoIndexAt(int(r1.top() - 2)), 1);
    QCOMPARE(f.vp.rowIndexAt(0), -1);
    QCOMPARE(f.vp.rowPageSize(1), QSize(100, 100));
}

void TestPdfViewport::linksAskedOncePerGeneration()
{
    Fixture f;
    QSignalSpy ask(&f.vp, &PDFViewport::sigLinksRequest);
    QSignalSpy changed(&f.vp, &PDFViewport::sigLinksChanged);
    const QRectF page2 = f.vp.geoRect(f.vp.geos()[2]);
    const QPointF inside(page2.left() + 15, page2.top() + 15);
    QCOMPARE(f.vp.linkAt(inside).kind, 0);
    QCOMPARE(f.vp.linkAt(inside).kind, 0);
    QCOMPARE(ask.count(), 1);
    QCOMPARE(ask.at(0).at(0).toInt(), 2);

    glim_pdf::PdfLink link;
    link.rect = QRectF(10, 10, 20, 20);
    link.kind = 2;
    link.page = 4;
    f.vp.onLinksReady(2, {link}, f.vp.generation() - 1); // stale: dropped
    QCOMPARE(changed.count(), 0);
    f.vp.onLinksReady(2, {link}, f.vp.generation());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.vp.linkAt(inside).page, 4);
    QCOMPARE(f.vp.linkAt(QPointF(page2.left() + 50, page2.top() + 50)).kind, 0);

    // A new generation forgets nothing stored but asks again for pages whose answer never came.
    QCOMPARE(f.vp.linkAt(f.vp.geoRect(f.vp.geos()[5]).center()).kind, 0);
    QCOMPARE(ask.count(), 2);
    f.vp.onStyleChanged();
    f.vp.linkAt(f.vp.geoRect(f.vp.geos()[5]).center());
    QCOMPARE(ask.count(), 3);
}

void TestPdfViewport::dividers_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("rotate");
    QTest::addColumn<int>("lines");
    QTest::newRow("solid, side by side: below rows only") << "solid_divider" << 0 << 1;
    QTest::newRow("solid, turned spread: also between stacked pages") << "solid_divider" << 90 << 2;
    QTest::newRow("dashed, turned spread") << "dashed_divider" << 90 << 2;
    QTest::newRow("unknown style draws nothing") << "zigzag" << 90 << 0;
    QTest::newRow("default draws nothing") << "default" << 0 << 0;
}

void TestPdfViewport::dividers()
{
    QFETCH(QString, style);
    QFETCH(int, rotate);
    QFETCH(int, lines);
    // Three pages in the double layout: page 0 alone, then pages 1 and 2.
    PDFViewport vp(QLatin1String("[vp.test]"));
    vp.style().background = QBrush(Qt::black);
    vp.style().shadowColor = QColor(255, 0, 0);
    vp.style().glyphSize = 0;
    vp.setPaintReady(false);
    vp.setPageGapMode(style);
    vp.transform().rotate = rotate;
    vp.setPageSizes(QList<QSize>(3, QSize(100, 60)));
    vp.setPagesPerRow(2);
    vp.onTransformChanged();
    vp.resize(vp.minimumSize());
    QImage image(vp.size(), QImage::Format_ARGB32);
    vp.render(&image);

    // Where a divider may lie: below each row, and in a turned spread at the lower edge of the upper page.
    const double gap = vp.transform().spacing;
    QList<double> candidates;
    for (const PageRow& row : vp.rows()) {
        candidates.append(row.top + row.height);
        if (rotate == 90)
            candidates.append(row.top + (row.height - gap) / 2);
    }
    const int cx = vp.width() / 2;
    auto redAround = [&](double y) {
        int best = 0;
        // A few pixels across, so that a dotted line shows one of its dots.
        for (int dy = 0; dy <= 1; ++dy) {
            for (int dx = -6; dx <= 6; ++dx) {
                const int py = int(y) + dy;
                if (py >= 0 && py < image.height())
                    best = std::max(best, qRed(image.pixel(cx + dx, py)));
            }
        }
        return best;
    };
    int found = 0;
    for (double y : candidates) {
        // A line lies in the gap below a page, where only the background is painted otherwise.
        if (redAround(y) > 20)
            ++found;
    }
    QCOMPARE(found, lines);
}

GLIM_TEST_CLASS(TestPdfViewport)
#include "tst_pdfviewport.moc"
