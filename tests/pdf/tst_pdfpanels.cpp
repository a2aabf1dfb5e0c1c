// The side panels and the overview: the thumbnail strip's layout, labels' hit band and minimap, the annotated-pages
// strip, the outline tree's bold path and pages, the overview grid and its keys, the annotation list reader, and the
// sidebar end to end with the real helper processes.

#include "viewers/pdf/overview/pdfoverviewview.h"
#include "viewers/pdf/overview/pdfoverviewviewport.h"
#include "viewers/pdf/pdfvar.h"
#include "viewers/pdf/sidebar/pdfoutline.h"
#include "viewers/pdf/sidebar/pdfsidebarwnd.h"
#include "viewers/pdf/sidebar/pdfview4annot.h"
#include "viewers/pdf/sidebar/pdfview4thumbnail.h"
#include "viewers/pdf/sidebar/pdfviewport4thumbnail.h"

#include "pdf/pdftestdocs.h"
#include "support/testsupport.h"
#include "support/workerthreads.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

Q_DECLARE_METATYPE(QList<int>)

namespace {
// A window whose layout keeps a view at the window's size (a relayout asks the view to adjust its size).
struct Host {
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);

    explicit Host(QWidget* view, QSize size)
    {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(size);
    }
};
} // namespace

class TestPdfPanels : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // The render threads end after their widgets; one still logging as the next row starts races the test logger.
    void cleanup() { QCOMPARE(glimtest::workerThreadsLeft(), 0); }
    void annotationList_data();
    void annotationList();
    void minimapRect_data();
    void minimapRect();
    void thumbnailStrip();
    void annotStripOrder_data();
    void annotStripOrder();
    void outlineTree();
    void overviewColumns_data();
    void overviewColumns();
    void overviewKeys_data();
    void overviewKeys();
    void overviewZoomLevels();
    void sidebarEndToEnd();
    void sidebarBadFile_data();
    void sidebarBadFile();
    void sidebarAnnotatedPages_data();
    void sidebarAnnotatedPages();
};

void TestPdfPanels::initTestCase()
{
    glim_pdf::registerPdfMetaTypes();
    glim_pdf::color::buildColorTable(0);
}

void TestPdfPanels::annotationList_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<int>>("pages");
    QTest::newRow("lines") << QByteArray("1\n3\n") << QList<int>{1, 3};
    QTest::newRow("crlf, blanks, a letter") << QByteArray("3\r\n\r\n  7  \r\nx\r\n") << QList<int>{3, 7};
    QTest::newRow("negative and overflow") << QByteArray("-1\n99999999999999\n2") << QList<int>{2};
    QTest::newRow("empty") << QByteArray() << QList<int>{};
}

void TestPdfPanels::annotationList()
{
    QFETCH(QByteArray, data);
    QFETCH(QList<int>, pages);
    QCOMPARE(parseAnnotatedPages(data), pages);
}

void TestPdfPanels::minimapRect_data()
{
    QTest::addColumn<int>("rotate");
    QTest::addColumn<QRectF>("expected");
    // Page shown 200 x 100 (turned: 100 x 200 unturned), visible part (20, 10, 50, 40), thumbnail 100 x 200 at 0.
    QTest::newRow("0") << 0 << QRectF(20, 10, 50, 40);
    QTest::newRow("90") << 90 << QRectF(10, 130, 40, 50);
    QTest::newRow("180") << 180 << QRectF(130, 50, 50, 40);
    QTest::newRow("270") << 270 << QRectF(50, 20, 40, 50);
    QTest::newRow("45") << 45 << QRectF();
}

void TestPdfPanels::minimapRect()
{
    QFETCH(int, rotate);
    QFETCH(QRectF, expected);
    VisiblePageRegion region{0, QRectF(20, 10, 50, 40), QSizeF(200, 100), rotate};
    const bool quarter = rotate == 90 || rotate == 270;
    // The thumbnail at the reference size, so that the mapping is visible unscaled.
    const QRectF thumb(0, 0, quarter ? 100 : 200, quarter ? 200 : 100);
    const QRectF got = PDFViewport4Thumbnail::minimapRect(region, thumb);
    if (expected.isNull()) {
        QVERIFY(got.isNull());
        return;
    }
    QCOMPARE(got, expected.intersected(thumb));
}

