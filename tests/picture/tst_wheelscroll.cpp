// Wheel turns as scroll amounts, scroll-bar steps, zoom exponents and the high-resolution test.

#include "support/testsupport.h"
#include "viewers/picture/wheelscroll.h"

#include <QScrollBar>
#include <QtTest>

namespace {

// Builds synthetic wheel events and feeds them to the wheel helpers, with one notch being an angle
// delta of 120. The modifiers first decide whether an angle counts as horizontal or vertical;
// separate checks turn plain deltas into scroll steps and zoom exponents, and a real scroll bar
// runs the path from event to new value. The high-resolution check carries a caller-owned
// timestamp from call to call, so the order of its calls matters.
QWheelEvent wheel(QPoint angle, Qt::KeyboardModifiers mods = Qt::NoModifier, QPoint pixel = QPoint(),
                  Qt::ScrollPhase phase = Qt::NoScrollPhase)
{
    return QWheelEvent(QPointF(5, 5), QPointF(5, 5), pixel, angle, Qt::NoButton, mods, phase, false);
}

} // namespace

// QtTest runs a slot that has a _data partner once per row, and the slots without one a single
// time.
class WheelScrollTest : public QObject {
    Q_OBJECT
private slots:
    void deltasByModifier_data()
    {
        QTest::addColumn<QPoint>("angle");
        // Modifiers travel as int and are cast back to flags when the event is built.
        QTest::addColumn<int>("mods");
        QTest::addColumn<int>("horizontal");
        QTest::addColumn<int>("vertical");
        QTest::newRow("plain notch") << QPoint(0, 120) << int(Qt::NoModifier) << 0 << 120;
        QTest::newRow("tilt wheel") << QPoint(120, 0) << int(Qt::NoModifier) << 120 << 0;
        QTest::newRow("shift notch") << QPoint(0, 120) << int(Qt::ShiftModifier) << 120 << 0;
        // Shift reads y first and falls back to x when y is 0, so an event that is already
        // horizontal keeps its -40.
        QTest::newRow("shift, x only") << QPoint(-40, 0) << int(Qt::ShiftModifier) << -40 << 0;
        QTest::newRow("alt, x only") << QPoint(120, 0) << int(Qt::AltModifier) << 0 << 120;
        // Alt does not add the axes: y is non-zero, so -120 is the vertical amount and the 30 on x
        // is dropped.
        QTest::newRow("alt, y wins") << QPoint(30, -120) << int(Qt::AltModifier) << 0 << -120;
        QTest::newRow("shift and alt") << QPoint(0, 120) << int(Qt::ShiftModifier | Qt::AltModifier) << 120 << 0;
        QTest::newRow("ctrl ignored") << QPoint(10, 120) << int(Qt::ControlModifier) << 10 << 120;
    }
    void deltasByModifier()
    {
        QFETCH(QPoint, angle);
        QFETCH(int, mods);
        QFETCH(int, horizontal);
        QFETCH(int, vertical);
        const QWheelEvent ev = wheel(angle, Qt::KeyboardModifiers(mods));
        QCOMPARE(wheelDeltaHorizontal(&ev), horizontal);
        QCOMPARE(wheelDeltaVertical(&ev), vertical);
        QCOMPARE(wheelDeltaHorizontal(nullptr), 0);
        QCOMPARE(wheelDeltaVertical(nullptr), 0);
    }

