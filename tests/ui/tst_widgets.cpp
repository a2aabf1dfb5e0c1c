/*
 * Tests the smaller widgets, the dialog frame and its shadow by building each one, driving it with
 * direct calls or hand-made events, and reading back its state, geometry or grabbed pixels. Timers
 * and fades need the event loop, so results that arrive later are polled with QTRY macros; the
 * dialog's closing fade is instead moved by a test clock. Two things outlive a single test: the
 * shared tooltip instance and the remembered folder. Qt Test runs the slots in the order they are
 * declared, and the folder tests rely on that.
 */
#include "support/animationclock.h"
#include "support/flush.h"
#include "support/testsupport.h"
#include "uikit/themes/materialtooltip.h"
#include "uikit/widgets/basedlg.h"
#include "uikit/widgets/clicklabel.h"
#include "uikit/widgets/copychip.h"
#include "uikit/widgets/lastdirdialogs.h"
#include "uikit/widgets/loadingwnd.h"
#include "uikit/widgets/remarktextedit.h"
#include "uikit/widgets/smallprogresswgt.h"
#include "uikit/widgets/tooltipmenu.h"
#include "uikit/widgets/wndshadowhelper.h"
#include "uikit/widgets/zerowidthspaces.h"
#include "uitestutil.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

class TstWidgets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { uitest::ensureStyle(); }

    // Copy feedback runs 0 -> 1 (fade in) -> 2 (hold) -> 3 (fade out) -> 0.
    void copyChipPhases()
    {
        QWidget host;
        auto* chip = new CopyChip(&host);
        host.show();
        QCOMPARE(chip->size(), QSize(24, 24));
        // The font is three quarters of the chip size: 24 gives 18 here, and 32 gives 24 in the
        // next test.
        QCOMPARE(chip->font().pixelSize(), 18);
        QCOMPARE(chip->visualState(), 0);
        chip->showCopied();
        QCOMPARE(chip->phase(), 1);
        QCOMPARE(chip->visualState(), 3);
        QVERIFY(chip->isFeedbackActive());
        QTRY_COMPARE_WITH_TIMEOUT(chip->phase(), 2, 500);
        QCOMPARE(chip->copiedValue(), 1.0);
        // The hold timer is looked up by type, so the chip must own exactly one QTimer; a second
        // one would make first() ambiguous.
        const QList<QTimer*> timers = chip->findChildren<QTimer*>();
        QCOMPARE(timers.size(), 1);
        QTimer* hold = timers.first();
        QVERIFY(hold->isActive());
        // Shortening the timer to 300 ms makes the restart visible: if showCopied() left it alone,
        // the remaining time could not exceed 800 ms below.
        hold->start(300);   // as if 600 ms of the hold had passed
        chip->showCopied(); // during the hold: a fresh 900 ms at full strength
        QCOMPARE(chip->phase(), 2);
        QVERIFY(hold->isActive());
        QVERIFY2(hold->remainingTime() > 800, qPrintable(QString::number(hold->remainingTime())));
        QElapsedTimer held;
        held.start();
        QTRY_COMPARE_WITH_TIMEOUT(chip->phase(), 3, 2000);
        // 850 rather than 900 leaves room for timer inaccuracy and for the moment between the
        // restart and held.start().
        QVERIFY(held.elapsed() >= 850);
        chip->showCopied(); // during the fade-out: back to full and held again
        QCOMPARE(chip->phase(), 2);
        QCOMPARE(chip->copiedValue(), 1.0);
        QTRY_COMPARE_WITH_TIMEOUT(chip->phase(), 0, 3000);
        QVERIFY(!chip->isFeedbackActive());

        chip->showCopied();
        chip->hide(); // hiding mid-feedback resets everything
        QCOMPARE(chip->phase(), 0);
        QCOMPARE(chip->copiedValue(), 0.0);
        QVERIFY(!chip->isFeedbackActive());
    }

    void copyChipSizeAndColours()
    {
        QWidget host;
        auto* chip = new CopyChip(&host);
        // Sizes of zero or less are ignored, so the chip keeps its 24 px.
        chip->setChipSize(0);
        chip->setChipSize(-3);
        QCOMPARE(chip->size(), QSize(24, 24));
        chip->setChipSize(32);
        QCOMPARE(chip->size(), QSize(32, 32));
        QCOMPARE(chip->font().pixelSize(), 24);
        QCOMPARE(chip->sizeHint(), QSize(32, 32));
        // Until a background is set, the chip takes the Base colour of its parent's palette.
        QCOMPARE(chip->backgroundColor(), host.palette().color(QPalette::Base));
        chip->setBackgroundColor(Qt::red);
        QCOMPARE(chip->backgroundColor(), QColor(Qt::red));
        chip->setEnabled(false);
        const QImage img = uitest::grab(chip);
        QCOMPARE(img.pixelColor(1, 1), QColor(Qt::red)); // opaque background, no highlight when disabled
        // At least one pixel near this theme colour shows that the chip still draws its content
        // while disabled, and not just the red background.
        QVERIFY(uitest::countColor(img, app_theme::getColor(33), 40) > 0);
    }

    void zeroWidthSpaces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString z(QChar(0x200B));
        // A break follows each character except the space: "a b" has three characters but gets two
        // breaks, one after "a" and one after "b".
        QTest::newRow("a space b") << "a b" << QStringLiteral("a") + z + " b" + z;
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("existing break kept single")
            << QStringLiteral("a") + z + "b" << QStringLiteral("a") + z + "b" + z;
        // The character takes two UTF-16 units, and the break has to come after the pair; one
        // between the halves would destroy the character. A surrogate without its partner, in the
        // next case, is treated as a character of its own.
        QTest::newRow("emoji pair") << QString::fromUtf8("\xF0\x9F\x98\x80")
                                    << QString::fromUtf8("\xF0\x9F\x98\x80") + z;
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QString(QChar(0xD800)) + z;
    }
    void zeroWidthSpaces()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(insertZeroWidthSpaces(text), expected);
        // The round trip is checked just for text without a U+200B of its own, since a break that
        // was already there looks the same as an inserted one.
        if (!text.contains(QChar(0x200B)))
            QCOMPARE(removeZeroWidthSpaces(insertZeroWidthSpaces(text)), text);
    }

    void clickLabelTellsClickFromDoubleClick()
    {
        ClickLabel label;
        QSignalSpy clicked(&label, &ClickLabel::sigClicked);
        QSignalSpy doubled(&label, &ClickLabel::sigDbClicked);
        // The label holds a press back in this timer until it is clear that no second press
        // follows. The test finds it by object name, so renaming the timer breaks the lookup.
        auto* pending = label.findChild<QTimer*>(QStringLiteral("_click_timer"));
        QVERIFY(pending);
        QTest::mousePress(&label, Qt::LeftButton);
        QVERIFY(pending->isActive());
        QTest::mousePress(&label, Qt::LeftButton); // well within the 200 ms
        QCOMPARE(doubled.size(), 0);               // emitted from the event loop, after the press
        QTRY_COMPARE(doubled.size(), 1);
        // No single click is left to come: the timer that would deliver it has stopped (or, wrongly, fired).
        QTRY_VERIFY_WITH_TIMEOUT(!pending->isActive(), 10000);
        // Signals that are already queued get delivered before the count is read; otherwise a late
        // single click could slip past the check.
        QVERIFY(glimtest::flushPostedEvents());
        QCOMPARE(clicked.size(), 0);

        // One press with nothing after it: the timer runs out and the single click is delivered.
        QTest::mousePress(&label, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(clicked.size(), 1, 1000);

        QTest::mousePress(&label, Qt::LeftButton);
        // A move event names no button of its own; the held left button is in the buttons
        // argument, which makes this a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&label, &move);
        QTRY_VERIFY_WITH_TIMEOUT(!pending->isActive(), 10000);
        QVERIFY(glimtest::flushPostedEvents());
        QCOMPARE(clicked.size(), 1); // the move cancelled the pending click
        QCOMPARE(doubled.size(), 1);
    }

    void tooltipMenuShowsActionTips()
    {
        QWidget owner;
        TooltipMenu menu(&owner);
        QAction* withTip = menu.addAction(QStringLiteral("With tip"));
        withTip->setToolTip(QStringLiteral("The tip"));
        QAction* plain = menu.addAction(QStringLiteral("Plain"));
        // With an empty tool tip, QAction::toolTip() falls back on the action's text, so this
        // action serves as a target for the mouse move and gets no help event.
        plain->setToolTip(QString());
        menu.popup(QPoint(50, 50));
        // The menu must be laid out and on screen before actionGeometry() and mapToGlobal() give
        // usable positions.
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        const QPoint tipPos = menu.actionGeometry(withTip).center();
        // Stands in for the mouse resting on the action: Qt sends a ToolTip event with the local
        // and the global position.
        QHelpEvent help(QEvent::ToolTip, tipPos, menu.mapToGlobal(tipPos));
        QVERIFY(QApplication::sendEvent(&menu, &help));
        MaterialToolTip* tip = MaterialToolTip::instance();
        QVERIFY(tip->isVisible());
        QCOMPARE(tip->currentText(), QStringLiteral("The tip"));

        const QPoint plainPos = menu.actionGeometry(plain).center();
        QMouseEvent move(QEvent::MouseMove, plainPos, menu.mapToGlobal(plainPos), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&menu, &move);
        QVERIFY(!tip->isVisible()); // moved to another action

        // The tip is brought back first, so that the check after hide() tests the hiding of the
        // menu and not the earlier move.
        QVERIFY(QApplication::sendEvent(&menu, &help));
        QVERIFY(tip->isVisible());
        menu.hide();
        QVERIFY(!tip->isVisible());
    }

    void lastDirRemembersParentFolder()
    {
        // Holds just as long as nothing has been remembered in this process, so this test has to
        // stay ahead of fileDialogsStartCleanly(), which stores a folder too.
        QCOMPARE(lastDir(), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
        rememberLastDir(QStringLiteral("/work/docs/a.txt"));
        QCOMPARE(lastDir(), QStringLiteral("/work/docs"));
        // The last part of the path is cut off whether it names a file or a folder, so passing a
        // folder yields the one above it.
        rememberLastDir(QStringLiteral("/work/docs"));
        QCOMPARE(lastDir(), QStringLiteral("/work"));
    }

    // The file dialogs open in a folder that exists, with no name filled in and button texts without a stray '&'.
    void fileDialogsStartCleanly_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("save") << true;
        QTest::newRow("open") << false;
    }
    void fileDialogsStartCleanly()
    {
        QFETCH(bool, save);
        QTemporaryDir dir;
        // The remembered folder is gone (as a desktop folder that was never made): the nearest folder above it.
        rememberLastDir(dir.filePath(QStringLiteral("gone/Desktop/file.ini")));
        QString folder, name, accept, cancel;
        QTimer poll;
        poll.setInterval(10);
        // The dialog call below blocks in an event loop of its own, so the inspection has to come
        // from a timer that fires inside that loop. Capturing by reference works because the
        // locals outlive the call.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // The dialog is not up yet or is not a QFileDialog; the next tick, 10 ms later, looks
            // again.
            if (!dialog)
                return;
            poll.stop();
            folder = dialog->directory().absolutePath();
            // These object names belong to the widgets inside Qt's own file dialog, so a native
            // system dialog could not be examined this way.
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name = edit->text();
            // Buttons are told apart by role, not by text, since the text is what is being tested.
            // Without a button box both strings stay empty and the comparisons below fail.
            if (auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
                for (QAbstractButton* b : box->buttons()) {
                    if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                        accept = b->text();
                    else if (box->buttonRole(b) == QDialogButtonBox::RejectRole)
                        cancel = b->text();
                }
            }
            // Ends the dialog's event loop as a cancel would, which lets the blocked call return
            // an empty file name.
            dialog->reject();
        });
        poll.start();
        const QString chosen =
            save ? getSaveFileNameInLastDir(nullptr, QStringLiteral("Export"), QStringLiteral("Glim Settings (*.ini)"))
                 : getOpenFileNameInLastDir(nullptr, QStringLiteral("Import"), QStringLiteral("Glim Settings (*.ini)"));
        QVERIFY(chosen.isEmpty());
        QCOMPARE(folder, QDir(dir.path()).absolutePath());
        QCOMPARE(name, QString());
        QCOMPARE(accept, save ? QStringLiteral("Save") : QStringLiteral("Open"));
        QCOMPARE(cancel, QStringLiteral("Cancel"));
    }

    void remarkEditorHeightAndKeys()
    {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* edit = new RemarkTextEdit(&host);
        layout->addWidget(edit);
        host.show();
        QCOMPARE(edit->height(), 72);
        QVERIFY(edit->verticalScrollBar()->property("is_readonly").toBool());
        // 40 line breaks make 41 lines, far more than fit, so the height stops at its upper limit
        // of 220; the empty editor above sat at the lower one, 72.
        edit->setPlainText(QString(40, QLatin1Char('\n')));
        QCOMPARE(edit->height(), 220);

        QSignalSpy commit(edit, &RemarkTextEdit::sigCommitRequested);
        QSignalSpy lost(edit, &RemarkTextEdit::sigFocusLost);
        edit->clear();
        // A widget can have keyboard focus only in the active window, so the host is activated
        // before setFocus().
        QApplication::setActiveWindow(&host);
        edit->setFocus();
        QVERIFY(edit->hasFocus());
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(commit.size(), 0);
        QCOMPARE(edit->toPlainText(), QStringLiteral("\n"));
        // Ctrl+Return asks for the commit and also makes the editor report lost focus, once each;
        // the plain Return before it merely added a line break.
        QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(commit.size(), 1);
        QCOMPARE(lost.size(), 1);

        // The event is built by hand because keyClick() gives no access to the accepted flag
        // afterwards. The plain host widget ignores Escape as well, so the flag is still off when
        // sendEvent() returns.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(edit, &esc);
        QVERIFY(!esc.isAccepted()); // Escape goes on to the parent
        QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
        QApplication::sendEvent(edit, &shift);
        QVERIFY(shift.isAccepted());
    }

    void progressRing()
    {
        QWidget host;
        host.show();
        auto* ring = new SmallProgressWgt(&host);
        QCOMPARE(ring->sizeHint(), QSize(24, 24));
        ring->setInset(2);
        // The inset is taken off both sides: 24 - 2 x 2 = 20.
        QCOMPARE(ring->sizeHint(), QSize(20, 20));
        ring->setInset(4);
        ring->setValue(0);
        QVERIFY(!ring->isVisible()); // already 0: nothing happens
        ring->setValue(50);
        QVERIFY(ring->isShownRing());
        QVERIFY(ring->isVisible());
        ring->resize(24, 24);
        // While the fade-in effect is attached, the ring is drawn partly transparent and its
        // pixels would not match the accent colour.
        QTRY_VERIFY_WITH_TIMEOUT(!ring->graphicsEffect(), 10000); // the fade-in has finished
        const QImage img = uitest::grab(ring);
        // 50 % fills segments 0 to 3: the right half; the left half only shows the track.
        const QColor accent = app_theme::getColor(1);
        // The ring is 24 px wide, so x 12 is the middle. Pixels near the accent colour are counted
        // per half; a right half that is filled and a left count of 0 prove both the start at the
        // top and the clockwise direction.
        int right = 0, left = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (uitest::near(img.pixelColor(x, y), accent, 60))
                    (x >= 12 ? right : left)++;
        QVERIFY(right > 10);
        QCOMPARE(left, 0);

        ring->setBusy(true);
        QVERIFY(ring->isBusyTimerActive());
        // Entering busy mode resets the value to 0. That is why setValue(0) further down meets an
        // unchanged value and still has to end busy mode.
        QCOMPARE(ring->value(), 0);
        ring->setBusy(true); // twice: no restart, still shown
        QVERIFY(ring->isShownRing());
        QTRY_VERIFY_WITH_TIMEOUT(ring->currentBusyStep() >= 2, 1000);
        ring->setValue(0); // ends busy mode even at the current value
        QVERIFY(!ring->isBusy());
        QVERIFY(!ring->isBusyTimerActive());
        // Reaching the maximum hides the ring.
        ring->setValue(100);
        QVERIFY(!ring->isShownRing());
        // With equal limits there is no span to take a share of; the ring must cope and draw
        // nothing in the accent colour.
        ring->setRange(5, 5);
        QCOMPARE(uitest::countColor(uitest::grab(ring), accent, 60), 0);
    }

    void loadingIndicatorGeometry()
    {
        LoadingWnd wnd(4, app_theme::getColor(1));
        QCOMPARE(wnd.dotContainer()->size(), QSize(180, 180));
        // Each of the 4 cells is 180 / 4 = 45 px wide and a 15 px dot is centred in it: x = (45 -
        // 15) / 2 = 15, then 45 more per cell. Vertically (180 - 15) / 2 = 82.5 is cut to 82.
        QCOMPARE(wnd.cellPos(0), QPoint(15, 82));
        QCOMPARE(wnd.cellPos(1), QPoint(60, 82));
        QCOMPARE(wnd.cellPos(3), QPoint(150, 82));
        // An index one past the last dot is allowed and not clamped: 15 + 4 x 45 = 195, beyond the
        // 180 px container.
        QCOMPARE(wnd.cellPos(4), QPoint(195, 82));
        QCOMPARE(wnd.dots().size(), 4);
        QCOMPARE(wnd.dots().first()->getColor(), QColor(Qt::transparent));
        QCOMPARE(wnd.dots().at(1)->pos(), QPoint(60, 82));
        QCOMPARE(wnd.dots().at(1)->size(), QSize(15, 15));
        QCOMPARE(wnd.animationGroup().totalDuration(), 525);
        QCOMPARE(wnd.widgets().size(), 2);
        wnd.updateDPR(1.5);
        QCOMPARE(wnd.dotContainer()->size(), QSize(270, 270));
        // 15 x 1.5 = 22.5 is rounded up to 23.
        QCOMPARE(wnd.dots().at(1)->size(), QSize(23, 23));

        wnd.show();
        wnd.start();
        QVERIFY(wnd.isRunning());
        wnd.start();
        QVERIFY(wnd.isRunning());
        wnd.hide();
        QVERIFY(!wnd.isRunning());

        LoadingWnd single(1, Qt::red);
        auto* cycle = qobject_cast<const QParallelAnimationGroup*>(single.animationGroup().animationAt(0));
        QVERIFY(cycle);
        // Finds the colour animation by property name, so its place in the group does not matter.
        // Each call searches again, but cycle itself is kept, so updateTheme() must leave this
        // group object in place.
        auto colorAnimation = [cycle] {
            for (int i = 0; i < cycle->animationCount(); ++i)
                if (auto* a = qobject_cast<QPropertyAnimation*>(cycle->animationAt(i));
                    a && a->propertyName() == "color")
                    return a;
            return static_cast<QPropertyAnimation*>(nullptr);
        };
        QCOMPARE(colorAnimation()->endValue().value<QColor>(), QColor(Qt::transparent)); // fades out
        single.updateTheme();
        QCOMPARE(colorAnimation()->startValue().value<QColor>(), QColor(Qt::transparent)); // now fades in

        // With no dots there is nothing to animate, so start() leaves the indicator stopped.
        LoadingWnd none(0, Qt::red);
        none.start();
        QVERIFY(!none.isRunning());
    }

    // Windows codes: left 10, right 11, top 12, top-left 13, top-right 14, bottom 15, bottom-left 16,
    // bottom-right 17.
    void dialogHitTest_data()
    {
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<int>("e");
        QTest::addColumn<int>("s");
        QTest::addColumn<bool>("resizable");
        QTest::addColumn<int>("expected");
        const QRect r(100, 100, 300, 200); // right edge 400, bottom 300 (exclusive)
        Q_UNUSED(r);
        QTest::newRow("inside") << QPoint(250, 200) << 10 << 24 << true << 0;
        // The band lies in the shadow, just outside the visible frame. With band width e = 10 and
        // shadow s = 24 it starts at 100 + 24 - 10 = 114, so 115 hits and 105 in the next case is
        // still too far out.
        QTest::newRow("left band") << QPoint(115, 200) << 10 << 24 << true << 10;
        QTest::newRow("left outside band") << QPoint(105, 200) << 10 << 24 << true << 0;
        QTest::newRow("right band") << QPoint(380, 200) << 10 << 24 << true << 11;
        // 114 is the very first row of the top band, so its outer limit is inclusive.
        QTest::newRow("top band") << QPoint(250, 114) << 10 << 24 << true << 12;
        QTest::newRow("bottom band") << QPoint(250, 277) << 10 << 24 << true << 15;
        QTest::newRow("top-left") << QPoint(115, 115) << 10 << 24 << true << 13;
        QTest::newRow("bottom-right") << QPoint(380, 280) << 10 << 24 << true << 17;
        // Without a shadow there is no room outside the frame, and the band runs inward from the
        // window edge at 100.
        QTest::newRow("no shadow: outer edge") << QPoint(101, 200) << 10 << 0 << true << 10;
        QTest::newRow("fixed size") << QPoint(115, 200) << 10 << 24 << false << 0;
        QTest::newRow("negative coordinates") << QPoint(-50, 200) << 10 << 0 << true << 0;
    }
    void dialogHitTest()
    {
        QFETCH(QPoint, cursor);
        QFETCH(int, e);
        QFETCH(int, s);
        QFETCH(bool, resizable);
        QFETCH(int, expected);
        // The cursors in the data rows are chosen for this rectangle; changing it means
        // recalculating them. The one resizable flag stands for both directions here, while
        // dialogHitTestOverlaps() sets them separately.
        QCOMPARE(BaseDlg::hitTest(QRect(100, 100, 300, 200), cursor, e, s, resizable, resizable), expected);
    }

    void dialogHitTestOverlaps()
    {
        // On a tiny window right wins over left, top over bottom, and of the corners top-right wins.
        const QRect tiny(0, 0, 10, 10);
        // With a band of 8 px on a 10 px window, the left band covers 0 to 8 and the right one 2
        // to 10, so the point at 5 lies in both. The two flags allow resizing in width and in
        // height.
        QCOMPARE(BaseDlg::hitTest(tiny, QPoint(5, 5), 8, 0, true, false), int(BaseDlg::HtRight));
        QCOMPARE(BaseDlg::hitTest(tiny, QPoint(5, 5), 8, 0, false, true), int(BaseDlg::HtTop));
        QCOMPARE(BaseDlg::hitTest(tiny, QPoint(5, 5), 8, 0, true, true), int(BaseDlg::HtTopRight));
        QCOMPARE(BaseDlg::hitTest(QRect(-300, 0, 200, 100), QPoint(-299, 50), 8, 0, true, true), int(BaseDlg::HtLeft));
    }

    void dialogFrame()
    {
        BaseDlg dlg(QStringLiteral("Title"));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Title"));
        QCOMPARE(dlg.titleLabel()->text(), QStringLiteral("Title"));
        QVERIFY(dlg.testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(dlg.windowFlags() & Qt::FramelessWindowHint);
        auto* content = new QLabel(QStringLiteral("content"));
        dlg.setContentWidget(content);
        // Setting the same widget again must neither delete nor drop it.
        dlg.setContentWidget(content);
        QCOMPARE(dlg.contentWidget(), content);
        // Set by property name, the way a style sheet would do it; the layout margins have to
        // follow, as they keep the content clear of the shadow.
        dlg.setProperty("shadow_len", 20);
        QCOMPARE(dlg.shadowLen(), 20);
        QCOMPARE(dlg.layout()->contentsMargins(), QMargins(20, 20, 20, 20));
        dlg.setProperty("shadow_offset_y", 2);
        QCOMPARE(dlg.property("shadow_offset_y").toInt(), 2);
        QCOMPARE(dlg.cornerRadius(), 8.0);

        dlg.resize(300, 200);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QImage img = dlg.grab().toImage();
        // The shadow margin holds the (partly transparent) shadow; the background sits at shadow_len.
        const QColor bg = img.pixelColor(150, 100);
        QCOMPARE(bg.rgb(), app_theme::getColor(2).rgb());
        // The background ends at y 200 - 20 = 180, so y 197 is 17 px out in the margin: some
        // shadow, but not opaque.
        QVERIFY(img.pixelColor(150, 197).alpha() > 0);
        QVERIFY(img.pixelColor(150, 197).alpha() < 255);
        QCOMPARE(img.pixelColor(0, 0).alpha(), 0);

        glimtest::AnimationClock clock; // the closing fade moves only when the test says
        dlg.setCloseOnEsc(false);
        QTest::keyClick(&dlg, Qt::Key_Escape);
        // Without this jump, a dialog that was wrongly closing could still be visible simply
        // because its fade had not finished.
        clock.advance(2000); // far past any closing fade
        QVERIFY(glimtest::flushPostedEvents());
        QVERIFY(dlg.isVisible()); // swallowed
        dlg.setCloseOnEsc(true);
        QTest::keyClick(&dlg, Qt::Key_Escape);
        clock.advance(2000);
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 10000);
    }

    // The inactive shadow is shorter and drawn (24 - 9) px further in, so its shape still lies on the background.
    void dialogShadowFollowsActivation()
    {
        BaseDlg dlg(QStringLiteral("Shadow"));
        dlg.setShadowLen(24);
        dlg.setShadowLenInactive(9);
        dlg.setShadowOffsetY(0);
        dlg.resize(300, 200);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Activation arrives asynchronously, so the state is polled before the image is taken; a
        // grab made too early would show the other shadow.
        QApplication::setActiveWindow(&dlg);
        QTRY_VERIFY(dlg.isActiveWindow());
        QImage img = dlg.grab().toImage();
        // 14 px outside the background's right edge (at x 276): inside the active shadow, outside the inactive one.
        QVERIFY(img.pixelColor(276 + 14, 100).alpha() > 0);
        QCOMPARE(dlg.shadowHelper().getBlurRadius(), quint16(24));

        QWidget other;
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QApplication::setActiveWindow(&other);
        QTRY_VERIFY(!dlg.isActiveWindow());
        img = dlg.grab().toImage();
        QCOMPARE(dlg.shadowHelper().getBlurRadius(), quint16(9));
        // The same point as before: the background ends at 300 - 24 = 276 in both states, but the
        // inactive shadow reaches only to 276 + 9 = 285, short of 290.
        QCOMPARE(img.pixelColor(276 + 14, 100).alpha(), 0);
        QVERIFY(img.pixelColor(276 + 3, 100).alpha() > 0);
        QCOMPARE(dlg.shadowHelper().pixmap().width(), 252 + 18); // background width + 2 x 9
    }

    void shadowPieces()
    {
        WndShadowHelper helper(10, QSize(100, 50), QColor(0, 0, 0, 200), QPointF(0, 3));
        QSignalSpy pieces(&helper, &WndShadowHelper::sigPixChanged);
        helper.generate();
        // The blur radius is added on each side: 100 + 2 x 10 by 50 + 2 x 10. The 3 px offset does
        // not enlarge the pixmap.
        QCOMPARE(helper.pixmap().size(), QSize(120, 70));
        QCOMPARE(pieces.size(), 1);
        QCOMPARE(helper.pieces().size(), 8);
        // The eight pieces are the four sides and four corners around the 100 x 50 middle. The
        // right side starts at 10 + 100 = 110 and the bottom row at 10 + 50 = 60.
        QCOMPARE(helper.pieces().value(Right).first, QRect(110, 10, 10, 50));
        QCOMPARE(helper.pieces().value(BottomLeft).first, QRect(0, 60, 10, 10));
        const QImage img = helper.pixmap().toImage();
        QVERIFY(img.pixelColor(60, 35).alpha() > img.pixelColor(60, 2).alpha());
        // rgb() carries alpha in its top byte; the mask removes it so that just the colour is
        // compared.
        QCOMPARE(img.pixelColor(60, 35).rgb() & 0xFFFFFF, 0u); // coloured with the shadow colour

        helper.setBlurRadius(0);
        helper.generate();
        QVERIFY(helper.pixmap().isNull());
        QVERIFY(helper.pieces().isEmpty());
        // This spy is created after the radius has become 0, so it counts from there: setting 0
        // again is silent, and 4 reports one change.
        QSignalSpy radius(&helper, &WndShadowHelper::sigBlurRadiusChanged);
        helper.setBlurRadius(0);
        QCOMPARE(radius.size(), 0);
        helper.setBlurRadius(4);
        QCOMPARE(radius.size(), 1);
    }
};

GLIM_TEST_CLASS(TstWidgets)
#include "tst_widgets.moc"
