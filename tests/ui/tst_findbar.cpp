/*
 * Drives FindBar with the test in the role of its host: it reports match counts or notes to the
 * bar and records the signals the bar sends back. Text edits lead to searchTextChanged after a
 * pause or at once, while next and previous requests become findNext and findPrev only when no
 * search is pending. Many tests therefore wait for isSearchPending() to clear before pressing
 * keys. The remaining tests cover the slide animation, the anchor the bar slides to, and painting
 * in both themes.
 */
#include "support/flush.h"
#include "support/testsupport.h"
#include "uikit/widgets/findbar.h"
#include "uikit/widgets/smallprogresswgt.h"
#include "uitestutil.h"

#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

class TstFindBar : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { uitest::ensureStyle(); }

    void statusTexts_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("noMatch");
        // An empty keyword overrides the counts passed in, 5 of 9, and is not flagged as a failed
        // search.
        QTest::newRow("empty keyword") << "" << 5 << 9 << "0/0" << false;
        QTest::newRow("no match") << "abc" << 5 << 0 << "0/0" << true;
        QTest::newRow("some") << "abc" << 3 << 12 << "3/12" << false;
        // 999 is the largest number written out; from 1000 on it becomes 999+. Current and total
        // are cut separately, so 3 of 1500 reads 3/999+.
        QTest::newRow("999 written out") << "abc" << 999 << 999 << "999/999" << false;
        QTest::newRow("large total") << "abc" << 3 << 1500 << "3/999+" << false;
        QTest::newRow("both large") << "abc" << 1000 << 2000 << "999+/999+" << false;
    }
    void statusTexts()
    {
        QFETCH(QString, keyword);
        QFETCH(int, current);
        QFETCH(int, total);
        QFETCH(QString, status);
        QFETCH(bool, noMatch);
        // The host is declared before the bar so that the bar is destroyed first and detaches
        // itself. In the other order the host would delete a child that lives on the stack.
        QWidget host;
        FindBar bar(&host);
        bar.searchField()->setText(keyword);
        bar.setMatchStatus(keyword, current, total);
        QCOMPARE(bar.currentStatusText(), status);
        QCOMPARE(bar.statusWidget()->text(), status);
        // A property that was never set reads as false, so this holds for a fresh field as well.
        QCOMPARE(bar.searchField()->property("input_no_match").toBool(), noMatch);
        // Moving between hits needs both a keyword and at least one match, so the buttons'
        // expected state is derived from the row instead of being a column of its own.
        const bool navigable = !keyword.isEmpty() && status != QLatin1String("0/0");
        QCOMPARE(bar.previousButton()->isEnabled(), navigable);
        QCOMPARE(bar.nextFindButton()->isEnabled(), navigable);
    }

    void statusWidthAndColour()
    {
        QWidget host;
        FindBar bar(&host);
        const QFontMetrics fm(bar.font());
        // The width of "00/00" plus 6 is the minimum, which keeps the label from changing size
        // between short counts such as 1/2 and 3/12.
        const int base = fm.horizontalAdvance(QStringLiteral("00/00")) + 6;
        bar.setMatchStatus(QStringLiteral("a"), 1, 2);
        QCOMPARE(bar.statusWidget()->width(), std::max(base, fm.horizontalAdvance(QStringLiteral("1/2")) + 6));
        bar.setMatchStatus(QStringLiteral("a"), 1000, 2000);
        // A text wider than the minimum makes the label grow to the text's own width plus the same
        // 6.
        QCOMPARE(bar.statusWidget()->width(), fm.horizontalAdvance(QStringLiteral("999+/999+")) + 6);
        QCOMPARE(bar.statusWidget()->palette().color(QPalette::WindowText), app_theme::getColor(4));
    }

    void searchingState()
    {
        QWidget host;
        FindBar bar(&host);
        bar.searchField()->setText(QStringLiteral("abc"));
        bar.setMatchStatus(QStringLiteral("abc"), 1, 3);
        bar.setSearching(true);
        // While searching, a single ellipsis character replaces the count, and the 1/3 from before
        // is gone.
        QCOMPARE(bar.currentStatusText(), QString(QChar(0x2026)));
        QVERIFY(!bar.previousButton()->isEnabled());
        QVERIFY(!bar.nextFindButton()->isEnabled());
        QVERIFY(bar.busySpinner()->isBusy());
        bar.setSearching(false);
        // Ending a search without a result gives 0/0; the earlier count is not brought back.
        QCOMPARE(bar.currentStatusText(), QStringLiteral("0/0"));
        QVERIFY(!bar.busySpinner()->isBusy());
        bar.setSearching(true);
        bar.setMatchStatus(QStringLiteral("abc"), 2, 3);
        bar.setSearching(false); // a result arrived in between: it stays
        QCOMPARE(bar.currentStatusText(), QStringLiteral("2/3"));
    }

    // A search that could not count says why in the count's place, with the whole reason as its tooltip, and
    // offers no next or previous hit; the next search and its count replace both.
    void noteInsteadOfACount()
    {
        QWidget host;
        FindBar bar(&host);
        bar.searchField()->setText(QStringLiteral("abc"));
        bar.setMatchStatus(QStringLiteral("abc"), 1, 3);
        bar.setStatusNote(QStringLiteral("File is shorter"), QStringLiteral("The search stopped: the file was cut."));
        QCOMPARE(bar.currentStatusText(), QStringLiteral("File is shorter"));
        QCOMPARE(bar.statusWidget()->text(), QStringLiteral("File is shorter"));
        QCOMPARE(bar.statusWidget()->toolTip(), QStringLiteral("The search stopped: the file was cut."));
        const QFontMetrics fm(bar.font());
        // The note is longer than a usual count, so the label has to widen or the text would be
        // cut off.
        QVERIFY(bar.statusWidget()->width() >= fm.horizontalAdvance(QStringLiteral("File is shorter")));
        QVERIFY(!bar.previousButton()->isEnabled());
        QVERIFY(!bar.nextFindButton()->isEnabled());
        QVERIFY(!bar.searchField()->property("input_no_match").toBool()); // not "no results"
        bar.setSearching(true);
        // The tooltip goes as soon as the next search starts, before any count arrives, so an old
        // reason is never shown beside a running search.
        QVERIFY(bar.statusWidget()->toolTip().isEmpty());
        bar.setMatchStatus(QStringLiteral("abc"), 2, 3);
        QCOMPARE(bar.currentStatusText(), QStringLiteral("2/3"));
        QVERIFY(bar.statusWidget()->toolTip().isEmpty());
        QVERIFY(bar.nextFindButton()->isEnabled());
    }

    // Typing is debounced 200 ms; Return within the pause flushes the search instead of moving; clearing the
    // field and toggling the case switch search at once.
    void debounceAndRequests()
    {
        QWidget host;
        FindBar bar(&host);
        host.resize(600, 200);
        host.show();
        // The spies are created before the first edit, because a QSignalSpy records only what is
        // emitted after its construction.
        QSignalSpy search(&bar, &FindBar::searchTextChanged);
        QSignalSpy next(&bar, &FindBar::findNext);
        QSignalSpy prev(&bar, &FindBar::findPrev);

        bar.searchField()->setText(QStringLiteral("ab"));
        // The text change has only started the pause; no search may go out from within setText().
        QCOMPARE(search.size(), 0);
        QVERIFY(bar.isSearchPending());
        // The limit is far above the 200 ms pause to allow for a slow machine; the macro returns
        // as soon as the signal arrives.
        QTRY_COMPARE_WITH_TIMEOUT(search.size(), 1, 10000);
        QCOMPARE(search.last().at(0).toString(), QStringLiteral("ab"));

        bar.searchField()->setText(QStringLiteral("abc"));
        bar.requestNext(); // within the pause: flush, no move
        // No event loop runs between the request and this check, so the search must be emitted
        // from within requestNext() itself.
        QCOMPARE(search.size(), 2);
        QCOMPARE(next.size(), 0);
        QVERIFY(!bar.isSearchPending());
        // With nothing pending any more, the same call now moves to the next hit.
        bar.requestNext();
        QCOMPARE(next.size(), 1);
        bar.requestPrev();
        QCOMPARE(prev.size(), 1);

        bar.searchField()->clear();
        // The third search, after the debounced one and the flushed one, carries the empty text so
        // that the host can drop its old hits.
        QCOMPARE(search.size(), 3);
        QCOMPARE(search.last().at(0).toString(), QString());
        bar.requestNext(); // empty text: nothing
        QCOMPARE(next.size(), 1);

        // The field is empty at this point, and the switch still sends a search, with the new case
        // setting as the second argument.
        bar.caseSwitch()->setChecked(true);
        QCOMPARE(search.size(), 4);
        QCOMPARE(search.last().at(1).toBool(), true);
        QVERIFY(bar.isCaseSensitive());
    }

    void keysInTheBar()
    {
        QWidget host;
        FindBar bar(&host);
        host.resize(600, 200);
        host.show();
        // Keyboard focus takes effect only in the active window, so the host is activated before
        // setFocus().
        QApplication::setActiveWindow(&host);
        bar.searchField()->setFocus();
        bar.searchField()->setText(QStringLiteral("x"));
        // The search for "x" must be out before the spies exist and the keys are pressed.
        // Otherwise the first F3 or Return would flush it instead of moving, and the search count
        // below would be one too high.
        QTRY_VERIFY_WITH_TIMEOUT(!bar.isSearchPending(), 10000);
        QSignalSpy closed(&bar, &FindBar::closed);
        QSignalSpy next(&bar, &FindBar::findNext);
        QSignalSpy prev(&bar, &FindBar::findPrev);
        QSignalSpy search(&bar, &FindBar::searchTextChanged);

        QTest::keyClick(bar.searchField(), Qt::Key_Escape);
        QCOMPARE(closed.size(), 1);
        QTest::keyClick(bar.searchField(), Qt::Key_Escape, Qt::ShiftModifier);
        QCOMPARE(closed.size(), 2);
        QTest::keyClick(bar.searchField(), Qt::Key_Escape, Qt::ControlModifier);
        QCOMPARE(closed.size(), 2); // Ctrl+Escape is not the bar's
        QTest::keyClick(bar.searchField(), Qt::Key_F3);
        QCOMPARE(next.size(), 1);
        QTest::keyClick(bar.searchField(), Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(prev.size(), 1);
        // Return and F3 feed the same two signals, with Shift choosing the previous hit, so the
        // counts carry on from the F3 presses.
        QTest::keyClick(bar.searchField(), Qt::Key_Return);
        QCOMPARE(next.size(), 2);
        QTest::keyClick(bar.searchField(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(prev.size(), 2);
        QTest::keyClick(bar.searchField(), Qt::Key_C, Qt::AltModifier);
        QVERIFY(bar.isCaseSensitive());
        // The case switch toggled by Alt+C is the only thing that sends a search here; none of the
        // other keys did.
        QCOMPARE(search.size(), 1);
        // The switch is on when it is disabled, so a toggle that slipped through would show up as
        // isCaseSensitive() turning false.
        bar.caseSwitch()->setEnabled(false);
        QTest::keyClick(bar.searchField(), Qt::Key_C, Qt::AltModifier);
        QVERIFY(bar.isCaseSensitive()); // disabled switch: Alt+C does nothing
    }

    void slidingAndHostShortcuts()
    {
        QWidget host;
        host.resize(600, 300);
        FindBar bar(&host);
        // A child hidden explicitly stays hidden when its parent is shown, so the first
        // slideVisible(true) starts from a closed bar.
        bar.hide();
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QSignalSpy focusBack(&bar, &FindBar::focusReturnRequested);
        QSignalSpy next(&bar, &FindBar::findNext);
        bar.bindShortcuts(&host);
        // A null host is accepted and leaves the first binding alone: F3 in the host gives exactly
        // one findNext further down.
        bar.bindShortcuts(nullptr);

        bar.slideVisible(true);
        QVERIFY(bar.isVisible());
        // isOpen() reports the target state at once, while the geometry is still on its way to the
        // anchor.
        QVERIFY(bar.isOpen());
        const QRect anchor = bar.anchor();
        QCOMPARE(anchor.top(), 0);
        // QRect::right() is left + width - 1, hence 599 for a host 600 wide.
        QCOMPARE(anchor.right(), host.width() - 1); // default anchor: the parent's top right corner
        QTRY_COMPARE_WITH_TIMEOUT(bar.geometry(), anchor, 1000);

        bar.searchField()->setText(QStringLiteral("x"));
        // A pending search would turn the F3 below into a flush, and findNext would not be sent.
        QTRY_VERIFY_WITH_TIMEOUT(!bar.isSearchPending(), 10000);
        QApplication::setActiveWindow(&host);
        host.setFocus();
        QTest::keyClick(&host, Qt::Key_F3);
        QCOMPARE(next.size(), 1);

        bar.slideVisible(false);
        QVERIFY(!bar.isOpen());
        // Focus is handed back when the slide-out starts, not when the bar has disappeared.
        QCOMPARE(focusBack.size(), 1);
        QTest::keyClick(&host, Qt::Key_F3);
        QCOMPARE(next.size(), 1); // sliding out: host F3 does nothing
        bar.slideVisible(true);   // a show during the slide-out wins
        QTRY_COMPARE_WITH_TIMEOUT(bar.geometry(), anchor, 1000);
        // Once the slide has stopped, the end of the cancelled slide-out can no longer hide the bar.
        const QPropertyAnimation* slide = nullptr;
        // findChildren() returns every property animation below the bar, so the slide is picked by
        // the property it drives.
        for (const QPropertyAnimation* a : bar.findChildren<QPropertyAnimation*>())
            if (a->propertyName() == "geometry")
                slide = a;
        QVERIFY(slide);
        // Reaching the anchor does not prove that the animation has ended, so its state is awaited
        // too; then posted events are delivered before visibility is checked.
        QTRY_COMPARE_WITH_TIMEOUT(slide->state(), QAbstractAnimation::Stopped, 10000);
        QVERIFY(glimtest::flushPostedEvents());
        QVERIFY(bar.isVisible());

        bar.slideVisible(false);
        QTRY_VERIFY_WITH_TIMEOUT(!bar.isVisible(), 1000);
        bar.slideVisible(false); // hiding a hidden bar: no signal
        // Two signals for two real closings; the repeated call on the hidden bar added none.
        QCOMPARE(focusBack.size(), 2);

        FindBar orphan(nullptr);
        orphan.slideVisible(true); // no parent: shown at once
        QVERIFY(orphan.isVisible());
        orphan.slideVisible(false);
        QVERIFY(!orphan.isVisible());
    }

    void openingAndPlacing()
    {
        QWidget host;
        host.resize(600, 300);
        FindBar bar(&host);
        bar.hide();
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QSignalSpy searches(&bar, &FindBar::searchTextChanged);

        // open() returns true only if the bar was closed and its field holds text, which tells the
        // host to run the search again. Here the field is empty.
        QVERIFY(!bar.open()); // nothing to search again
        QVERIFY(bar.isOpen());
        QVERIFY(!bar.open()); // open already
        bar.searchField()->setText(QStringLiteral("word"));
        QTRY_VERIFY_WITH_TIMEOUT(!bar.isSearchPending(), 10000);
        QVERIFY(!bar.open()); // open already: the host searches as the text changes
        bar.slideVisible(false);
        QVERIFY(bar.open()); // opened again with a text: the host searches it
        QVERIFY(bar.isOpen());
        // The old text comes back selected, so typing replaces it.
        QCOMPARE(bar.searchField()->selectedText(), QStringLiteral("word"));
        const qsizetype searched = searches.size();

        const QSize hint = bar.sizeHint();
        bar.placeTopRight(600, 10, 2.0);
        // The third argument scales the margins of 16 at the sides and 12 at the top: at 2.0 they
        // are 32 and 24. The room is 600 - 64 - 10 = 526, and the bar takes its hint width or
        // this, whichever is smaller.
        const int w = std::min(hint.width(), 600 - 2 * 32 - 10);
        QCOMPARE(bar.anchor(), QRect(600 - w - 32 - 10, 24, w, hint.height()));
        bar.placeTopRight(hint.width() / 2, 0, 1.0); // narrower than the bar: clipped to the room left
        // With a hint width of 400, for example, 200 - 32 leaves 168, and the left edge lands on
        // 200 - 168 - 16 = 16.
        const int room = hint.width() / 2 - 2 * 16;
        QCOMPARE(bar.anchor(), QRect(16, 12, room, hint.height()));
        const QRect kept = bar.anchor();
        // 40 - 32 - 10 is negative, so the call is ignored and the previous anchor stays in use.
        bar.placeTopRight(40, 10, 1.0); // no room: stays
        QCOMPARE(bar.anchor(), kept);
        QCOMPARE(searches.size(), searched); // opening and placing search nothing themselves
    }

    void paintsBodyInThemeColours()
    {
        QWidget host;
        host.resize(600, 120);
        FindBar bar(&host);
        bar.setGeometry(QRect(QPoint(0, 0), bar.sizeHint()));
        QVERIFY(bar.isShadowed());
        const QImage img = uitest::grab(&bar, Qt::white);
        // Inside the body, left of the field: the popup colour (60).
        const QColor body = img.pixelColor(9, bar.height() / 2);
        QVERIFY2(uitest::near(body, app_theme::getColor(60), 3), qPrintable(body.name()));
        // The same bar is painted again after the switch, so it must take its colours at paint
        // time or refresh them; getColor(60) is also read anew.
        uitest::setTheme(MaterialStyle::Dark);
        const QImage dark = uitest::grab(&bar, Qt::white);
        QVERIFY(uitest::near(dark.pixelColor(9, bar.height() / 2), app_theme::getColor(60), 3));
        // The theme is shared by the whole process, so it is set back for the tests that follow.
        uitest::setTheme(MaterialStyle::Light);

        // A child bar with its own native window has no shadow margins.
        bar.setAttribute(Qt::WA_NativeWindow);
        QVERIFY(!bar.isShadowed());
    }
};

GLIM_TEST_CLASS(TstFindBar)
#include "tst_findbar.moc"
