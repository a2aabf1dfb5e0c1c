/*
 * Checks the DPI-to-ratio lookup and the widget animations by their visible results: ratios
 * returned, effects attached to a widget, visibility, position and opacity. The DPI tests replace
 * the source DpiHelper asks with a lambda that returns m_dpi and counts its calls, so that a
 * cached answer can be told from a fresh one. The animation tests start an Ani function, look at
 * the widget, and then wait for the end state. Tests that need a moment in the middle of an
 * animation use an AnimationClock and advance it by hand.
 */
#include "support/animationclock.h"
#include "support/testsupport.h"
#include "utilities/anihelper.h"
#include "utilities/dpihelper.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHash>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTest>
#include <QWidget>

class TstDpiHelper : public QObject {
    Q_OBJECT
    double m_dpi = 96;
    // Counts the lookups that reached the source. init() sets it back to 0, but m_dpi keeps the
    // value of the test before, so each test sets m_dpi before it builds a helper.
    int m_calls = 0;

private slots:
    void init()
    {
        m_calls = 0;
        DpiHelper::setDpiSource([this](QScreen*) {
            ++m_calls;
            return m_dpi;
        });
    }
    // The installed lambda holds a pointer to this object, so it is taken out after each test and
    // can't be called once the object is gone.
    void cleanup() { DpiHelper::setDpiSource({}); }

    void ratios_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<double>("ratio");
        QTest::newRow("96") << 96.0 << 1.0;
        QTest::newRow("120") << 120.0 << 1.25;
        QTest::newRow("144") << 144.0 << 1.5;
        QTest::newRow("168") << 168.0 << 1.75;
        QTest::newRow("192") << 192.0 << 2.0;
        // A source that answers -1 gives the fallback ratio 1.0. The rows above are dpi / 96, as
        // in 120 / 96 = 1.25.
        QTest::newRow("failure") << -1.0 << 1.0;
    }

    void ratios()
    {
        QFETCH(double, dpi);
        QFETCH(double, ratio);
        m_dpi = dpi;
        DpiHelper helper;
        QCOMPARE(helper.getRatio4Screen(QGuiApplication::primaryScreen()), ratio);
        // Without a screen the raw lookup reports -1, while the ratio lookup turns the same case
        // into a usable 1.0.
        QCOMPARE(helper.getDPRFromScreen(nullptr), -1.0);
        QCOMPARE(helper.getRatio4Screen(nullptr), 1.0);
    }

    void cacheRules()
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        m_dpi = 144;
        DpiHelper helper; // construction fills the cache
        // Taken after construction, so the test holds whatever number of calls it took to fill the
        // cache.
        const int afterBuild = m_calls;
        QCOMPARE(helper.getRatio4Screen(screen), 1.5);
        QCOMPARE(m_calls, afterBuild); // cached

        m_dpi = 192;
        // The source already says 192, yet 144 / 96 = 1.5 still comes back; 192 / 96 = 2.0 appears
        // after clearCache().
        QCOMPARE(helper.getRatio4Screen(screen), 1.5);
        helper.clearCache();
        QCOMPARE(helper.getRatio4Screen(screen), 2.0);

        // A failing screen is asked again on each lookup and never cached.
        helper.clearCache();
        m_dpi = 0;
        const int before = m_calls;
        QCOMPARE(helper.getRatio4Screen(screen), 1.0);
        QCOMPARE(helper.getRatio4Screen(screen), 1.0);
        QCOMPARE(m_calls, before + 2);
    }

    void widgetUsesItsWindowsScreen()
    {
        m_dpi = 120;
        DpiHelper helper;
        QWidget top;
        auto* child = new QWidget(&top);
        QCOMPARE(helper.getRatio(child), 1.25);
        QCOMPARE(helper.getRatio(nullptr), 1.0);
    }
};

class TstAnimations : public QObject {
    Q_OBJECT

    static QGraphicsOpacityEffect* opacity(QWidget* w)
    {
        // Gives null when the widget has no effect or one of another class, so a call through the
        // result needs a fade that is still attached.
        return qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
    }

private slots:
    void fadeInRefusesZeroDuration()
    {
        QWidget w;
        Ani::FadeIn(&w, 0);
        QVERIFY(!w.graphicsEffect());
        Ani::FadeIn(nullptr, 100); // logged only
    }

    void fadeInEndsWithoutEffect()
    {
        QWidget w;
        w.show();
        Ani::FadeIn(&w, 60);
        QVERIFY(opacity(&w));
        QVERIFY(opacity(&w)->opacity() < 0.5);
        QTRY_VERIFY(!w.graphicsEffect());
        QVERIFY(w.isVisible());
    }

    void fadeOutShowsThenHides()
    {
        QWidget w;
        QVERIFY(!w.isVisible());
        Ani::FadeOut(&w, 60);
        QVERIFY(w.isVisible());
        QCOMPARE(opacity(&w)->opacity(), 1.0);
        // Hiding and removal of the effect are awaited separately, since the effect may still be
        // attached when the widget is already hidden.
        QTRY_VERIFY(!w.isVisible());
        QTRY_VERIFY(!w.graphicsEffect());
    }

