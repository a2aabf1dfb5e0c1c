// Under X11 the preview window is placed again from where the server has it: a move made outside the program's own
// placement (a window manager's keyboard move or snap) is kept when the window is hidden and shown again, and when
// the program resizes it. The window the server maps is the one made with the preview window, whether it stays on top
// or not (Qt's X11 window is made again at the show when that flag changes while it is hidden). A window placed while
// hidden, as a load places it before its first frame, goes on the screen at that place and stays there.
#include "framework/viewermanager.h"
#include "settings/settingshelper.h"
#include "support/flush.h"
#include "support/testsupport.h"
#include "windows/borderless/borderlessmid.h"
#include "windows/mainwndshell.h"
#include "windows/wndmanager.h"
#include "windows/wndoptions.h"

#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

// The X window's rectangle when it is first exposed, and its moves and resizes after that.
class ExposeWatch : public QObject {
public:
    explicit ExposeWatch(QWindow* window) : m_window(window) { window->installEventFilter(this); }
    QRect firstExposed;
    int changesAfter = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == m_window) {
            if (e->type() == QEvent::Expose && m_window->isExposed() && firstExposed.isNull())
                firstExposed = m_window->geometry();
            else if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && !firstExposed.isNull())
                ++changesAfter;
        }
        return false;
    }

private:
    QWindow* m_window;
};

} // namespace

class TestPlacedOnScreen : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_file;
    std::unique_ptr<ViewerManager> m_viewers;

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        QVERIFY(SettingsHelper::init(false, 0));
        m_viewers = std::make_unique<ViewerManager>(nullptr);
        m_file = m_dir.path() + "/local.txt";
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("local\n");
    }
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void outsideMoveIsKept_data()
    {
        QTest::addColumn<bool>("hideAndShow");
        QTest::newRow("hidden and shown again") << true;
        QTest::newRow("resized by the program") << false;
    }
    void outsideMoveIsKept()
    {
        QFETCH(bool, hideAndShow);
        WndManager m;
        MainWndShell* w = m.mainWnd();
        w->loadPath(m_file);
        QTRY_VERIFY_WITH_TIMEOUT(!w->wndOptions()->isLoading(), 10000);
        w->setWndRect(QRect(100, 100, 520, 440));
        QWindow* window = w->midWidget()->windowHandle();
        QVERIFY(window);
        QTRY_COMPARE(window->position(), QPoint(100, 100));
        // Not through the program's placement: as a window manager would move it.
        window->setPosition(260, 180);
        QTRY_COMPARE(window->position(), QPoint(260, 180));
        const QPoint centre = QRect(260, 180, 520, 440).center();
        if (hideAndShow) {
            w->hideWnd(true);
            w->loadPath(m_file);
            QTRY_VERIFY_WITH_TIMEOUT(!w->wndOptions()->isLoading(), 10000);
            QTRY_COMPARE(w->getWndRect().center(), centre);
        } else {
            w->resizeWnd(600, 500);
            QTRY_COMPARE(w->getWndRect().size(), QSize(600, 500));
            QCOMPARE(w->getWndRect().topLeft(), QPoint(260, 180));
        }
        w->hideWnd(false);
    }

    void madeOnceForItsFirstShow_data()
    {
        QTest::addColumn<bool>("stayOnTop");
        QTest::newRow("stays on top") << true;
        QTest::newRow("not on top") << false;
    }
    void madeOnceForItsFirstShow()
    {
        QFETCH(bool, stayOnTop);
        SettingsHelper::instance()->setIni("Others/stay_on_top", stayOnTop);
        WndManager m;
        MainWndShell* w = m.mainWnd();
        QWindow* window = w->midWidget()->windowHandle();
        QVERIFY(window);
        // The window system's own id: the widget keeps the one it was made with.
        const WId made = window->winId();
        // Placed while hidden at a size the load changes, as the default placement precedes a load. The load shows
        // the window with its first frame at the place it gave it; a raise asked for meanwhile comes after the map.
        // Until then the server has nothing to say about the window that could take the widget back to the X
        // window's first rectangle.
        const QRect before(40, 60, 700, 500);
        w->setWndRect(before);
        ExposeWatch watch(window);
        w->loadPath(m_file);
        QTRY_VERIFY_WITH_TIMEOUT(!w->wndOptions()->isLoading() && window->isExposed(), 10000);
        QCOMPARE(w->midWidget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint), stayOnTop);
        QCOMPARE(window->winId(), made);
        QVERIFY(glimtest::flushPostedEvents());
        const QRect loaded = w->getWndRect();
        QVERIFY2(loaded.size() != before.size(), "the load is expected to size the window");
        QCOMPARE(watch.firstExposed, loaded);
        QTRY_COMPARE(w->placedWndRect(), loaded);
        QCOMPARE(watch.changesAfter, 0);
        w->hideWnd(false);
        SettingsHelper::instance()->setIni("Others/stay_on_top", true);
    }

    void placedWhileHiddenShowsThere_data()
    {
        QTest::addColumn<QRect>("placed");
        QTest::addColumn<bool>("shownBefore");
        QTest::newRow("moved and grown, first show") << QRect(0, 32, 900, 700) << false;
        QTest::newRow("moved only, first show") << QRect(40, 60, 0, 0) << false;
        QTest::newRow("moved and grown, shown before") << QRect(0, 32, 900, 700) << true;
        QTest::newRow("moved only, shown before") << QRect(40, 60, 0, 0) << true;
    }
    void placedWhileHiddenShowsThere()
    {
        QFETCH(QRect, placed);
        QFETCH(bool, shownBefore);
        WndManager m;
        MainWndShell* w = m.mainWnd();
        QWindow* window = w->midWidget()->windowHandle();
        QVERIFY(window);
        if (shownBefore) {
            w->displayWnd();
            QTRY_VERIFY(window->isExposed());
            w->hideWnd(false);
            QTRY_VERIFY(!window->isVisible());
        }
        QVERIFY(!w->isWndVisible());
        if (placed.isEmpty())
            placed.setSize(w->getWndRect().size());
        w->setWndRect(placed);
        if (shownBefore) {
            // A notice from the server about a window that has been on the screen would otherwise take the widget
            // back to the X window's old rectangle before the show.
            QTRY_COMPARE(window->geometry(), placed);
        }
        QCOMPARE(w->getWndRect(), placed);
        w->displayWnd();
        QTRY_VERIFY(window->isExposed());
        QTRY_COMPARE(w->placedWndRect(), placed);
        QCOMPARE(w->getWndRect(), placed);
        w->hideWnd(false);
    }
};

GLIM_TEST_CLASS(TestPlacedOnScreen)
#include "tst_placedonscreen.moc"
