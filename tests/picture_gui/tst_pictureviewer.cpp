// The picture viewer as a host sees it: which view a file gets, the two passes of a still picture, the reports to
// the host, the actions per view type, the shared background, the property rows and the bad forms of a file.

#include "picture/picturefixtures.h"
#include "picturegui.h"

#include "framework/viewevent.h"
#include "uikit/widgets/smallprogresswgt.h"
#include "viewers/picture/gif/imageview4animated.h"
#include "viewers/picture/imageview4ico.h"
#include "viewers/picture/imageviewer.h"
#include "viewers/picture/raster/imageview4raster.h"
#include "viewers/picture/svg/imageview4svg.h"
#include "viewers/picture/svg/svgdocument.h"

#include <QClipboard>
#include <QColorSpace>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QToolButton>
#include <QtTest>

#include <zlib.h>

using Rows = QList<std::pair<QString, QString>>;

namespace {

// The bytes of a ".svgz" file: the drawing in gzip's format.
QByteArray gzipped(const QByteArray& data)
{
    z_stream z{};
    // 15 window bits, plus 16 for gzip's header and trailer.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : QByteArray();
}

const QByteArray kDrawing = "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='80'>"
                            "<rect width='120' height='80' fill='#2a6'/></svg>";

} // namespace

class PictureViewerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { picgui::settings(); }

    void viewTypeByFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("type");
        const QImage red = picfix::solid(QSize(8, 8), Qt::red);
        const QByteArray apng = picfix::makeApng(QSize(8, 8), {{red}, {picfix::solid(QSize(8, 8), Qt::blue)}}, 0);
        QTest::newRow("apng animated") << "a.apng" << apng << 3;
        QTest::newRow("apng still") << "b.apng" << picfix::encode(red, "png") << 5;
        QTest::newRow("png never sniffed") << "c.png" << apng << 5;
        QTest::newRow("gif") << "d.gif" << picfix::encode(red, "png") << 3;
        QTest::newRow("webp animated") << "e.webp" << picfix::makeAnimatedWebp(8, 8, 2, {100, 100}, 0) << 3;
        QTest::newRow("webp still") << "f.webp" << picfix::encode(red, "webp") << 5;
        QTest::newRow("svg") << "g.svg" << QByteArray("<svg/>") << 4;
        QTest::newRow("compressed svg") << "g2.SVGZ" << gzipped(kDrawing) << 4;
        QTest::newRow("ico") << "h.ico" << QByteArray() << 6;
        QTest::newRow("icns") << "i.ICNS" << QByteArray() << 6;
        QTest::newRow("jpeg") << "j.jpg" << QByteArray() << 5;
    }
    void viewTypeByFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, type);
        const QString path = picgui::writeFile(name, bytes);
        QCOMPARE(int(ImageViewer::viewTypeForFile(path, QFileInfo(path).suffix())), type);
    }

    void stillPictureTwoPasses()
    {
        // Larger than the viewer: a preview first, then the full size.
        const QString path =
            picgui::writeFile("photo.png", picfix::encode(picfix::solid(QSize(2400, 1600), Qt::darkCyan), "png"));
        picgui::Host host;
        auto* viewer = host.open<ImageViewer>(path, 0, QSize(900, 640));
        QTRY_VERIFY_WITH_TIMEOUT(host.lastState() != 0, 20000);
        QCOMPARE(host.lastState(), 1);
        auto* view = qobject_cast<ImageView4Raster*>(viewer->view());
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(viewer->fullImageState() != 0 && viewer->fullImageState() != 4, 30000);
        QVERIFY(view->isFullLoaded());
        QCOMPARE(view->pictureSize(), QSize(2400, 1600));
        QVERIFY(!viewer->progressRing()->isBusy());
        QCOMPARE(viewer->sizeLabel()->text(), QStringLiteral("2400×1600"));
        QVERIFY(viewer->getPreferredSize().width() <= 900);
        QCOMPARE(host.stateCount(1), 1);
        QCOMPARE(host.stateCount(2), 0);
        // Actions of a still picture; frame, source and export actions do not exist.
        for (int id : {0, 1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 14, 18, 19, 22, 23})
            QVERIFY2(viewer->action(glim_image::Action(id)), qPrintable(QString::number(id)));
        for (int id : {15, 16, 17, 20, 21})
            QVERIFY2(!viewer->action(glim_image::Action(id)), qPrintable(QString::number(id)));
        QVERIFY(viewer->action(glim_image::ZoomIn)->text().isEmpty());
        QVERIFY(viewer->action(glim_image::ZoomIn)->isEnabled());
        // The host's post-loaded event drops the pending viewer size and applies the minimap setting.
        QCoreApplication::postEvent(viewer, new ViewEvent(ViewEvent::CT_PostLoaded, {}));
        QTRY_VERIFY_WITH_TIMEOUT(view->isMinimapShown(), 10000);
        QVERIFY(viewer->action(glim_image::Minimap)->isChecked());
        // Actual size makes the picture overflow: the change-view button appears and offers the fit back.
        viewer->action(glim_image::ActualSize)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(view->getShowingSize(), QSize(2400, 1600), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(viewer->changeViewButton()->isVisible(), 10000);
        QCOMPARE(viewer->changeViewButton()->toolTip(), QStringLiteral("Auto Fit"));
        QVERIFY(viewer->infoToolTip().startsWith(QStringLiteral("2400×1600 (100%)")));
    }

    void fullImageAfterThePreviewPainted()
    {
        // The full pass (here only the whole picture's colour conversion) waits until the preview has been painted,
        // so that the first frame has the processors; the full image then comes at the size already shown.
        QImage picture = picfix::solid(QSize(2400, 1600), Qt::darkGreen);
        picture.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
        const QString path = picgui::writeFile("tagged.png", picfix::encode(picture, "png"));
        struct PreviewPaint : QObject {
            ImageViewer* viewer = nullptr;
            int fullStateThen = -1;
            bool onScreenThen = true;
            bool eventFilter(QObject*, QEvent* event) override
            {
                auto* view = viewer ? qobject_cast<ImageView4Raster*>(viewer->view()) : nullptr;
                if (event->type() == QEvent::Paint && fullStateThen < 0 && view && view->pixItem()) {
                    fullStateThen = viewer->fullImageState();
                    onScreenThen = viewer->isPreviewOnScreen();
                }
                return false;
            }
        } probe;
        picgui::Host host;
        auto* viewer = host.open<ImageViewer>(path, 0, QSize(900, 640));
        QVERIFY(viewer->view());
        probe.viewer = viewer;
        viewer->view()->viewport()->installEventFilter(&probe);
        QTRY_VERIFY_WITH_TIMEOUT(probe.fullStateThen >= 0, 20000);
        QCOMPARE(probe.fullStateThen, 0); // still loading the full image when the preview was painted
        QVERIFY(!probe.onScreenThen);
        // The viewer tells the worker once that paint has gone out.
        QTRY_VERIFY_WITH_TIMEOUT(viewer->isPreviewOnScreen(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(viewer->fullImageState() != 0 && viewer->fullImageState() != 4, 30000);
        auto* view = qobject_cast<ImageView4Raster*>(viewer->view());
        QCOMPARE(view->pictureSize(), QSize(2400, 1600));
    }

    void closedWhileLoading()
    {
        const QString path =
            picgui::writeFile("big.png", picfix::encode(picfix::solid(QSize(4000, 3000), Qt::darkRed), "png"));
        for (int round = 0; round < 3; ++round) {
            auto host = std::make_unique<picgui::Host>();
            host->open<ImageViewer>(path, 0, QSize(600, 400));
            if (round > 0)
                QTRY_VERIFY_WITH_TIMEOUT(host->lastState() != 0, 20000);
            host.reset();
        }
        // Late results find no viewer; nothing crashes while they drain.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QCoreApplication::processEvents();
    }

    void backgroundShared()
    {
        const QString a =
            picgui::writeFile("bg1.png", picfix::encode(picfix::solid(QSize(40, 40), QColor(0, 0, 255, 100)), "png"));
        picgui::Host h1, h2;
        auto* v1 = h1.open<ImageViewer>(a, 1, QSize(300, 300));
        auto* v2 = h2.open<ImageViewer>(a, 1, QSize(300, 300));
        QTRY_VERIFY_WITH_TIMEOUT(h1.lastState() == 1 && h2.lastState() == 1, 20000);
        v1->action(glim_image::BgBlack)->trigger();
        QCOMPARE(ImageViewer::backgroundKind(), 2);
        QVERIFY(v2->action(glim_image::BgBlack)->isChecked());
        QVERIFY(!v2->action(glim_image::BgTransparent)->isChecked());
        // Cycling from white: none in the dark theme, transparent in the light one.
        v1->action(glim_image::BgWhite)->trigger();
        v1->action(glim_image::CycleBackground)->trigger();
        QCOMPARE(ImageViewer::backgroundKind(), 0);
        v2->updateTheme(0);
        QCOMPARE(ImageViewer::backgroundKind(), 1);
        v2->action(glim_image::BgWhite)->trigger();
        v2->action(glim_image::CycleBackground)->trigger();
        QCOMPARE(ImageViewer::backgroundKind(), 1);
    }

    void animatedAndIcon()
    {
        const QString gif = picgui::writeFile("anim.gif", picfix::makeSimpleGif(60, 40, 12, 5, 0));
        picgui::Host host;
        auto* viewer = host.open<ImageViewer>(gif, 0, QSize(400, 300));
        QTRY_COMPARE_WITH_TIMEOUT(host.lastState(), 1, 20000);
        auto* anim = qobject_cast<ImageView4Animated*>(viewer->view());
        QVERIFY(anim);
        // The player loads on its own thread: frames and state arrive a little later.
        QTRY_VERIFY_WITH_TIMEOUT(anim->isPlaying(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(viewer->playButton()->isVisibleTo(&host.window), 20000);
        QVERIFY(viewer->action(glim_image::PlayPause)->isEnabled());
        viewer->action(glim_image::PlayPause)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!anim->isPlaying(), 20000);
        anim->player()->jumpToFrame(0);
        QTRY_COMPARE_WITH_TIMEOUT(viewer->frameCounter()->text(), QStringLiteral("1/12"), 10000);
        QVERIFY(viewer->frameCounter()->isVisibleTo(&host.window));
        viewer->action(glim_image::PrevFrame)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(viewer->frameCounter()->text(), QStringLiteral("12/12"), 10000);
        const Rows rows = viewer->propertyRows();
        QVERIFY(rows.contains({QStringLiteral("Image Count"), QStringLiteral("12")}));
        QVERIFY(rows.contains({QStringLiteral("Loop Count"), QStringLiteral("Forever")}));

        const QString ico =
            picgui::writeFile("multi.ico", picfix::makeIco({{picfix::solid(QSize(16, 16), Qt::red), 16, 16},
                                                            {picfix::solid(QSize(48, 48), Qt::blue), 48, 48}}));
        picgui::Host icoHost;
        auto* icoViewer = icoHost.open<ImageViewer>(ico, 0, QSize(400, 400));
        QTRY_COMPARE_WITH_TIMEOUT(icoHost.lastState(), 1, 20000);
        QVERIFY(qobject_cast<ImageView4Ico*>(icoViewer->view()));
        QVERIFY(!icoViewer->action(glim_image::ZoomIn));
        QVERIFY(icoViewer->action(glim_image::ExportIco)->isEnabled());
        QVERIFY(!icoViewer->action(glim_image::RotateLeft)->isEnabled());
        // The window asks for the whole column: margins around both tiles.
        QVERIFY(icoViewer->getPreferredSize().height() > 16 + 48 + 100);
    }

    void compressedDrawingShows()
    {
        // A ".svgz" is a drawing in gzip's format: the drawing view shows it at its own size, with no failure.
        const QByteArray bytes = gzipped(kDrawing);
        QVERIFY(bytes.startsWith("\x1f\x8b"));
        const QString path = picgui::writeFile("packed.svgz", bytes);
        picgui::Host host;
        auto* viewer = host.open<ImageViewer>(path, 0, QSize(400, 300));
        QTRY_VERIFY_WITH_TIMEOUT(host.lastState() != 0, 20000);
        QCOMPARE(host.lastState(), 1);
        QCOMPARE(host.stateCount(2), 0);
        auto* view = qobject_cast<ImageView4SVG*>(viewer->view());
        QVERIFY(view);
        QCOMPARE(view->pictureSize(), QSize(120, 80));
        for (const QList<QVariant>& c : *host.commands)
            QVERIFY2(c.at(0).toInt() != VCT_ShowToastMsg, qPrintable(c.value(1).toString()));
    }

    void drawingRendersOffTheInterfaceThread()
    {
        // A drawing with a few references shows; it, its minimap's picture and the clipboard's copy are rendered in
        // the pool: the user-interface thread never renders, nor waits for the renderer.
        const QString path = picgui::writeFile("few-uses.svg", picfix::nestedUses(3, 4));
        const qint64 before = svgRendersOnMainThread();
        picgui::Host host;
        auto* viewer = host.open<ImageViewer>(path, 0, QSize(400, 300));
        QTRY_VERIFY_WITH_TIMEOUT(host.lastState() != 0, 20000);
        QCOMPARE(host.lastState(), 1);
        auto* view = qobject_cast<ImageView4SVG*>(viewer->view());
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(!view->svgItem()->cachedImage().isNull(), 20000);
        QCoreApplication::postEvent(viewer, new ViewEvent(ViewEvent::CT_PostLoaded, {}));
        QTRY_VERIFY_WITH_TIMEOUT(view->minimap(), 20000);
        QCOMPARE(svgRendersOnMainThread(), before);
        QCOMPARE(view->getImg4Minimap().size(), QSize(400, 400));
        QGuiApplication::clipboard()->clear();
        const QSize shown = view->getShowingSize();
        view->copy2Clipboard();
        QTRY_VERIFY_WITH_TIMEOUT(!view->isCopyPending(), 20000);
        QTRY_VERIFY(QGuiApplication::clipboard()->mimeData()->hasImage());
        QCOMPARE(QGuiApplication::clipboard()->image().size(), shown);
        QCOMPARE(svgRendersOnMainThread(), before);
    }

    void badForms_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QByteArray png = picfix::encode(picfix::solid(QSize(300, 200), Qt::red), "png");
        QTest::newRow("empty") << "empty.png" << QByteArray() << "empty";
        QTest::newRow("truncated png") << "cut.png" << png.left(png.size() / 3) << "damaged";
        QTest::newRow("text named jpg") << "notes.jpg" << QByteArray("just some text\n") << "damaged";
        QTest::newRow("truncated gif") << "cut.gif" << picfix::makeSimpleGif(40, 40, 3, 5, 0).left(30) << "damaged";
        QTest::newRow("broken svg") << "bad.svg" << QByteArray("<svg><g>") << "damaged";
        // A few kilobytes of references nested 7 deep and 7 wide draw 823,543 circles; 9 x 10 a billion.
        QTest::newRow("uses nested 7 x 7") << "uses7.svg" << picfix::nestedUses(7, 7) << "more than 100,000 elements";
        QTest::newRow("uses nested 9 x 10") << "uses9.svg" << picfix::nestedUses(9, 10) << "more than 100,000 elements";
        // 8 bytes a pixel in Qt's reader and the 4-byte copy shown: 805 MB from a file of a few kilobytes.
        QTest::newRow("tiff at 16 bits a channel")
            << "deep.tif" << picfix::makeDeepTiff(8191, 8191) << "8191 x 8191 pixels, too large to decode";
        QTest::newRow("text named ico") << "bad.ico" << QByteArray("hello icon") << "damaged";
        QTest::newRow("missing") << "" << QByteArray() << "does not exist";
    }
    void badForms()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString path =
            name.isEmpty() ? glimtest::privateRoot() + QStringLiteral("/nowhere.png") : picgui::writeFile(name, bytes);
        picgui::Host host;
        auto* viewer = host.open<ImageViewer>(path, 0, QSize(400, 300));
        QTRY_VERIFY_WITH_TIMEOUT(host.lastState() != 0, 20000);
        QCOMPARE(host.lastState(), 2);
        QCOMPARE(host.stateCount(2), 1);
        QCOMPARE(host.stateCount(1), 0);
        QVERIFY(viewer->messageLabel()->isVisibleTo(&host.window));
        QVERIFY2(viewer->messageLabel()->text().contains(reason), qPrintable(viewer->messageLabel()->text()));
        // The window, which puts its property page in the viewer's place, is told the reason before the failure.
        int toastAt = -1, failedAt = -1;
        for (int i = 0; i < host.commands->size(); ++i) {
            const QList<QVariant>& c = host.commands->at(i);
            if (c.at(0).toInt() == VCT_ShowToastMsg && c.at(1).toString().contains(reason))
                toastAt = i;
            if (c.at(0).toInt() == VCT_StateChange && c.at(1).toInt() == 2)
                failedAt = i;
        }
        QVERIFY2(toastAt >= 0 && toastAt < failedAt, "no reason for the window before the failure");
    }
};

GLIM_TEST_CLASS(PictureViewerTest)
#include "tst_pictureviewer.moc"
