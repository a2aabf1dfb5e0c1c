// The page view: zoom clamping and steps, the wheel zoom burst, fit modes, rotation, page scrolling and the current
// page, and the mouse: clicks that select, links that activate, drags that scroll.

#include "viewers/pdf/pdfview/pdfview.h"

#include "support/testsupport.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The view in a window of its own whose layout keeps the view's size (a relayout asks the view to adjust its size).
struct Host {
    QWidget window;
    PDFView* view = nullptr;
};

std::unique_ptr<Host> makeView(int pages, QSize page = QSize(600, 800), QSize window = QSize(500, 400))
{
    auto host = std::make_unique<Host>();
    auto* layout = new QVBoxLayout(&host->window);
    layout->setContentsMargins(0, 0, 0, 0);
    host->view = new PDFView(QLatin1String("[v]"));
    layout->addWidget(host->view);
    host->window.resize(window);
    host->window.show();
    host->view->setPageSizes(QList<QSize>(pages, page));
    return host;
}

void ctrlWheel(PDFView* view, int dy)
{
    const QPointF pos = view->viewport()->rect().center();
    QWheelEvent ev(pos, view->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::ControlModifier,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->viewport(), &ev);
}

} // namespace

class TestPdfView : public QObject {
    Q_OBJECT
private slots:
    void zoomClampsAndSteps_data();
    void zoomClampsAndSteps();
    void wheelBurstReturnsToItsPosition();
    void wheelAtLimitDoesNothing();
    void fitModes();
    void rotation();
    void pageScrollingAndCurrentPage();
    void clicksSelectAndActivateLinks();
    void linkToolTips_data();
    void linkToolTips();
};

void TestPdfView::zoomClampsAndSteps_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<double>("arg");
    QTest::addColumn<double>("expected");
    QTest::addColumn<int>("emitted");
    QTest::newRow("above the range") << "scale" << 7.0 << 6.0 << 1;
    QTest::newRow("below the range") << "scale" << 0.05 << 0.1 << 1;
    QTest::newRow("same scale") << "scale" << 1.0 << 1.0 << 0;
    QTest::newRow("zoom in 0 steps") << "in" << 0.0 << 1.0 << 0;
    QTest::newRow("zoom out -2 steps") << "out" << -2.0 << 1.0 << 0;
    QTest::newRow("zoom in 2 steps") << "in" << 2.0 << 1.21 << 1;
    QTest::newRow("zoom out 1 step") << "out" << 1.0 << 0.9 << 1;
}

void TestPdfView::zoomClampsAndSteps()
{
    QFETCH(QString, op);
    QFETCH(double, arg);
    QFETCH(double, expected);
    QFETCH(int, emitted);
    auto viewHost = makeView(3);
    PDFView* view = viewHost->view;
    QSignalSpy zoomed(view, &PDFView::sigZoomedByWheel);
    QSignalSpy gen(view->pdfViewport(), &PDFViewport::sigGenerationChanged);
    if (op == "scale")
        view->setScale(arg);
    else if (op == "in")
        view->zoomIn(int(arg));
    else
        view->zoomOut(int(arg));
    QVERIFY(qAbs(view->scale() - expected) < 1e-9);
    QCOMPARE(zoomed.count(), emitted);
    QCOMPARE(gen.count(), emitted); // a relayout only when the scale changed
}

void TestPdfView::wheelBurstReturnsToItsPosition()
{
    auto viewHost = makeView(10);
    PDFView* view = viewHost->view;
    QScrollBar* bar = view->verticalScrollBar();
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, 10000);
    bar->setValue(bar->maximum() / 2);
    const double ratio = double(bar->value()) / bar->maximum();
    QSignalSpy zoomed(view, &PDFView::sigZoomedByWheel);
    for (int i = 0; i < 5; ++i)
        ctrlWheel(view, 120);
    QCOMPARE(zoomed.count(), 5);
    QVERIFY(qAbs(view->scale() - 1.61051) < 1e-6);
    QVERIFY(view->pdfViewport()->isZooming());
    // The burst settles: zooming ends and the position is the fraction it had before the burst.
    QTRY_VERIFY_WITH_TIMEOUT(!view->pdfViewport()->isZooming(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(double(bar->value()) / bar->maximum() - ratio) < 0.01, 10000);
}