void TestPdfPanels::thumbnailStrip()
{
    auto* viewPtr = new PDFView4Thumbnail(0, 250);
    PDFView4Thumbnail& view = *viewPtr;
    Host host(viewPtr, QSize(250, 400));
    view.setPageSizes(QList<QSize>(5, QSize(600, 800)));
    auto* vp = qobject_cast<PDFViewport4Thumbnail*>(view.pdfViewport());
    QVERIFY(vp);
    QCOMPARE(vp->geos().size(), 0); // nothing placed before the width is known
    host.window.show();
    QTRY_COMPARE_WITH_TIMEOUT(vp->pageWidth(), 137, 10000);
    QCOMPARE(view.transform().devicePixelRatio, 1.0);
    QCOMPARE(vp->geos().size(), 5);
    QCOMPARE(vp->geos()[0].size, QSize(137, 182));
    QCOMPARE(vp->kind(), PdfViewportKind::Thumbnail);
    QVERIFY(vp->renderServer());
    QCOMPARE(vp->serverName(), QStringLiteral("Glim_PDFServer_Thumbnail_%1_0").arg(QCoreApplication::applicationPid()));

    // A click anywhere across a page's band (its number label included) selects it; the gap keeps the selection.
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    QSignalSpy selected(&view, &PDFView::sigSelectedChanged);
    const auto& g1 = vp->geos()[1];
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(vp->width() - 5, int(g1.top + 5)));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(view.selectedPage(), 1);
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(20, int(g1.top + g1.size.height() + 4)));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(view.selectedPage(), 1);

    view.selectPage(-1);
    view.selectPage(1);
    QCOMPARE(view.selectedPage(), 1);
    view.selectPage(3);
    QCOMPARE(view.selectedPage(), 3);
    QCOMPARE(selected.count(), 1); // selection from the viewer sends nothing

    // The page width and the pixel ratio follow the width; a width whose 0.55 share truncates to the same page
    // width changes nothing.
    host.window.resize(300, 400);
    QTRY_COMPARE_WITH_TIMEOUT(vp->pageWidth(), 165, 10000);
    QCOMPARE(view.transform().devicePixelRatio, 300.0 / 250.0);
    QSignalSpy gen(vp, &PDFViewport::sigGenerationChanged);
    host.window.resize(301, 400);
    QTRY_COMPARE_WITH_TIMEOUT(view.width(), 301, 10000);
    view.adjustToWidth();
    QCOMPARE(gen.count(), 0);
    QCOMPARE(vp->pageWidth(), 165);
}

void TestPdfPanels::annotStripOrder_data()
{
    QTest::addColumn<QList<int>>("pages");
    QTest::newRow("ascending") << QList<int>{4, 9};
    QTest::newRow("given order") << QList<int>{9, 4};
}

void TestPdfPanels::annotStripOrder()
{
    QFETCH(QList<int>, pages);
    auto* viewPtr = new PDFView4Annot(pages, 2, 250);
    PDFView4Annot& view = *viewPtr;
    Host host(viewPtr, QSize(250, 600));
    QCOMPARE(view.style().annotations, true);
    view.setPageSizes(QList<QSize>(12, QSize(600, 800)));
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    QTRY_COMPARE_WITH_TIMEOUT(view.pdfViewport()->geos().size(), 2, 10000);
    auto* vp = qobject_cast<PDFViewport4Annot*>(view.pdfViewport());
    QVERIFY(vp);
    QCOMPARE(vp->kind(), PdfViewportKind::Annot);
    QVERIFY(vp->serverName().startsWith(QStringLiteral("Glim_PDFServer_Annot_")));
    QVERIFY(vp->serverName().endsWith(QStringLiteral("_2")));
    QCOMPARE(vp->geos().size(), 2);
    QCOMPARE(vp->geos()[0].index, pages[0]);
    QCOMPARE(vp->geos()[1].index, pages[1]);
    QSignalSpy selected(&view, &PDFView::sigSelectedChanged);
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(10, int(vp->geos()[1].top + 10)));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toInt(), pages[1]);
}

