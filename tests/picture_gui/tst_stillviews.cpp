// Still-picture views: the SVG view takes the worker's size and first rendering, copies without wiping the clipboard when there
// is nothing to copy, and the icon tiles paint the chosen background and keep their marks on the picture.

#include "picturegui.h"

#include "viewers/picture/multiimagetileitem.h"
#include "viewers/picture/picturebackground.h"
#include "viewers/picture/svg/imageview4svg.h"
#include "viewers/picture/svg/picworkersvg.h"

#include <QClipboard>
#include <QGraphicsSceneHoverEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray kCircle = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='80'>"
                           "<circle cx='50' cy='40' r='30' fill='#00ff00'/></svg>";

// A tile the test can hover without a scene.
class HoverTile : public MultiImageTileItem {
public:
    using MultiImageTileItem::MultiImageTileItem;
    void hover()
    {
        QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
        hoverEnterEvent(&enter);
    }
};

QImage paintTile(MultiImageTileItem& tile)
{
    QImage out(tile.boundingRect().size().toSize(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    tile.paint(&p, nullptr, nullptr);
    return out;
}

} // namespace

class StillViewsTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { picgui::settings(); }

    void svgViewTakesWorkersDrawing()
    {
        // The worker's result carries the size the render helper found and its first rendering; the view shows
        // them without asking the helper again (here the file is not even a drawing any more).
        QFile f(m_dir.filePath("circle.svg"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kCircle);
        f.close();
        PicWorkerSvg worker;
        worker.setPath(f.fileName());
        PicLoadResult result;
        worker.loadSvg(result);
        QVERIFY(result.ok);
        QVariantMap source = result.source.toMap();
        const QImage first = source.value("picture").value<QImage>();
        QCOMPARE(first.size(), QSize(400, 320));
        QCOMPARE(first.pixelColor(200, 160), QColor(0, 255, 0));
        QCOMPARE(first.pixelColor(2, 2).alpha(), 0);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a drawing");
        f.close();
        ImageView4SVG view(ImageView::ContextData{});
        view.resize(300, 300);
        view.loadSource(source);
        QVERIFY(view.svgItem());
        QCOMPARE(view.svgSize(), QSize(100, 80));
        QCOMPARE(view.svgItem()->cachedImage(), first);
        QCOMPARE(view.getImg4Minimap().toImage().convertToFormat(first.format()), first);
        QVERIFY(!view.isMinimapPicturePending());
    }

    void svgCopyWithoutRendering()
    {
        // A drawing without extent renders nothing: copying warns and leaves the clipboard as it was.
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText("keep me");
        QTRY_COMPARE(clipboard->text(), QStringLiteral("keep me"));
        ImageView4SVG view(ImageView::ContextData{});
        view.resize(300, 300);
        view.loadSource(picgui::svgSource(QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='0' "
                                                        "height='0'><rect width='5' height='5'/></svg>")));
        QVERIFY(view.svgItem());
        bool delivered = false;
        QImage rendered(1, 1, QImage::Format_ARGB32_Premultiplied);
        view.svgItem()->renderInPool(QSize(50, 50), QTransform(), [&](const QImage& image) {
            delivered = true;
            rendered = image;
        });
        QTRY_VERIFY(delivered);
        QVERIFY(rendered.isNull());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Failed to allocate memory for clipboard export\\."));
        view.copy2Clipboard();
        QCOMPARE(clipboard->text(), QStringLiteral("keep me"));

        // A real drawing is copied at the shown size.
        ImageView4SVG drawn(ImageView::ContextData{});
        drawn.resize(300, 300);
        drawn.loadSource(picgui::svgSource(kCircle));
        drawn.copy2Clipboard();
        QTRY_VERIFY(clipboard->mimeData()->hasImage());
        const QImage copied = clipboard->image();
        QCOMPARE(copied.size(), drawn.getShowingSize());
    }

    void svgMinimapPictures_data()
    {
        QTest::addColumn<QByteArray>("svg");
        QTest::addColumn<QSize>("size");
        QTest::newRow("enlarged") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'/>")
                                  << QSize(400, 200);
        QTest::newRow("exact width") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='400' height='100'/>")
                                     << QSize(400, 100);
        QTest::newRow("reduced") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='800' height='1600'/>")
                                 << QSize(200, 400);
    }
    void svgMinimapPictures()
    {
        QFETCH(QByteArray, svg);
        QFETCH(QSize, size);
        // The worker's first rendering fits the minimap's box: it is the minimap's picture.
        ImageView4SVG view(ImageView::ContextData{});
        view.loadSource(picgui::svgSource(svg));
        QCOMPARE(view.getImg4Minimap().size(), size);
        QVERIFY(!view.isMinimapPicturePending());
        // Without it, the picture is rendered in the pool and comes later.
        QVariantMap bare = picgui::svgSource(svg).toMap();
        bare.remove("picture");
        ImageView4SVG later(ImageView::ContextData{});
        later.loadSource(bare);
        QVERIFY(later.getImg4Minimap().isNull());
        QVERIFY(later.isMinimapPicturePending());
        QTRY_VERIFY(!later.isMinimapPicturePending());
        QCOMPARE(later.getImg4Minimap().size(), size);
        ImageView4SVG empty(ImageView::ContextData{});
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no drawing for the minimap"));
        QVERIFY(empty.getImg4Minimap().isNull());
    }

    void iconTileMarks()
    {
        // A transparent 40 x 40 picture under a caption wider than it.
        PictureImageItem entry;
        entry.image = QImage(40, 40, QImage::Format_ARGB32_Premultiplied);
        entry.image.fill(Qt::transparent);
        entry.label = QStringLiteral("40x40 32-bit");
        HoverTile tile(0, entry);
        const QRectF bounds = tile.boundingRect();
        const int x0 = int((bounds.width() - 40) / 2);
        QVERIFY(x0 > 5);
        QCOMPARE(tile.captionRect(), QRectF(0, 46, bounds.width(), 19));

        // The shared background choice is what shows through.
        const int kind = glim_image::pictureBackgroundKind();
        const auto restore = qScopeGuard([kind] { glim_image::setPictureBackgroundKind(kind); });
        glim_image::setPictureBackgroundKind(4);
        QImage shot = paintTile(tile);
        QCOMPARE(shot.pixel(x0 + 20, 20), qRgb(255, 255, 255));
        QCOMPARE(shot.pixel(x0 + 3, 3), shot.pixel(x0 + 13, 3)); // no checkerboard cells
        glim_image::setPictureBackgroundKind(2);
        shot = paintTile(tile);
        QCOMPARE(shot.pixel(x0 + 20, 20), qRgb(0, 0, 0));

        // Hover fills the picture's place only, never beside it or under the caption.
        glim_image::setPictureBackgroundKind(0);
        tile.hover();
        shot = paintTile(tile);
        QVERIFY(qAlpha(shot.pixel(x0 + 20, 20)) > 0);
        QCOMPARE(qAlpha(shot.pixel(1, 20)), 0);
        QCOMPARE(qAlpha(shot.pixel(1, int(bounds.height()) - 1)), 0);

        // The selection frame lies inside the picture; the caption stays outside it.
        tile.setSelected(true);
        shot = paintTile(tile);
        QVERIFY(qAlpha(shot.pixel(x0 + 1, 20)) > 0);
        QCOMPARE(qAlpha(shot.pixel(x0 - 2, 20)), 0);
        QCOMPARE(qAlpha(shot.pixel(x0 + 20, 43)), 0);
        QCOMPARE(qAlpha(shot.pixel(0, int(bounds.height()) - 1)), 0);
    }
};

GLIM_TEST_CLASS(StillViewsTest)
#include "tst_stillviews.moc"
