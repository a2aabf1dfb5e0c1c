/*
 * Checks the timed parts of the button, radio button and tab bar styles, plus the button colours
 * for each state. Painting a widget starts an animation; its progress is then read back from
 * dynamic properties on that widget and from a timer looked up on it by name. To get exact values,
 * the tests call the step functions by hand or replace the clock, and only the button's fade-out
 * runs on real time. Theme and glide clock outlive a single widget, so the tests that change them
 * put them back.
 */
#include "support/testsupport.h"
#include "uitestutil.h"

#include "uikit/themes/materialbuttonstyle.h"
#include "uikit/themes/materialindicatorstyle.h"
#include "uikit/themes/materialtabbarstyle.h"

#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyleOption>
#include <QTabBar>
#include <QTest>
#include <QTimer>

namespace {
void paintHovered(QPushButton* button, bool hovered)
{
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.rect = button->rect();
    // initFrom() can set the hover flag from the real cursor, so it is cleared before the
    // requested state goes in.
    opt.state &= ~QStyle::State_MouseOver;
    if (hovered)
        opt.state |= QStyle::State_MouseOver;
    // The pixels are never looked at; the paint matters for the properties and the timer it leaves
    // on the button.
    QImage img(button->size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    button->style()->drawControl(QStyle::CE_PushButton, &opt, &p, button);
}
} // namespace

class TstStyleAnimations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { uitest::ensureStyle(); }