void TestPdfPanels::outlineTree()
{
    PdfBookmarkNode third{QStringLiteral("Third level"), 99, {}};
    PdfBookmarkNode second{QStringLiteral("Second"), 7, {third}};
    PdfBookmarkNode first{QStringLiteral("First"), 0, {second}};
    PdfBookmarkNode noPage{QStringLiteral("No page"), -1, {}};
    PDFOutline tree;
    QSignalSpy clicked(&tree, &PDFOutline::sigNewPageClicked);
    tree.setBookmarks({first, noPage});
    tree.resize(250, 300);
    tree.show();
    auto* delegate = tree.findChild<Delegate4Outline*>();
    QVERIFY(delegate);
    QCOMPARE(delegate->pageLabel(), QStringLiteral("100"));
    QCOMPARE(tree.itemModel()->rowCount(), 2);

    QStandardItem* top = tree.itemModel()->item(0);
    QStandardItem* mid = top->child(0);
    QStandardItem* leaf = mid->child(0);
    QVERIFY(tree.isExpanded(mid->index()));
    tree.selectionModel()->select(leaf->index(), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), 99);
    QVERIFY(top->data(PdfBookmarkRole::SelectedPathRole).toBool());
    QVERIFY(mid->data(PdfBookmarkRole::SelectedPathRole).toBool());
    QVERIFY(!leaf->data(PdfBookmarkRole::SelectedPathRole).toBool());

    tree.syncCurPage(99); // the entry's own page keeps the selection
    QCOMPARE(tree.selectionModel()->selectedIndexes().size(), 1);
    tree.syncCurPage(3); // any other page clears it and the bold path, and sends nothing
    QVERIFY(tree.selectionModel()->selectedIndexes().isEmpty());
    QVERIFY(!top->data(PdfBookmarkRole::SelectedPathRole).toBool());
    QCOMPARE(clicked.count(), 1);

    tree.selectionModel()->select(tree.itemModel()->item(1)->index(), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(clicked.last().at(0).toInt(), -1);

    tree.updateDPR(2.0);
    QCOMPARE(tree.indentation(), 32);
    QCOMPARE(delegate->verticalPadding(), 14.0);
    QCOMPARE(delegate->horizontalPadding(), 24.0);
    QCOMPARE(delegate->rowFont(&tree).pixelSize(), 24);

    // A bold title that needs more lines than the normal one is cut with "...".
    QFont normal = delegate->rowFont(&tree);
    const QString longTitle = QStringLiteral("Wwwwwwww wwwwwwww wwwwwwww wwwwwwww wwwwwwww wwwwwwww wwwwwwww");
    QFont bold = normal;
    bold.setBold(true);
    const int width = int(QFontMetricsF(normal).horizontalAdvance(longTitle) / 2.0);
    const QString fitted = delegate->fitBoldTitle(longTitle, width, normal);
    auto lines = [width](const QFont& f, const QString& t) {
        const QFontMetricsF fm(f);
        return qRound(fm.boundingRect(QRectF(0, 0, width, 9999), Qt::AlignLeft | Qt::TextWordWrap, t).height() /
                      fm.lineSpacing());
    };
    QVERIFY(lines(bold, fitted) <= lines(normal, longTitle));
    if (lines(bold, longTitle) > lines(normal, longTitle))
        QVERIFY(fitted.endsWith(QStringLiteral("...")));
}

void TestPdfPanels::overviewColumns_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("parentWidth");
    QTest::addColumn<int>("columns");
    QTest::newRow("700 pixels: 3") << 20 << 700 << 3;
    QTest::newRow("never more than pages") << 2 << 2000 << 2;
    QTest::newRow("narrower than a cell: 1") << 20 << 100 << 1;
}

void TestPdfPanels::overviewColumns()
{
    QFETCH(int, pages);
    QFETCH(int, parentWidth);
    QFETCH(int, columns);
    QWidget parent;
    parent.resize(parentWidth, 500);
    auto* vp = new PDFOverviewViewport(0, &parent);
    vp->setDevicePixelRatio(1.0);
    vp->setPageSizes(QList<QSize>(pages, QSize(600, 800)));
    QCOMPARE(vp->cellWidth(), 160);
    QVERIFY(qAbs(vp->gap() - 16.0) < 1e-9);
    QCOMPARE(vp->columns(), columns);
    QCOMPARE(vp->geos()[0].size.width(), 160);

    // The same list again places nothing; a different one does.
    QSignalSpy gen(vp, &PDFViewport::sigGenerationChanged);
    vp->setPageSizes(QList<QSize>(pages, QSize(600, 800)));
    QCOMPARE(gen.count(), 0);
    vp->setPageSizes(QList<QSize>(pages + 1, QSize(600, 800)));
    QCOMPARE(gen.count(), 1);
}

