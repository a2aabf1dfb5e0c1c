// Zoom fit ratios and zoom bounds of the picture views.

#include "support/testsupport.h"
#include "viewers/picture/fitratio.h"

#include <QtTest>

// Checks the arithmetic that turns a picture size, a viewport and scroll bar extents into a zoom
// ratio. Table rows feed computeFitRatio through a FitRatioInput, and one more test calls
// clampZoomRatio directly. Both keep the same floor of 0.01, which holds whatever the mode or the
// current ratio is.
class FitRatioTest : public QObject {
    Q_OBJECT
private slots:
    void fitRatio_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("viewport");
        QTest::addColumn<int>("vbar");
        QTest::addColumn<int>("hbar");
        QTest::addColumn<double>("maxRatio");
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("expected");
        QTest::newRow("window, wide") << 0 << QSize(2000, 1000) << QSize(800, 600) << 17 << 17 << 20.0 << 1.0 << 0.4;
        QTest::newRow("width fits") << 1 << QSize(2000, 1000) << QSize(800, 600) << 17 << 17 << 20.0 << 1.0 << 0.4;
        // Fitting the height gives 600 / 1000 = 0.6, but the picture is then 1200 wide in an 800
        // viewport, so the horizontal bar takes 17 pixels: 583 / 1000 = 0.583.
        QTest::newRow("height overflows width")
            << 2 << QSize(2000, 1000) << QSize(800, 600) << 17 << 17 << 20.0 << 1.0 << 0.583;
        QTest::newRow("width overflows height")
            << 1 << QSize(1000, 3000) << QSize(800, 600) << 17 << 0 << 20.0 << 1.0 << 0.783;
        QTest::newRow("small picture capped") << 0 << QSize(100, 100) << QSize(800, 600) << 0 << 0 << 1.0 << 1.0 << 1.0;
        QTest::newRow("small picture enlarged")
            << 0 << QSize(100, 100) << QSize(800, 600) << 0 << 0 << 20.0 << 1.0 << 6.0;
        // 500 / 100000 is 0.005, below the floor, so 0.01 is expected.
        QTest::newRow("raised to minimum")
            << 0 << QSize(100000, 100) << QSize(500, 500) << 0 << 0 << 20.0 << 1.0 << 0.01;
        // An empty picture gives nothing to divide by, so the current ratio stands, still subject
        // to the cap in the next row.
        QTest::newRow("empty picture, window") << 0 << QSize(0, 10) << QSize(800, 600) << 0 << 0 << 20.0 << 2.5 << 2.5;
        QTest::newRow("empty picture, width") << 1 << QSize() << QSize(800, 600) << 0 << 0 << 1.0 << 2.5 << 1.0;
        QTest::newRow("custom") << 3 << QSize(10, 10) << QSize(800, 600) << 0 << 0 << 20.0 << 2.5 << 2.5;
        QTest::newRow("custom capped") << 3 << QSize(10, 10) << QSize(800, 600) << 0 << 0 << 1.0 << 2.5 << 1.0;
        QTest::newRow("unknown mode") << 9 << QSize(10, 10) << QSize(800, 600) << 0 << 0 << 20.0 << 0.001 << 0.01;
    }
    void fitRatio()
    {
        QFETCH(int, mode);
        FitRatioInput in;
        QFETCH(QSize, image);
        QFETCH(QSize, viewport);
        in.imageSize = image;
        in.viewportSize = viewport;
        QFETCH(int, vbar);
        QFETCH(int, hbar);
        in.verticalBarExtent = vbar;
        in.horizontalBarExtent = hbar;
        QFETCH(double, maxRatio);
        QFETCH(double, current);
        in.maxRatio = maxRatio;
        in.currentRatio = current;
        QFETCH(double, expected);
        const double got = computeFitRatio(quint8(mode), in);
        // The tolerance must stay well under 0.017, the gap between a ratio with the bar taken off
        // and one without.
        QVERIFY2(qAbs(got - expected) < 0.0006, qPrintable(QString::number(got)));
        QVERIFY(got >= 0.01 && got <= maxRatio);
    }
    void clampBounds()
    {
        QCOMPARE(clampZoomRatio(5.0, 2.0), 2.0);
        QCOMPARE(clampZoomRatio(0.001, 2.0), 0.01);
        // With a maximum below the floor, the floor wins.
        QCOMPARE(clampZoomRatio(1.0, 0.001), 0.01);
        QCOMPARE(clampZoomRatio(0.5, 2.0), 0.5);
    }
};

GLIM_TEST_CLASS(FitRatioTest)
#include "tst_fitratio.moc"
