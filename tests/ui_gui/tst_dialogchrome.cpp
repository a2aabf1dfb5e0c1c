#include "support/flush.h"
#include "support/testsupport.h"
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"
#include "uikit/widgets/basedlg.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

// Moving by the title bar and resizing through the shadow margin of the frameless dialog frame, on a real X
// server. Without a window manager the frame moves and resizes itself.
class TstDialogChrome : public QObject {
    Q_OBJECT
private slots:
    void dragByTitleBarAndResizeByEdge()
    {
        BaseDlg dlg(QStringLiteral("Drag me"));
        dlg.setShadowLen(24);
        dlg.setContentWidget(new QLabel(QStringLiteral("content")));
        dlg.setMinimumSize(200, 150);
        dlg.resize(360, 240);
        dlg.move(200, 200);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // The server has placed the frame where it was asked, so a later move can only come from the drag.
        QTRY_COMPARE_WITH_TIMEOUT(dlg.geometry(), QRect(200, 200, 360, 240), 10000);
        QVERIFY(glimtest::flushPostedEvents());

        const QRect before = dlg.geometry();
        const QPoint title = dlg.backgroundWidget()->mapTo(&dlg, QPoint(20, 8)); // inside the title bar
        QTest::mousePress(&dlg, Qt::LeftButton, Qt::NoModifier, title);
        QTest::mouseMove(&dlg, title + QPoint(30, 20));
        QTest::mouseRelease(&dlg, Qt::LeftButton, Qt::NoModifier, title + QPoint(30, 20));
        QTRY_VERIFY_WITH_TIMEOUT(dlg.geometry().topLeft() != before.topLeft(), 2000);
        QCOMPARE(dlg.size(), before.size());

        // The right band lies just outside the background, inside the shadow margin.
        const QRect moved = dlg.geometry();
        const int e = 2 * dlg.fontMetrics().xHeight();
        const QPoint edge(dlg.width() - 24 + e / 2, dlg.height() / 2);
        QCOMPARE(BaseDlg::hitTest(dlg.frameGeometry(), dlg.mapToGlobal(edge), e, 24, true, true),
                 int(BaseDlg::HtRight));
        QTest::mousePress(&dlg, Qt::LeftButton, Qt::NoModifier, edge);
        QTest::mouseMove(&dlg, edge + QPoint(40, 0));
        QTest::mouseRelease(&dlg, Qt::LeftButton, Qt::NoModifier, edge + QPoint(40, 0));
        QTRY_VERIFY_WITH_TIMEOUT(dlg.width() > moved.width(), 2000);
        QCOMPARE(dlg.height(), moved.height());
    }
};

GLIM_TEST_CLASS(TstDialogChrome)
#include "tst_dialogchrome.moc"
