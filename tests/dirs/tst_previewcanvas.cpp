// The preview canvas: pictures fitted and centred, icons bounded to half the shorter side (at most 512) and never
// enlarged, the caption under the icon, and every resize dropping the scaled icon and telling the pane.
#include "support/testsupport.h"
#include "viewers/dirs/previewcanvaswgt.h"

#include <QSignalSpy>
#include <QTest>

namespace {

QImage solid(const QSize& size, const QColor& colour)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(colour);
    return img;
}

QImage rendered(PreviewCanvasWgt& canvas)
{
    QImage out(canvas.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    // No window background: only what the canvas paints itself.
    canvas.render(&out, QPoint(), QRegion(), QWidget::RenderFlags());
    return out;
}

// Bounding box of the pixels that match (strictly red, or anything painted that is not red).
QRect boxOf(const QImage& img, bool red)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb px = img.pixel(x, y);
            if (qAlpha(px) == 0)
                continue;
            const bool isRed = qRed(px) > 200 && qGreen(px) < 60 && qBlue(px) < 60;
            if (isRed == red)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace

class TestPreviewCanvas : public QObject {
    Q_OBJECT

private slots:
    void iconMode_data()
    {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QSize>("icon");
        QTest::addColumn<QRect>("drawn");
        QTest::newRow("half the shorter side") << QSize(300, 200) << QSize(1024, 1024) << QRect(100, 50, 100, 100);
        QTest::newRow("capped at 512") << QSize(2000, 1500) << QSize(1024, 1024) << QRect(744, 494, 512, 512);
        QTest::newRow("small icon never enlarged") << QSize(800, 600) << QSize(32, 32) << QRect(384, 284, 32, 32);
        QTest::newRow("wide icon keeps its aspect") << QSize(300, 300) << QSize(200, 100) << QRect(75, 112, 150, 75);
    }
    void iconMode()
    {
        QFETCH(QSize, canvas);
        QFETCH(QSize, icon);
        QFETCH(QRect, drawn);
        PreviewCanvasWgt w;
        w.resize(canvas);
        w.setImage(solid(icon, Qt::red), PreviewCanvasWgt::Icon);
        const QImage plain = rendered(w);
        QCOMPARE(boxOf(plain, true), drawn);
        QVERIFY(boxOf(plain, false).isNull());
        QCOMPARE(w.cachedSize(), drawn.size());

        // With a caption the icon moves up so that both are centred together, and the caption is painted below.
        w.setCaption(QStringLiteral("3 folders  \u00B7  12 files"));
        const QImage captioned = rendered(w);
        const QRect iconBox = boxOf(captioned, true);
        QCOMPARE(iconBox.size(), drawn.size());
        QCOMPARE(iconBox.left(), drawn.left());
        QVERIFY(iconBox.top() < drawn.top() || iconBox.top() == 0);
        const QRect textBox = boxOf(captioned, false);
        QVERIFY(!textBox.isNull());
        QVERIFY(textBox.top() > iconBox.bottom());
        QVERIFY(qAbs(textBox.center().x() - canvas.width() / 2) <= canvas.width() / 8);

        // A new image drops the caption.
        w.setImage(solid(icon, Qt::red), PreviewCanvasWgt::Icon);
        QVERIFY(w.caption().isEmpty());
        QCOMPARE(boxOf(rendered(w), true), drawn);
    }

    void fitMode_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("drawn");
        QTest::newRow("exact fit") << QSize(200, 100) << QRect(0, 0, 200, 100);
        QTest::newRow("larger is reduced and centred") << QSize(400, 100) << QRect(0, 25, 200, 50);
        QTest::newRow("smaller keeps its size, centred") << QSize(50, 20) << QRect(75, 40, 50, 20);
    }
    void fitMode()
    {
        QFETCH(QSize, picture);
        QFETCH(QRect, drawn);
        PreviewCanvasWgt w;
        w.resize(200, 100);
        w.setImage(solid(picture, Qt::red), PreviewCanvasWgt::Fit);
        QCOMPARE(boxOf(rendered(w), true), drawn);
        // Fit mode caches nothing.
        QVERIFY(!w.cachedSize().isValid());
    }

    // A null image leaves the canvas blank, caption or not.
    void nullImageIsBlank()
    {
        PreviewCanvasWgt w;
        w.resize(200, 100);
        w.setImage(QImage(), PreviewCanvasWgt::Icon);
        w.setCaption(QStringLiteral("caption"));
        const QImage out = rendered(w);
        QVERIFY(boxOf(out, true).isNull() && boxOf(out, false).isNull());
    }

    // Every resize drops the scaled icon and tells the pane; the next paint scales for the new size.
    void resizeDropsCache()
    {
        PreviewCanvasWgt w;
        w.resize(300, 200);
        w.setImage(solid({1024, 1024}, Qt::red), PreviewCanvasWgt::Icon);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        rendered(w);
        QCOMPARE(w.cachedSize(), QSize(100, 100));
        QSignalSpy spy(&w, &PreviewCanvasWgt::sigResized);
        w.resize(600, 400);
        QCOMPARE(spy.count(), 1);
        QVERIFY(!w.cachedSize().isValid());
        QCOMPARE(boxOf(rendered(w), true), QRect(200, 100, 200, 200));
        QCOMPARE(w.cachedSize(), QSize(200, 200));
    }
};

GLIM_TEST_CLASS(TestPreviewCanvas)
#include "tst_previewcanvas.moc"
