// Placement and sizing of a preview window: the pure arithmetic (clamping to the screens, size steps, kept
// rectangles) and the three placement modes on a real (offscreen) window.
#include "settings/settingshelper.h"
#include "support/testsupport.h"
#include "windows/borderless/borderlessmid.h"
#include "windows/mainwnd.h"
#include "windows/mainwndshell.h"
#include "windows/wndoptions.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Checks window placement at two levels: data-driven tests call static MainWndShell functions with
// plain rectangles, while later tests drive a real shell through init, show, load, hide and
// resize. Qt Test runs each private slot, feeding it the rows of the slot with the same name plus
// _data. The placement mode and kept rectangle live in the SettingsHelper singleton, which every
// test shares, so tests that depend on them write them before creating a shell.
class TstWndPlacement : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // Writes both keys together, so a kept rectangle from an earlier test cannot survive a mode
    // change; leaving out the second argument stores a null rectangle. Call it before the shell's
    // init, which may already correct the stored rectangle.
    static void setMode(int mode, const QRect& kept = QRect())
    {
        SettingsHelper::instance()->setIni(QStringLiteral("Others/keep_wnd_sz_pos_mode"), mode);
        SettingsHelper::instance()->setIni(QStringLiteral("Others/keep_wnd_sz_pos_data"), kept);
    }