    void scrollSteps_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("single");
        QTest::addColumn<int>("step");
        // The rows fit delta * single / 40, three single steps a notch: 120 * 20 / 40 = 60.
        QTest::newRow("notch") << 120 << 20 << 60;
        QTest::newRow("notch back") << -120 << 20 << -60;
        // 10 * 1 / 40 = 0.25 rounds to 0, but a non-zero delta must move at least one step in its
        // own direction.
        QTest::newRow("tiny rounds to zero, then one") << 10 << 1 << 1;
        QTest::newRow("tiny back") << -10 << 1 << -1;
        // 60 * 1 / 40 = 1.5 becomes 2, and the negative row mirrors it to -2.
        QTest::newRow("half away from zero") << 60 << 1 << 2;
        QTest::newRow("half away from zero, back") << -60 << 1 << -2;
        QTest::newRow("single step 0") << 120 << 0 << 1;
        QTest::newRow("no delta") << 0 << 20 << 0;
    }
    void scrollSteps()
    {
        QFETCH(int, delta);
        QFETCH(int, single);
        QFETCH(int, step);
        QCOMPARE(wheelDeltaToScrollStep(delta, single), step);
    }

    void scrollBars()
    {
        QWidget host;
        // Declared after its parent, so it is destroyed first; in the other order the host would
        // delete a bar that lives on the stack.
        QScrollBar bar(Qt::Vertical, &host);
        bar.setRange(0, 1000);
        bar.setSingleStep(10);
        bar.setValue(500);
        const QWheelEvent down = wheel(QPoint(0, -120));
        // Hidden: never scrolled.
        QVERIFY(!scrollBarByWheelVertical(&bar, &down));
        QCOMPARE(bar.value(), 500);
        // Showing the host shows the bar too, as a child that was never explicitly hidden.
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(scrollBarByWheelVertical(&bar, &down));
        // The step is subtracted: -120 * 10 / 40 = -30 takes 500 to 530.
        QCOMPARE(bar.value(), 530);
        // Shift turns the notch horizontal: nothing vertical to do.
        const QWheelEvent shifted = wheel(QPoint(0, -120), Qt::ShiftModifier);
        QVERIFY(!scrollBarByWheelVertical(&bar, &shifted));
        // The bar's own orientation plays no part; the horizontal helper moves this vertical bar
        // by the same 30.
        QVERIFY(scrollBarByWheelHorizontal(&bar, &shifted));
        QCOMPARE(bar.value(), 560);
        // At the end it still reports a scroll; the bar clamps.
        bar.setValue(1000);
        QVERIFY(scrollBarByWheelVertical(&bar, &down));
        QCOMPARE(bar.value(), 1000);
        QVERIFY(!scrollBarByWheelVertical(nullptr, &down));
    }

    void zoomExponent_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<double>("exponent");
        QTest::newRow("ctrl notch") << 120 << true << 1.0;
        // Three notches back would be -3, but with ctrl the result stops at -1; without ctrl, two
        // notches give the full 2.
        QTest::newRow("ctrl triple back") << -360 << true << -1.0;
        // With ctrl a small delta weighs more than its share of a notch: 15 / 120 is only 0.125.
        QTest::newRow("ctrl fraction") << 15 << true << 0.5;
        QTest::newRow("two notches") << 240 << false << 2.0;
        QTest::newRow("none") << 0 << true << 0.0;
    }
    void zoomExponent()
    {
        QFETCH(int, delta);
        QFETCH(bool, ctrl);
        QFETCH(double, exponent);
        QCOMPARE(wheelZoomExponent(delta, ctrl), exponent);
    }

    void highResolution()
    {
        quint64 last = 0;
        const QWheelEvent notch = wheel(QPoint(0, 120));
        QVERIFY(!isHighResolutionWheel(last, &notch, 5000));
        QVERIFY(!isHighResolutionWheel(last, nullptr, 5000));
        const QWheelEvent pixel = wheel(QPoint(0, 120), Qt::NoModifier, QPoint(0, 3));
        QVERIFY(isHighResolutionWheel(last, &pixel, 5000));
        const QWheelEvent phased = wheel(QPoint(0, 120), Qt::NoModifier, QPoint(), Qt::ScrollUpdate);
        QVERIFY(isHighResolutionWheel(last, &phased, 5000));
        // Pixel deltas and scroll phases are recognised from the event alone and leave the
        // timestamp untouched.
        QCOMPARE(last, quint64(0));
        // A touchpad-sized delta marks the time; whole notches shortly after still count.
        const QWheelEvent small = wheel(QPoint(0, 12));
        QVERIFY(isHighResolutionWheel(last, &small, 10000));
        QCOMPARE(last, quint64(10000));
        QVERIFY(isHighResolutionWheel(last, &notch, 10100));
        // The notch at 10100 must not renew the mark: 10200 is 200 after the small delta but only
        // 100 after that notch, a gap that just counted as high resolution.
        QVERIFY(!isHighResolutionWheel(last, &notch, 10200));
        const QWheelEvent smallX = wheel(QPoint(-7, 0));
        QVERIFY(isHighResolutionWheel(last, &smallX, 20000));
        QCOMPARE(last, quint64(20000));
    }
};

// The class has Q_OBJECT inside a .cpp, so its moc output must be included after the class
// definition.
GLIM_TEST_CLASS(WheelScrollTest)
#include "tst_wheelscroll.moc"
