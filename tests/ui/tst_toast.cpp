/*
 * Exercises the toast and tooltip popups: how text is cut into lines, where the popup lands, when
 * it hides again and which colour it paints. Both popups are single shared instances, so the test
 * functions act on the same objects one after another, and cleanup() hides them in between. Layout
 * and placement are checked through static helpers with fixed numbers, while the fade-out check
 * needs a running event loop.
 */
#include "support/flush.h"
#include "support/testsupport.h"
#include "uikit/themes/materialtoast.h"
#include "uikit/themes/materialtooltip.h"
#include "uitestutil.h"

#include <QTest>
#include <QTimer>

class TstToast : public QObject {
    Q_OBJECT
    QFont font13() const
    {
        QFont f = QApplication::font();
        f.setPixelSize(13);
        return f;
    }

private slots:
    void initTestCase() { uitest::ensureStyle(); }
    // Qt Test runs this after each test function and each data row. A toast left visible would
    // disturb the next test, because asking for the same text and owner again dismisses it.
    void cleanup()
    {
        MaterialToast::hideToast();
        MaterialToolTip::hideText();
    }

    void layoutLimits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("three lines") << "a\n\nb" << 692 << QStringList{"a", "", "b"};
        QTest::newRow("eight lines: five and ...")
            << "1\n2\n3\n4\n5\n6\n7\n8" << 692 << QStringList{"1", "2", "3", "4", "5", "..."};
        // At 10 px every single-letter word takes a row of its own.
        QTest::newRow("too many rows: ... added")
            << "a b c\nx\nd e f g h i j k l" << 10 << QStringList{"a b c", "x", "..."};
        // The first two parts take 5 + 5 rows and use up the space while "k" still waits, so the
        // second part gives way to "...". In the case above, 3 + 1 rows are taken and the nine
        // rows of the third part do not fit, so "..." is added behind them.
        QTest::newRow("rows full: last kept becomes ...")
            << "a b c d e\nf g h i j\nk" << 10 << QStringList{"a b c d e", "..."};
    }
    void layoutLimits()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QStringList, expected);
        QCOMPARE(MaterialToast::layoutLines(text, font13(), width), expected);
    }

    void firstPartAlwaysTaken()
    {
        // 6000 characters with a space after each letter: plenty of places to wrap, but still one
        // part, as there is no line break in it.
        const QString big = QString(3000, QLatin1Char('a')).replace(QLatin1Char('a'), QStringLiteral("a "));
        const QStringList parts = MaterialToast::layoutLines(big + "\nnext", font13(), 692);
        // The rows are full after the first part; being the only one taken, it is not replaced by "...".
        QCOMPARE(parts, QStringList{big});
    }

    void showHideAndWidthCap()
    {
        QWidget owner;
        owner.resize(400, 300);
        MaterialToast* toast = MaterialToast::instance();
        const QRect area(100, 100, 400, 300);
        toast->showText(QStringLiteral("Saved"), &owner, area, 3000);
        QVERIFY(toast->isVisible());
        // Centred on the area and resting 4 px below the centre.
        QVERIFY(std::abs(toast->geometry().center().x() - area.center().x()) <= 1);
        // area.center() is (299, 249) in QRect's integer arithmetic, so the toast's centre belongs
        // at y 253; the 1 px of slack absorbs the halving of even sizes.
        QVERIFY(std::abs(toast->geometry().center().y() - (area.center().y() + 4)) <= 1);
        // The same text and owner again dismisses it; afterwards the same request shows it again.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[toast\\].*"));
        // ignoreMessage() fails the test if the announced message does not arrive, so the
        // dismissal also has to log a line starting with [toast].
        toast->showText(QStringLiteral("Saved"), &owner, area, 3000);
        QVERIFY(!toast->isVisible());
        toast->showText(QStringLiteral("Saved"), &owner, area, 3000);
        QVERIFY(toast->isVisible());
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[toast\\].*"));
        // A duration of 0 hides the visible toast, even though the text is a new one.
        toast->showText(QStringLiteral("Other"), &owner, area, 0);
        QVERIFY(!toast->isVisible());

        toast->showText(QString(300, QLatin1Char('m')), &owner, area, 3000);
        QCOMPARE(toast->sizeHint().width(), 720);
        toast->showText(QStringLiteral("%1\nshort").arg(QString(300, QLatin1Char('m'))), &owner, area, 3000);
        QVERIFY(toast->sizeHint().width() <= 720 + 28);
    }

    void toastFadesOutAfterItsTime()
    {
        QWidget owner;
        MaterialToast* toast = MaterialToast::instance();
        toast->showText(QStringLiteral("Quick"), &owner, QRect(0, 0, 200, 200), 50);
        QVERIFY(toast->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!toast->isVisible(), 2000);
    }

    void tooltipPlacementAndSize()
    {
        const QRect screen(0, 0, 1000, 800);
        QCOMPARE(MaterialToolTip::placeWithin(QPoint(100, 100), QSize(50, 20), screen), QPoint(100, 100));
        // Pushed back inside: x becomes 1000 - 50 = 950 and y becomes 800 - 20 = 780.
        QCOMPARE(MaterialToolTip::placeWithin(QPoint(990, 790), QSize(50, 20), screen), QPoint(950, 780));
        QCOMPARE(MaterialToolTip::placeWithin(QPoint(-20, 10), QSize(50, 20), screen), QPoint(0, 10));
        // Wider than the screen: the left edge wins, so x is 0 and not 1000 - 2000.
        QCOMPARE(MaterialToolTip::placeWithin(QPoint(500, 10), QSize(2000, 20), screen), QPoint(0, 10));

        QWidget owner;
        MaterialToolTip* tip = MaterialToolTip::instance();
        MaterialToolTip::showTextAt(QPoint(10, 10), QStringLiteral("one\ntwo\nthree"), &owner, -1);
        QVERIFY(tip->isVisible());
        QFont f = QApplication::font();
        f.setPixelSize(12);
        const QFontMetricsF fm(f);
        QCOMPARE(tip->sizeHint().height(), qRound(3 * fm.height() + 2 * 4 + 12));
        QCOMPARE(tip->pos(), QPoint(18, 20));
        // Time -1: stays until hidden, so no hide is pending.
        auto* hideTimer = tip->findChild<QTimer*>(QStringLiteral("_hide_timer"));
        QVERIFY(hideTimer);
        QVERIFY(!hideTimer->isActive());
        MaterialToolTip::showTextAt(QPoint(10, 10), QStringLiteral("timed"), &owner, 5000);
        QVERIFY(hideTimer->isActive());
        MaterialToolTip::showTextAt(QPoint(10, 10), QStringLiteral("one\ntwo\nthree"), &owner, -1);
        QVERIFY(!hideTimer->isActive()); // a new text without a time drops the old one's hide
        QVERIFY(glimtest::flushPostedEvents());
        QVERIFY(tip->isVisible());
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[tooltip\\].*"));
        // Empty text hides the tip, whatever duration comes with it.
        tip->showText(QPoint(0, 0), QString(), &owner, 100);
        QVERIFY(!tip->isVisible());
    }

    void toastPaintUsesThemeColours()
    {
        QWidget owner;
        MaterialToast* toast = MaterialToast::instance();
        toast->showText(QStringLiteral("Theme"), &owner, QRect(0, 0, 300, 300), 3000);
        QImage img(toast->size(), QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        toast->render(&img);
        // Five pixels in from the left at mid-height lies beside the text, and the image started
        // out transparent, so this pixel shows the toast's own background.
        const QColor centre = img.pixelColor(5, toast->height() / 2);
        QColor expected = app_theme::getColor(27);
        QVERIFY2(std::abs(centre.red() - expected.red()) <= 3 && centre.alpha() >= 240, qPrintable(centre.name()));
    }
};

GLIM_TEST_CLASS(TstToast)
#include "tst_toast.moc"
