// Column view: arrow-key moves inside and between columns, the columns that follow a selection, the unread-folder
// request, and selecting a chain of items.
#include "dirviewfixture.h"
#include "support/testsupport.h"
#include "viewers/dirs/dircolumnview.h"
#include "viewers/dirs/dircolumnviewinfownd.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace dirstest;

namespace {
QString selectedPath(DirColumnView& view)
{
    return view.currentPath();
}
} // namespace

class TestDirColumnView : public QObject {
    Q_OBJECT

private slots:
    void keyNavigation_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("expandRequests");
        QTest::newRow("down selects first") << "D"
                                            << "/r/a" << 2 << 0;
        QTest::newRow("up selects last") << "U"
                                         << "/r/d.txt" << 1 << 0;
        QTest::newRow("no wrap at end") << "UD"
                                        << "/r/d.txt" << 1 << 0;
        QTest::newRow("no wrap at start") << "DU"
                                          << "/r/a" << 2 << 0;
        QTest::newRow("down twice opens unread") << "DD"
                                                 << "/r/b" << 2 << 1;
        QTest::newRow("right into read folder") << "DR"
                                                << "/r/a/a1.txt" << 2 << 0;
        QTest::newRow("right into unread refused") << "DDR"
                                                   << "/r/b" << 2 << 1;
        QTest::newRow("right then down opens empty") << "DRD"
                                                     << "/r/a/a2" << 3 << 0;
        // Left only moves the focus: the deeper selection stays and with it the current item.
        QTest::newRow("left back keeps selection") << "DRL"
                                                   << "/r/a/a1.txt" << 2 << 0;
        QTest::newRow("left in first column") << "DL"
                                              << "/r/a" << 2 << 0;
        QTest::newRow("right on file") << "UR"
                                       << "/r/d.txt" << 1 << 0;
        QTest::newRow("file closes columns") << "DRDU"
                                             << "/r/a/a1.txt" << 2 << 0;
        QTest::newRow("left then down moves in first column") << "DRLD"
                                                              << "/r/b" << 2 << 1;
    }
    void keyNavigation()
    {
        QFETCH(QString, keys);
        QFETCH(QString, path);
        QFETCH(int, columns);
        QFETCH(int, expandRequests);
        TreeModel model;
        model.setRootNode(sampleTree(), localColumns());
        DirColumnView view(true);
        view.resize(900, 500);
        view.setModel(&model);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QSignalSpy expand(&view, &DirColumnView::sigRequest2ExpandSubFolder);
        // The key goes to the column that holds the keyboard focus, as typing would.
        int focused = 0;
        for (QChar k : keys) {
            const QList<DirColumnViewList*> cols = view.columns();
            QVERIFY(focused < cols.size());
            DirColumnViewList* target = cols.at(focused);
            const int key = k == u'D'   ? Qt::Key_Down
                            : k == u'U' ? Qt::Key_Up
                            : k == u'R' ? Qt::Key_Right
                                        : Qt::Key_Left;
            QTest::keyClick(target, Qt::Key(key));
            // New columns show on the next turn of the event loop, as between two real key presses.
            QVERIFY(drainZeroTimers());
            const QList<DirColumnViewList*> after = view.columns();
            for (int i = 0; i < after.size(); ++i) {
                if (after.at(i)->hasFocus())
                    focused = i;
            }
        }
        QCOMPARE(selectedPath(view), path);
        QCOMPARE(view.columns().size(), columns);
        QCOMPARE(expand.size(), expandRequests);
    }

    // The panel shows the current item; a click on empty space clears the column and the columns to its right.
    void clickOnEmptySpaceClears()
    {
        TreeModel model;
        model.setRootNode(sampleTree(), localColumns());
        DirColumnView view(false);
        view.resize(900, 500);
        view.setModel(&model);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy sel(&view, &DirColumnView::sigSelectionChanged);
        QVERIFY(view.selectPath({model.index(0, 0), model.index(0, 0, model.index(0, 0))}));
        QCOMPARE(view.currentPath(), QStringLiteral("/r/a/a1.txt"));
        QCOMPARE(view.columns().size(), 2);
        DirColumnViewList* first = view.columns().first();
        QTest::mouseClick(first->viewport(), Qt::LeftButton, {}, QPoint(5, first->viewport()->height() - 3));
        QCOMPARE(view.columns().size(), 1);
        QVERIFY(view.currentPath().isEmpty());
        QCOMPARE(sel.last().at(0).toString(), QString());
        QVERIFY(view.infoWnd()->isHidden());
    }

    void selectPathFailures()
    {
        TreeModel model;
        model.setRootNode(sampleTree(), localColumns());
        DirColumnView view(false);
        view.setModel(&model);
        QVERIFY(!view.selectPath({}));
        // c.txt is a file: no column opens below it, so a second level cannot be reached.
        const QModelIndex c = model.index(2, 0);
        QVERIFY(!view.selectPath({c, model.index(0, 0, model.index(0, 0))}));
        QCOMPARE(view.currentPath(), QStringLiteral("/r/c.txt"));
    }
};

GLIM_TEST_CLASS(TestDirColumnView)
#include "tst_dircolumnview.moc"
