// The animation players: frames, delays, loops, disposal and blending, caches, and the deadline timing.

#include "picturefixtures.h"
#include "support/testsupport.h"
#include "viewers/picture/gif/apngplayer.h"
#include "viewers/picture/gif/nsgifplayer.h"
#include "viewers/picture/gif/webpplayer.h"

#include <QSignalSpy>
#include <QtTest>

using namespace picfix;

namespace {
QRgb px(const QImage& img, int x, int y)
{
    return img.convertToFormat(QImage::Format_ARGB32).pixel(x, y);
}
void tick(AnimatedFrameSource* p)
{
    QMetaObject::invokeMethod(p, "onTick", Qt::DirectConnection);
}
} // namespace

class PlayersTest : public QObject {
    Q_OBJECT
private slots:
    // ---- shared rules, on the GIF player ----
    void stepWraps_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("to");
        QTest::newRow("back from 0") << 0 << -1 << 4;
        QTest::newRow("forward from last") << 4 << 1 << 0;
        QTest::newRow("far back") << 1 << -7 << 4;
        QTest::newRow("zero") << 2 << 0 << 2;
    }
    void stepWraps()
    {
        QFETCH(int, from);
        QFETCH(int, delta);
        QFETCH(int, to);
        NsGifPlayer p;
        QVERIFY(p.load(makeSimpleGif(4, 4, 5, 500, 0)));
        p.pause();
        p.jumpToFrame(from);
        QCOMPARE(p.currentIndex(), from);
        QSignalSpy frames(&p, &AnimatedFrameSource::sigFrameChanged);
        p.step(delta);
        QCOMPARE(p.currentIndex(), to);
        QCOMPARE(frames.count(), from == to ? 0 : 1);
    }
    void oneFrameNeverPlays()
    {
        NsGifPlayer p;
        QSignalSpy frames(&p, &AnimatedFrameSource::sigFrameChanged);
        QVERIFY(p.load(makeSimpleGif(3, 3, 1, 10, 0)));
        QCOMPARE(frames.count(), 1);
        QVERIFY(!p.isPlaying());
        p.play();
        QVERIFY(!p.isPlaying());
        p.step(1);
        QCOMPARE(p.currentIndex(), 0);
    }
    void earlyTimeoutRearms()
    {
        NsGifPlayer p;
        QVERIFY(p.load(makeSimpleGif(4, 4, 3, 1000, 0))); // 10 s per frame
        QVERIFY(p.isPlaying());
        QSignalSpy frames(&p, &AnimatedFrameSource::sigFrameChanged);
        tick(&p);
        QCOMPARE(frames.count(), 0);
        QCOMPARE(p.currentIndex(), 0);
        // The same holds for jumping to the frame already shown.
        p.jumpToFrame(0);
        QCOMPARE(frames.count(), 0);
    }
    void gifDelaysAndLoops()
    {
        NsGifPlayer p;
        QVERIFY(p.load(makeSimpleGif(4, 4, 3, 0, -1)));
        QCOMPARE(p.frameDelay(0), 100); // a delay of 0 plays for 100 ms
        QCOMPARE(p.frameDelay(-1), 100);
        QCOMPARE(p.frameDelay(3), 100);
        QCOMPARE(p.loopCount(), -1); // no loop extension
        QCOMPARE(p.frameCount(), 3);
        QCOMPARE(p.frameSize(), QSize(4, 4));

        NsGifPlayer q;
        QVERIFY(q.load(makeSimpleGif(4, 4, 3, 1, 0)));
        QCOMPARE(q.frameDelay(1), 10);
        QCOMPARE(q.loopCount(), -1); // loops forever

        NsGifPlayer empty;
        QCOMPARE(empty.loopCount(), 0);
        QCOMPARE(empty.frameCount(), 0);
        QVERIFY(!empty.load(QByteArray()));
        QVERIFY(!empty.load(QByteArray("GIF89a garbage")));
    }
    void gifPlaysItsLoopsAndStops()
    {
        NsGifPlayer p;
        QSignalSpy frames(&p, &AnimatedFrameSource::sigFrameChanged);
        QSignalSpy state(&p, &AnimatedFrameSource::sigStateChanged);
        // Repeats once: two plays of three frames. Each frame lasts long enough that a busy machine's late timer
        // does not pass one over (frames whose time has gone by are skipped, as they should be).
        QVERIFY(p.load(makeSimpleGif(4, 4, 3, 25, 1)));
        QCOMPARE(p.loopCount(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!p.isPlaying(), 20000);
        QCOMPARE(state.count(), 2);
        QCOMPARE(state.last().at(0).toBool(), false);
        QCOMPARE(frames.count(), 6);
        QCOMPARE(p.currentIndex(), 2);
        // Play after the end starts again at frame 0.
        p.play();
        QCOMPARE(p.currentIndex(), 0);
        QVERIFY(p.isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(!p.isPlaying(), 20000);
        QCOMPARE(frames.count(), 12);
    }
    void gifFramesHandedOnWithinTheCanvasBudget()
    {
        // 150 one-pixel frames of 10 ms on a 2048 x 2048 canvas, played twice: each frame handed on costs the whole
        // canvas, so no more are handed on than the budget allows over the animation's own time (3 s); the rest are
        // passed over, yet the last frame shows every pixel drawn before it.
        QList<GifFrameSpec> frames;
        for (int i = 0; i < 150; ++i) {
            GifFrameSpec f;
            f.rect = QRect(i, 0, 1, 1);
            f.pixels = {1};
            f.delayCs = 1;
            frames.append(f);
        }
        NsGifPlayer p;
        int shown = 0; // counted, not kept: each frame is a canvas of 16 MB
        connect(&p, &AnimatedFrameSource::sigFrameChanged, this, [&shown] { ++shown; });
        QVERIFY(p.load(makeGif(2048, 2048, frames, 1)));
        QCOMPARE(p.loopCount(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!p.isPlaying(), 30000);
        QCOMPARE(p.currentIndex(), 149);
        const int interval = glim_image::anim::minShownIntervalMs(QSize(2048, 2048));
        QCOMPARE(interval, 26);
        QVERIFY2(shown <= 3000 / interval + 3, qPrintable(QString::number(shown)));
        const QImage last = p.currentImage();
        for (int x : {0, 75, 149})
            QCOMPARE(last.pixel(x, 0), qRgb(255, 0, 0));
        QCOMPARE(qAlpha(last.pixel(150, 0)), 0);
    }

    void webpFramesHandedOnWithinTheCanvasBudget()
    {
        // The same budget for WebP (and APNG, through the shared timing): 40 frames of 10 ms on 2048 x 2048.
        WebpPlayer p;
        int shown = 0;
        connect(&p, &AnimatedFrameSource::sigFrameChanged, this, [&shown] { ++shown; });
        QVERIFY(p.load(makeAnimatedWebp(2048, 2048, 40, {10}, 1)));
        QTRY_VERIFY_WITH_TIMEOUT(!p.isPlaying(), 30000);
        QCOMPARE(p.currentIndex(), 39);
        QVERIFY2(shown <= 400 / glim_image::anim::minShownIntervalMs(QSize(2048, 2048)) + 3,
                 qPrintable(QString::number(shown)));
    }

    void gifDisposalAndTransparency()
    {
        // Frame 0: red background; frame 1: blue 2x2 at (0,0), disposal 2 (background);
        // frame 2: green 1x1 at (3,3) with disposal 3 (previous); frame 3: transparent-index pixel at (1,1).
        QList<GifFrameSpec> frames(4);
        frames[0].rect = QRect(0, 0, 4, 4);
        frames[0].pixels = {1};
        frames[1].rect = QRect(0, 0, 2, 2);
        frames[1].pixels = {3};
        frames[1].disposal = DISPOSE_BACKGROUND;
        frames[2].rect = QRect(3, 3, 1, 1);
        frames[2].pixels = {2};
        frames[2].disposal = DISPOSE_PREVIOUS;
        frames[3].rect = QRect(1, 1, 2, 1);
        frames[3].pixels = {0, 1};
        frames[3].transparent = 0;
        frames[3].localPalette = true;
        frames[3].palette = {qRgb(9, 9, 9), qRgb(200, 100, 50)};
        NsGifPlayer p;
        QVERIFY(p.load(makeGif(4, 4, frames, 0)));
        p.pause();
        QVERIFY(p.hasTransparency());
        p.jumpToFrame(1);
        QCOMPARE(px(p.currentImage(), 0, 0), qRgb(0, 0, 255));
        p.jumpToFrame(2);
        QCOMPARE(qAlpha(px(p.currentImage(), 0, 0)), 0); // frame 1's area went back to the background
        QCOMPARE(px(p.currentImage(), 3, 3), qRgb(0, 255, 0));
        p.jumpToFrame(3);
        QCOMPARE(px(p.currentImage(), 3, 3), qRgb(255, 0, 0));    // restored to what was under frame 2
        QCOMPARE(qAlpha(px(p.currentImage(), 1, 1)), 0);          // the transparent index keeps the cleared canvas
        QCOMPARE(px(p.currentImage(), 2, 1), qRgb(200, 100, 50)); // local palette
        // Going back recomposes from the start.
        p.jumpToFrame(1);
        QCOMPARE(px(p.currentImage(), 3, 3), qRgb(255, 0, 0));
    }
    void truncatedGifKeepsFrames()
    {
        const QByteArray whole = makeSimpleGif(16, 16, 4, 10, 0);
        // Cut into the last frame's data.
        const QByteArray cut = whole.left(whole.size() - 12);
        NsGifPlayer p;
        QVERIFY(p.load(cut));
        QCOMPARE(p.frameCount(), 3);
        QCOMPARE(px(p.currentImage(), 0, 0), qRgb(255, 0, 0));
        // Cut inside the first frame: nothing to show.
        QVERIFY(!p.load(whole.left(40)));
        QCOMPARE(p.frameCount(), 0);
    }
    void gifCanvasBombRefused()
    {
        QByteArray gif = makeSimpleGif(4, 4, 1, 10, 0);
        // Logical screen 65535 x 65535: 17 GB of canvas.
        gif[6] = char(0xff);
        gif[7] = char(0xff);
        gif[8] = char(0xff);
        gif[9] = char(0xff);
        NsGifPlayer p;
        QVERIFY(!p.load(gif));
    }
    void gifCacheEvicts()
    {
        // 3000 x 3000 RGBA frames are 36 MB each: two do not fit into 64 MiB together.
        NsGifPlayer p;
        QVERIFY(p.load(makeSimpleGif(3000, 3000, 3, 500, 0)));
        p.pause();
        QCOMPARE(p.cachedFrames(), QList<int>{0});
        p.jumpToFrame(1);
        QCOMPARE(p.cachedFrames(), QList<int>{1});
        QVERIFY(p.cacheBytes() <= NsGifPlayer::kCacheLimit);
        p.jumpToFrame(0);
        QCOMPARE(px(p.currentImage(), 10, 10), qRgb(255, 0, 0));
    }

    // ---- APNG ----
    void apngHeaderScan_data()
    {
        QTest::addColumn<quint32>("plays");
        QTest::addColumn<int>("loops");
        QTest::newRow("forever") << 0u << -1;
        QTest::newRow("too big") << 2147483648u << -1;
        QTest::newRow("three") << 3u << 3;
    }
    void apngHeaderScan()
    {
        QFETCH(quint32, plays);
        QFETCH(int, loops);
        const QByteArray apng =
            makeApng(QSize(4, 4), {{solid(QSize(4, 4), Qt::red)}, {solid(QSize(4, 4), Qt::blue)}}, plays);
        const ApngHeaderInfo info = ApngPlayer::scanApngHeader(apng);
        QCOMPARE(info.width, 4);
        QCOMPARE(info.height, 4);
        QCOMPARE(info.frameCount, 2);
        QCOMPARE(info.loopCount, loops);
        // Frames are decoded one at a time: the estimate is the canvases held, not all frames.
        QCOMPARE(ApngPlayer::estimateDecodedBytes(info), 4 * 4 * 4 * glim_image::anim::kFramesHeld);
    }
    void apngHeaderEdges()
    {
        const ApngHeaderInfo none = ApngPlayer::scanApngHeader(QByteArray("not a png at all"));
        QCOMPARE(none.frameCount, 1);
        QCOMPARE(none.loopCount, 1);
        QCOMPARE(ApngPlayer::estimateDecodedBytes(none), 0);
        // acTL's num_frames is not trusted: 4294967295 in a file without frame controls counts as one frame.
        QByteArray data("\x89PNG\r\n\x1a\n", 8);
        data += pngChunk("IHDR", be32(10) + be32(10) + QByteArray(5, '\0'));
        data += pngChunk("acTL", be32(0xffffffffu) + be32(0));
        data += QByteArray(1000 - data.size(), '\0');
        QCOMPARE(ApngPlayer::scanApngHeader(data).frameCount, 1);
        ApngHeaderInfo huge;
        huge.width = huge.height = 3037000500ll;
        huge.frameCount = 1000;
        QCOMPARE(ApngPlayer::estimateDecodedBytes(huge), std::numeric_limits<qint64>::max());
    }
    void apngDisposeAndBlend()
    {
        // Canvas 4x4. Frame 0 red; frame 1 half-transparent blue 2x2 at (0,0) blended over, disposed to background;
        // frame 2 green 1x1 at (3,3) source, disposed to previous; frame 3 white 1x1 at (0,3).
        QImage half = solid(QSize(2, 2), QColor(0, 0, 255, 128));
        const QByteArray apng = makeApng(QSize(4, 4),
                                         {{solid(QSize(4, 4), Qt::red), {0, 0}, 1, 100, 0, 0},
                                          {half, {0, 0}, 5, 1000, 1, 1},
                                          {solid(QSize(1, 1), Qt::green), {3, 3}, 0, 100, 2, 0},
                                          {solid(QSize(1, 1), Qt::white), {0, 3}, 1, 100, 0, 0}},
                                         2);
        ApngPlayer p;
        QSignalSpy frames(&p, &AnimatedFrameSource::sigFrameChanged);
        QVERIFY(p.load(apng));
        QCOMPARE(frames.count(), 1);
        QVERIFY(p.isPlaying());
        p.pause();
        QCOMPARE(p.frameCount(), 4);
        QCOMPARE(p.loopCount(), 2);
        QCOMPARE(p.frameSize(), QSize(4, 4));
        QCOMPARE(p.frameDelay(0), 10);
        p.jumpToFrame(1);
        const QRgb blended = px(p.currentImage(), 0, 0);
        QVERIFY(qRed(blended) > 100 && qBlue(blended) > 100); // blue over red
        QCOMPARE(p.frameDelay(1), 10);                        // 5 ms becomes 10
        p.jumpToFrame(2);
        QCOMPARE(qAlpha(px(p.currentImage(), 0, 0)), 0); // frame 1's area cleared
        QCOMPARE(px(p.currentImage(), 3, 3), qRgb(0, 255, 0));
        QCOMPARE(p.frameDelay(2), 100); // 0 becomes 100
        p.jumpToFrame(3);
        QCOMPARE(px(p.currentImage(), 3, 3), qRgb(255, 0, 0)); // restored
        QCOMPARE(px(p.currentImage(), 0, 3), qRgb(255, 255, 255));
        // Backwards: recomposed, same pixels as before.
        p.jumpToFrame(1);
        QCOMPARE(px(p.currentImage(), 0, 0), blended);
    }
    void apngPlaysLoopsAndPlainPng()
    {
        ApngPlayer p;
        QSignalSpy frames(&p, &AnimatedFrameSource::sigFrameChanged);
        const QByteArray apng = makeApng(
            QSize(2, 2),
            {{solid(QSize(2, 2), Qt::red)}, {solid(QSize(2, 2), Qt::blue)}, {solid(QSize(2, 2), Qt::green)}}, 1);
        QVERIFY(p.load(apng));
        QTRY_VERIFY_WITH_TIMEOUT(!p.isPlaying(), 20000);
        QCOMPARE(frames.count(), 3);
        QCOMPARE(p.currentIndex(), 2);
        p.play();
        QCOMPARE(p.currentIndex(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!p.isPlaying(), 20000);
        QCOMPARE(frames.count(), 6);

        // A plain PNG is one frame that never plays.
        ApngPlayer plain;
        QVERIFY(plain.load(encode(solid(QSize(3, 3), QColor(0, 0, 0, 0)), "png")));
        QCOMPARE(plain.frameCount(), 1);
        QVERIFY(!plain.isPlaying());
        QVERIFY(plain.hasTransparency());
        QVERIFY(!plain.load(QByteArray()));
        QVERIFY(!plain.load(QByteArray("\x89PNG\r\n\x1a\n", 8)));
        QCOMPARE(plain.frameCount(), 0);
    }
    void apngTransparencyFromColourType()
    {
        const QList<ApngFrameSpec> frames = {{solid(QSize(3, 3), Qt::red)}, {solid(QSize(1, 1), Qt::blue), {1, 1}}};
        ApngPlayer rgb;
        QVERIFY(rgb.load(makeApng(QSize(3, 3), frames, 0, true, true)));
        QVERIFY(!rgb.hasTransparency());
        rgb.pause();
        rgb.jumpToFrame(1);
        QCOMPARE(px(rgb.currentImage(), 1, 1), qRgb(0, 0, 255));
        QCOMPARE(px(rgb.currentImage(), 0, 0), qRgb(255, 0, 0));
        ApngPlayer rgba;
        QVERIFY(rgba.load(makeApng(QSize(3, 3), frames, 0)));
        QVERIFY(rgba.hasTransparency());
    }
    void apngTooLargeShowsDefaultImage()
    {
        // IHDR says 20000 x 20000: 1.6 GB decoded. Only the "png" reader is asked, which refuses the bomb.
        QByteArray data("\x89PNG\r\n\x1a\n", 8);
        data += pngChunk("IHDR", be32(20000) + be32(20000) + QByteArray("\x08\x06\0\0\0", 5));
        data += pngChunk("acTL", be32(2) + be32(0));
        data += pngChunk("IDAT", QByteArray(100, '\0'));
        data += pngChunk("IEND", QByteArray());
        QVERIFY(ApngPlayer::estimateDecodedBytes(ApngPlayer::scanApngHeader(data)) > ApngPlayer::kMaxDecodedBytes);
        ApngPlayer p;
        QVERIFY(!p.load(data));
        QCOMPARE(p.frameCount(), 0);
    }

    // ---- WebP ----
    void webpDelaysLoopsAlpha()
    {
        WebpPlayer p;
        QVERIFY(p.load(makeAnimatedWebp(8, 8, 3, {0, 5, 10}, 2, true, true)));
        p.pause();
        QCOMPARE(p.frameCount(), 3);
        QCOMPARE(p.loopCount(), 2);
        QCOMPARE(p.frameDelay(0), 100);
        QCOMPARE(p.frameDelay(1), 10);
        QCOMPARE(p.frameDelay(2), 10);
        QCOMPARE(p.frameDelay(3), 100);
        QVERIFY(p.hasTransparency());

        WebpPlayer endless;
        QVERIFY(endless.load(makeAnimatedWebp(8, 8, 2, {50}, 0)));
        QCOMPARE(endless.loopCount(), -1);

        // A still WebP: one frame, loop count 1, no playing.
        WebpPlayer still;
        QVERIFY(still.load(encode(solid(QSize(5, 5), Qt::red), "webp")));
        QCOMPARE(still.frameCount(), 1);
        QCOMPARE(still.loopCount(), 1);
        QVERIFY(!still.isPlaying());
        QVERIFY(!still.load(QByteArray("RIFF\0\0\0\0WEBPjunk", 16)));
    }
    void webpPlaysTwiceAndStops()
    {
        WebpPlayer p;
        QSignalSpy frames(&p, &AnimatedFrameSource::sigFrameChanged);
        QVERIFY(p.load(makeAnimatedWebp(8, 8, 3, {10}, 2)));
        QTRY_VERIFY_WITH_TIMEOUT(!p.isPlaying(), 20000);
        QCOMPARE(frames.count(), 6);
        QCOMPARE(p.currentIndex(), 2);
    }
    void webpCacheSmallKeepsAll()
    {
        // 400 x 400 x 50 frames = 32 MB decoded: every frame is cached on the way.
        WebpPlayer p;
        QVERIFY(p.load(makeAnimatedWebp(400, 400, 50, {100}, 0)));
        p.pause();
        p.jumpToFrame(49);
        QCOMPARE(p.decodeCount(), 50);
        QCOMPARE(p.cachedFrames().size(), 50);
        p.jumpToFrame(3);
        p.jumpToFrame(40);
        QCOMPARE(p.decodeCount(), 50);
    }
    void webpCacheLargeKeepsShown()
    {
        // 1000 x 1000 x 20 frames = 80 MB decoded: only shown frames are cached.
        WebpPlayer p;
        QVERIFY(p.load(makeAnimatedWebp(1000, 1000, 20, {100}, 0, false)));
        p.pause();
        p.jumpToFrame(10);
        QCOMPARE(p.decodeCount(), 11);
        QCOMPARE(p.cachedFrames(), (QList<int>{0, 10}));
        // Backwards to a frame not cached restarts the decoder from frame 0.
        p.jumpToFrame(3);
        QCOMPARE(p.decodeCount(), 15);
        QCOMPARE(p.cachedFrames(), (QList<int>{0, 10, 3}));
        const QImage three = p.currentImage();
        p.jumpToFrame(0);
        p.jumpToFrame(3);
        QCOMPARE(p.decodeCount(), 15); // cached
        QCOMPARE(p.currentImage(), three);
    }
};

GLIM_TEST_CLASS(PlayersTest)
#include "tst_players.moc"