void TestPdfView::wheelAtLimitDoesNothing()
{
    auto viewHost = makeView(2);
    PDFView* view = viewHost->view;
    view->setScale(6.0);
    QSignalSpy zoomed(view, &PDFView::sigZoomedByWheel);
    ctrlWheel(view, 120);
    QCOMPARE(zoomed.count(), 0);
    QVERIFY(!view->isZoomDebouncing());
    ctrlWheel(view, 0); // no vertical delta: logged, nothing else
    QCOMPARE(zoomed.count(), 0);
    QCOMPARE(view->scale(), 6.0);
}

void TestPdfView::fitModes()
{
    // No pages: fit width is skipped and the scale stays.
    auto emptyHost = makeView(0);
    PDFView* empty = emptyHost->view;
    empty->fitWndWidth();
    QCOMPARE(empty->scale(), 1.0);

    auto viewHost = makeView(4, QSize(600, 800), QSize(700, 500));
    PDFView* view = viewHost->view;
    // Fixed bars, so that the visible width does not change under the computation.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->fitWndWidth();
    const PdfViewTransform& t = view->transform();
    const QScrollBar* vbar = view->verticalScrollBar();
    const double available = view->viewport()->width() - (vbar->isVisible() ? vbar->width() : 0);
    // The scale fits the visible width at the time of the last computation.
    QVERIFY(qAbs(view->scale() - fitScale(available, 1, t.spacing, 600, 1.0)) < 1e-9);

    // Double layout turned by 90 degrees: one page per row and the largest page height.
    view->pdfViewport()->setPagesPerRow(2);
    view->rotateRight();
    view->fitWndWidth();
    const double available2 = view->viewport()->width() - (vbar->isVisible() ? vbar->width() : 0);
    QVERIFY(qAbs(view->scale() - fitScale(available2, 1, t.spacing, 800, 1.0)) < 1e-9);

    view->fitRealWidth();
    QCOMPARE(view->scale(), 1.0);
}

void TestPdfView::rotation()
{
    auto viewHost = makeView(2);
    PDFView* view = viewHost->view;
    view->rotateLeft();
    QCOMPARE(view->transform().rotate, 270);
    view->rotateRight();
    QCOMPARE(view->transform().rotate, 0);
    view->rotateRight();
    view->rotateRight();
    view->rotateRight();
    QCOMPARE(view->transform().rotate, 270);
    view->rotateRight();
    QCOMPARE(view->transform().rotate, 0);
}

