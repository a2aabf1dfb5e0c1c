// The main window with stand-in viewers, one load at a time: viewer choice and completion, the loading page shown at
// once or after the delay, the fallback chain to the property page and the reasons it keeps, a viewer gone while
// shown, and a window cleared or its viewers closed.
#include "framework/viewercontext.h"
#include "framework/viewevent.h"
#include "mainwndkit.h"
#include "support/testsupport.h"
#include "viewers/unknown/unknownviewer.h"
#include "windows/viewerhost.h"

#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using mainwndkit::FailingViewer;
using mainwndkit::Host;
using mainwndkit::RefusingViewer;
using mainwndkit::setIni;

class TestMainWndLoad : public mainwndkit::WndTestCase {
    Q_OBJECT
private slots:
    void loadChoosesViewerAndCompletes()
    {
        Host h;
        QSignalSpy be4(h.wnd.get(), &MainWnd::sig2ExBe4Load);
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        h.wnd->loadPath(file("a.now"));
        QCOMPARE(be4.count(), 1);
        QVERIFY(h.showsLoadingPage());
        QTRY_COMPARE(after.count(), 1);
        auto* v = qobject_cast<TestViewer*>(h.currentPage());
        QVERIFY(v);
        QCOMPARE(v->getViewerName(), QString("NowOk"));
        QCOMPARE(h.options->viewerType(), QString("NowOk"));
        QCOMPARE(h.options->suffix(), QString("now"));
        QCOMPARE(h.options->viewer(), static_cast<QWidget*>(v));
        QCOMPARE(h.wnd->getCurrentViewer(), v);
        QCOMPARE(v->context()->path(), h.options->path());
        QCOMPARE(v->context()->property("wnd_index").toInt(), 0);
        QVERIFY(v->context()->property("is_main_wnd").toBool());
        // The viewer gets its after-load event; the title names the file.
        QTRY_VERIFY(v->eventKinds.contains(ViewEvent::CT_PostLoaded));
        QCOMPARE(h.wnd->titleText(), QString("a.now"));
        QVERIFY(h.wnd->titleButton("pushButton_info")->isVisible());
    }