    void fadeVisibleShowsOrHides()
    {
        QWidget w;
        Ani::FadeVisible(&w, true, 60);
        QVERIFY(w.isVisible()); // shown at once, then faded in
        QVERIFY(opacity(&w) && opacity(&w)->opacity() < 0.5);
        QTRY_VERIFY(!w.graphicsEffect());
        Ani::FadeVisible(&w, false, 60);
        QVERIFY(w.isVisible()); // visible while it fades out
        QTRY_VERIFY(!w.isVisible());
        QTRY_VERIFY(!w.graphicsEffect());
        Ani::FadeVisible(nullptr, true, 60); // logged only
        Ani::FadeVisible(nullptr, false, 60);
    }

    void fadeInOverFadeOut()
    {
        glimtest::AnimationClock clock;
        QWidget w;
        w.show();
        Ani::FadeOut(&w, 200);
        clock.advance(60);
        auto* effect = opacity(&w);
        const double mid = effect->opacity();
        QVERIFY(mid < 1.0 && mid > 0.0);
        Ani::FadeIn(&w, 100); // reuses the running effect, continues from where it is
        QCOMPARE(opacity(&w), effect);
        clock.advance(120);
        QTRY_VERIFY(!w.graphicsEffect());
        // The clock stands at 60 + 120 = 180 ms; this brings it to 430, well past the 200 ms of
        // the fade-out.
        clock.advance(250);     // past the fade-out's own end
        QVERIFY(w.isVisible()); // the fade-out's hiding was dropped
    }

    // The rows fit a first swing of width / 15 kept within 8 to 20: 150 gives 10, 100 is raised to
    // 8 and 450 is cut to 20. The later swings are about 0.6 and 0.3 of it, rounded: 8, 5, 2.
    void shakeAmplitudes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("keys");
        QTest::newRow("100") << 100 << QList<int>{-8, 8, -5, 5, -2, 2};
        QTest::newRow("120") << 120 << QList<int>{-8, 8, -5, 5, -2, 2};
        QTest::newRow("150") << 150 << QList<int>{-10, 10, -6, 6, -3, 3};
        QTest::newRow("300") << 300 << QList<int>{-20, 20, -12, 12, -6, 6};
        QTest::newRow("450") << 450 << QList<int>{-20, 20, -12, 12, -6, 6};
    }

    void shakeAmplitudes()
    {
        QFETCH(int, width);
        QFETCH(QList<int>, keys);
        QWidget w;
        w.resize(width, 50);
        w.show();
        Ani::ShakeByEffect(&w, 400);
        auto* effect = qobject_cast<ShakeEffect*>(w.graphicsEffect());
        QVERIFY(effect);
        auto* anim = effect->findChild<QPropertyAnimation*>();
        QVERIFY(anim);
        QList<int> got;
        for (double at : {0.125, 0.25, 0.375, 0.5, 0.625, 0.75})
            got << anim->keyValueAt(at).toInt();
        QCOMPARE(got, keys);
        QCOMPARE(anim->keyValueAt(1).toInt(), 0);
    }

    void shakeAgainAbandonsTheRunningOne()
    {
        glimtest::AnimationClock clock;
        QWidget w;
        w.resize(200, 50);
        w.show();
        Ani::ShakeByEffect(&w, 80);
        auto* effect = w.graphicsEffect();
        clock.advance(40);
        Ani::ShakeByEffect(&w, 300);
        QCOMPARE(w.graphicsEffect(), effect); // same effect, new shake
        // Counted before any event runs, so the old animation must have left the effect by the
        // time the second call returns.
        QCOMPARE(effect->findChildren<QPropertyAnimation*>().size(), 1);
        clock.advance(120); // the first shake's end would have passed
        // Carries out any pending deleteLater() now; an effect condemned by the first shake would
        // be gone before the next comparison.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(w.graphicsEffect(), effect);
        clock.advance(200);
        QTRY_VERIFY(!w.graphicsEffect());
    }

    void windowShakeReturns()
    {
        QWidget w;
        w.resize(100, 100);
        w.move(300, 200);
        w.show();
        // Read after show(), as showing may itself place the window elsewhere.
        const QPoint start = w.pos();
        glimtest::AnimationClock clock;
        Ani::ShakeWindow(&w, 100);
        clock.advance(40);
        clock.advance(80);
        QTRY_COMPARE(w.pos(), start);
        clock.advance(150); // nothing moves it after its end
        QCOMPARE(w.pos(), start);
    }

    void windowOpacityAnimations()
    {
        QWidget w;
        w.show();
        w.setWindowOpacity(1.0);
        Ani::ShowWithOpacity(&w, 1.0, 0.2, 100); // visible: nothing
        QCOMPARE(w.windowOpacity(), 1.0);
        Ani::FadeOutClose(&w, 60);
        QTRY_VERIFY(!w.isVisible());

        QWidget hidden;
        Ani::FadeOutClose(&hidden, 60); // hidden: nothing
        QVERIFY(!hidden.isVisible());

        QWidget timeline;
        timeline.show();
        Ani::FadeOutByTimeLine(&timeline, 60);
        QVERIFY(opacity(&timeline));
        QTRY_VERIFY(!timeline.isVisible());
        // Checked without waiting: here the effect must be gone as soon as the widget is seen
        // hidden, where the FadeOut tests allow it more time.
        QVERIFY(!timeline.graphicsEffect());
    }
};

GLIM_TEST_CLASS(TstDpiHelper)
GLIM_TEST_CLASS(TstAnimations)
#include "tst_dpiandanimations.moc"