void TestPdfView::pageScrollingAndCurrentPage()
{
    // A view without pages decides page 0 once.
    auto emptyHost = makeView(0);
    PDFView* empty = emptyHost->view;
    QSignalSpy emptySpy(empty, &PDFView::sigCurPageChanged);
    empty->updateCurPage();
    empty->updateCurPage();
    QCOMPARE(emptySpy.count(), 1);
    QCOMPARE(empty->curPage(), 0);

    auto viewHost = makeView(6);
    PDFView* view = viewHost->view;
    QScrollBar* bar = view->verticalScrollBar();
    QVERIFY(QTest::qWaitForWindowExposed(&viewHost->window));
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0 && bar->isVisible(), 10000);
    QSignalSpy cur(view, &PDFView::sigCurPageChanged);
    const int before = bar->value();
    view->gotoPage(6, false); // one past the last page: logged, no scroll
    QCOMPARE(bar->value(), before);
    view->gotoPage(3, false);
    QCOMPARE(bar->value(), int(view->pdfViewport()->geos()[3].top));
    QCOMPARE(view->curPage(), 3);

    // An animated centring decides the page when it ends; a second one stops the first without deciding.
    cur.clear();
    view->centerOnPage(0);
    QVERIFY(view->isScrollAnimationRunning());
    view->centerOnPage(5);
    QCOMPARE(cur.count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isScrollAnimationRunning(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(view->curPage(), 5, 10000);
    QCOMPARE(cur.count(), 1);

    // Visible regions: the bottom of one page and the top of the next.
    const auto& geos = view->pdfViewport()->geos();
    bar->setValue(int(geos[1].top + geos[1].size.height() - 100));
    const QList<VisiblePageRegion> regions = view->visiblePageRegions();
    QVERIFY(regions.size() >= 2);
    QCOMPARE(regions[0].page, 1);
    QVERIFY(regions[0].region.y() > 0);
    QCOMPARE(regions[1].page, 2);
    QCOMPARE(regions[1].region.y(), 0.0);
    QVERIFY(view->selectedImage().isNull());
}

void TestPdfView::clicksSelectAndActivateLinks()
{
    auto viewHost = makeView(3, QSize(300, 200), QSize(500, 700));
    PDFView* view = viewHost->view;
    PDFViewport* vp = view->pdfViewport();
    QVERIFY(QTest::qWaitForWindowExposed(&viewHost->window));
    const QRectF page1 = vp->geoRect(vp->geos()[1]);
    glim_pdf::PdfLink link;
    link.rect = QRectF(0, 0, 100, 100);
    link.kind = 2;
    link.page = 2;
    vp->linkAt(page1.center()); // asks for the page's links
    vp->onLinksReady(1, {link}, vp->generation());

    QSignalSpy activated(view, &PDFView::sigLinkActivated);
    QSignalSpy selected(view, &PDFView::sigSelectedChanged);
    const QPoint onLink = (page1.topLeft() + QPointF(20, 20)).toPoint();
    QTest::mousePress(vp, Qt::LeftButton, {}, onLink);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, onLink + QPoint(2, 1)); // 3 pixels: a click
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).value<glim_pdf::PdfLink>().page, 2);
    QCOMPARE(selected.count(), 0);

    // 4 pixels apart: no click, no link.
    QTest::mousePress(vp, Qt::LeftButton, {}, onLink);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, onLink + QPoint(2, 2));
    QCOMPARE(activated.count(), 1);

    // A release on a drawn page selects it; one in the gap between pages clears the selection.
    QImage img(vp->geos()[1].size, QImage::Format_ARGB32);
    img.fill(Qt::white);
    vp->onPageReady(1, 1, vp->generation(), img);
    vp->repaint();
    QTRY_VERIFY_WITH_TIMEOUT(vp->drawnRects().contains(1), 10000);
    const QPoint plain = (page1.bottomRight() - QPointF(20, 20)).toPoint();
    QTest::mouseClick(vp, Qt::RightButton, {}, plain);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(view->selectedPage(), 1);
    QTest::mouseClick(vp, Qt::LeftButton, {}, plain);
    QCOMPARE(selected.count(), 1); // the same page again: nothing
    const QPoint gap(int(page1.center().x()), int(page1.bottom() + 5));
    QTest::mouseClick(vp, Qt::LeftButton, {}, gap);
    QCOMPARE(selected.count(), 2);
    QCOMPARE(selected.last().at(0).toInt(), -1);
}

void TestPdfView::linkToolTips_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("text");
    QTest::newRow("address") << 1 << -1 << "https://example.org/";
    QTest::newRow("page") << 2 << 4 << "Page 5";
    QTest::newRow("page without target") << 2 << -1 << "";
    QTest::newRow("other file") << 3 << -1 << "";
    QTest::newRow("launch") << 4 << -1 << "";
}

void TestPdfView::linkToolTips()
{
    QFETCH(int, kind);
    QFETCH(int, page);
    QFETCH(QString, text);
    glim_pdf::PdfLink link;
    link.kind = kind;
    link.page = page;
    link.url = QStringLiteral("https://example.org/");
    QCOMPARE(linkToolTipText(link), text);
}

GLIM_TEST_CLASS(TestPdfView)
#include "tst_pdfview.moc"
