/*
 * Tests the media widgets and the drawing and smoothing helpers beneath them. The helpers are
 * called directly with small inputs whose results can be worked out by hand, while the canvas,
 * note card, slider and cursor hider are driven through setters, sent events and real timers.
 * Levels travel from a pushed audio buffer through targets and smoothing to the painted bars, and
 * the tests enter that path at several points, often by writing levels or targets directly.
 * Timer-driven results are polled with generous limits, so a slow machine delays a test rather
 * than failing it.
 */
#include "support/testsupport.h"
#include "uikit/themes/apptheme.h"
#include "viewers/media/audiocanvas.h"
#include "viewers/media/mediacursorhider.h"
#include "viewers/media/mediaslider.h"
#include "viewers/media/musicnotecard.h"
#include "viewers/media/spectrumbands.h"
#include "viewers/media/visualizerdrawing.h"
#include "viewers/media/visualizerstate.h"

#include <QBuffer>
#include <QCursor>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

class TstMediaWidgets : public QObject {
    Q_OBJECT
private slots:
    void audioLayout_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QRect>("cover");
        QTest::addColumn<QRect>("visualizer");
        QTest::newRow("cover only") << 0 << QRect(0, 50, 500, 500) << QRect();
        // Cover and strip are centred as one block: 500 + 48 = 548 high, so (600 - 548) / 2 = 26
        // above the cover, and the strip starts at 26 + 500 = 526.
        QTest::newRow("cover and strip") << 1 << QRect(0, 26, 500, 500) << QRect(0, 526, 500, 48);
        // The visualizer alone keeps 16 pixels free on each side, 500 - 32 = 468, and is centred
        // vertically: (600 - 160) / 2 = 220.
        QTest::newRow("visualizer only") << 2 << QRect() << QRect(16, 220, 468, 160);
        // A mode outside the known ones gives two null rectangles, so nothing is laid out.
        QTest::newRow("unknown") << 7 << QRect() << QRect();
    }
    void audioLayout()
    {
        QFETCH(int, mode);
        QFETCH(QRect, cover);
        QFETCH(QRect, visualizer);
        const AudioLayout l = computeAudioLayout(quint8(mode), 500, 600);
        QCOMPARE(l.cover, cover);
        QCOMPARE(l.visualizer, visualizer);
    }

    void bandCount_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("bands");
        // At 300 pixels each band has 6. At 60 that would leave 10 bands, but 16 are expected, and
        // at 30 the bands shrink to 3 pixels each, giving 10.
        QTest::newRow("300") << 300 << 50;
        QTest::newRow("60") << 60 << 16;
        QTest::newRow("30") << 30 << 10;
        QTest::newRow("0") << 0 << 0;
    }
    void bandCount()
    {
        QFETCH(int, width);
        QFETCH(int, bands);
        AudioCanvas c;
        c.setBandCount(width);
        QCOMPARE(c.bandCount(), bands);
        QCOMPARE(int(c.levels().size()), bands);
    }

    void bandResampleKeepsShape()
    {
        AudioCanvas c;
        c.setBandCount(60); // 16 bands
        QList<float> ramp;
        for (int i = 0; i < 16; ++i)
            ramp << float(i) / 15.0f;
        c.setLevelsForTest(ramp, ramp);
        c.setBandCount(300); // 50 bands
        QCOMPARE(c.levels().first(), 0.0f);
        QCOMPARE(c.levels().last(), 1.0f);
        // Band 25 of 50 sits at 25 / 49 = 0.510 of the ramp. Picking the nearest old band would
        // give 8 / 15 = 0.533 and miss the tolerance, so the values must be interpolated.
        QVERIFY(std::fabs(c.levels()[25] - 25.0f / 49.0f) < 0.01f);
    }

    void fitCover_data()
    {
        QTest::addColumn<double>("dpr");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("ratio 1") << 1.0 << QRectF(100, 100, 300, 300);
        // The picture is shown at its device pixel size: 300 pixels at ratio 2 are 150 logical
        // units, centred at (500 - 150) / 2 = 175. It is not enlarged to fill the area.
        QTest::newRow("ratio 2") << 2.0 << QRectF(175, 175, 150, 150);
    }
    void fitCover()
    {
        QFETCH(double, dpr);
        QFETCH(QRectF, expected);
        QCOMPARE(fitCoverRect(QSize(300, 300), QRect(0, 0, 500, 500), dpr), expected);
        QVERIFY(fitCoverRect(QSize(), QRect(0, 0, 10, 10), dpr).isNull());
        // Never larger than the area.
        QCOMPARE(fitCoverRect(QSize(1000, 500), QRect(0, 0, 100, 100), 1.0), QRectF(0, 25, 100, 50));
    }

    void coverArt()
    {
        AudioCanvas c;
        c.resize(500, 568);
        // isVisibleTo asks whether the card would show if the canvas did, so the canvas itself
        // need not be shown here.
        QVERIFY(c.card()->isVisibleTo(&c));
        QImage img(300, 200, QImage::Format_RGB32);
        img.fill(Qt::red);
        QByteArray png;
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
        c.setCoverData(png);
        QCOMPARE(c.coverImage().size(), QSize(300, 200));
        QCOMPARE(c.coverSourceSize(), QSize(300, 200));
        QVERIFY(!c.card()->isVisibleTo(&c));
        // Data that cannot be decoded must drop the previous cover too, not just fail to replace
        // it; the card then takes its place.
        c.setCoverData(QByteArray("not a picture"));
        QVERIFY(c.coverImage().isNull());
        QVERIFY(c.card()->isVisibleTo(&c));
        // The cover is loaded again so that the empty array has something to clear.
        c.setCoverData(png);
        c.setCoverData(QByteArray());
        QVERIFY(c.coverImage().isNull());
        QVERIFY(c.card()->isVisibleTo(&c));
        // Without a cover the card would normally show, but the visualizer-only mode has no cover
        // area and hides it.
        c.setViewMode(2);
        QVERIFY(!c.card()->isVisibleTo(&c));
    }

    void boxBlurSmoothsAnEdge()
    {
        // One row with a hard edge between pixels 7 and 8. With radius 2 only pixels near the edge
        // may turn grey; both ends must keep exactly 0 and 255, so the borders may not mix in any
        // other colour.
        QImage img(16, 1, QImage::Format_ARGB32);
        for (int x = 0; x < 16; ++x)
            img.setPixel(x, 0, x < 8 ? qRgba(0, 0, 0, 255) : qRgba(255, 255, 255, 255));
        QImage wrong = img.convertToFormat(QImage::Format_RGB32);
        const QImage before = wrong;
        boxBlur(wrong, 2);
        QCOMPARE(wrong, before); // other formats are left alone
        boxBlur(img, 2);
        QVERIFY(qRed(img.pixel(7, 0)) > 0 && qRed(img.pixel(7, 0)) < 255);
        QCOMPARE(qRed(img.pixel(0, 0)), 0);
        QCOMPARE(qRed(img.pixel(15, 0)), 255);
    }

    void smoothingAndPeaks()
    {
        AudioCanvas c;
        c.setBandCount(60);
        // A bar rising towards 1 gets about 0.27 in 16 ms; falling from 1 it keeps about 0.95.
        QList<float> zero(16, 0.0f), one(16, 1.0f);
        c.setLevelsForTest(zero, zero);
        // Writes through the const reference into the canvas's own targets, which sets a goal for
        // the smoothing without running any audio analysis.
        const_cast<QList<float>&>(c.targets()).fill(1.0f);
        c.smoothLevels(0.016);
        // Rising is much faster than falling. The numbers fit exponential smoothing: 1 -
        // exp(-0.016 / 0.05) = 0.274 on the way up and exp(-0.016 / 0.3) = 0.948 on the way down.
        QVERIFY(std::fabs(c.levels()[0] - 0.274f) < 0.005f);
        c.setLevelsForTest(one, one);
        const_cast<QList<float>&>(c.targets()).fill(0.0f);
        c.smoothLevels(0.016);
        QVERIFY(std::fabs(c.levels()[0] - 0.948f) < 0.005f);
        QVERIFY(!c.isQuiet());
        // Tiny values snap to 0.
        c.setLevelsForTest(QList<float>(16, 0.0004f), zero);
        c.smoothLevels(0.016);
        QCOMPARE(c.levels()[0], 0.0f);
    }

    void bandsCallAStallAfterNearlyHalfASecond()
    {
        SpectrumBands b;
        QVERIFY(!b.trackStall(5, 0.1)); // the first count seen
        // Four more calls with the same count add up to 0.4 s, still short of a stall. A different
        // count starts the time afresh, as the calls with 6 show.
        for (int i = 0; i < 4; ++i)
            QVERIFY(!b.trackStall(5, 0.1));
        QVERIFY(b.trackStall(5, 0.1)); // 0.5 s without a new buffer
        QVERIFY(!b.trackStall(6, 0.1));
        QVERIFY(!b.trackStall(6, 0.1));
        b.resetStall();
        QVERIFY(!b.trackStall(6, 0.5)); // after a reset any count is new
        QVERIFY(b.trackStall(6, 0.5));
    }

    void bandsRepaintOnlyForAVisibleMove()
    {
        SpectrumBands b;
        b.setBandCount(60);
        b.setLevelsForTest(QList<float>(16, 0.5f), QList<float>(16, 0.5f));
        QVERIFY(!b.differsFromPainted(96)); // the test setter sets the painted copies too
        // Without a state the targets drop to 0, so the next smoothing step lets the bars fall.
        b.updateTargets(nullptr, false);
        b.smoothLevels(0.016); // 0.5 falls to about 0.474
        QVERIFY(b.differsFromPainted(96)); // 48 -> 46 device pixels
        // The comparison is made in whole pixels for the given height: 0.474 * 10 = 4.74 rounds to
        // 5, the same as 0.5 * 10, so a repaint would change nothing.
        QVERIFY(!b.differsFromPainted(10)); // 5 -> 5
        b.markPainted();
        QVERIFY(!b.differsFromPainted(96));
        // Clearing must reset the painted copies along with the levels, or the difference check
        // would ask for one more repaint.
        b.clear();
        QVERIFY(b.isQuiet());
        QVERIFY(!b.differsFromPainted(96));
    }

    void peakHoldsThenFalls()
    {
        // The caller owns hold and velocity; fallPeak updates both, so the same pair must be
        // passed on every call for one peak.
        float hold = 0, velocity = 0;
        float peak = fallPeak(0.8f, 0.0f, hold, velocity, 0.016f);
        QCOMPARE(peak, 0.8f);
        QCOMPARE(hold, 0.2f);
        float t = 0;
        // Twelve steps of 0.016 use 0.192 s of the 0.2 s hold, so the peak has not moved yet. The
        // ten steps after that use up the rest and let it fall.
        while (t < 0.19f) {
            peak = fallPeak(0.0f, peak, hold, velocity, 0.016f);
            t += 0.016f;
        }
        QCOMPARE(peak, 0.8f);
        for (int i = 0; i < 10; ++i)
            peak = fallPeak(0.0f, peak, hold, velocity, 0.016f);
        QVERIFY(peak < 0.8f);
        // Never below its bar.
        peak = fallPeak(0.79f, peak, hold, velocity, 0.1f);
        QVERIFY(peak >= 0.79f);
        for (int i = 0; i < 100; ++i)
            peak = fallPeak(0.0f, peak, hold, velocity, 0.1f);
        QCOMPARE(peak, 0.0f);
    }

    void barGeometry_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("bar");
        QTest::addColumn<int>("startX");
        // 300 / 50 = 6 per step with a gap of 2. The last bar needs no gap, so 298 pixels are used
        // and the 2 left over are split: 10 + 1 = 11.
        QTest::newRow("50 in 300") << 300 << 50 << 6 << 4 << 11;
        QTest::newRow("10 in 30") << 30 << 10 << 3 << 1 << 11;
        // The step never goes below 3 here even though only 2 pixels exist, which keeps the bar 1
        // wide. No bars at all, in the next row, gives zeros instead of a division by 0.
        QTest::newRow("1 in 2") << 2 << 1 << 3 << 1 << 10;
        QTest::newRow("none") << 300 << 0 << 0 << 0 << 0;
    }
    void barGeometry()
    {
        QFETCH(int, width);
        QFETCH(int, n);
        QFETCH(int, step);
        QFETCH(int, bar);
        QFETCH(int, startX);
        // The leading colons are needed: inside the class the plain name finds this test slot, not
        // the function under test.
        const BarGeometry g = ::barGeometry(QRect(10, 0, width, 40), n);
        QCOMPARE(g.step, step);
        QCOMPARE(g.barWidth, bar);
        QCOMPARE(g.startX, startX);
    }

    void curveControlPointsStayInBand()
    {
        // A zigzag makes a smooth curve want to overshoot at each turn. The path elements include
        // the control points, and a Bezier curve stays within the hull of its control points, so
        // checking them bounds the whole curve.
        const QList<QPointF> pts{{0, 0}, {10, 100}, {20, 0}, {30, 100}, {40, 0}};
        const QPainterPath path = smoothCurvePath(pts, 100, 0); // swapped bounds
        for (int i = 0; i < path.elementCount(); ++i) {
            const auto e = path.elementAt(i);
            QVERIFY2(e.y >= 0 && e.y <= 100, qPrintable(QString::number(e.y)));
        }
        QVERIFY(smoothCurvePath({}, 0, 1).isEmpty());
    }

    void liquidWave()
    {
        AudioCanvas c;
        // 48 points for 300 pixels, 128 for 1200.
        QCOMPARE(std::clamp(300 / 8, 48, 128), 48);
        const QList<QPointF> a = liquidWavePoints(QRect(0, 0, 300, 100), 48, nullptr, 0, 0.0, kLiquidWaveLayers[0], 0);
        QCOMPARE(a.size(), 48);
        // Pinned to the centre line at both ends; small (0.05 of the half height) in silence.
        QCOMPARE(a.first().y(), 49.0);
        QVERIFY(std::fabs(a.last().y() - 49.0) < 1e-6);
        // In silence a point may leave the centre line by at most 0.05 * 50 * 0.85 = 2.125 pixels.
        // The centre is 49, not 50, because QRect::center() of rows 0 to 99 rounds down.
        for (const QPointF& p : a)
            QVERIFY(std::fabs(p.y() - 49.0) <= 0.05 * 50 * 0.85 + 1e-6);
        QVERIFY(liquidWavePoints(QRect(), 48, nullptr, 0, 0, kLiquidWaveLayers[0], 0).isEmpty());
        // A single point cannot form a line, so the result is empty, as it is for an empty
        // rectangle.
        QVERIFY(liquidWavePoints(QRect(0, 0, 10, 10), 1, nullptr, 0, 0, kLiquidWaveLayers[0], 0).isEmpty());
    }

    void stylesDrawWithinTheirRect_data()
    {
        QTest::addColumn<int>("style");
        for (int s = 0; s < 4; ++s)
            QTest::newRow(qPrintable(QStringLiteral("style %1").arg(s))) << s;
    }
    void stylesDrawWithinTheirRect()
    {
        QFETCH(int, style);
        AudioCanvas c;
        c.setVisualStyle(quint8(style));
        c.setBandCount(300);
        QList<float> levels;
        // Keeps every level between 0 and 1 while varying it from bar to bar, so tall and short
        // bars are both drawn.
        for (int i = 0; i < 50; ++i)
            levels << float(0.5 + 0.5 * std::sin(i * 0.4));
        c.setLevelsForTest(levels, levels);
        QImage img(340, 140, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter p(&img);
            c.drawVisualizer(&p, QRect(20, 20, 300, 100));
        }
        int inside = 0, outside = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                if (qAlpha(img.pixel(x, y)) == 0)
                    continue;
                // The image has a 20 pixel border around the target. Any non-transparent pixel
                // there, even a faint glow, counts as drawing outside.
                if (QRect(20, 20, 300, 100).contains(x, y))
                    ++inside;
                else
                    ++outside;
            }
        QVERIFY(inside > 500);
        QCOMPARE(outside, 0);
    }

    void noteCardSizes_data()
    {
        QTest::addColumn<double>("dpr");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("font");
        QTest::newRow("1") << 1.0 << 120 << 74;
        QTest::newRow("1.5") << 1.5 << 180 << 111;
        // 74 * 1.25 = 92.5 is cut to 92, not rounded up.
        QTest::newRow("1.25 truncates") << 1.25 << 150 << 92;
    }
    void noteCardSizes()
    {
        QFETCH(double, dpr);
        QFETCH(int, side);
        QFETCH(int, font);
        MusicNoteCard card(nullptr);
        QVERIFY(!card.shadow());
        // The shadow does not exist until the first updateDPR, so a pulse before that must do
        // nothing.
        card.applyPulse(0.5); // nothing without an effect
        card.updateDPR(dpr);
        QCOMPARE(card.size(), QSize(side, side));
        QCOMPARE(card.font().pixelSize(), font);
        QVERIFY(card.shadow());
        QCOMPARE(card.shadow()->blurRadius(), 15.0 * dpr);
        QCOMPARE(card.shadow()->color().alpha(), 80);
    }

    void noteCardPulse_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("blur");
        QTest::addColumn<int>("alpha");
        QTest::newRow("light mid") << 0 << 0.5 << 45.0 << 190;
        // Halfway through the pulse, blur and alpha are at their largest: the dark theme goes from
        // 12 and 100 at the start to 36 and 220.
        QTest::newRow("dark mid") << 1 << 0.5 << 36.0 << 220;
        QTest::newRow("light start") << 0 << 0.0 << 15.0 << 80;
        QTest::newRow("dark start") << 1 << 0.0 << 12.0 << 100;
    }
    void noteCardPulse()
    {
        QFETCH(int, theme);
        QFETCH(double, t);
        QFETCH(double, blur);
        QFETCH(int, alpha);
        MusicNoteCard card(nullptr);
        card.updateDPR(1.0);
        card.updateTheme(theme);
        card.applyPulse(t);
        QVERIFY(std::fabs(card.shadow()->blurRadius() - blur) < 1e-6);
        QCOMPARE(card.shadow()->color().alpha(), alpha);
        if (t == 0.5)
            QVERIFY(std::fabs(card.shadow()->offset().y() + 0.8) < 1e-6);
        card.stopAnimation(); // resting: re-applied at once
        // In the dark theme the resting shadow, blur 10 and alpha 120, differs from the start of a
        // pulse, blur 12 and alpha 100. Stopping therefore has to apply the resting values itself.
        QCOMPARE(card.shadow()->color().alpha(), theme ? 120 : 80);
        QCOMPARE(card.shadow()->blurRadius(), theme ? 10.0 : 15.0);
    }

    void noteCardStopsAtEndOfPulse()
    {
        MusicNoteCard card(nullptr);
        card.updateDPR(1.0);
        card.startAnimation();
        QVERIFY(card.isAnimating());
        // While a pulse runs, a stop is only noted and takes effect when that pulse ends, so the
        // glow does not jump. Starting again before then withdraws the request.
        card.stopAnimation();
        QVERIFY(card.isAnimating());
        QVERIFY(card.stopRequested());
        card.startAnimation(); // back to pulsing without a break
        QVERIFY(!card.stopRequested());
        card.stopAnimation();
        QTRY_VERIFY_WITH_TIMEOUT(!card.isAnimating(), 15000);
        QVERIFY(!card.stopRequested());
    }

    void sliderChapterHover()
    {
        MediaSlider s;
        s.resize(420, 24);
        s.setRange(0, 1000);
        s.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        const QRect g = s.grooveRect();
        // Each key is the end of its chapter as a fraction of the length: 0.225 lies before 0.25
        // and is "first", 0.375 lies before 0.5 and is "second".
        QMap<double, QString> marks{{0.25, "first"}, {0.5, "second"}, {1.0, "third"}};
        s.setChapters(marks);
        QSignalSpy hovered(&s, &MediaSlider::sigHoveredPosition);
        QSignalSpy chapter(&s, &MediaSlider::sigChapterHovered);
        const int y = g.center().y();
        auto hoverAt = [&](double fraction) {
            const int x = g.x() + int(fraction * g.width());
            QMouseEvent move(QEvent::MouseMove, QPointF(x, y), s.mapToGlobal(QPointF(x, y)), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            // sendEvent delivers the move at once, so the last entry in the spy already belongs to
            // this position when it is read.
            QCoreApplication::sendEvent(&s, &move);
            return hovered.last().at(1).toString();
        };
        QCOMPARE(hoverAt(0.225), QStringLiteral("first"));
        QCOMPARE(hoverAt(0.375), QStringLiteral("second"));
        QCOMPARE(hoverAt(0.975), QStringLiteral("third"));
        // The chapter signal is delayed: three quick moves produce one signal, for the chapter
        // where the pointer ended up.
        QTRY_COMPARE_WITH_TIMEOUT(chapter.count(), 1, 10000);
        QCOMPARE(chapter.last().at(0).toString(), QStringLiteral("third"));
        s.setChapters({{0.25, "first"}, {0.5, "second"}});
        QCOMPARE(hoverAt(0.975), QStringLiteral("second")); // past every key: the last chapter
        s.setChapters({});
        QCOMPARE(hoverAt(0.5), QString());
        QCOMPARE(hovered.last().at(0).toInt(), s.valueAtX(g.x() + int(0.5 * g.width())));
    }

    void sliderPressDragRelease()
    {
        MediaSlider s;
        s.resize(420, 24);
        s.setRange(0, 1000);
        s.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        QStringList order;
        connect(&s, &MediaSlider::sigMousePressed, this, [&](int) { order << "pressed"; });
        connect(&s, &MediaSlider::sigMouseDragging, this, [&](int) { order << "dragging"; });
        connect(&s, &MediaSlider::sigMouseReleased, this, [&] { order << "released"; });
        QSignalSpy pressed(&s, &MediaSlider::sigMousePressed);
        const QPoint mid = s.grooveRect().center();
        QTest::mousePress(&s, Qt::LeftButton, Qt::NoModifier, mid);
        QCOMPARE(pressed.count(), 1);
        QVERIFY(std::abs(pressed.at(0).at(0).toInt() - 500) <= 5);
        // The mouse is not moved, so the dragging signals must repeat by themselves while the
        // button is held.
        QTRY_VERIFY_WITH_TIMEOUT(order.count(QStringLiteral("dragging")) >= 2, 10000);
        QTest::mouseRelease(&s, Qt::LeftButton, Qt::NoModifier, mid);
        QCOMPARE(order.first(), QStringLiteral("pressed"));
        QCOMPARE(order.last(), QStringLiteral("released"));
        // The last position is reported as a drag before the release, so a listener that acts on
        // release already has it.
        QCOMPARE(order.at(order.size() - 2), QStringLiteral("dragging"));
        const int n = int(order.size());
        QTest::mousePress(&s, Qt::RightButton, Qt::NoModifier, mid);
        QTest::mouseRelease(&s, Qt::RightButton, Qt::NoModifier, mid);
        QCOMPARE(int(order.size()), n);
    }

    void sliderHandleRatio()
    {
        QWidget parent;
        parent.setEnabled(false);
        MediaSlider disabled(&parent);
        // A slider created under a disabled parent must start at 0 with no enabled change to
        // animate from.
        QCOMPARE(disabled.property("_glim_slider_handle_ratio").toDouble(), 0.0);
        MediaSlider s;
        QCOMPARE(s.property("_glim_slider_handle_ratio").toDouble(), 0.27);
        s.setEnabled(false);
        // Later changes are animated, hence the wait. QCOMPARE is relative for doubles, so against
        // 0.0 the animation has to end at exactly 0.
        QTRY_COMPARE_WITH_TIMEOUT(s.property("_glim_slider_handle_ratio").toDouble(), 0.0, 10000);
        s.setEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(s.property("_glim_slider_handle_ratio").toDouble(), 0.27, 10000);
    }

    void canvasWakesOnSoundAndRestsAfterStall()
    {
        AudioCanvas c;
        c.resize(400, 300);
        c.setViewMode(2);
        auto state = std::make_shared<glim_media::VisualizerState>();
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        c.setVisualizerState(state);
        c.setPlaying(true);
        QVERIFY(c.isAnimating());
        // 4096 samples at 48000 Hz last about 85 ms; one such buffer is enough to lift a bar above
        // 0.5 before the stall sets in.
        std::vector<float> tone(4096);
        for (int i = 0; i < 4096; ++i)
            tone[i] = float(std::sin(2 * M_PI * 1000 * i / 48000.0));
        state->push(tone.data(), 1, 4096, 48000);
        QTRY_VERIFY_WITH_TIMEOUT(*std::max_element(c.levels().begin(), c.levels().end()) > 0.5f, 10000);
        // No more buffers: a stall, the bars decay, the flag is cleared and the timer stops.
        QTRY_VERIFY_WITH_TIMEOUT(!c.isAnimating(), 20000);
        // The flag has to be cleared by the time the timer stops, so that the next audible buffer
        // counts as a new start and wakes the canvas.
        QVERIFY(!state->isAudioActive());
        QVERIFY(c.isQuiet());
        // The next audible buffer wakes it through the callback.
        state->push(tone.data(), 1, 4096, 48000);
        QTRY_VERIFY_WITH_TIMEOUT(c.isAnimating(), 10000);
        c.setVisualizerState(nullptr);
        QVERIFY(!c.isAnimating());
    }

    void minimisedWindowSlowsTheTimer()
    {
        QWidget window;
        window.resize(400, 300);
        auto* c = new AudioCanvas(&window);
        c->resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto state = std::make_shared<glim_media::VisualizerState>();
        c->setVisualizerState(state);
        c->setPlaying(true);
        QVERIFY(c->isAnimating());
        QCOMPARE(c->tickInterval(), 16);
        window.setWindowState(Qt::WindowMinimized);
        // A minimised window slows the timer from 16 to 250 ms but keeps it running. Hiding the
        // canvas, further down, stops it altogether.
        QTRY_COMPARE_WITH_TIMEOUT(c->tickInterval(), 250, 10000);
        window.setWindowState(Qt::WindowNoState);
        QTRY_COMPARE_WITH_TIMEOUT(c->tickInterval(), 16, 10000);
        QVERIFY(c->isAnimating());
        c->hide();
        QVERIFY(!c->isAnimating());
    }

    void preferredSizes()
    {
        AudioCanvas c;
        // 568 is the 520 square plus the 48 strip. Without the strip only the square remains, so
        // mode 0 at ratio 1.5 gives 780 both ways.
        QCOMPARE(c.preferredSize(), QSize(520, 568));
        c.setViewMode(2);
        QCOMPARE(c.preferredSize(), QSize(640, 360));
        c.updateDPR(1.5);
        QCOMPARE(c.preferredSize(), QSize(960, 540));
        c.setViewMode(0);
        QCOMPARE(c.preferredSize(), QSize(780, 780));
    }

    void cursorHiderHidesAnIdlePointerAndShowsItOnMove()
    {
        QWidget w;
        auto* hider = new MediaCursorHider(&w);
        QCursor::setPos(QPoint(10, 10));
        hider->start();
        QTRY_COMPARE_WITH_TIMEOUT(w.cursor().shape(), Qt::BlankCursor, 10000);
        // The widget is never shown and gets no mouse events, so the move has to be noticed from
        // the pointer's global position.
        QCursor::setPos(QPoint(40, 30));
        QTRY_COMPARE_WITH_TIMEOUT(w.cursor().shape(), Qt::ArrowCursor, 5000);
        // Resting again, it goes again.
        QTRY_COMPARE_WITH_TIMEOUT(w.cursor().shape(), Qt::BlankCursor, 10000);
    }
};

// The moc include after this is needed because the Q_OBJECT class is defined in a source file, not
// in a header.
GLIM_TEST_CLASS(TstMediaWidgets)
#include "tst_mediawidgets.moc"