private slots:
    // A failed check here makes Qt Test skip all the test slots, so none runs without initialised
    // settings.
    void initTestCase() { QVERIFY(SettingsHelper::init(false, 0)); }
    // Qt Test calls this after each test slot and each data row, also after a failed one, so a row
    // that set Keep cannot influence the next.
    void cleanup() { setMode(0); }

    // The two axes have different bounds: x is held inside unionArea, y inside screenArea. A
    // window may therefore straddle screens placed side by side but not hang over the top or
    // bottom of its own screen.
    void clamp_data()
    {
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<QRect>("unionArea");
        QTest::addColumn<QRect>("screenArea");
        QTest::addColumn<QPoint>("expected");
        const QRect one(0, 0, 1920, 1040);
        const QRect two(0, 0, 3840, 1040);
        QTest::newRow("inside stays") << QRect(100, 100, 500, 400) << one << one << QPoint(100, 100);
        QTest::newRow("left of the screens") << QRect(-50, 100, 500, 400) << one << one << QPoint(0, 100);
        // The largest x that fits is 1920 - 500 = 1420. In the next row the union is 3840 wide, so
        // x may go up to 3340 and 1700 stays.
        QTest::newRow("past the right edge") << QRect(1700, 100, 500, 400) << one << one << QPoint(1420, 100);
        QTest::newRow("crosses to the second screen") << QRect(1700, 100, 500, 400) << two << one << QPoint(1700, 100);
        QTest::newRow("below the screen") << QRect(100, 900, 500, 400) << one << one << QPoint(100, 640);
        QTest::newRow("above the screen") << QRect(100, -10, 500, 400) << one << one << QPoint(100, 0);
        // Wider than all screens together: its left edge, not a negative x.
        QTest::newRow("wider than the screens") << QRect(-100, 0, 4000, 400) << two << one << QPoint(0, 0);
        QTest::newRow("wider, centred right") << QRect(10, 0, 4000, 400) << two << one << QPoint(0, 0);
        // The bottom limit would be 1040 - 1200 = -160; the top edge wins over it, so y becomes 0
        // and the top of the window stays reachable.
        QTest::newRow("taller than the screen") << QRect(0, 5, 500, 1200) << one << one << QPoint(0, 0);
        QTest::newRow("offset work area")
            << QRect(100, 10, 500, 400) << QRect(0, 40, 1920, 1040) << QRect(0, 40, 1920, 1040) << QPoint(100, 40);
    }
    void clamp()
    {
        QFETCH(QRect, wanted);
        QFETCH(QRect, unionArea);
        QFETCH(QRect, screenArea);
        QFETCH(QPoint, expected);
        QCOMPARE(MainWndShell::clampTopLeft(wanted, unionArea, screenArea), expected);
    }

    // A new secondary window's diagonal step is taken before the clamp, so the window stays on the screen.
    void loadedPlacement_data()
    {
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("no step") << QRect(100, 100, 500, 400) << QPoint() << QPoint(100, 100);
        QTest::newRow("step inside") << QRect(100, 100, 500, 400) << QPoint(80, 80) << QPoint(180, 180);
        // The step gives (180, 680), and the clamp then pulls y back to 1040 - 400 = 640. Clamping
        // first and stepping afterwards would end at y 680, with 40 pixels below the screen.
        QTest::newRow("step past the bottom") << QRect(100, 600, 500, 400) << QPoint(80, 80) << QPoint(180, 640);
        QTest::newRow("step past the right") << QRect(1400, 100, 500, 400) << QPoint(80, 80) << QPoint(1420, 180);
        QTest::newRow("centred full height") << QRect(700, 0, 500, 1040) << QPoint(80, 80) << QPoint(780, 0);
    }
    void loadedPlacement()
    {
        QFETCH(QRect, wanted);
        QFETCH(QPoint, offset);
        QFETCH(QPoint, expected);
        const QRect screen(0, 0, 1920, 1040);
        const QPoint p = MainWndShell::loadedTopLeft(wanted, offset, screen, screen);
        QCOMPARE(p, expected);
        // Holds because every row's window is no larger than the screen; a row with a larger
        // window would have to fail here.
        QVERIFY(screen.contains(QRect(p, wanted.size())));
    }

    // The limit column changes meaning with the direction: when growing it is the largest size
    // allowed, when shrinking the smallest.
    void sizeSteps_data()
    {
        QTest::addColumn<QSize>("current");
        QTest::addColumn<bool>("grow");
        QTest::addColumn<QSize>("limit");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("grow 15%") << QSize(1000, 800) << true << QSize(1920, 1080) << QSize(1150, 920);
        // Growing keeps the proportions when a side hits the limit: 1800 x 1.15 = 2070 is too
        // wide, so the width becomes 1920 and the height 1000 x 1920 / 1800 = 1066.67, cut to
        // 1066.
        QTest::newRow("grow fitted to the screen")
            << QSize(1800, 1000) << true << QSize(1920, 1080) << QSize(1920, 1066);
        QTest::newRow("grow at the screen size") << QSize(1920, 1080) << true << QSize(1920, 1080) << QSize(1920, 1080);
        QTest::newRow("shrink 15%") << QSize(1000, 800) << false << QSize(510, 430) << QSize(850, 680);
        // 600 x 430 would become 510 x 366, below the 430 the window guards.
        QTest::newRow("shrink keeps the minimum height")
            << QSize(600, 430) << false << QSize(510, 430) << QSize(510, 430);
        // Shrinking limits each side separately, without keeping the proportions: 520 x 0.85 = 442
        // is raised to 510, while 900 x 0.85 = 765 stands.
        QTest::newRow("shrink keeps the minimum width")
            << QSize(520, 900) << false << QSize(510, 430) << QSize(510, 765);
        QTest::newRow("shrink at 1.5") << QSize(900, 700) << false << QSize(765, 645) << QSize(765, 645);
    }
    void sizeSteps()
    {
        QFETCH(QSize, current);
        QFETCH(bool, grow);
        QFETCH(QSize, limit);
        QFETCH(QSize, expected);
        const QSize got =
            grow ? MainWndShell::increasedSize(current, limit) : MainWndShell::decreasedSize(current, limit);
        QCOMPARE(got, expected);
        if (!grow)
            QVERIFY(got.width() >= limit.width() && got.height() >= limit.height());
    }

    void scaleRoundsEachSide()
    {
        QCOMPARE(MainWndShell::scaleSize(kDefaultWndSize, 1.0), QSize(510, 430));
        // 510 x 1.25 = 637.5 and 430 x 1.25 = 537.5; both halves round up.
        QCOMPARE(MainWndShell::scaleSize(kDefaultWndSize, 1.25), QSize(638, 538));
        QCOMPARE(MainWndShell::scaleSize(kDefaultWndSize, 1.5), QSize(765, 645));
    }

    void keptRect_data()
    {
        QTest::addColumn<QRect>("kept");
        QTest::addColumn<bool>("screenSized");
        QTest::addColumn<QRect>("expected");
        QTest::addColumn<bool>("corrected");
        // The default size centred in the 1320 x 1040 area: (1320 - 510) / 2 = 405 and (1040 -
        // 430) / 2 = 305.
        const QRect def(405, 305, 510, 430);
        QTest::newRow("inside") << QRect(10, 10, 600, 500) << false << QRect(10, 10, 600, 500) << false;
        // A rectangle outside the area keeps its size and is centred: (1320 - 600) / 2 = 360 and
        // (1040 - 500) / 2 = 270.
        QTest::newRow("on a removed monitor")
            << QRect(2500, 100, 600, 500) << false << QRect(360, 270, 600, 500) << true;
        // This rectangle fits the area exactly, so its position gives no reason to correct it; the
        // screenSized flag alone brings in the default.
        QTest::newRow("was full screen") << QRect(0, 0, 1320, 1040) << true << def << true;
    }
    void keptRect()
    {
        QFETCH(QRect, kept);
        QFETCH(bool, screenSized);
        QFETCH(QRect, expected);
        QFETCH(bool, corrected);
        bool wasCorrected = false;
        QCOMPARE(MainWndShell::correctedKeptRect(kept, QRect(0, 0, 1320, 1040), screenSized, QRect(405, 305, 510, 430),
                                                 &wasCorrected),
                 expected);
        QCOMPARE(wasCorrected, corrected);
    }

    // The three placement modes on a real window (the offscreen screen).
    void placementModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("auto") << 0;
        QTest::newRow("keep") << 1;
        QTest::newRow("center") << 2;
    }
    void placementModes()
    {
        QFETCH(int, mode);
        QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const QRect avail = screen->availableGeometry();
        // Differs in position and size from both the default and the rectangle set before showing,
        // so the checks can tell which of the three was applied.
        const QRect kept(avail.x() + 20, avail.y() + 30, 560, 450);
        setMode(mode, kept);

        auto shell = std::make_unique<MainWndShell>();
        shell->init(0);
        // Somewhere else before it is shown.
        shell->setWndRect(QRect(avail.x() + 150, avail.y() + 100, 520, 440));
        // A spy counts only signals emitted after its creation, so it has to exist before
        // displayWnd. The count is read without running the event loop, which requires the signal
        // to be emitted before displayWnd returns.
        QSignalSpy shown(shell.get(), &MainWndShell::sigAfterShown);
        shell->displayWnd();
        QCOMPARE(shown.count(), 1);
        QVERIFY(shell->isWndVisible());
        const QRect atShow = shell->getWndRect();
        if (mode == 1)
            QCOMPARE(atShow, kept);
        if (mode == 2) {
            QCOMPARE(atShow.size(), QSize(510, 430));
            QCOMPARE(atShow.center(), avail.center());
        }
        if (mode == 0)
            QCOMPARE(atShow, QRect(avail.x() + 150, avail.y() + 100, 520, 440));

        // A second show of a visible window changes nothing.
        shell->displayWnd();
        QCOMPARE(shown.count(), 1);

        // The load: Auto follows the target screen and sizes to the content; Keep leaves the geometry alone.
        shell->be4Load();
        QVERIFY(shell->wndOptions()->isLoading());
        shell->afterLoaded();
        QVERIFY(!shell->wndOptions()->isLoading());
        const QRect after = shell->getWndRect();
        if (mode == 1) {
            QCOMPARE(after, kept);
        } else {
            QCOMPARE(after.size(), QSize(510, 430));
            QVERIFY(avail.contains(after));
        }
        if (mode == 0)
            QCOMPARE(after.center(), avail.center());

        // Hiding with placement saving: Keep stores the rectangle, the others shrink back around the centre.
        shell->moveWindow(kept.x() + 5, kept.y() + 5, 600, 480);
        QSignalSpy hidden(shell.get(), &MainWndShell::sigAfterHidden);
        shell->hideWnd(true);
        QCOMPARE(hidden.count(), 1);
        QVERIFY(!shell->isWndVisible());
        if (mode == 1) {
            QCOMPARE(SettingsHelper::instance()->getIni(QStringLiteral("Others/keep_wnd_sz_pos_data")).toRect(),
                     QRect(kept.x() + 5, kept.y() + 5, 600, 480));
        } else {
            QCOMPARE(shell->getWndRect().size(), QSize(510, 430));
            // QRect::center rounds down for even sizes: the 600 x 480 window has its centre at
            // kept + (304, 244), so the 510 x 430 one must start at kept + (50, 30).
            QCOMPARE(shell->getWndRect().center(), QRect(kept.x() + 5, kept.y() + 5, 600, 480).center());
        }
        // Hiding a hidden window does nothing.
        shell->hideWnd(true);
        QCOMPARE(hidden.count(), 1);
        // release gives up the unique_ptr's ownership without destroying the shell, so midWidget
        // can still be called on it; the delete then applies to the widget it returns, not to the
        // shell pointer. Until this line the unique_ptr covers the early return of a failed check.
        delete shell.release()->midWidget();
    }

    void keptScreenSizedRectFallsBackToTheDefault()
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        // Uses the full screen geometry, not the available area, as the kept rectangle, which is
        // what a window closed in full screen would leave behind.
        setMode(1, screen->geometry());
        auto shell = std::make_unique<MainWndShell>();
        shell->init(0);
        const QRect def = shell->defaultWndRect(screen);
        // Set-up replaced the stored value; the window starts at the default rectangle.
        QCOMPARE(shell->getWndRect(), def);
        QCOMPARE(SettingsHelper::instance()->getIni(QStringLiteral("Others/keep_wnd_sz_pos_data")).toRect(), def);
        delete shell.release()->midWidget();
    }

    void sizeStepsOnTheWindow()
    {
        auto shell = std::make_unique<MainWndShell>();
        shell->init(0);
        shell->displayWnd();
        shell->setWndRect(QRect(100, 100, 600, 430));
        // The width becomes 600 x 0.85 = 510, but the height would drop to about 366 and is held
        // at 430, so one step reaches the minimum on both sides.
        shell->decreaseWndSz();
        QCOMPARE(shell->getWndRect().size(), QSize(510, 430));
        // At the minimum nothing changes.
        shell->decreaseWndSz();
        QCOMPARE(shell->getWndRect().size(), QSize(510, 430));
        shell->increaseWndSz();
        QCOMPARE(shell->getWndRect().size(), QSize(587, 494)); // 430 x 1.15 is just below 494.5
        // Full screen and back.
        const QRect before = shell->getWndRect();
        shell->switchSizeBetweenFullAndNormal();
        QVERIFY(shell->isFullScreen());
        QCOMPARE(shell->getWndRect(), shell->getScreen()->geometry());
        // Growing in full screen must leave the geometry alone; the rectangle to return to,
        // compared below, must survive it too.
        shell->increaseWndSz();
        QCOMPARE(shell->getWndRect(), shell->getScreen()->geometry());
        shell->switchSizeBetweenFullAndNormal();
        QVERIFY(!shell->isFullScreen());
        QCOMPARE(shell->getWndRect(), before);
        delete shell.release()->midWidget();
    }
};

// A Q_OBJECT class declared in a .cpp file needs its generated meta-object code included after the
// class, here through the .moc file, or the program would not link.
GLIM_TEST_CLASS(TstWndPlacement)
#include "tst_wndplacement.moc"
