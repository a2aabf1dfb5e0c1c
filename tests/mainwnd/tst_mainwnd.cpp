// The main window around its viewer, with stand-in viewers: the title and control bars (their zones, the ones that
// follow the cursor, the actions per window kind, the open-with icon), the window size a type's settings give, the
// notice beside the inspector, the properties read after the first frame, and replies of the remark probe and the
// hash helper matched to the shown path.
#include "framework/viewevent.h"
#include "mainwndkit.h"
#include "plugins/extensionregistry.h"
#include "plugins/extensionstateservice.h"
#include "support/flush.h"
#include "support/testsupport.h"
#include "utilities/remarks/remarkhelper.h"
#include "windows/chromecontroller.h"
#include "windows/controlbar.h"
#include "windows/inspector/inspectorcontroller.h"
#include "windows/inspector/inspectorwindow.h"
#include "windows/inspectorbutton.h"

#include <QAction>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using mainwndkit::Host;
using mainwndkit::setIni;

class TestMainWnd : public mainwndkit::WndTestCase {
    Q_OBJECT
private slots:
    // A notice shown while the inspector is open goes beside it: the larger band below or above when it holds
    // the notice, else (no room) the whole window as before.
    void noticeBesideTheInspector_data()
    {
        QTest::addColumn<QRect>("overlay");
        QTest::addColumn<QRect>("expected");
        const QRect window(100, 100, 800, 600);
        QTest::newRow("centred: below") << QRect(200, 250, 600, 300) << QRect(100, 550, 800, 150);
        QTest::newRow("low: above") << QRect(200, 400, 600, 280) << QRect(100, 100, 800, 300);
        QTest::newRow("no room: the window") << QRect(100, 120, 800, 560) << window;
        QTest::newRow("elsewhere: the window") << QRect(1000, 100, 300, 300) << window;
    }
    void noticeBesideTheInspector()
    {
        QFETCH(QRect, overlay);
        QFETCH(QRect, expected);
        const QRect area = PropertyOverlayPresenter::noticeArea(QRect(100, 100, 800, 600), overlay, 48);
        QCOMPARE(area, expected);
        QVERIFY(!area.intersects(overlay) || area == QRect(100, 100, 800, 600));
    }

    // A probe answer marks the window showing that very path: on Linux a.txt and A.txt are two files.
    void remarkMarkMatchesExactPath_data()
    {
        QTest::addColumn<QString>("answered");
        QTest::addColumn<bool>("marked");
        QTest::newRow("same path") << "r/a.now" << true;
        QTest::newRow("other letter case") << "r/A.now" << false;
        QTest::newRow("other file") << "r/b.now" << false;
    }
    void remarkMarkMatchesExactPath()
    {
        QFETCH(QString, answered);
        QFETCH(bool, marked);
        setIni("Others/remarks_enabled", true);
        Host h;
        h.options->setPath(m_dir.path() + "/r/a.now");
        auto* info = qobject_cast<InspectorButton*>(h.wnd->titleButton("pushButton_info"));
        QVERIFY(info);
        QVERIFY(!info->remarkMark());
        emit RemarkHelper::instance()->sigProbeResult(m_dir.path() + "/" + answered, RemarkHelper::Presence::Has);
        // The window takes the answer through a queued connection: posted events run here.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(info->remarkMark(), marked);
    }

