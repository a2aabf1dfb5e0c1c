// The tiles of a multi-image file: layout, selection by press and rendering to one picture.

#include "support/testsupport.h"
#include "viewers/picture/multiimagecontainer.h"
#include "viewers/picture/multiimagetileitem.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Tiles without captions are their picture's width wide and 19 pixels higher at scale 1.
PictureImageList listOf(const QList<QSize>& sizes, int current)
{
    PictureImageList list;
    for (const QSize& s : sizes) {
        PictureImageItem item;
        item.image = QImage(s, QImage::Format_RGB32);
        item.image.fill(Qt::gray);
        list.images.append(item);
    }
    // The index is not checked here, so that refusesListWithoutCurrent can pass one that lies
    // outside the list.
    list.currentIndex = current;
    return list;
}
} // namespace

class MultiImageTest : public QObject {
    Q_OBJECT
private slots:
    void layoutColumn()
    {
        MultiImageContainer c;
        QVERIFY(c.setImages(listOf({QSize(256, 257), QSize(48, 49), QSize(16, 17)}, 0)));
        c.updateLayout();
        // The tiles are 276, 68 and 36 high. With margins of 50 and a spacing of 25 the height is
        // 50 + 276 + 25 + 68 + 25 + 36 + 50 = 530, and the width is 256 + 2 * 50 = 356.
        QCOMPARE(c.boundingRect(), QRectF(0, 0, 356, 530));
        // Narrow tiles are centred: x is (356 - 48) / 2 = 154, and y is 50 + 276 + 25 = 351.
        QCOMPARE(c.itemAt(1)->pos(), QPointF(154, 351));
        QCOMPARE(c.currentIndex(), 0);
        QCOMPARE(c.currentImageSize(), QSize(256, 257));
        // An index outside the list gives a null pointer, on either side.
        QVERIFY(!c.itemAt(3));
        QVERIFY(!c.itemAt(-1));

        c.setScale(2.0);
        c.updateLayout();
        // The pictures keep their pixel size; margins, spacing and captions grow.
        const QRectF t0 = c.itemAt(0)->boundingRect();
        QCOMPARE(t0.width(), 256.0);
        // At scale 2 the margins are 100 on each side, while the picture still counts 256.
        QCOMPARE(c.boundingRect().width(), 256.0 + 200);
        QCOMPARE(c.itemAt(0)->pos().y(), 100.0);
    }
    void singleTileHasNoSpacing()
    {
        MultiImageContainer c;
        QVERIFY(c.setImages(listOf({QSize(30, 31)}, 0)));
        c.updateLayout();
        // Top margin 50, tile 31 + 19 = 50, bottom margin 50.
        QCOMPARE(c.boundingRect().height(), 50 + 50 + 50.0);
    }
    void refusesListWithoutCurrent()
    {
        MultiImageContainer c;
        // Index 4 does not exist in a list of one. The refused call leaves the container without
        // tiles, and the calls below must cope with that.
        QVERIFY(!c.setImages(listOf({QSize(10, 10)}, 4)));
        QCOMPARE(c.currentIndex(), -1);
        QVERIFY(!c.itemAt(0));
        QVERIFY(c.renderToImage(QSize(400, 400)).isNull());
        QVERIFY(!c.currentImageSize().isValid());
    }
    void pressSelects()
    {
        QGraphicsScene scene;
        // The container is made with new because the scene takes ownership in addItem and deletes
        // it.
        auto* c = new MultiImageContainer;
        QVERIFY(c->setImages(listOf({QSize(100, 101), QSize(50, 51)}, 0)));
        scene.addItem(c);
        c->updateLayout();
        QSignalSpy spy(c, &MultiImageContainer::currentIndexChanged);
        // The event goes straight to the container without a view, so the position is in the
        // container's own coordinates.
        auto press = [&](QPointF p) {
            QGraphicsSceneMouseEvent e(QEvent::GraphicsSceneMousePress);
            e.setPos(p);
            e.setButton(Qt::LeftButton);
            scene.sendEvent(c, &e);
        };
        press(QPointF(1, 1)); // margin: no tile
        QCOMPARE(spy.count(), 0);
        // Tile 0 covers x 50 to 150 and y 50 to 170. It is already current, so the press emits
        // nothing.
        press(QPointF(60, 60)); // the current tile
        QCOMPARE(spy.count(), 0);
        // The second tile starts at x (200 - 50) / 2 = 75 and y 50 + 120 + 25 = 195, so this
        // presses at (80, 200).
        const QPointF second = c->itemAt(1)->pos() + QPointF(5, 5);
        QCOMPARE(c->indexAt(second), 1);
        press(second);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 1);
        QCOMPARE(c->currentIndex(), 1);
        QVERIFY(static_cast<MultiImageTileItem*>(c->itemAt(1))->isSelected());
        QVERIFY(!static_cast<MultiImageTileItem*>(c->itemAt(0))->isSelected());
        // False means that nothing changed: index 1 is already current, and 7 is outside the list.
        QVERIFY(!c->setCurrentIndex(1));
        QVERIFY(!c->setCurrentIndex(7));
    }
    void renderScalesIntoBound()
    {
        MultiImageContainer c;
        QVERIFY(c.setImages(listOf({QSize(256, 257), QSize(48, 49), QSize(16, 17)}, 0)));
        c.updateLayout();
        const QImage img = c.renderToImage(QSize(400, 400));
        // The layout of 356x530 is limited by its height: 356 * 400 / 530 = 268.7, and the
        // fraction is dropped.
        QCOMPARE(img.size(), QSize(268, 400));
        // The big grey tile's middle is painted.
        QCOMPARE(QColor(img.pixel(134, 38 + 96)).red(), QColor(Qt::gray).red());

        MultiImageContainer small;
        QVERIFY(small.setImages(listOf({QSize(100, 181)}, 0)));
        small.updateLayout();
        // The layout is 100 + 100 = 200 wide and 50 + 200 + 50 = 300 high. It already fits, so it
        // is not enlarged.
        QCOMPARE(small.renderToImage(QSize(400, 400)).size(), QSize(200, 300));
    }
    void tileBounds()
    {
        PictureImageItem item;
        item.image = QImage(20, 20, QImage::Format_ARGB32);
        item.label = QStringLiteral("256x256 32-bit");
        MultiImageTileItem tile(0, item, nullptr);
        // 14 characters at 13 px, 0.6 each: wider than the picture.
        QCOMPARE(tile.boundingRect().width(), 14 * 13 * 0.6);
        // Picture height, one line of 13 px text and 6 px of padding; the last two make up the 19
        // pixels that tiles without a caption have as well.
        QCOMPARE(tile.boundingRect().height(), 20 + 13 + 6.0);
        // The results match the state before each call, not whether it changed: a new tile is
        // unselected, so the first call gives false and the second true.
        QVERIFY(!tile.setSelected(true));
        QVERIFY(tile.setSelected(false));
        PictureImageItem none;
        MultiImageTileItem empty(0, none, nullptr);
        // A tile without a picture still gets a rectangle of 1x1 and not an empty one.
        QCOMPARE(empty.boundingRect(), QRectF(0, 0, 1, 1));
    }
};

GLIM_TEST_CLASS(MultiImageTest)
#include "tst_multiimage.moc"