    void loadingPage_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("loadingShown");
        QTest::newRow("no delay: at once") << 0 << "b.soon" << true;
        QTest::newRow("below 200 is no delay") << 199 << "b.soon" << true;
        QTest::newRow("delay, fast viewer: never") << 500 << "b.soon" << false;
        QTest::newRow("delay, slow viewer: after the delay") << 500 << "b.late" << true;
    }
    void loadingPage()
    {
        QFETCH(int, delay);
        QFETCH(QString, second);
        QFETCH(bool, loadingShown);
        setIni("loading_delay_ms", delay);
        Host h;
        QCOMPARE(h.wnd->loadingDelayMs(), delay < 200 ? 0 : delay);
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        h.wnd->loadPath(file("a.now"));
        QTRY_COMPARE(after.count(), 1);
        QPointer<QWidget> first = h.currentPage();

        bool sawLoading = false;
        connect(h.wnd->stackedWnd(), &QStackedWidget::currentChanged, h.wnd.get(),
                [&] { sawLoading = sawLoading || h.showsLoadingPage(); });
        h.wnd->loadPath(file(second));
        if (delay >= 200)
            QVERIFY2(first, "with a delay the old viewer stays while the new one loads");
        QTRY_COMPARE_WITH_TIMEOUT(after.count(), 2, 3000);
        QCOMPARE(sawLoading, loadingShown);
        QVERIFY(!first);
        QCOMPARE(h.wnd->getAllViewers().size(), 1);
    }

    void fallbackChain_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("finalType");
        QTest::newRow("next candidates in order") << "x.chain"
                                                  << "OkC";
        QTest::newRow("all fail: property page") << "x.dead"
                                                 << "Unknown";
    }
    void fallbackChain()
    {
        QFETCH(QString, name);
        QFETCH(QString, finalType);
        Host h;
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        h.wnd->loadPath(file(name));
        QTRY_COMPARE(after.count(), 1);
        QCOMPARE(h.options->viewerType(), finalType);
        auto* v = qobject_cast<ViewerBase*>(h.currentPage());
        QVERIFY(v);
        QCOMPARE(v->getViewerName(), finalType);
        QCOMPARE(h.wnd->getAllViewers().size(), 1);
        // The property page has no property button of its own.
        QCOMPARE(h.wnd->titleButton("pushButton_info")->isVisible(), finalType != "Unknown");
    }

    // The window never deletes a viewer inside the viewer's own signal: the failing viewer lives on until its slot
    // has returned, then goes; the property page takes over.
    void failedViewerOutlivesItsReport()
    {
        FailingViewer::aliveAfterReport().clear();
        Host h;
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        h.wnd->loadPath(file("x.goeson"));
        const QPointer<ViewerBase> failing = h.wnd->getAllViewers().value(0);
        QVERIFY(failing);
        QCOMPARE(failing->getViewerName(), QStringLiteral("FailGoesOn"));
        QTRY_COMPARE(after.count(), 1);
        QCOMPARE(FailingViewer::aliveAfterReport(), QList<bool>{true});
        QTRY_VERIFY(!failing);
        QCOMPARE(h.options->viewerType(), QStringLiteral("Unknown"));
        QCOMPARE(h.wnd->getAllViewers().size(), 1);
    }

    // The reason a failed viewer gave stays on the property page that replaces it, not only in the passing toast.
    void failureReasonStaysOnThePropertyPage()
    {
        Host h;
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        h.wnd->loadPath(file("y.goeson"));
        QTRY_COMPARE(after.count(), 1);
        QVERIFY(qobject_cast<UnknownViewer*>(h.currentPage()));
        QTRY_VERIFY2(h.wnd->shownText().contains(QString::fromLatin1(FailingViewer::kReason)),
                     qPrintable(h.wnd->shownText()));
        // A viewer tried next that fails without a reason of its own does not wipe the first one's.
        h.wnd->loadPath(file("z.goeson2"));
        QTRY_COMPARE(after.count(), 2);
        QVERIFY(qobject_cast<UnknownViewer*>(h.currentPage()));
        QTRY_VERIFY2(h.wnd->shownText().contains("z.goeson2"), qPrintable(h.wnd->shownText()));
        QVERIFY2(h.wnd->shownText().contains(QString::fromLatin1(FailingViewer::kReason)),
                 qPrintable(h.wnd->shownText()));
        // A file shown directly on the property page has no such line.
        h.wnd->loadPath(file("plain.nothing-takes-this"));
        QTRY_COMPARE(after.count(), 3);
        QTRY_VERIFY(h.wnd->shownText().contains("plain.nothing-takes-this"));
        QVERIFY(!h.wnd->shownText().contains(QString::fromLatin1(FailingViewer::kReason)));
    }

    // A file refused for its size is not handed to the next viewer that would take it (a heavier engine without
    // the bound): the property page shows it with the reason.
    void refusedForSizeGoesToThePropertyPage()
    {
        Host h;
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        h.wnd->loadPath(file("drawing.big"));
        QTRY_COMPARE(after.count(), 1);
        QCOMPARE(h.options->viewerType(), QStringLiteral("Unknown"));
        QVERIFY(qobject_cast<UnknownViewer*>(h.currentPage()));
        QTRY_VERIFY2(h.wnd->shownText().contains(QString::fromLatin1(RefusingViewer::kReason)),
                     qPrintable(h.wnd->shownText()));
    }

    // A viewer that goes while the window shows it ends the load there; the next load is not disturbed.
    void viewerGoneWhileShownEndsTheLoad()
    {
        Host h;
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        ViewerHost* host = h.wnd->viewerHost();
        QCOMPARE(host->phase(), ViewerHost::LoadPhase::Idle);
        h.wnd->loadPath(file("gone.man"));
        QPointer<TestViewer> v = TestViewer::last();
        QVERIFY(v);
        QCOMPARE(host->phase(), ViewerHost::LoadPhase::Loading);
        QVERIFY(host->isLoading());
        const auto conn = connect(h.wnd.get(), &MainWnd::sig2ExAfterLoaded, this, [v] { delete v.data(); });
        v->report(true);
        disconnect(conn);
        QVERIFY(!v);
        QCOMPARE(after.count(), 1);
        QCOMPARE(host->phase(), ViewerHost::LoadPhase::Idle);
        QVERIFY(!host->viewer());
        QVERIFY(!h.wnd->getAllViewers().contains(nullptr));
        h.wnd->loadPath(file("back.now"));
        QTRY_COMPARE(after.count(), 2);
        QCOMPARE(host->phase(), ViewerHost::LoadPhase::Loaded);
        QCOMPARE(h.currentPage(), static_cast<QWidget*>(host->viewer()));
        QVERIFY(!host->isLoading());
        // Clearing the window drops its viewer: nothing is loaded or shown any more.
        h.wnd->cleanWnd();
        QCOMPARE(host->phase(), ViewerHost::LoadPhase::Idle);
    }

    void closeDllViewerRemovesSelectedPages()
    {
        Host h;
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        h.wnd->loadPath(file("m.now"));
        QTRY_COMPARE(after.count(), 1);
        QPointer<ViewerBase> v = h.wnd->getCurrentViewer();
        QCoreApplication::postEvent(v.data(), new ViewEvent(ViewEvent::CT_PostLoaded, {}));
        h.wnd->closeDllViewer([](ViewerBase*) { return false; });
        QVERIFY(v);
        h.wnd->closeDllViewer([](ViewerBase* x) { return x->getViewerName() == "NowOk"; });
        QVERIFY(!v);
        QVERIFY(h.showsLoadingPage());
        QCOMPARE(h.wnd->getCurrentViewer(), nullptr);
        QCoreApplication::processEvents();
    }

    void cleanWndReleasesResolutionOnce()
    {
        Host h;
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        int released = 0;
        ResolvedPath r;
        r.requestText = file("n.now");
        r.localFilePath = r.requestText;
        r.cleanup = [&released] { ++released; };
        h.wnd->load(r);
        QTRY_COMPARE(after.count(), 1);
        h.wnd->cleanWnd();
        QCOMPARE(released, 1);
        QVERIFY(h.options->path().isEmpty());
        QVERIFY(h.wnd->getAllViewers().isEmpty());
        h.wnd->cleanWnd();
        QCOMPARE(released, 1);
    }
};

GLIM_TEST_CLASS(TestMainWndLoad)
#include "tst_mainwndload.moc"