    // The hash helper does not compete with the first frame: it starts once the loaded preview has painted, and a
    // window that paints nothing gets it after the fallback time. (That its digest still arrives is shown by the
    // cross-process tests.)
    void hashStartsAfterFirstPaint_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("fallbackMs");
        QTest::addColumn<bool>("started");
        QTest::newRow("painted window") << true << 3600000 << true;
        QTest::newRow("hidden window waits") << false << 3600000 << false;
        QTest::newRow("hidden window, fallback") << false << 50 << true;
    }
    void hashStartsAfterFirstPaint()
    {
        QFETCH(bool, visible);
        QFETCH(int, fallbackMs);
        QFETCH(bool, started);
        Host h;
        if (!visible)
            h.wnd->hide();
        h.wnd->setHashFallbackMs(fallbackMs);
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        h.wnd->loadPath(file("p.now"));
        QVERIFY(h.wnd->isHashPending());
        QTRY_COMPARE(after.count(), 1);
        auto* v = qobject_cast<TestViewer*>(h.currentPage());
        QVERIFY(v);
        QTRY_VERIFY(v->eventKinds.contains(ViewEvent::CT_PostLoaded));
        if (started) {
            QTRY_VERIFY_WITH_TIMEOUT(!h.wnd->isHashPending(), 10000);
        } else {
            QVERIFY(glimtest::flushPostedEvents());
            QVERIFY(h.wnd->isHashPending());
        }
        // A new load replaces the pending request, and clearing the window drops it.
        h.wnd->loadPath(file("q.now"));
        QVERIFY(h.wnd->isHashPending());
        h.wnd->cleanWnd();
        QVERIFY(!h.wnd->isHashPending());
    }

    // A viewer's own page shows no properties: their read (the file's icon from the icon theme among them) waits
    // until the loaded preview has painted. A file no viewer shows has them as its page: read at once.
    void propertiesReadAfterFirstPaint_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("deferred");
        QTest::addColumn<bool>("readBeforeFallback");
        QTest::newRow("viewer, painted") << "r.now" << true << true << true;
        QTest::newRow("viewer, hidden window waits") << "s.now" << false << true << false;
        QTest::newRow("no viewer: the page is the properties") << "t.dead" << true << false << true;
    }
    void propertiesReadAfterFirstPaint()
    {
        QFETCH(QString, name);
        QFETCH(bool, visible);
        QFETCH(bool, deferred);
        QFETCH(bool, readBeforeFallback);
        Host h;
        if (!visible)
            h.wnd->hide();
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        h.wnd->loadPath(file(name));
        QTRY_COMPARE(after.count(), 1);
        QCOMPARE(h.wnd->inspector()->isLoadDeferred(), deferred);
        const auto basicRead = [&h] {
            return !inspector::groupRows(h.wnd->inspector()->document(), QStringLiteral("basic")).isEmpty();
        };
        if (readBeforeFallback) {
            QTRY_VERIFY_WITH_TIMEOUT(basicRead(), 10000);
            QVERIFY(!h.wnd->inspector()->isLoadDeferred());
        } else {
            QVERIFY(glimtest::flushPostedEvents());
            QVERIFY(h.wnd->inspector()->isLoadDeferred());
            QVERIFY(!basicRead());
            // The property window asked for reads them at once.
            h.wnd->inspector()->showWindow(QRect(0, 0, 400, 300));
            QVERIFY(!h.wnd->inspector()->isLoadDeferred());
            QTRY_VERIFY_WITH_TIMEOUT(basicRead(), 10000);
        }
        // Clearing the window drops a read still waiting.
        h.wnd->loadPath(file("u.now"));
        QTRY_COMPARE(after.count(), 2);
        h.wnd->cleanWnd();
        QVERIFY(!h.wnd->inspector()->isLoadDeferred());
    }

    // The accepted reply of a real helper is shown by the cross-process tests; here the ones that must be dropped.
    void hashReplyForOtherPathsDropped()
    {
        Host h;
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        const QString shown = QFileInfo(file("g.now")).absoluteFilePath();
        h.wnd->loadPath(shown);
        QTRY_COMPARE(after.count(), 1);
        auto* v = qobject_cast<TestViewer*>(h.currentPage());
        const QJsonArray rows{QJsonObject{{"MD5", " abc "}}, QJsonObject{{"SHA1", "def"}}};

        // Malformed payload and a reply for another path change nothing.
        ViewEvent bad(ViewEvent::CT_PropertyData, QVariantList{shown});
        QCoreApplication::sendEvent(h.wnd.get(), &bad);
        ViewEvent other(ViewEvent::CT_PropertyData, QVariantList{file("h.now"), rows});
        QCoreApplication::sendEvent(h.wnd.get(), &other);
        QCoreApplication::processEvents();
        QVERIFY(h.wnd->inspector()->extendedRows().isEmpty());
        QVERIFY(!v->eventKinds.contains(ViewEvent::CT_HashReady));

        // No request runs for the shown path (the helper is not beside the test program): dropped as well.
        QVERIFY(!h.wnd->hashTask());
        ViewEvent orphan(ViewEvent::CT_PropertyData, QVariantList{shown, rows});
        QCoreApplication::sendEvent(h.wnd.get(), &orphan);
        QCoreApplication::processEvents();
        QVERIFY(h.wnd->inspector()->extendedRows().isEmpty());
        QVERIFY(!v->eventKinds.contains(ViewEvent::CT_HashReady));
    }

    void controlBarActionsPerWindowKind_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("actions");
        QTest::addColumn<bool>("navigation");
        QTest::newRow("main window") << 0 << 4 << true;
        QTest::newRow("separated window") << 2 << 2 << false;
    }
    void controlBarActionsPerWindowKind()
    {
        QFETCH(int, index);
        QFETCH(int, actions);
        QFETCH(bool, navigation);
        Host h{quint16(index)};
        ControlBar* bar = h.wnd->controlBar();
        QCOMPARE(bar->getActions().size(), actions);
        QCOMPARE(bar->prevButton() != nullptr, navigation);
        QCOMPARE(bar->fileCollector() != nullptr, navigation);
        // The window holds the actions, so their shortcuts work in the whole window.
        for (QAction* a : bar->getActions())
            QVERIFY(h.wnd->actions().contains(a));

        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        h.wnd->loadPath(file("k.now"));
        QTRY_COMPARE(after.count(), 1);
        QSignalSpy open(bar, &ControlBar::sigOpenByDefault);
        QSignalSpy reveal(bar, &ControlBar::sigRevealInExplorer);
        // Only what the buttons send is checked here: the window's own handlers would start the desktop's file
        // manager and default program on the developer's display.
        QVERIFY(QObject::disconnect(bar, &ControlBar::sigOpenByDefault, h.wnd.get(), nullptr));
        QVERIFY(QObject::disconnect(bar, &ControlBar::sigRevealInExplorer, h.wnd.get(), nullptr));
        bar->openWithDefaultButton()->defaultAction()->trigger();
        bar->revealButton()->defaultAction()->trigger();
        QCOMPARE(open.value(0).value(0).toString(), h.options->path());
        QCOMPARE(reveal.value(0).value(0).toString(), h.options->path());

        // A newer viewer's container replaces the older one, which goes with its viewer.
        QWidget* firstContainer = bar->getVisibleContainerWgt();
        QVERIFY(firstContainer);
        QPointer<QWidget> firstGuard(firstContainer);
        h.wnd->loadPath(file("l.now"));
        QTRY_COMPARE(after.count(), 2);
        QVERIFY(bar->getVisibleContainerWgt() != firstContainer);
        QTRY_VERIFY(!firstGuard);
    }

    // The open-with button takes the default application's icon from a lookup off the user-interface thread.
    void openWithIconFollowsTheShownFile()
    {
        // The private XDG folders of this run hold the only association: plain text opens with cat.
        QVERIFY(glimtest::writeDesktopAssociation(QStringLiteral("glimtest-viewer.desktop"),
                                                  "[Desktop Entry]\nType=Application\nName=Viewer\nExec=cat %f\n",
                                                  "[Default Applications]\ntext/plain=glimtest-viewer.desktop\n")
                    .ok());

        Host h;
        ControlBar* bar = h.wnd->controlBar();
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        QSignalSpy icon(bar, &ControlBar::sigDefaultApplicationIconChanged);
        h.wnd->loadPath(file("assoc1.now"));
        QTRY_COMPARE(after.count(), 1);
        QTRY_COMPARE(icon.count(), 1);
        QCOMPARE(QFileInfo(icon.first().first().toString()).fileName(), QStringLiteral("cat"));

        // The next file asks again.
        h.wnd->loadPath(file("assoc2.now"));
        QTRY_COMPARE(after.count(), 2);
        QTRY_COMPARE(icon.count(), 2);
    }

    void chromeZones_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("zone");
        // The viewer area at (100, 50), 400 x 300; bars 40 high (band 20), title 30 high.
        QTest::newRow("title band") << QPoint(110, 55) << int(ChromeController::Zone::TitleBar);
        QTest::newRow("just above the band's end")
            << QPoint(110, 50 + 30 + 20 - 1) << int(ChromeController::Zone::TitleBar);
        QTest::newRow("middle") << QPoint(300, 200) << int(ChromeController::Zone::None);
        QTest::newRow("control band start")
            << QPoint(110, 50 + 300 - 40 - 20) << int(ChromeController::Zone::ControlBar);
        QTest::newRow("bottom edge") << QPoint(499, 349) << int(ChromeController::Zone::ControlBar);
        QTest::newRow("right of the area") << QPoint(500, 55) << int(ChromeController::Zone::None);
        QTest::newRow("below the area") << QPoint(110, 350) << int(ChromeController::Zone::None);
    }
    void chromeZones()
    {
        QFETCH(QPoint, pos);
        QFETCH(int, zone);
        QCOMPARE(int(ChromeController::zoneAt(pos, QRect(100, 50, 400, 300), QSize(400, 300), 40, 30)), zone);
    }

    // Bars that show only near the edges follow the cursor once the viewer is shown.
    void dynamicChromeFollowsTheCursor()
    {
        Host h;
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        h.wnd->loadPath(file("bars.dyn"));
        QTRY_COMPARE(after.count(), 1);
        ChromeController* chrome = h.wnd->chrome();
        QVERIFY(!chrome->isConstant());
        QTRY_VERIFY(chrome->isPolling());
        auto* title = h.wnd->findChild<QWidget*>("wnd_title");
        QWidget* bar = h.wnd->controlBar();
        QVERIFY(title && bar);
        QPoint cursor;
        chrome->setCursorPos([&cursor] { return cursor; });
        const QRect owner = h.wnd->window()->frameGeometry();
        const struct {
            QPoint pos;
            bool title;
            bool bar;
        } steps[] = {
            {owner.topLeft() + QPoint(5, 2), true, false},
            {owner.center(), false, false},
            {QPoint(owner.left() + 5, owner.top() + h.wnd->stackedWnd()->height() - 2), false, true},
            {owner.center(), false, false},
        };
        for (const auto& step : steps) {
            cursor = step.pos;
            chrome->poll();
            QCOMPARE(title->isVisible(), step.title);
            QCOMPARE(bar->isVisible(), step.bar);
        }
        // A new load stops the polling.
        h.wnd->loadPath(file("a.now"));
        QVERIFY(!chrome->isPolling());
    }

    void chromeModesAndWindowSize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("constant");
        QTest::newRow("bars always shown") << "w.now" << true;
        QTest::newRow("bars near the edges") << "w.dyn" << false;
    }
    void chromeModesAndWindowSize()
    {
        QFETCH(QString, name);
        QFETCH(bool, constant);
        setIni("Image/title_ctrl_visibility", 1);
        Host h;
        // Without a viewer: the default size, scaled.
        h.options->setDevicePixelRatio(1.5);
        QCOMPARE(h.wnd->getLoadedWindowSize(), QSize(765, 645));
        h.options->setDevicePixelRatio(1.0);
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        h.wnd->loadPath(file(name));
        QTRY_COMPARE(after.count(), 1);
        QCOMPARE(h.wnd->isChromeConstant(), constant);
        QTRY_COMPARE(h.wnd->titleButton("pushButton_close")->isVisible(), constant);
        const int bars = h.wnd->titleBarSize().height() + h.wnd->controlBarSize().height();
        QVERIFY(bars > 0);
        QCOMPARE(h.wnd->getLoadedWindowSize(), QSize(600, 400 + (constant ? bars : 0)));
        // The title bar and the control bar are hidden again for the next load.
        h.wnd->cleanWnd();
        QVERIFY(!h.wnd->controlBar()->isVisible());
    }

    // The stored size forms of a type's group reach the window's policy: a list is no "0 = full screen".
    void windowSizeSettingReachesTheWindow_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("max");
        QTest::newRow("auto") << QVariant(1.0) << 0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("fixed") << QVariant(QVariantList{0.5, 0.6}) << 2 << 0.5 << 0.6 << 0.0;
        QTest::newRow("auto with a maximum") << QVariant(QVariantList{"auto", 0.8}) << 1 << 0.0 << 0.0 << 0.8;
    }
    void windowSizeSettingReachesTheWindow()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, mode);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, max);
        setIni("Image/window_size", stored);
        Host h;
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        h.wnd->loadPath(file("size.dyn"));
        QTRY_COMPARE(after.count(), 1);
        setIni("Image/window_size", 1.0);
        const preview_window::WindowSizePolicy p = h.wnd->windowSizePolicy();
        QCOMPARE(p.mode, mode);
        QCOMPARE(p.widthRatio, width);
        QCOMPARE(p.heightRatio, height);
        QCOMPARE(p.maxRatio, max);
        // A fixed size is a share of the screen, not the viewer's own preferred size.
        const QSize avail = h.wnd->screen()->availableSize();
        const QSize loaded = h.wnd->getLoadedWindowSize();
        if (mode == 2)
            QCOMPARE(loaded.width(), qMax(qRound(avail.width() * width), h.wnd->calcMinViewerSize().width()));
        else
            QCOMPARE(loaded.width(), 600);
    }

    // "Plugin_Convert" serves every older converter: the bars and the window size are the ones stored with the
    // converter that takes the file, not a descriptor's (the type has none).
    void converterPolicyComesFromItsRecord_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("constant");
        QTest::newRow("taken by the converter") << "x.conv" << 2 << false;
        QTest::newRow("taken by none") << "x.conv2" << 0 << true;
    }
    void converterPolicyComesFromItsRecord()
    {
        QFETCH(QString, name);
        QFETCH(int, mode);
        QFETCH(bool, constant);
        QVERIFY(registerTestViewer("Plugin_Convert", {"conv", "conv2"}, 10, TestViewer::Outcome::Loaded));
        ExtensionRecord r;
        r.id = "legacy.converter";
        r.name = "Converter";
        r.backend = ExtensionBackend::Process;
        r.executionContract = ExecutionContract::Legacy;
        r.capabilities = {ExtensionCapability::Preview};
        r.extensions = {"conv"};
        r.legacyOrigin = LegacyOrigin{LegacySource::PluginsLocal, 0, 1};
        ExtensionInvocation inv;
        inv.command = "/bin/true";
        r.invocations.insert(ExtensionCapability::Preview, inv);
        r.state.previewState = ExtensionPreviewState{1, {preview_window::Fixed, 0.5, 0.6, 0.0}};
        ExtensionRegistry registry;
        QVERIFY(registry.setRecords({r}));
        QSettings store(m_dir.filePath("converter.ini"), QSettings::IniFormat);
        ExtensionStateService service(&store, ExtensionServiceContext{}, 1);
        service.restoreState(registry);

        Host h;
        h.wnd->setExtensionState(&service);
        QSignalSpy after(h.wnd.get(), &MainWnd::sig2ExAfterLoaded);
        h.wnd->loadPath(file(name));
        QTRY_COMPARE(after.count(), 1);
        QCOMPARE(h.options->viewerType(), QStringLiteral("Plugin_Convert"));
        const preview_window::WindowSizePolicy p = h.wnd->windowSizePolicy();
        QCOMPARE(int(p.mode), mode);
        QCOMPARE(h.wnd->isChromeConstant(), constant);
        if (mode == 2) {
            QCOMPARE(p.widthRatio, 0.5);
            QCOMPARE(p.heightRatio, 0.6);
            const QSize avail = h.wnd->screen()->availableSize();
            QCOMPARE(h.wnd->getLoadedWindowSize().width(),
                     qMax(qRound(avail.width() * 0.5), h.wnd->calcMinViewerSize().width()));
        }
    }
};

GLIM_TEST_CLASS(TestMainWnd)
#include "tst_mainwnd.moc"
