// What hostile animations may make the players allocate and do: canvases over the bound are refused whatever the
// frames are, frames are counted as the file holds them, and long frame lists are walked once.

#include "animfixtures.h"
#include "support/testsupport.h"
#include "viewers/picture/gif/apngplayer.h"
#include "viewers/picture/gif/nsgifplayer.h"
#include "viewers/picture/gif/webpplayer.h"

#include <QtTest>

#include <memory>

class AnimationBoundsTest : public QObject {
    Q_OBJECT
private slots:
    void canvasBound_data()
    {
        QTest::addColumn<int>("container");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("loads");
        QTest::newRow("gif screen 11000x12000") << 1 << animfix::hugeScreenGif(11000, 12000, 3) << false;
        QTest::newRow("gif screen 4097x4096") << 1 << animfix::hugeScreenGif(4097, 4096, 2) << false;
        QTest::newRow("gif screen 4096x4096") << 1 << animfix::hugeScreenGif(4096, 4096, 2) << true;
        QTest::newRow("gif seven 8192 frames") << 1 << picfix::makeSimpleGif(8192, 8192, 7, 2, 0) << false;
        QTest::newRow("webp canvas 11000") << 3 << animfix::tinyFramesWebp(11000, 11000, 3) << false;
        QTest::newRow("webp canvas 4097x4096") << 3 << animfix::tinyFramesWebp(4097, 4096, 2) << false;
        QTest::newRow("webp canvas 4096x4096") << 3 << animfix::tinyFramesWebp(4096, 4096, 2) << true;
    }
    void canvasBound()
    {
        QFETCH(int, container);
        QFETCH(QByteArray, data);
        QFETCH(bool, loads);
        std::unique_ptr<AnimatedFrameSource> p;
        if (container == 1)
            p = std::make_unique<NsGifPlayer>();
        else
            p = std::make_unique<WebpPlayer>();
        QCOMPARE(p->load(data), loads);
        QCOMPARE(p->frameCount() > 0, loads);
        if (loads) {
            QCOMPARE(p->currentImage().size(), QSize(4096, 4096));
            QVERIFY(glim_image::anim::kFramesHeld * p->currentImage().sizeInBytes() <= glim_image::anim::kMaxHeldBytes);
        }
    }
    void gifFramesKeepOnlyTheScreen()
    {
        // Seven 8192 x 8192 frames over a 64 x 64 screen: 470 MB of pixels, of which 28 KB are on the screen.
        NsGifPlayer p;
        QVERIFY(p.load(animfix::oversizeFramesGif(64, 8192, 7)));
        p.pause();
        QCOMPARE(p.frameCount(), 7);
        QCOMPARE(p.decoder()->storedBytes(), 64 * 64 * 7);
        QCOMPARE(p.currentImage().size(), QSize(64, 64));
        p.jumpToFrame(1);
        QCOMPARE(p.currentImage().convertToFormat(QImage::Format_ARGB32).pixel(63, 63), qRgb(0, 255, 0));
    }
    void apngFramesCountedAsTheyAre()
    {
        // acTL says one frame; the file holds 30.
        const QByteArray small = animfix::lyingApng(8, 8, 30, 1);
        QCOMPARE(ApngPlayer::scanApngHeader(small).frameCount, 30);
        ApngPlayer p;
        QVERIFY(p.load(small));
        QCOMPARE(p.frameCount(), 30);
        QVERIFY(p.isPlaying());
        // A canvas over the bound shows its default image only, however few frames acTL claims.
        const QByteArray big = animfix::lyingApng(4200, 4200, 3, 1);
        QVERIFY(ApngPlayer::estimateDecodedBytes(ApngPlayer::scanApngHeader(big)) > ApngPlayer::kMaxDecodedBytes);
        ApngPlayer q;
        QVERIFY(q.load(big));
        QCOMPARE(q.frameCount(), 1);
        QVERIFY(!q.isPlaying());
        // ... read at a reduced size within the canvas bound, never whole.
        const QImage shown = q.currentImage();
        QCOMPARE(shown.size(), QSize(4096, 4096));
        QCOMPARE(q.frameSize(), shown.size());
        QCOMPARE(shown.pixel(2048, 2048), qRgb(0, 255, 0));
    }
    void apngDefaultImagePlan_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("colourType");
        QTest::addColumn<int>("interlace");
        QTest::addColumn<QSize>("size"); // empty: refused
        // 8-bit colour rows are scaled as they are read: only the reduced picture is held.
        QTest::newRow("rgba 8000") << 8000 << 8000 << 8 << 6 << 0 << QSize(4096, 4096);
        QTest::newRow("rgba 20000") << 20000 << 20000 << 8 << 6 << 0 << QSize(4096, 4096);
        QTest::newRow("rgb wide strip") << 100000 << 200 << 8 << 2 << 0 << QSize(91589, 183);
        // Reduced, the strip would be thinner than a pixel: it keeps one row, and its width what is left of the bound.
        QTest::newRow("rgb a pixel thin") << 100000000 << 2 << 8 << 2 << 0 << QSize(16777216, 1);
        QTest::newRow("grey+alpha 8000") << 8000 << 8000 << 8 << 4 << 0 << QSize(4096, 4096);
        // Other kinds are decoded whole, then converted for scaling.
        QTest::newRow("palette 6000") << 6000 << 6000 << 8 << 3 << 0 << QSize(4096, 4096);
        QTest::newRow("palette 8000") << 8000 << 8000 << 8 << 3 << 0 << QSize();
        QTest::newRow("rgba interlaced 8000") << 8000 << 8000 << 8 << 6 << 1 << QSize();
        QTest::newRow("rgba 16-bit 8000") << 8000 << 8000 << 16 << 6 << 0 << QSize();
        // Past the time bound even row by row.
        QTest::newRow("rgba 30000") << 30000 << 30000 << 8 << 6 << 0 << QSize();
    }
    void apngDefaultImagePlan()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, depth);
        QFETCH(int, colourType);
        QFETCH(int, interlace);
        QFETCH(QSize, size);
        QByteArray data("\x89PNG\r\n\x1a\n", 8);
        QByteArray fields = picfix::be32(width) + picfix::be32(height);
        fields += char(depth);
        fields += char(colourType);
        fields += QByteArray(2, '\0');
        fields += char(interlace);
        data += picfix::pngChunk("IHDR", fields);
        data += picfix::pngChunk("IEND", QByteArray());
        const ApngPlayer::DefaultImagePlan plan = ApngPlayer::planDefaultImage(data);
        QCOMPARE(plan.decodable, !size.isEmpty());
        if (plan.decodable) {
            QCOMPARE(plan.size, size);
            QVERIFY(qint64(size.width()) * size.height() <= glim_image::anim::kMaxCanvasPixels);
        }
    }
    void framesScreenReady()
    {
        QImage opaque(4, 3, QImage::Format_RGBA8888);
        opaque.fill(QColor(10, 20, 30));
        QCOMPARE(glim_image::anim::screenReady(opaque).format(), QImage::Format_RGB32);
        QCOMPARE(glim_image::anim::screenReady(opaque).pixel(3, 2), qRgb(10, 20, 30));
        QImage holed = opaque;
        holed.setPixelColor(3, 2, QColor(0, 0, 0, 0));
        QCOMPARE(glim_image::anim::screenReady(holed).format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(qAlpha(glim_image::anim::screenReady(holed).pixel(3, 2)), 0);
    }
    // The copies for the screen are written into a buffer again only once nothing holds the frame in it: a frame
    // still on screen keeps its pixels, and a player showing large frames does not make a new canvas for each one.
    void frameBuffersReusedOnlyWhenFree()
    {
        const auto frame = [](QColor colour) {
            QImage image(64, 32, QImage::Format_RGBA8888);
            image.fill(colour);
            return image;
        };
        glim_image::anim::FrameBuffers buffers;
        QImage red = buffers.screenReadyCopy(frame(Qt::red));
        QImage green = buffers.screenReadyCopy(frame(Qt::green));
        QVERIFY(red.constBits() != green.constBits());
        const uchar* redBuffer = red.constBits();
        red = QImage(); // the screen took a later frame
        // Takes the memory a freed buffer would have left, so that a buffer made afresh can't land on the old one.
        const QImage elsewhere(64, 32, QImage::Format_ARGB32_Premultiplied);

        QImage blue = buffers.screenReadyCopy(frame(Qt::blue));
        QCOMPARE(blue.constBits(), redBuffer);
        QCOMPARE(green.pixel(63, 31), qRgb(0, 255, 0));
        QCOMPARE(blue.pixel(63, 31), qRgb(0, 0, 255));

        // Both held: a fresh one, neither changed.
        QImage half = frame(QColor(200, 100, 50, 128));
        half.setPixelColor(0, 0, QColor(0, 0, 0, 0));
        const QImage other = buffers.screenReadyCopy(half);
        QVERIFY(other.constBits() != blue.constBits() && other.constBits() != green.constBits());
        QCOMPARE(green.pixel(0, 0), qRgb(0, 255, 0));
        QCOMPARE(blue.pixel(0, 0), qRgb(0, 0, 255));
        // The same form as screenReady gives: premultiplied where a pixel is not opaque, RGB32 where none is.
        const QImage expected =
            glim_image::anim::screenReady(half.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        QCOMPARE(other.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(other, expected);
        green = QImage();
        const QImage opaque = buffers.screenReadyCopy(frame(QColor(10, 20, 30)));
        QCOMPARE(opaque.format(), QImage::Format_RGB32);
        QCOMPARE(opaque.pixel(5, 5), qRgb(10, 20, 30));
    }
    void webpFrameWalk()
    {
        // The walk reads what the demuxer reads: durations with the player's rules, alpha of any frame.
        const WebpPlayer::FrameWalk normal =
            WebpPlayer::walkFrames(picfix::makeAnimatedWebp(8, 8, 3, {0, 5, 10}, 2, true, true), 100);
        QCOMPARE(normal.delays, (QList<int>{100, 10, 10}));
        QVERIFY(normal.anyAlpha);
        QVERIFY(!WebpPlayer::walkFrames(animfix::tinyFramesWebp(4, 4, 3), 100).anyAlpha);
        QVERIFY(WebpPlayer::walkFrames(animfix::tinyFramesWebp(4, 4, 3, 20, true), 100).anyAlpha);
        QCOMPARE(WebpPlayer::walkFrames(animfix::tinyFramesWebp(4, 4, 50), 10).delays.size(), 10);
        QVERIFY(WebpPlayer::walkFrames(QByteArray("RIFF\x04\0\0\0WEBP", 12), 10).delays.isEmpty());
    }
    void webpFrameCountBounded()
    {
        // 120,000 frames: more than are played. Loading walks them once (the demuxer's iterator took minutes).
        WebpPlayer p;
        QVERIFY(p.load(animfix::tinyFramesWebp(16, 16, 120000)));
        p.pause();
        QCOMPARE(p.frameCount(), glim_image::anim::kMaxFrames);
        QCOMPARE(p.frameDelay(glim_image::anim::kMaxFrames - 1), 20);
        QCOMPARE(p.frameDelay(glim_image::anim::kMaxFrames), 100);
    }
};

GLIM_TEST_CLASS(AnimationBoundsTest)
#include "tst_animationbounds.moc"
