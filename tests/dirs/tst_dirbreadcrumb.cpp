// The breadcrumb: segments from root to leaf (nesting ignores case and stops at component boundaries), clicks
// that report paths, and folding the middle levels into the overflow menu when the bar is narrow.
#include "platform/core/locations.h"
#include "support/testsupport.h"
#include "viewers/dirs/dirbreadcrumb.h"

#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// Checks the breadcrumb in two stages. buildSegments is called as a plain function, without a
// widget, and turns a root and a leaf path into labels and paths that are compared row by row.
// Then a real bar is shown wide, clicked, narrowed until levels fold away, shrunk to nothing and
// widened again. These steps share one bar and one signal spy, so their order matters: each check
// relies on the width and the click count left by the step before.
class TestDirBreadcrumb : public QObject {
    Q_OBJECT

private slots:
    void segments_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("leaf");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("paths");
        // The trailing slash of the root does not reach the segment path, and an empty leaf leaves
        // the root as the single segment.
        QTest::newRow("root only") << "C:/Work/"
                                   << "" << QStringList{"Work"} << QStringList{"C:/Work"};
        QTest::newRow("two below") << "C:/Work"
                                   << "C:/Work/a/b" << QStringList{"Work", "a", "b"}
                                   << QStringList{"C:/Work", "C:/Work/a", "C:/Work/a/b"};
        QTest::newRow("filesystem root") << "/"
                                         << "/usr/share" << QStringList{"/", "usr", "share"}
                                         << QStringList{"/", "/usr", "/usr/share"};
        // A leaf outside the root gets one segment with its last component as label and its full
        // path, without the levels between.
        QTest::newRow("outside root") << "D:/x"
                                      << "E:/y" << QStringList{"x", "y"} << QStringList{"D:/x", "E:/y"};
        // "C:/Workshop" starts with the text "C:/Work", but the next character is "s" and not a
        // separator, so the leaf counts as outside and "Workshop" gets no segment.
        QTest::newRow("prefix is not nesting")
            << "C:/Work"
            << "C:/Workshop/a" << QStringList{"Work", "a"} << QStringList{"C:/Work", "C:/Workshop/a"};
        // Where case is ignored, the lower path is built on the root's spelling: "C:/WORK/A"
        // becomes "C:/work/A".
        if (glim::platform::pathsCaseSensitive())
            QTest::newRow("other case is another folder")
                << "/x/work"
                << "/x/WORK/A" << QStringList{"work", "A"} << QStringList{"/x/work", "/x/WORK/A"};
        else
            QTest::newRow("case ignored")
                << "C:/work"
                << "C:/WORK/A" << QStringList{"work", "A"} << QStringList{"C:/work", "C:/work/A"};
        QTest::newRow("empty root") << ""
                                    << "/x" << QStringList{} << QStringList{};
    }
    void segments()
    {
        QFETCH(QString, root);
        QFETCH(QString, leaf);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, paths);
        const QList<BreadcrumbSegment> s = DirBreadcrumb::buildSegments(root, leaf);
        QStringList gotLabels, gotPaths;
        for (const BreadcrumbSegment& seg : s) {
            gotLabels << seg.label;
            gotPaths << seg.path;
        }
        QCOMPARE(gotLabels, labels);
        QCOMPARE(gotPaths, paths);
    }

    void clicksAndOverflow()
    {
        DirBreadcrumb bar;
        bar.resize(2000, 28);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.setPath(QStringLiteral("/data"), QStringLiteral("/data/one/two/three/four/five"));
        QSignalSpy clicked(&bar, &DirBreadcrumb::sigPathClicked);
        QVERIFY(!bar.overflow());
        QList<QPushButton*> buttons;
        for (int i = 0; i < bar.layout()->count(); ++i) {
            if (auto* b = qobject_cast<QPushButton*>(bar.layout()->itemAt(i)->widget()))
                buttons << b;
        }
        QPushButton* one = nullptr;
        QPushButton* five = nullptr;
        for (QPushButton* b : std::as_const(buttons)) {
            if (b->text() == QLatin1String("one"))
                one = b;
            if (b->text() == QLatin1String("five"))
                five = b;
        }
        QVERIFY(one && five);
        one->click();
        five->click();
        // Two clicks but one signal: the button of the leaf, the folder already shown, reports
        // nothing.
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.first().at(0).toString(), QStringLiteral("/data/one"));

        // Narrow: the middle levels fold into the menu, from the root side, in order.
        bar.resize(180, 28);
        QVERIFY(bar.overflow());
        QVERIFY(!bar.hiddenSegmentList().isEmpty());
        // The root is not folded away, so the first hidden level is the one right below it.
        QCOMPARE(bar.hiddenSegmentList().first().label, QStringLiteral("one"));
        QMenu* menu = bar.overflow()->menu();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), bar.hiddenSegmentList().size());
        menu->actions().first()->trigger();
        QCOMPARE(clicked.last().at(0).toString(), QStringLiteral("/data/one"));

        // A width of 0 builds nothing until it grows again.
        bar.resize(0, 28);
        // The overflow button is still the one from the 180 pixel layout; width 0 neither rebuilds
        // nor clears the bar.
        QVERIFY(bar.overflow());
        bar.resize(2000, 28);
        QVERIFY(!bar.overflow());
        QVERIFY(bar.hiddenSegmentList().isEmpty());
    }
};

GLIM_TEST_CLASS(TestDirBreadcrumb)
#include "tst_dirbreadcrumb.moc"
