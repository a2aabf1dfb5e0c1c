// A window shown for a load keeps its first frame until the load has placed it: nothing is painted while the hold is
// on, one frame at the final size comes when it ends, and a load that never ends still gets a frame.
#include "support/testsupport.h"
#include "windows/painthold.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

// Counts the paints of one window and its children, and the window's size at the first one.
class PaintLog : public QObject {
public:
    explicit PaintLog(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~PaintLog() override { qApp->removeEventFilter(this); }
    int count = 0;
    QSize firstSize;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window) {
            if (count++ == 0)
                firstSize = m_window->size();
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

// A window with a child, as a preview window has its pages.
std::unique_ptr<QWidget> makeWindow()
{
    auto window = std::make_unique<QWidget>();
    window->resize(300, 200);
    auto* child = new QWidget(window.get());
    child->setGeometry(10, 10, 50, 50);
    return window;
}

// Exposed, and every event that exposing queued handled: a window without a hold has painted by then.
bool exposedAndSettled(QWidget* window)
{
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return true;
}

} // namespace

class TstPaintHold : public QObject {
    Q_OBJECT
private slots:
    void theFirstFrameWaitsForTheRelease()
    {
        auto window = makeWindow();
        PaintLog paints(window.get());
        PaintHold hold(window.get(), 3600 * 1000);
        hold.hold();
        QVERIFY(hold.isHeld());
        window->show();
        QVERIFY(exposedAndSettled(window.get()));
        QCOMPARE(paints.count, 0);
        // The load sizes the window, then lets it paint: the first frame is at the final size.
        window->resize(420, 260);
        // A child that turns its own updates off and on meanwhile paints with the window.
        auto* child = window->findChild<QWidget*>();
        child->setUpdatesEnabled(false);
        child->setUpdatesEnabled(true);
        QCoreApplication::processEvents();
        QCOMPARE(paints.count, 0);
        hold.release();
        QVERIFY(!hold.isHeld());
        QTRY_VERIFY(paints.count > 0);
        QCOMPARE(paints.firstSize, QSize(420, 260));
        QVERIFY(window->updatesEnabled() && child->updatesEnabled());
        hold.release(); // a second release changes nothing
        QVERIFY(window->updatesEnabled());
    }

    void aLoadThatNeverEndsStillPaints()
    {
        auto window = makeWindow();
        PaintLog paints(window.get());
        PaintHold hold(window.get(), 5);
        hold.hold();
        window->show();
        QTRY_VERIFY(paints.count > 0);
        QVERIFY(!hold.isHeld());
        QVERIFY(window->updatesEnabled());
    }

    // Only a hidden window with its updates on is held: a shown one, or one someone else keeps from painting, is
    // left as it is.
    void whatIsNotHeld()
    {
        auto shown = makeWindow();
        shown->show();
        QVERIFY(exposedAndSettled(shown.get()));
        PaintHold onShown(shown.get(), 3600 * 1000);
        onShown.hold();
        QVERIFY(!onShown.isHeld());
        QVERIFY(shown->updatesEnabled());

        auto frozen = makeWindow();
        frozen->setUpdatesEnabled(false);
        {
            PaintHold onFrozen(frozen.get(), 3600 * 1000);
            onFrozen.hold();
            QVERIFY(!onFrozen.isHeld());
        }
        QVERIFY(!frozen->updatesEnabled());

        // The window going first leaves the hold with nothing to release.
        auto gone = makeWindow();
        PaintHold onGone(gone.get(), 3600 * 1000);
        onGone.hold();
        gone.reset();
        onGone.release();
        QVERIFY(!onGone.isHeld());
    }
};

GLIM_TEST_CLASS(TstPaintHold)
#include "tst_painthold.moc"
