// The picture views without the shell: zoom-step parsing, zoom bounds, rescaling generations, the minimap's
// geometry, icon export names and the SVG size fallbacks.

#include "picturegui.h"

#include "viewers/picture/gif/imageview4animated.h"
#include "viewers/picture/imageview4ico.h"
#include "viewers/picture/imageviewer.h"
#include "viewers/picture/minimap4img.h"
#include "viewers/picture/raster/imageview4raster.h"
#include "viewers/picture/svg/imageview4svg.h"

#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Red rises from left to right and green from top to bottom while blue stays at 128, so
// neighbouring areas differ. The integer division keeps both channels below 255: at width 200 the
// last column gives 199 * 255 / 200 = 253. An empty size never enters the loops, so nothing is
// divided by zero.
QImage gradient(const QSize& size)
{
    // RGB32 stores one 32-bit value per pixel, which is what allows each scan line to be written
    // as an array of QRgb below.
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x * 255 / size.width(), y * 255 / size.height(), 128);
    }
    return img;
}

} // namespace

// Qt Test calls each slot once per row of the slot with the same name plus "_data". Views are
// built inside the slots, so none outlives its test, but the settings object is shared: a test
// that depends on a key has to write it first.
class PictureViewsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { picgui::settings(); }

    void zoomStepParsing_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("step");
        // The rows cover three outcomes: a value of one or less, or one that is no number, falls
        // back to 1.25; a value above the range ends at 4.0; anything else is used, even when
        // stored as text.
        QTest::newRow("default") << QVariant(1.25) << 1.25;
        QTest::newRow("below one") << QVariant(0.5) << 1.25;
        QTest::newRow("exactly one") << QVariant(1.0) << 1.25;
        QTest::newRow("too large") << QVariant(10.0) << 4.0;
        // 1.005 is above one, so it does not fall back to 1.25 like the row for 1.0, but it comes
        // out as 1.01, not as a step too small to notice.
        QTest::newRow("just above one") << QVariant(1.005) << 1.01;
        QTest::newRow("text") << QVariant(QStringLiteral("1.5")) << 1.5;
        QTest::newRow("garbage") << QVariant(QStringLiteral("fast")) << 1.25;
    }
    void zoomStepParsing()
    {
        QFETCH(QVariant, stored);
        QFETCH(double, step);
        // The value has to be stored before readContextData runs, because the step is copied into
        // the returned data at that moment.
        picgui::settings()->setIni(QStringLiteral("Image/zoom_step"), stored);
        QCOMPARE(ImageViewer::readContextData(true).zoomStep, step);
    }

    void wheelZoomSetting()
    {
        picgui::settings()->setIni(QStringLiteral("Image/wheel_action"), 1);
        // The data is read once, while the setting is 1, and is const. When the check below
        // answers differently after the setting changes, the answer can only come from the
        // callback looking again.
        const ImageView::ContextData d = ImageViewer::readContextData(false);
        QVERIFY(d.wheelZoomCheck());
        QVERIFY(!d.isMainWnd);
        // Asked anew at every call.
        picgui::settings()->setIni(QStringLiteral("Image/wheel_action"), 0);
        QVERIFY(!d.wheelZoomCheck());
    }

    void animatedZoomBound_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<double>("bound");
        // The bound limits the pixels of the zoomed frame to 67108864, and the square root turns
        // that area into a ratio per side. The result is then held between 1 and 20: 100 x 100
        // would allow about 81.9 and gets 20, full HD gets about 5.69, and 10000 x 10000 would get
        // about 0.82 and is raised to 1.
        QTest::newRow("small") << QSize(100, 100) << 20.0;
        QTest::newRow("full hd") << QSize(1920, 1080) << std::sqrt(67108864.0 / (1920.0 * 1080.0));
        QTest::newRow("huge") << QSize(10000, 10000) << 1.0;
        // A frame without area would put a zero under the division, so the upper bound is expected
        // here, as for an invalid size.
        QTest::newRow("empty") << QSize(0, 0) << 20.0;
        QTest::newRow("invalid") << QSize() << 20.0;
    }
    void animatedZoomBound()
    {
        QFETCH(QSize, frame);
        QFETCH(double, bound);
        QCOMPARE(ImageView4Animated::zoomBoundFor(frame), bound);
    }

    void sizeLine_data()
    {
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("line");
        // The percentage is the shown side over the picture's side, 1600 / 4000 = 40%. Precision
        // counts significant digits, not decimals: 1600 / 3000 at 4 gives 53.33, and trailing
        // zeros are not printed.
        QTest::newRow("raster 40%") << QSize(1600, 1200) << QSize(4000, 3000) << 4 << "1600×1200 (40%)";
        QTest::newRow("downscaled") << QSize(1600, 1200) << QSize(3000, 2250) << 4 << "1600×1200 (53.33%)";
        QTest::newRow("svg") << QSize(333, 333) << QSize(1000, 1000) << 6 << "333×333 (33.3%)";
        QTest::newRow("invalid shown") << QSize() << QSize(10, 10) << 4 << "kept";
        QTest::newRow("zero width") << QSize(10, 10) << QSize(0, 10) << 4 << "kept";
    }
    void sizeLine()
    {
        QFETCH(QSize, shown);
        QFETCH(QSize, picture);
        QFETCH(int, precision);
        QFETCH(QString, line);
        // The text starts out recognisable, so the rows with an invalid or zero size can prove
        // that formatSizeLine leaves its output alone when no ratio can be formed.
        QString out = QStringLiteral("kept");
        ImageViewer::formatSizeLine(shown, picture, quint16(precision), out);
        QCOMPARE(out, line);
    }

    // The name is built from the index plus one and the icon's size, so index 2 at 48 gives
    // "ico_3_48.png". A counter is appended only when that file exists, which is why the test
    // creates each proposed file before asking again.
    void icoExportNumbering()
    {
        QTemporaryDir dir(glimtest::privateRoot() + QStringLiteral("/exportXXXXXX"));
        const QString first = ImageView4Ico::exportPathFor(dir.path(), 2, 48);
        QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("ico_3_48.png"));
        // Opening the temporary QFile for writing creates an empty file, and its destructor closes
        // it at the end of the statement. The file's existence is all the next call needs.
        QFile(first).open(QIODevice::WriteOnly);
        QCOMPARE(QFileInfo(ImageView4Ico::exportPathFor(dir.path(), 2, 48)).fileName(),
                 QStringLiteral("ico_3_48_1.png"));
        QFile(dir.filePath(QStringLiteral("ico_3_48_1.png"))).open(QIODevice::WriteOnly);
        QCOMPARE(QFileInfo(ImageView4Ico::exportPathFor(dir.path(), 2, 48)).fileName(),
                 QStringLiteral("ico_3_48_2.png"));
        // Another index and size have no file in the directory yet, so the counter starts afresh
        // and the plain name is returned.
        QCOMPARE(QFileInfo(ImageView4Ico::exportPathFor(dir.path(), 0, 256)).fileName(),
                 QStringLiteral("ico_1_256.png"));
    }

    void svgSizeFallbacks_data()
    {
        QTest::addColumn<QSize>("rounded");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QSize>("size");
        // The order of preference is the rounded size, then the rectangle's size, then 512 x 512.
        // One zero side is enough to reject a candidate: 0 x 20 is passed over for the rectangle's
        // 3 x 20.
        QTest::newRow("own size") << QSize(30, 20) << QRect(0, 0, 30, 20) << QSize(30, 20);
        QTest::newRow("rounded to zero, rect kept") << QSize(0, 20) << QRect(0, 0, 3, 20) << QSize(3, 20);
        QTest::newRow("nothing usable") << QSize(0, 0) << QRect(0, 0, 0, 0) << QSize(512, 512);
        // A default QSize is -1 x -1 and a default QRect is empty, so neither counts as a size and
        // the fixed fallback applies.
        QTest::newRow("invalid") << QSize() << QRect() << QSize(512, 512);
    }
    void svgSizeFallbacks()
    {
        QFETCH(QSize, rounded);
        QFETCH(QRect, rect);
        QFETCH(QSize, size);
        QCOMPARE(ImageView4SVG::svgSizeFallback(rounded, rect), size);
    }

    // The same fallbacks seen through a real document: explicit width and height, then the view
    // box, then 512 x 512 when the document states neither.
    void svgViewSizes_data()
    {
        QTest::addColumn<QByteArray>("svg");
        QTest::addColumn<QSize>("size");
        QTest::newRow("width and height")
            << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='30' height='20'/>") << QSize(30, 20);
        QTest::newRow("view box only") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 64 32'/>")
                                       << QSize(64, 32);
        QTest::newRow("no size at all") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>") << QSize(512, 512);
    }
    void svgViewSizes()
    {
        QFETCH(QByteArray, svg);
        QFETCH(QSize, size);
        ImageView4SVG view(ImageView::ContextData{});
        view.resize(300, 300);
        // The view is never shown and nothing is waited for: both sizes and the item must be in
        // place as soon as loadSource returns.
        view.loadSource(picgui::svgSource(svg));
        QCOMPARE(view.svgSize(), size);
        QCOMPARE(view.pictureSize(), size);
        QVERIFY(view.svgItem());
    }

    void svgRenderSizes_data()
    {
        QTest::addColumn<QSizeF>("drawing");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("rendered");
        // The rendered size is the drawing times the scale, reduced evenly when the longer side
        // would pass 8192 so that the proportions stay. For example 2000 x 1000 at 10 would be
        // 20000 x 10000 and becomes 8192 x 4096.
        QTest::newRow("icon at 20") << QSizeF(24, 24) << 20.0 << QSize(480, 480);
        QTest::newRow("capped square") << QSizeF(1000, 1000) << 10.0 << QSize(8192, 8192);
        QTest::newRow("capped wide") << QSizeF(2000, 1000) << 10.0 << QSize(8192, 4096);
        QTest::newRow("capped tall") << QSizeF(1000, 4000) << 4.0 << QSize(2048, 8192);
        // 10 * 0.01 is a tenth of a pixel; each side is kept at one pixel or more, since an image
        // with a zero side would be null.
        QTest::newRow("tiny") << QSizeF(10, 10) << 0.01 << QSize(1, 1);
    }
    void svgRenderSizes()
    {
        QFETCH(QSizeF, drawing);
        QFETCH(double, scale);
        QFETCH(QSize, rendered);
        QCOMPARE(GraphicsSvgItemWithBg::renderSizeFor(drawing, scale), rendered);
    }

    void svgZoomRendersOffThread()
    {
        // A zoom step only asks for a rendering of what is on screen: the item keeps drawing its last one until the
        // new one arrives.
        ImageView4SVG view(ImageView::ContextData{});
        view.resize(400, 400);
        // The window is shown and exposed before the picture is loaded, so the fit is computed
        // from the real viewport: 400 / 100 gives the ratio 4.0 checked below.
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.loadSource(picgui::svgSource(QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='100' "
                                                        "height='100'><circle cx='50' cy='50' r='40'/></svg>")));
        GraphicsSvgItemWithBg* item = view.svgItem();
        QVERIFY(item);
        QTRY_VERIFY_WITH_TIMEOUT(!item->cachedImage().isNull() && !item->isRenderBusy(), 20000);
        // Fitted into the window: the whole drawing, at the shown size.
        QCOMPARE(view.zoomRatio(), 4.0);
        // The cached rectangle is in the drawing's own units, 0 to 100, while the cached image is
        // in pixels. At ratio 4 the same area is therefore 100 units wide and 400 pixels wide.
        QCOMPARE(item->cachedRect(), QRectF(0, 0, 100, 100));
        QCOMPARE(item->cachedImage().size(), QSize(400, 400));
        // Zoomed to 20: 2000 x 2000 in all, of which only the screen and a margin are rendered.
        for (int i = 0; i < 10; ++i)
            view.onZoomIn();
        QCOMPARE(view.zoomRatio(), 20.0);
        // Being idle is not enough, as a rendering for one of the earlier steps could be the one
        // that finished. The scale of the picture held by the item has to match as well.
        QTRY_VERIFY_WITH_TIMEOUT(!item->isRenderBusy() && qFuzzyCompare(item->renderedScale(), 20.0), 20000);
        QVERIFY(item->cachedImage().width() <= 802 && item->cachedImage().height() <= 802);
        // The scene is measured in zoomed pixels, up to 2000, so the visible centre is divided by
        // 20 to get back to the drawing's units before it is compared with the cached rectangle.
        // Intersecting first drops any part of the viewport outside the picture.
        QVERIFY(item->cachedRect().contains(
            view.mapToScene(view.viewport()->rect()).boundingRect().intersected(QRectF(0, 0, 2000, 2000)).center() /
            20));
    }

    // Each request and each cancel takes the next generation number, and a result is shown only
    // while its number is the newest. The checks count from the value after loading: three
    // requests make start + 3, a request and its cancel start + 5, the next request start + 6.
    void rescaleGenerations()
    {
        ImageView::ContextData data;
        data.viewStyle = 2; // ratio 1.0 first
        ImageView4Raster view(data);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage source = gradient(QSize(1200, 800));
        view.loadSource(source);
        // Ratio 1.0 keeps the source size: shown at once, no task.
        QCOMPARE(view.getShowingSize(), QSize(1200, 800));
        const quint64 start = view.appliedGeneration();

        // Several requests in a row: whatever order the pool finishes them in, the newest one is what stays.
        view.requestScaledImage(source, QSize(600, 400), false, QPointF(-1, -1));
        view.requestScaledImage(source, QSize(300, 200), false, QPointF(-1, -1));
        view.requestScaledImage(source, QSize(150, 100), true, QPointF(-1, -1));
        // Waiting for the number instead of the size makes sure the newest request has been
        // applied; 150 x 100 must then be showing even if an older, larger scaling finishes after
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(view.appliedGeneration(), start + 3, 20000);
        QCOMPARE(view.getShowingSize(), QSize(150, 100));

        // A cancel drops what is in flight: the pixmap stays as it is.
        view.requestScaledImage(source, QSize(900, 600), false, QPointF(-1, -1));
        view.cancelScaling();
        // The cancel takes effect at once, without an event loop: the applied number already
        // covers both the dropped request and the cancel itself.
        const quint64 cancelled = view.appliedGeneration();
        QCOMPARE(cancelled, start + 5);
        // A later request goes through; the cancelled one never shows.
        view.requestScaledImage(source, QSize(120, 80), false, QPointF(-1, -1));
        QTRY_COMPARE_WITH_TIMEOUT(view.appliedGeneration(), start + 6, 20000);
        QCOMPARE(view.getShowingSize(), QSize(120, 80));

        // A request at the source size overtakes everything in flight.
        view.requestScaledImage(source, QSize(700, 466), false, QPointF(-1, -1));
        // Nothing needs scaling at the source size, so the request is applied before the call
        // returns and the size can be checked without waiting. The 700 x 466 task may still be
        // running at that point and must not replace the picture later.
        view.requestScaledImage(source, source.size(), true, QPointF(-1, -1));
        QCOMPARE(view.getShowingSize(), source.size());
        QThreadPool::globalInstance()->waitForDone(20000);
        QTRY_COMPARE_WITH_TIMEOUT(view.getShowingSize(), source.size(), 2000);
    }

    // In serial mode a request made while a scaling runs is held back instead of started beside
    // it, and a newer one takes over. Of 400, 200 and 100 the view has to end at 100 x 100.
    void serialScaling()
    {
        ImageView4Animated view(ImageView::ContextData{});
        view.resize(300, 300);
        const QImage source = gradient(QSize(800, 800));
        // No source is loaded here, so the pixmap item is made by hand; the scaled results need an
        // item to go into.
        view.createPixItem(QPixmap::fromImage(source), source.size());
        view.setSerialScaling(true);
        view.requestScaledImage(source, QSize(400, 400), false, QPointF(-1, -1));
        QVERIFY(view.isScaleBusy());
        view.requestScaledImage(source, QSize(200, 200), false, QPointF(-1, -1));
        view.requestScaledImage(source, QSize(100, 100), false, QPointF(-1, -1));
        QVERIFY(view.hasPendingScale());
        // Both conditions are needed: a finished task with a request still held back is not the
        // end of the work.
        QTRY_VERIFY_WITH_TIMEOUT(!view.isScaleBusy() && !view.hasPendingScale(), 20000);
        QCOMPARE(view.getShowingSize(), QSize(100, 100));
    }

    void viewClosedWhileScaling()
    {
        const QImage source = gradient(QSize(3000, 2000));
        {
            // The inner scope destroys the view right after four tasks were requested, from 1500 x
            // 1000 down to 600 x 400, so some may still be running when the view is gone.
            ImageView4Raster view(ImageView::ContextData{});
            view.loadSource(source);
            for (int i = 1; i <= 4; ++i)
                view.requestScaledImage(source, QSize(3000 / (i + 1), 2000 / (i + 1)), false, QPointF(-1, -1));
        }
        // The tasks end normally; their deliveries find no view.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        // Deliveries queued by the finished tasks are processed here, so one that still reached
        // for the destroyed view would fail in this test and not in a later one.
        QCoreApplication::processEvents();
    }

    void zoomClamps()
    {
        ImageView::ContextData data;
        data.viewStyle = 2;
        ImageView4Raster view(data);
        view.resize(400, 300);
        view.loadSource(gradient(QSize(200, 100)));
        view.onZoomIn();
        QCOMPARE(view.zoomRatio(), 1.0); // a raster picture never grows past 1:1
        // Forty steps are far more than the limit needs: at a step of 1.25 about 21 bring 1.0
        // below 0.01, and the rest must leave the ratio at that floor.
        for (int i = 0; i < 40; ++i)
            view.onZoomOut();
        QCOMPARE(view.zoomRatio(), 0.01);
        QCOMPARE(view.zoomedImageSize(QSize(200, 100)), QSize(2, 1));
        // 20 x 10 at 0.01 would be 0.2 x 0.1 pixels; each side is raised to one so the scaled
        // picture never becomes empty.
        QCOMPARE(view.zoomedImageSize(QSize(20, 10)), QSize(1, 1));
    }

    void rotationFitsSwappedSides()
    {
        ImageView4Raster view(ImageView::ContextData{});
        view.resize(400, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.loadSource(gradient(QSize(400, 200)));
        view.setFullImage(gradient(QSize(400, 200)));
        // The fit works with this size and not with the 400 x 400 window, which gives 100 / 400 =
        // 0.25 for the unturned picture.
        view.setViewerSize(QSize(100, 100));
        view.onFitWidth();
        QCOMPARE(view.zoomRatio(), 0.25);
        view.onRotateRight();
        QVERIFY(view.isRotated90());
        // Turned, the picture is 200 x 400: at the width's ratio it is too tall, so the bar's extent is left free.
        const int bar = view.verticalScrollBar()->sizeHint().width();
        QCOMPARE(view.zoomRatio(), (100.0 - bar) / 200.0);
        // Three more quarter turns complete the circle, and the angle must come back as 0, not
        // 360.
        for (int i = 0; i < 3; ++i)
            view.onRotateRight();
        QCOMPARE(view.rotation(), 0);
    }

    void fullImageAtTheShownSize_data()
    {
        QTest::addColumn<QSize>("preview");
        QTest::addColumn<QSize>("full");
        QTest::addColumn<bool>("keepsPreview");
        // The view is 400 x 300: the fit shows 400 x 300 of a 4:3 picture.
        QTest::newRow("scaled from the whole picture to the fit") << QSize(400, 300) << QSize(1600, 1200) << true;
        // A raster picture is not enlarged to fill the view, so 200 x 100 is shown at its own size
        // and the identical full image changes nothing.
        QTest::newRow("the picture itself") << QSize(200, 100) << QSize(200, 100) << true;
        // The preview is half the size of the fit on each side, so keeping it would leave the
        // picture too small; this is the row where a new pixmap has to arrive.
        QTest::newRow("smaller than the fit") << QSize(200, 150) << QSize(1600, 1200) << false;
    }
    void fullImageAtTheShownSize()
    {
        // The preview's own pixmap is what the item shows, and a full image that fits at the size already shown
        // leaves it there: no second conversion, no repaint of the same pixels. At another size the full image
        // is scaled and replaces it.
        QFETCH(QSize, preview);
        QFETCH(QSize, full);
        QFETCH(bool, keepsPreview);
        // In the form the reader delivers a converted picture: each pixmap made of it is a conversion of its own.
        const auto converted = [](const QSize& size) {
            return gradient(size).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        ImageView4Raster view(ImageView::ContextData{});
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setViewerSize(QSize(400, 300));
        view.loadSource(converted(preview));
        QVERIFY(view.pixItem());
        // The cache key identifies a pixmap's contents: copies share it, while a new conversion
        // gets another key even for equal pixels. Taken before the full image is set, it tells a
        // kept pixmap from an identical-looking replacement.
        const qint64 shown = view.pixItem()->pixmap().cacheKey();
        QCOMPARE(view.getShowingSize(), preview);
        // The item holds the pixmap it was made with: the preview was converted once.
        QCOMPARE(view.getImg4Minimap().cacheKey(), shown);

        view.setFullImage(converted(full));
        // The picture's size is the full image's at once, even when the scaled pixels are still on
        // their way.
        QCOMPARE(view.pictureSize(), full);
        if (keepsPreview) {
            QCOMPARE(view.pixItem()->pixmap().cacheKey(), shown);
            QCOMPARE(view.getShowingSize(), preview);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(view.getShowingSize(), QSize(400, 300), 20000);
            QVERIFY(view.pixItem()->pixmap().cacheKey() != shown);
        }
        // Zoomed to 1:1 the full image is the source, not the preview.
        view.onActualSize();
        QTRY_COMPARE_WITH_TIMEOUT(view.getShowingSize(), full, 20000);
    }

    void expandSizes_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("avail");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("byWidth");
        // The narrower side, measured against its scroll bar, grows by the bar's 17 and the other
        // follows in proportion, up to the screen. Here the width becomes 1017 and the height
        // would be 2034, so it is cut to 1040. In the landscape row the height becomes 417 and the
        // width 1600 * 417 / 400 = 1668.
        QTest::newRow("portrait, capped height") << QSize(1000, 2000) << QSize(1920, 1040) << QSize(1017, 1040) << true;
        QTest::newRow("landscape") << QSize(1600, 400) << QSize(1920, 1040) << QSize(1668, 417) << false;
        // A square has no longer side, so the screen's shape decides: the flag is false on a
        // landscape screen and true on a portrait one, with the same size either way.
        QTest::newRow("square, landscape screen") << QSize(500, 500) << QSize(1920, 1040) << QSize(517, 517) << false;
        QTest::newRow("square, portrait screen") << QSize(500, 500) << QSize(1040, 1920) << QSize(517, 517) << true;
    }
    void expandSizes()
    {
        QFETCH(QSize, image);
        QFETCH(QSize, avail);
        QFETCH(QSize, size);
        QFETCH(bool, byWidth);
        // Starting from the opposite of the expected answer makes a call that never writes the
        // flag fail.
        bool side = !byWidth;
        QCOMPARE(ImageView4Raster::expandSize(image, avail, 17, 17, &side), size);
        QCOMPARE(side, byWidth);
    }

    void wheelZoomSteps_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("mods");
        QTest::addColumn<bool>("plainZooms");
        QTest::addColumn<double>("factor");
        const int ctrl = int(Qt::ControlModifier);
        // With Ctrl a single event zooms by one step at most, and a small delta by a fraction of
        // it: 10 gives a third of a step. When the plain wheel zooms, the notches add up instead,
        // so 240 gives 1.25 * 1.25 = 1.5625. Shift leaves the ratio alone even together with Ctrl.
        QTest::newRow("ctrl notch") << 120 << ctrl << false << 1.25;
        QTest::newRow("ctrl double notch, one step") << 240 << ctrl << false << 1.25;
        QTest::newRow("ctrl small delta") << 10 << ctrl << false << std::pow(1.25, 1.0 / 3.0);
        QTest::newRow("plain wheel zooms, two notches") << 240 << 0 << true << 1.25 * 1.25;
        QTest::newRow("plain wheel scrolls") << 240 << 0 << false << 1.0;
        QTest::newRow("shift scrolls") << 120 << int(Qt::ShiftModifier | Qt::ControlModifier) << true << 1.0;
    }
    void wheelZoomSteps()
    {
        QFETCH(int, delta);
        QFETCH(int, mods);
        QFETCH(bool, plainZooms);
        QFETCH(double, factor);
        ImageView::ContextData data;
        data.viewStyle = 2;
        // A fixed answer stands in for the settings lookup, so the rows do not depend on what an
        // earlier test stored.
        data.wheelZoomCheck = [plainZooms] { return plainZooms; };
        // An SVG view is used because it can grow beyond 1:1; a raster view would stop at 1.0 and
        // hide the factor. Starting at ratio 1.0, the ratio after the event is the factor itself.
        ImageView4SVG view(data);
        view.resize(300, 300);
        view.loadSource(picgui::svgSource(QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='100' "
                                                        "height='100'/>")));
        QCOMPARE(view.zoomRatio(), 1.0);
        QWheelEvent wheel(QPointF(150, 150), QPointF(150, 150), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::KeyboardModifiers(mods), Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &wheel);
        QVERIFY(qFuzzyCompare(view.zoomRatio(), factor));
    }

    void minimapGeometryAtRatio2()
    {
        glim_image::color::updateColors(0);
        QWidget parent;
        parent.resize(800, 600);
        // The bars and the map are children of a parent on the stack. Being declared after it they
        // are destroyed first and detach themselves, so the parent does not delete them a second
        // time.
        QScrollBar h(Qt::Horizontal, &parent), v(Qt::Vertical, &parent);
        // A bar's whole length is its range plus one page, here 1000 + 500 = 1500. The vertical
        // bar has no range, which means the full height is visible.
        h.setRange(0, 1000);
        h.setPageStep(500);
        v.setRange(0, 0);
        v.setPageStep(600);
        Minimap4Img map(1.0, &parent);
        map.setSource(QPixmap::fromImage(gradient(QSize(400, 200))), &h, &v);
        // The map was made for ratio 1 and is switched afterwards, so the sizes below show that
        // side, corner radius and smallest outline are all recomputed.
        map.updateDPR(2.0);
        QCOMPARE(map.size(), QSize(400, 400));
        QCOMPARE(map.cornerRadius(), 16.0);
        QCOMPARE(map.minViewportSide(), 8.0);
        QCOMPARE(map.outlineWidth(), 3.0);
        // Thumbnail inset by one pixel each side, centred: 398 x 199.
        const QRectF thumb = map.thumbnailRect();
        // 400 less one pixel on each side is 398, and the 2:1 picture makes that 199 high.
        // Centring leaves (400 - 199) / 2 = 100.5 above it.
        QCOMPARE(thumb.size(), QSizeF(398, 199));
        QCOMPARE(thumb.topLeft(), QPointF(1, 100.5));
        // A third of the width visible (page 500 of 1500) starting at 1000/1500; the whole height.
        h.setValue(1000);
        // The outline starts at 1 + 398 * 1000 / 1500, about 266.3, and is about 132.7 wide, so at
        // the end of the range it ends exactly at the thumbnail's right edge, 399.
        const QRectF vr = map.viewportRect();
        QCOMPARE(vr.left(), thumb.left() + thumb.width() * 1000 / 1500);
        QCOMPARE(vr.width(), thumb.width() / 3);
        QCOMPARE(vr.height(), thumb.height());
        // Tiny visible parts keep the outline at least 4 x dpr wide.
        h.setRange(0, 100000);
        h.setPageStep(10);
        // In proportion the outline would be 398 * 10 / 100010, about 0.04 pixels, and could not
        // be seen; the minimum of 8 takes over.
        QCOMPARE(map.viewportRect().width(), 8.0);
        // Flush against the bottom-right corner; the visible bar's extent is left free.
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        h.show();
        v.hide();
        map.updatePosition();
        QCOMPARE(map.pos(), QPoint(800 - 400, 600 - 400 - h.height()));
    }

    void minimapScrollsOnClick()
    {
        glim_image::color::updateColors(0);
        QWidget parent;
        parent.resize(800, 600);
        QScrollBar h(Qt::Horizontal, &parent), v(Qt::Vertical, &parent);
        h.setRange(0, 1000);
        h.setPageStep(500);
        v.setRange(0, 1000);
        v.setPageStep(500);
        Minimap4Img map(1.0, &parent);
        map.setSource(QPixmap::fromImage(gradient(QSize(300, 300))), &h, &v);
        map.updateDPR(1.0);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        map.show();
        // The centre of the thumbnail centres the view; a point past the edge clamps.
        QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(100, 100));
        QCOMPARE(h.value(), 500);
        QCOMPARE(v.value(), 500);
        // The right edge asks for 1500 - 250 = 1250 and the top for a negative value; the bars
        // stop at 1000 and 0.
        QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(199, 0));
        QCOMPARE(h.value(), 1000);
        QCOMPARE(v.value(), 0);
        // The event goes to the map, not to a bar, and has to be passed on as scrolling. A
        // negative delta moves down, and the 15 counts from the 0 that the click before left
        // behind.
        QWheelEvent wheel(QPointF(50, 50), map.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&map, &wheel);
        QCOMPARE(v.value(), 15);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the generated moc code has to be included after
// it for the slots to be found and the file to link.
GLIM_TEST_CLASS(PictureViewsTest)
#include "tst_pictureviews.moc"
