// The main window moving from one file or viewer to the next: stale reports and commands of a replaced viewer dropped,
// deferred switches that check their sender again, a switch of viewer type with its parameters, navigation among the
// files of one type (listed off the user-interface thread), and the history's go actions.
#include "framework/viewercontext.h"
#include "mainwndkit.h"
#include "support/listinggate.h"
#include "support/testsupport.h"
#include "windows/controlbar.h"
#include "windows/viewerhost.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using mainwndkit::Host;
using mainwndkit::setIni;

class TestMainWndSwitch : public mainwndkit::WndTestCase {
    Q_OBJECT
private slots:
    void staleReportsAndCommandsDropped()
    {
        setIni("loading_delay_ms", 500);
        Host h;
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        QSignalSpy hide(h.wnd.get(), &MainWnd::sig2ExHideWnd);
        h.wnd->loadPath(file("one.man"));
        QPointer<TestViewer> first = TestViewer::last();
        h.wnd->loadPath(file("two.man"));
        QPointer<TestViewer> second = TestViewer::last();
        QVERIFY(first && second && first != second);
        // The replaced viewer still runs; its reports and requests are not the window's business any more.
        // Both are handled as they arrive.
        first->report(true);
        first->command(VCT_HideWindow);
        QCOMPARE(after.count(), 0);
        QCOMPARE(hide.count(), 0);
        second->report(true);
        QTRY_COMPARE(after.count(), 1);
        QCOMPARE(h.currentPage(), static_cast<QWidget*>(second.data()));
        QVERIFY(!first);
        // A failure report of the current viewer would fall back; from a stale sender nothing happens.
        second->command(VCT_HideWindow);
        QCOMPARE(hide.count(), 1);
    }

    void deferredSwitchChecksSenderAgain()
    {
        Host h;
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        QSignalSpy settled(h.wnd->viewerHost(), &ViewerHost::sigDeferredSettled);
        h.wnd->loadPath(file("c.now"));
        QTRY_COMPARE(after.count(), 1);
        auto* v = qobject_cast<TestViewer*>(h.currentPage());
        QVERIFY(v);
        const QString target = file("d.now");
        // Two switches within 200 ms: the first replaces the viewer, the second finds its sender gone.
        v->command(VCT_LoadViewerWithNewPath, target);
        v->command(VCT_LoadViewerWithNewPath, file("e.now"));
        QCOMPARE(h.options->path(), QFileInfo(file("c.now")).absoluteFilePath());
        QTRY_COMPARE_WITH_TIMEOUT(settled.count(), 2, 10000);
        QCOMPARE(settled.at(0).at(1).toBool(), true);
        QCOMPARE(settled.at(1).at(1).toBool(), false);
        QTRY_COMPARE_WITH_TIMEOUT(after.count(), 2, 10000);
        QCOMPARE(h.options->path(), QFileInfo(target).absoluteFilePath());
    }

    void switchTypeStoresParameters()
    {
        Host h;
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        h.wnd->loadPath(file("f.now"));
        QTRY_COMPARE(after.count(), 1);
        auto* v = qobject_cast<TestViewer*>(h.currentPage());
        v->command(VCT_LoadViewerWithContext, QVariantMap{{"viewer", "SoonOk"}, {"context", QVariantMap{{"page", 3}}}});
        QTRY_COMPARE_WITH_TIMEOUT(after.count(), 2, 3000);
        auto* next = qobject_cast<TestViewer*>(h.currentPage());
        QCOMPARE(next->getViewerName(), QString("SoonOk"));
        QCOMPARE(next->context()->property("viewer_context").toMap().value("page").toInt(), 3);
        // A context switch without a viewer name is dropped at once: a valid one sent after it is the only one that
        // settles (commands of one delay run in the order they came).
        QSignalSpy settled(h.wnd->viewerHost(), &ViewerHost::sigDeferredSettled);
        next->command(VCT_LoadViewerWithContext, QVariantMap{{"viewer", "  "}});
        next->command(VCT_LoadViewerWithContext, QVariantMap{{"viewer", "SoonOk"}});
        QTRY_COMPARE_WITH_TIMEOUT(after.count(), 3, 10000);
        QCOMPARE(settled.count(), 1);
        QCOMPARE(settled.at(0).at(1).toBool(), true);
    }

