// The main window with stand-in viewers: viewer choice and completion, the loading page shown at once or after the
// delay, the fallback chain to the property page, stale reports and commands dropped, deferred switches, replies of
// the hash helper matched to the shown path, and the control bar's actions per window kind.
#include "framework/viewercontext.h"
#include "framework/viewermanager.h"
#include "framework/viewevent.h"
#include "settings/settingshelper.h"
#include "support/flush.h"
#include "support/testsupport.h"
#include "testviewer.h"
#include "uikit/widgets/loadingwnd.h"
#include "utilities/remarks/remarkhelper.h"
#include "viewers/unknown/unknownviewer.h"
#include "windows/chromecontroller.h"
#include "windows/controlbar.h"
#include "windows/inspector/inspectorcontroller.h"
#include "windows/inspector/inspectorwindow.h"
#include "windows/inspectorbutton.h"
#include "windows/mainwnd.h"
#include "windows/viewerhost.h"
#include "windows/wndoptions.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

// One preview window's content without the shell: options, MainWnd shown as a top-level.
struct Host {
    std::unique_ptr<WndOptions> options;
    std::unique_ptr<MainWnd> wnd;
    explicit Host(quint16 index = 0)
    {
        options = std::make_unique<WndOptions>(0, index);
        wnd = std::make_unique<MainWnd>(options.get());
        wnd->init();
        wnd->resize(800, 600);
        wnd->show();
    }
    ~Host()
    {
        wnd.reset();
        options.reset();
    }
    QWidget* currentPage() const { return wnd->stackedWnd()->currentWidget(); }
    bool showsLoadingPage() const { return currentPage() == wnd->loadingWnd(); }
};

void setIni(const char* key, const QVariant& v)
{
    SettingsHelper::instance()->setIni(QLatin1String(key), v);
}

} // namespace

// A viewer that says why it fails and then goes on with its own members after its signal returns, as real viewers
// do (a Markdown conversion that fails, then tidies its page). The guard shows whether the window deleted it inside
// the signal; the member it touches afterwards would be freed memory then.
class FailingViewer : public ViewerBase {
public:
    static constexpr const char* kReason = "The file is damaged (test).";

    QString getViewerName() override { return QStringLiteral("FailGoesOn"); }
    QSize getPreferredSize() override { return {600, 400}; }
    void loadImpl(QBoxLayout* content, QHBoxLayout*) override
    {
        m_label = new QLabel(QStringLiteral("failing"), this);
        content->addWidget(m_label);
        QTimer::singleShot(0, this, [this] { failAndGoOn(); });
    }
    static QList<bool>& aliveAfterReport()
    {
        static QList<bool> list;
        return list;
    }

private:
    void failAndGoOn()
    {
        const QPointer<FailingViewer> self(this);
        emit sigCommand(VCT_ShowToastMsg, QString::fromLatin1(kReason));
        emit sigCommand(VCT_StateChange, int(VCV_LoadFailed));
        aliveAfterReport().append(!self.isNull());
        if (self)
            m_label->setText(QStringLiteral("tidied after the report"));
    }

    QLabel* m_label = nullptr;
};

// A viewer that refuses the file for its size, as the picture viewer does a drawing of too many elements.
class RefusingViewer : public ViewerBase {
public:
    static constexpr const char* kReason = "The drawing has too many elements (test).";

    QString getViewerName() override { return QStringLiteral("RefusesBig"); }
    QSize getPreferredSize() override { return {600, 400}; }
    void loadImpl(QBoxLayout*, QHBoxLayout*) override
    {
        QTimer::singleShot(0, this, [this] {
            markRefusedForSize(this);
            const QPointer<RefusingViewer> self(this);
            emit sigCommand(VCT_ShowToastMsg, QString::fromLatin1(kReason));
            if (self)
                emit sigCommand(VCT_StateChange, int(VCV_LoadFailed));
        });
    }
};

class TestMainWnd : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<ViewerManager> m_viewers;

    QString file(const QString& name)
    {
        const QString p = m_dir.path() + "/" + name;
        QFile f(p);
        if (!f.exists() && f.open(QIODevice::WriteOnly))
            f.write("content of " + name.toUtf8() + "\n");
        return p;
    }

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

    void initTestCase()
    {
        QVERIFY(SettingsHelper::init(false, 0));
        m_viewers = std::make_unique<ViewerManager>(nullptr);
        QVERIFY(registerTestViewer("NowOk", {"now"}, 10, TestViewer::Outcome::Loaded));
        QVERIFY(registerTestViewer("LateOk", {"late"}, 10, TestViewer::Outcome::Loaded, 800));
        QVERIFY(registerTestViewer("SoonOk", {"soon"}, 10, TestViewer::Outcome::Loaded, 100));
        QVERIFY(registerTestViewer("Manual", {"man"}, 10, TestViewer::Outcome::Manual));
        // The fallback chain: two that fail, then one that loads; and a suffix where all fail.
        QVERIFY(registerTestViewer("FailA", {"chain", "dead"}, 30, TestViewer::Outcome::Failed));
        QVERIFY(registerTestViewer("FailB", {"chain", "dead"}, 20, TestViewer::Outcome::Failed));
        QVERIFY(registerTestViewer("OkC", {"chain"}, 10, TestViewer::Outcome::Loaded));
        // A type whose settings show the bars only near the edges (Dynamic).
        QVERIFY(registerTestViewer("Image", {"dyn"}, 10, TestViewer::Outcome::Loaded));
        ViewerFactory failing;
        failing.create = [](QWidget*) -> ViewerBase* { return new FailingViewer; };
        QVERIFY(ViewerManager::registerViewerStatic({{"name", "FailGoesOn"},
                                                     {"extensions", QStringList{"goeson", "goeson2"}},
                                                     {"__priority", 10},
                                                     {"__internal", false}},
                                                    failing));
        ViewerFactory refusing;
        refusing.create = [](QWidget*) -> ViewerBase* { return new RefusingViewer; };
        QVERIFY(ViewerManager::registerViewerStatic(
            {{"name", "RefusesBig"}, {"extensions", QStringList{"big"}}, {"__priority", 30}, {"__internal", false}},
            refusing));
        QVERIFY(registerTestViewer("HeavyOk", {"big"}, 10, TestViewer::Outcome::Loaded));
        // After the one that says why, one that fails without a word.
        QVERIFY(registerTestViewer("FailSilent", {"goeson2"}, 5, TestViewer::Outcome::Failed));
    }
    void init() { setIni("loading_delay_ms", 0); }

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
        // The window loads each switch at once: the second "next" starts from the last entry and wraps.
        h.wnd->controlBar()->onSwitcherAction(true);
        QCOMPARE(h.options->path(), QFileInfo(b).absoluteFilePath());
        h.wnd->controlBar()->onSwitcherAction(true);
        QCOMPARE(sw.count(), 2);
        QCOMPARE(QFileInfo(sw.at(0).at(0).toString()).fileName(), QString("nav2.NOW"));
        QCOMPARE(QFileInfo(sw.at(1).at(0).toString()).fileName(), QString("nav1.now"));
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

GLIM_TEST_CLASS(TestMainWnd)
#include "tst_mainwnd.moc"