    // A button first painted under the mouse starts at the rest colours and reaches the hover colours in 20 steps
    // of 0.05; within 0.02 of the target no timer runs.
    void buttonHoverFade()
    {
        QPushButton button(QStringLiteral("B"));
        button.resize(60, 30);
        paintHovered(&button, true);
        QCOMPARE(button.property("_btn_hover_target").toBool(), true);
        QTimer* timer = findNamedTimer(&button, QStringLiteral("_btn_hover_timer"));
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 16);
        QCOMPARE(timer->timerType(), Qt::PreciseTimer);
        // No events are processed in this loop, so the running timer cannot add steps of its own:
        // 10 x 0.05 = 0.5.
        for (int i = 0; i < 10; ++i)
            MaterialButtonStyle::hoverStep(&button, timer);
        QVERIFY(qFuzzyCompare(button.property("_btn_hover_progress").toDouble(), 0.5));
        for (int i = 0; i < 10; ++i)
            MaterialButtonStyle::hoverStep(&button, timer);
        QVERIFY(qFuzzyCompare(button.property("_btn_hover_progress").toDouble(), 1.0));
        QVERIFY(!timer->isActive());
        paintHovered(&button, true); // at the target: no timer
        QVERIFY(!timer->isActive());
        paintHovered(&button, false); // leaving fades back
        QVERIFY(timer->isActive());
        // Here the event loop runs and the real timer does the stepping: 20 steps of 16 ms take
        // about 320 ms. A fuzzy comparison with 0.0 has no tolerance, so the fade must land on
        // exactly zero.
        QTRY_COMPARE_WITH_TIMEOUT(button.property("_btn_hover_progress").toDouble(), 0.0, 2000);
        QTRY_VERIFY(!timer->isActive());
    }

    void buttonColoursByState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("background");
        QTest::addColumn<int>("text");
        // A negative value means the theme colour keeps its own alpha; zero or more replaces it.
        QTest::addColumn<double>("accentAlpha");
        const int on = QStyle::State_Enabled;
        QTest::newRow("disabled") << 0 << 37 << 33 << -1.0;
        QTest::newRow("disabled checked") << int(QStyle::State_On) << 37 << 33 << -1.0;
        QTest::newRow("rest") << on << 34 << 30 << -1.0;
        QTest::newRow("hover") << (on | QStyle::State_MouseOver) << 35 << 31 << -1.0;
        // Both flags are set to show that pressed wins over hover: background 36, not 35.
        QTest::newRow("pressed") << (on | QStyle::State_Sunken | QStyle::State_MouseOver) << 36 << 31 << -1.0;
        QTest::newRow("checked") << (on | QStyle::State_On) << 1 << 32 << 0.10;
        QTest::newRow("checked hover") << (on | QStyle::State_On | QStyle::State_MouseOver) << 1 << 32 << 0.14;
        QTest::newRow("checked pressed") << (on | QStyle::State_On | QStyle::State_Sunken) << 1 << 32 << 0.18;
    }
    void buttonColoursByState()
    {
        QFETCH(int, state);
        QFETCH(int, background);
        QFETCH(int, text);
        QFETCH(double, accentAlpha);
        for (int theme : {0, 1}) {
            uitest::setTheme(MaterialStyle::Theme(theme));
            QStyleOption opt;
            opt.state = QStyle::State(state);
            const MaterialButtonStyle::ButtonColors c = MaterialButtonStyle::buttonColors(opt);
            QColor bg = app_theme::getColor(background);
            if (accentAlpha >= 0)
                bg.setAlphaF(float(accentAlpha));
            QCOMPARE(c.background, bg);
            QCOMPARE(c.text, app_theme::getColor(text));
            QCOMPARE(c.border.alpha(), 0);
        }
        uitest::setTheme(MaterialStyle::Light);
    }

    // Checking a radio button grows the dot over seven ticks; the first paint of a checked button does not animate.
    void radioAnimation()
    {
        QRadioButton first(QStringLiteral("first"));
        first.setChecked(true);
        first.resize(100, 20);
        uitest::grab(&first);
        QCOMPARE(first.property("_rb_anim_val").toDouble(), 1.0);
        QVERIFY(!findNamedTimer(&first, QStringLiteral("_rb_timer")));

        QRadioButton radio(QStringLiteral("radio"));
        radio.resize(100, 20);
        radio.setAutoExclusive(false);
        // This unchecked paint is needed: it records 0.0, so the checked paint below is a change
        // and not a first paint, which would jump straight to 1.0.
        uitest::grab(&radio);
        QCOMPARE(radio.property("_rb_anim_val").toDouble(), 0.0);
        radio.setChecked(true);
        uitest::grab(&radio);
        QTimer* timer = findNamedTimer(&radio, QStringLiteral("_rb_timer"));
        QVERIFY(timer && timer->isActive());
        int ticks = 0;
        // The limit of 20 ends the loop even if the timer never stops.
        while (timer->isActive() && ticks < 20) {
            MaterialIndicatorStyle::stepRadioAnimation(&radio, timer);
            ++ticks;
        }
        // Six steps reach about 0.87 and a seventh would give 1.02, so 1.0 also shows that the
        // value is capped.
        QCOMPARE(radio.property("_rb_anim_val").toDouble(), 1.0);
        QCOMPARE(ticks, 8); // seven steps of 16/110, then one tick that finds nothing to do
    }

    // The underline glides 200 ms from the old tab to the new one and is drawn at once on the first paint.
    void tabUnderlineGlide()
    {
        qint64 now = 1'000'000;
        MaterialTabBarStyle::setTabGlideClock([&now] { return now; });
        // Declared after the clock variable, so it runs before that variable dies, also when a
        // check returns early; the lambda holding a reference to it is gone by then.
        const auto restoreClock = qScopeGuard([] { MaterialTabBarStyle::setTabGlideClock({}); });
        QTabBar bar;
        bar.addTab(QStringLiteral("One"));
        bar.addTab(QStringLiteral("Two"));
        bar.addTab(QStringLiteral("Three"));
        bar.resize(bar.sizeHint());
        uitest::grab(&bar);
        // The point is not a position: x holds the underline's left end and y its right end, each
        // 8 inside the tab. A tab from 0 to 60 gives (8, 52).
        const QPointF first = bar.property("_tab_ul_dst").toPointF();
        QCOMPARE(bar.property("_tab_ul_src").toPointF(), first);
        const QRectF r0 = QRectF(bar.tabRect(0));
        QVERIFY(qAbs(first.x() - (r0.left() + 8)) < 0.01);
        QVERIFY(qAbs(first.y() - (r0.left() + r0.width() - 8)) < 0.01);

        bar.setCurrentIndex(2);
        uitest::grab(&bar);
        QCOMPARE(bar.property("_tab_ul_src").toPointF(), first);
        const QPointF target = bar.property("_tab_ul_dst").toPointF();
        QVERIFY(target.x() > first.x());
        QTimer* timer = findNamedTimer(&bar, QStringLiteral("_tab_ul_timer"));
        QVERIFY(timer && timer->isActive());
        now += 100;
        bar.setCurrentIndex(1); // halfway: the new move starts from the on-screen position
        uitest::grab(&bar);
        const QPointF from = bar.property("_tab_ul_src").toPointF();
        QVERIFY(from.x() > first.x() && from.x() < target.x());
        // 299 ms after the first change but 199 ms after the second, so a glide still timed from
        // the first would already be over.
        now += 199;
        uitest::grab(&bar);
        QVERIFY(timer->isActive()); // the new glide runs its full 200 ms from the second change
        now += 1;
        uitest::grab(&bar);
        QVERIFY(!timer->isActive());
    }
};

GLIM_TEST_CLASS(TstStyleAnimations)
#include "tst_styleanimations.moc"