    void sameTypeNavigationWraps()
    {
        Host h;
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        QDir(m_dir.path()).mkpath("nav");
        const QString a = file("nav/nav1.now");
        const QString b = file("nav/nav2.NOW");
        file("nav/nav3.soon");
        h.wnd->loadPath(a);
        QTRY_COMPARE(after.count(), 1);
        QSignalSpy sw(h.wnd->controlBar(), &ControlBar::sigSwitchFile);
        // The window loads each switch as its listing answers: the second "next" starts from the last entry and
        // wraps.
        h.wnd->controlBar()->onSwitcherAction(true);
        QTRY_COMPARE(h.options->path(), QFileInfo(b).absoluteFilePath());
        h.wnd->controlBar()->onSwitcherAction(true);
        QTRY_COMPARE(sw.count(), 2);
        QCOMPARE(QFileInfo(sw.at(0).at(0).toString()).fileName(), QString("nav2.NOW"));
        QCOMPARE(QFileInfo(sw.at(1).at(0).toString()).fileName(), QString("nav1.now"));
    }

    // A press opens its neighbour only when the folder's listing answers, and not at all when another file is
    // shown by then.
    void sameTypeNavigationWaitsForItsListing()
    {
        Host h;
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        QDir(m_dir.path()).mkpath("held");
        const QString p1 = file("held/p1.now");
        const QString p2 = file("held/p2.now");
        const QString p3 = file("held/p3.now");
        h.wnd->loadPath(p1);
        QTRY_COMPARE(after.count(), 1);
        ControlBar* bar = h.wnd->controlBar();
        glimtest::ListingGate gate;
        bar->fileCollector()->setListerForTest(gate.lister());
        QSignalSpy sw(bar, &ControlBar::sigSwitchFile);

        gate.hold();
        bar->onSwitcherAction(true);
        QTRY_COMPARE(gate.held(), 1);
        QVERIFY(glimtest::flushPostedEvents());
        QCOMPARE(sw.count(), 0);
        gate.release();
        QTRY_COMPARE(sw.count(), 1);
        QCOMPARE(sw.at(0).at(0).toString(), QFileInfo(p2).absoluteFilePath());
        QTRY_COMPARE(h.options->path(), QFileInfo(p2).absoluteFilePath());

        // "next" from p2, answered once p3 is shown: dropped. The press after it waits for that answer.
        gate.hold();
        bar->onSwitcherAction(true);
        QTRY_COMPARE(gate.held(), 2);
        h.wnd->loadPath(p3);
        QTRY_COMPARE(h.options->path(), QFileInfo(p3).absoluteFilePath());
        bar->onSwitcherAction(false);
        gate.release();
        QTRY_COMPARE(sw.count(), 2);
        QCOMPARE(sw.at(1).at(0).toString(), QFileInfo(p2).absoluteFilePath());
        QVERIFY(glimtest::listingsSettled());
        QCOMPARE(sw.count(), 2);
    }

    void historyGoActions()
    {
        Host h;
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        const QString first = QFileInfo(file("hist1.now")).absoluteFilePath();
        const QString second = QFileInfo(file("hist2.now")).absoluteFilePath();
        h.wnd->loadPath(first);
        QTRY_COMPARE(after.count(), 1);
        h.wnd->loadPath(second);
        QTRY_COMPARE(after.count(), 2);
        // The shell's extra mouse buttons reach the same actions as the keys.
        h.wnd->triggerGoAction(false);
        QTRY_COMPARE(after.count(), 3);
        QCOMPARE(h.options->path(), first);
        h.wnd->triggerGoAction(true);
        QTRY_COMPARE(after.count(), 4);
        QCOMPARE(h.options->path(), second);
        // A cleared key matches no action.
        setIni("Keyboard/go_next", QString());
        // A load makes its viewer at once: no new viewer, no load.
        const QPointer<TestViewer> shownViewer = TestViewer::last();
        h.wnd->triggerGoAction(true);
        QCOMPARE(TestViewer::last(), shownViewer.data());
        QCOMPARE(after.count(), 4);
        setIni("Keyboard/go_next", QString("Ctrl+Right"));
        // A separated window has no history actions.
        Host other{3};
        QSignalSpy otherAfter(other.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        other.wnd->loadPath(first);
        QTRY_COMPARE(otherAfter.count(), 1);
        const QPointer<TestViewer> otherViewer = TestViewer::last();
        other.wnd->triggerGoAction(false);
        QCOMPARE(TestViewer::last(), otherViewer.data());
        QCOMPARE(otherAfter.count(), 1);
    }
};

GLIM_TEST_CLASS(TestMainWndSwitch)
#include "tst_mainwndswitch.moc"