void TestPdfPanels::overviewKeys_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("up from 9") << 9 << int(Qt::Key_Up) << 5;
    QTest::newRow("down on the last row") << 9 << int(Qt::Key_Down) << 9;
    QTest::newRow("right at the end") << 9 << int(Qt::Key_Right) << 9;
    QTest::newRow("down from 1") << 1 << int(Qt::Key_Down) << 5;
    QTest::newRow("down from 5") << 5 << int(Qt::Key_Down) << 9;
    QTest::newRow("left from 0") << 0 << int(Qt::Key_Left) << 0;
    QTest::newRow("home") << 6 << int(Qt::Key_Home) << 0;
    QTest::newRow("end") << 2 << int(Qt::Key_End) << 9;
    QTest::newRow("page down, one row a screen") << 1 << int(Qt::Key_PageDown) << 5;
}

void TestPdfPanels::overviewKeys()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, expected);
    auto* viewPtr = new PDFOverviewView(0);
    PDFOverviewView& view = *viewPtr;
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Four columns: (width - 16) / 176 between 4 and 5.
    Host host(viewPtr, QSize(800 + view.verticalScrollBar()->sizeHint().width(), 400));
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    view.setPageSizes(QList<QSize>(10, QSize(600, 800)));
    QTRY_COMPARE_WITH_TIMEOUT(view.columnCount(), 4, 10000);
    view.setCurrentPage(start);
    QTest::keyClick(&view, Qt::Key(key));
    QCOMPARE(view.currentPage(), expected);

    QSignalSpy activated(&view, &PDFOverviewView::sigPageActivated);
    QTest::keyClick(&view, Qt::Key_Return);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).toInt(), expected);
}

void TestPdfPanels::overviewZoomLevels()
{
    auto* viewPtr = new PDFOverviewView(1);
    PDFOverviewView& view = *viewPtr;
    Host host(viewPtr, QSize(600, 400));
    host.window.show();
    view.setPageSizes(QList<QSize>(30, QSize(600, 800)));
    QCOMPARE(view.zoomLevel(), 5);
    auto* toolbar = view.toolbar();
    QVERIFY(toolbar);
    for (int i = 0; i < 8; ++i)
        view.zoomInStep();
    QCOMPARE(view.zoomLevel(), 10);
    QVERIFY(!toolbar->zoomInButton()->isEnabled());
    QVERIFY(toolbar->zoomOutButton()->isEnabled());
    QCOMPARE(view.overviewViewport()->cellWidth(), 240);
    QTest::keyClick(&view, Qt::Key_Plus);
    QCOMPARE(view.zoomLevel(), 10);
    for (int i = 0; i < 12; ++i)
        view.zoomOutStep();
    QCOMPARE(view.zoomLevel(), 0);
    QVERIFY(!toolbar->zoomOutButton()->isEnabled());
    // A new file starts at level 5 again.
    view.loadFile(pdftest::doc(QStringLiteral("outline")), QString());
    QCOMPARE(view.zoomLevel(), 5);
    QCOMPARE(view.overviewViewport()->zoom(), 1.0);
    QSignalSpy close(&view, &PDFOverviewView::sigRequestClose);
    toolbar->backButton()->click();
    QCOMPARE(close.count(), 1);
}

