// The end of a load on a window already on screen: the title bar and the control bar show once each, with their
// buttons already set, over the page at its edges; the page sits between them; a button under the pointer gets its
// hover once the pointer moves. A bar shown, hidden and shown again, or a button shown on a visible bar, costs a
// layout pass and a round trip to the X server each. Bars that come and go lie over the page instead.
#include "settings/settingshelper.h"
#include "support/testsupport.h"
#include "testviewer.h"
#include "uikit/widgets/loadingwnd.h"
#include "windows/controlbar.h"
#include "windows/mainwnd.h"
#include "windows/mainwndtitlebar.h"
#include "windows/wndoptions.h"

#include <QEvent>
#include <QFile>
#include <QHash>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Counts the Show events of the widgets it watches.
class ShowCounter : public QObject {
public:
    void watch(QWidget* w)
    {
        w->installEventFilter(this);
        m_shows.insert(w, 0);
    }
    int shows(QWidget* w) const { return m_shows.value(w); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++m_shows[static_cast<QWidget*>(watched)];
        return false;
    }

private:
    QHash<QWidget*, int> m_shows;
};

} // namespace

class TestBarsAfterLoad : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<ViewerManager> m_viewers;

    QString file(const QString& name) { return testViewerFile(m_dir, name); }

private slots:
    void initTestCase()
    {
        QVERIFY(SettingsHelper::init(false, 0));
        SettingsHelper::instance()->setIni(QLatin1String("loading_delay_ms"), 0);
        m_viewers = std::make_unique<ViewerManager>(nullptr);
        QVERIFY(registerTestViewer("BarsOk", {"bars"}, 10, TestViewer::Outcome::Loaded));
        QVERIFY(registerTestViewer("BarsLater", {"later"}, 10, TestViewer::Outcome::Loaded, 50));
        // A type whose settings show the bars only near the edges.
        QVERIFY(registerTestViewer("Image", {"edges"}, 10, TestViewer::Outcome::Loaded));
    }

    // Bars that come and go lie over the page, which fills the window; bars always shown keep their bands free.
    void pageUnderBarsThatComeAndGo()
    {
        SettingsHelper::instance()->setIni(QLatin1String("Image/title_ctrl_visibility"), 1);
        WndOptions options(0, 0);
        MainWnd wnd(&options);
        wnd.init();
        wnd.resize(800, 600);
        wnd.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wnd));
        QSignalSpy after(&wnd, &MainWnd::sig2ExAfterLoaded);
        wnd.loadPath(file("c.bars"));
        QTRY_COMPARE(after.count(), 1);
        QVERIFY(wnd.isChromeConstant());
        const int bars = wnd.controlBar()->height() + wnd.findChild<MainWndTitleBar*>()->height();
        QVERIFY(bars > 0);
        QTRY_COMPARE(wnd.stackedWnd()->height(), wnd.height() - bars);
        wnd.loadPath(file("a.edges"));
        QTRY_COMPARE(after.count(), 2);
        QVERIFY(!wnd.isChromeConstant());
        QTRY_COMPARE(wnd.stackedWnd()->geometry(), QRect(0, 0, wnd.width(), wnd.height()));
    }

    void barsShowOnceAndFrameThePage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("loaded at once") << "a.bars";
        QTest::newRow("loaded later") << "a.later";
    }
    void barsShowOnceAndFrameThePage()
    {
        QFETCH(QString, name);
        WndOptions options(0, 0);
        MainWnd wnd(&options);
        wnd.init();
        wnd.resize(800, 600);
        wnd.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wnd));
        auto* title = wnd.findChild<MainWndTitleBar*>();
        QVERIFY(title);
        ControlBar* bar = wnd.controlBar();
        QPushButton* info = wnd.titleButton("pushButton_info");
        QVERIFY(info);
        ShowCounter counter;
        for (QWidget* w : {static_cast<QWidget*>(title), static_cast<QWidget*>(bar), static_cast<QWidget*>(info)})
            counter.watch(w);

        QSignalSpy after(&wnd, &MainWnd::sig2ExAfterLoaded);
        wnd.loadPath(file(name));
        QTRY_COMPARE(after.count(), 1);
        QVERIFY(wnd.isChromeConstant());
        QWidget* page = wnd.stackedWnd()->currentWidget();
        QVERIFY(page != static_cast<QWidget*>(wnd.loadingWnd()));
        QVERIFY(title->isVisible() && bar->isVisible() && info->isVisible() && page->isVisible());
        QCOMPARE(counter.shows(title), 1);
        QCOMPARE(counter.shows(bar), 1);
        QCOMPARE(counter.shows(info), 1);

        // Laid out: the bars float at the top and the bottom edge, the page between them, all as wide as the window.
        QTRY_COMPARE(wnd.stackedWnd()->width(), wnd.width());
        QTRY_COMPARE(bar->width(), wnd.width());
        const auto rectIn = [&wnd](QWidget* w) { return QRect(w->mapTo(&wnd, QPoint(0, 0)), w->size()); };
        const QRect titleRect = rectIn(title);
        const QRect pageRect = rectIn(wnd.stackedWnd());
        QVERIFY(title->height() > 0 && bar->height() > 0);
        QCOMPARE(titleRect, QRect(0, 0, wnd.width(), title->height()));
        QCOMPARE(pageRect.top(), titleRect.bottom() + 1);
        QTRY_COMPARE(rectIn(bar), QRect(0, pageRect.bottom() + 1, wnd.width(), wnd.height() - pageRect.bottom() - 1));
        QCOMPARE(bar->height(), wnd.height() - pageRect.bottom() - 1);

        // A button under the pointer gets its hover once the pointer moves over it.
        QPushButton* close = wnd.titleButton("pushButton_close");
        QVERIFY(close && close->isVisible());
        // The pointer comes in over the page first, as it enters a window.
        QTest::mouseMove(&wnd, pageRect.center());
        QTest::mouseMove(&wnd, close->mapTo(&wnd, close->rect().center()));
        QTRY_VERIFY(close->underMouse());
        QTest::mouseMove(&wnd, pageRect.center());
        QTRY_VERIFY(!close->underMouse());

        // The next load of the same window shows the bars once more, and only once.
        QSignalSpy again(&wnd, &MainWnd::sig2ExAfterLoaded);
        wnd.loadPath(file("b.bars"));
        QTRY_COMPARE(again.count(), 1);
        QVERIFY(title->isVisible() && bar->isVisible() && info->isVisible());
        QCOMPARE(counter.shows(title), 2);
        QCOMPARE(counter.shows(bar), 2);
        QCOMPARE(counter.shows(info), 2);
    }
};

GLIM_TEST_CLASS(TestBarsAfterLoad)
#include "tst_barsafterload.moc"
