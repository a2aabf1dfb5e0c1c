// The rectangle of a previewer call's parent window, read from the X server: a real top-level window of this test
// gives its place and size whichever way its id is written; ids of no window, hidden or destroyed windows and
// handles with no position give nothing, and never end the process.
#include "support/testsupport.h"

#include "platform/foreground.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

QString hexHandle(WId id, bool prefix = false)
{
    return QStringLiteral("x11:") + (prefix ? QStringLiteral("0x") : QString()) + QString::number(quint64(id), 16);
}

} // namespace

class TestParentWindowRect : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display");
    }

    void shownWindow_data()
    {
        QTest::addColumn<int>("form");
        QTest::newRow("x11:hex, as GTK writes it") << 0;
        QTest::newRow("x11:0x-hex") << 1;
        QTest::newRow("decimal, the older interface") << 2;
    }
    void shownWindow()
    {
        QFETCH(int, form);
        QWidget w;
        w.setGeometry(210, 130, 320, 240);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect expected(210, 130, 320, 240);
        const WId id = w.winId();
        const QString handle = form == 0 ? hexHandle(id) : form == 1 ? hexHandle(id, true) : QString::number(id);
        // No window manager here: the frame is the window itself, where it was put.
        QTRY_COMPARE(glim::platform::parentWindowRect(handle), std::optional<QRect>(expected));
        QCOMPARE(glim::platform::xWindowFrameRect(id), std::optional<QRect>(expected));
        // A child's id stands for its top-level window.
        QWidget child(&w);
        child.setGeometry(10, 10, 50, 50);
        child.setAttribute(Qt::WA_NativeWindow);
        child.show();
        QTRY_COMPARE(glim::platform::parentWindowRect(hexHandle(child.winId())), std::optional<QRect>(expected));
    }

    void noWindow_data()
    {
        QTest::addColumn<QString>("handle");
        QTest::newRow("empty") << QString();
        QTest::newRow("wayland") << QStringLiteral("wayland:abc");
        QTest::newRow("x11:0") << QStringLiteral("x11:0");
        QTest::newRow("older interface 0") << QStringLiteral("0");
        QTest::newRow("negative") << QStringLiteral("-5");
        QTest::newRow("no id") << QStringLiteral("x11:");
        QTest::newRow("not hex") << QStringLiteral("x11:zz");
        QTest::newRow("too long") << QStringLiteral("x11:123456789abcdef");
        QTest::newRow("no such window") << QStringLiteral("x11:1ffffff");
        QTest::newRow("beyond X ids") << QStringLiteral("x11:ffffffff");
    }
    void noWindow()
    {
        QFETCH(QString, handle);
        QCOMPARE(glim::platform::parentWindowRect(handle), std::optional<QRect>());
    }

    // A window that is hidden or gone gives nothing, and asking again works.
    void hiddenAndDestroyedWindows()
    {
        auto w = std::make_unique<QWidget>();
        w->setGeometry(50, 60, 200, 100);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const WId id = w->winId();
        QTRY_VERIFY(glim::platform::parentWindowRect(hexHandle(id)).has_value());
        w->hide();
        QTRY_COMPARE(glim::platform::parentWindowRect(hexHandle(id)), std::optional<QRect>());
        w.reset();
        QTRY_COMPARE(glim::platform::xWindowFrameRect(id), std::optional<QRect>());
        QWidget other;
        other.setGeometry(300, 320, 120, 90);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QTRY_COMPARE(glim::platform::parentWindowRect(hexHandle(other.winId())),
                     std::optional<QRect>(QRect(300, 320, 120, 90)));
    }
};

GLIM_TEST_CLASS(TestParentWindowRect)
#include "tst_parentwindow.moc"