void TestPdfPanels::sidebarEndToEnd()
{
    const QString path = pdftest::doc(QStringLiteral("outline"));
    PDFSidebarWnd sidebar(0, path, QString());
    // Never shown: nothing loads, the tab is the outline page, the scroll getters give the stored values.
    sidebar.restoreState(0, 0.25, 0.5, 0.75, false, QList<QSize>(3, QSize(612, 792)));
    QCOMPARE(int(sidebar.currentTabType()), 2);
    QCOMPARE(sidebar.thumbnailScrollPos(), 0.25);
    QCOMPARE(sidebar.outlineScrollPos(), 0.5);
    QCOMPARE(sidebar.annotScrollPos(), 0.75);
    QVERIFY(!sidebar.thumbnailView());

    QSignalSpy loaded(&sidebar, &PDFSidebarWnd::sigThumbnailLoaded);
    QSignalSpy tabs(&sidebar, &PDFSidebarWnd::sigSidebarTabChanged);
    QSignalSpy pages(&sidebar, &PDFSidebarWnd::sigSwitchPage);
    sidebar.resize(250, 500);
    sidebar.show();
    QVERIFY(sidebar.thumbnailView());
    QVERIFY(loaded.wait(30000) || loaded.count() > 0);
    // The outline arrives from the thumbnail view's helper, and with tab type 0 the panel moves to it.
    QTRY_VERIFY_WITH_TIMEOUT(sidebar.outlineTree() != nullptr, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(int(sidebar.currentTabType()), 2, 10000);
    QVERIFY(sidebar.navButton(PdfSidebarTab::Outline)->isVisible());
    QVERIFY(!tabs.isEmpty());
    PDFOutline* tree = sidebar.outlineTree();
    QCOMPARE(tree->itemModel()->rowCount(), 3);

    QStandardItem* intro = tree->itemModel()->item(0);
    tree->selectionModel()->select(intro->child(0)->index(), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(pages.count(), 1);
    QCOMPARE(pages.at(0).at(0).toInt(), 1);

    // The thumbnails render through their own helper: images arrive for the visible pages.
    sidebar.navButton(PdfSidebarTab::Thumbnails)->click();
    QCOMPARE(int(sidebar.currentTabType()), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!sidebar.thumbnailView()->pdfViewport()->images().isEmpty(), 30000);

    // An unchecked toggle from the group changes nothing.
    const int before = tabs.count();
    sidebar.onNavBtnToggled(-2, false);
    QCOMPARE(tabs.count(), before + 1); // not from the group: the icons and widths refresh and the tab is reported
    sidebar.onCurPageChanged(2);
    QCOMPARE(sidebar.thumbnailView()->selectedPage(), 2);
    QVERIFY(tree->selectionModel()->selectedIndexes().isEmpty());
}

void TestPdfPanels::sidebarBadFile_data()
{
    QTest::addColumn<QString>("doc");
    QTest::newRow("garbage") << "garbage";
    QTest::newRow("empty") << "empty";
    QTest::newRow("missing") << "";
}

void TestPdfPanels::sidebarBadFile()
{
    QFETCH(QString, doc);
    const QString path = doc.isEmpty() ? pdftest::docDir() + QStringLiteral("/no-such-file.pdf") : pdftest::doc(doc);
    PDFSidebarWnd sidebar(2, path, QString());
    sidebar.restoreState(0, 0, 0, 0, false, QList<QSize>(3, QSize(612, 792)));
    QSignalSpy loaded(&sidebar, &PDFSidebarWnd::sigThumbnailLoaded);
    sidebar.resize(250, 500);
    sidebar.show();
    // The helper starts (one ready report), then fails before it connects (a second one); the strip is shown all
    // the same and nothing else appears.
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() >= 2, 30000);
    QVERIFY(sidebar.thumbnailView()->isVisible());
    QVERIFY(!sidebar.outlineTree());
    QVERIFY(!sidebar.annotView());
    QVERIFY(!sidebar.navButton(PdfSidebarTab::Annotated)->isVisible());
}

void TestPdfPanels::sidebarAnnotatedPages_data()
{
    QTest::addColumn<int>("knownPages");
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("all pages known") << 4 << QList<int>{1, 3};
    // Indices past the pages the viewer knows are dropped rather than placed as empty pages.
    QTest::newRow("fewer pages known") << 2 << QList<int>{1};
}

void TestPdfPanels::sidebarAnnotatedPages()
{
    QFETCH(int, knownPages);
    QFETCH(QList<int>, shown);
    const QString path = pdftest::doc(QStringLiteral("annots"));
    PDFSidebarWnd sidebar(1, path, QString());
    sidebar.restoreState(3, 0, 0, 0, false, QList<QSize>(knownPages, QSize(612, 792)));
    sidebar.resize(250, 500);
    sidebar.show();
    QTRY_VERIFY_WITH_TIMEOUT(sidebar.annotView() != nullptr, 30000);
    auto* vp = qobject_cast<PDFViewport4Annot*>(sidebar.annotView()->pdfViewport());
    QVERIFY(vp);
    QCOMPARE(vp->pages(), shown);
    // Stored tab type 3: the panel moves to the annotated pages once they are shown.
    QTRY_COMPARE_WITH_TIMEOUT(int(sidebar.currentTabType()), 3, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!vp->images().isEmpty(), 30000);
    // The document has no outline: its button stays hidden.
    QTRY_VERIFY_WITH_TIMEOUT(!sidebar.navButton(PdfSidebarTab::Outline)->isVisible(), 10000);
}

GLIM_TEST_CLASS(TestPdfPanels)
#include "tst_pdfpanels.moc"
