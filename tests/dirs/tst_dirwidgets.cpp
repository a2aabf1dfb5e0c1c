// The browser's smaller parts: the tree view's first Down and ancestor marks, the preview debouncer, the copy chips,
// and the viewer entry's choice of variant and suffix list.
#include "dirviewfixture.h"
#include "framework/viewerbase.h"
#include "support/testsupport.h"
#include "uikit/widgets/copychip.h"
#include "uikit/widgets/zerowidthspaces.h"
#include "viewers/dirs/archive/archivedirviewer.h"
#include "viewers/dirs/diritemdelegate.h"
#include "viewers/dirs/dirtreeview.h"
#include "viewers/dirs/dirviewer.h"
#include "viewers/dirs/folder/folderdirviewer.h"
#include "viewers/dirs/hovercopychips.h"
#include "viewers/dirs/previewdebouncer.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace dirstest;

namespace {
// Counts the paint events of the object it filters.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};
} // namespace

class TestDirWidgets : public QObject {
    Q_OBJECT

private slots:
    void treeFirstDownAndAncestors()
    {
        TreeModel model;
        model.setRootNode(sampleTree(), localColumns());
        DirTreeView view;
        view.setModel(&model);
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy sel(&view, &DirTreeView::sigSelectionChanged);
        QTest::keyClick(&view, Qt::Key_Down);
        QCOMPARE(view.currentPath(), QStringLiteral("/r/a"));
        QCOMPARE(sel.last().at(0).toString(), QStringLiteral("/r/a"));
        QVERIFY(view.boldMarks().isEmpty());
        // Two levels down: the parent row is bold in every column, the selected row is not.
        const QModelIndex a = model.index(0, 0);
        QVERIFY(view.selectIndex(model.index(0, 0, a)));
        QVERIFY(!view.boldMarks().isEmpty());
        for (int c = 0; c < model.columnCount(); ++c)
            QVERIFY(qvariant_cast<QFont>(model.index(0, c).data(Qt::FontRole)).bold());
        QVERIFY(!qvariant_cast<QFont>(model.index(0, 0, a).data(Qt::FontRole)).bold());
        view.clearAncestorHighlight();
        QVERIFY(!qvariant_cast<QFont>(a.data(Qt::FontRole)).bold());
        view.selectionModel()->clearSelection();
        QCOMPARE(sel.last().at(0).toString(), QString());
        QVERIFY(!view.currentNode());
    }

    // The tree keeps what it measured for the header's fit until control returns to the event loop; a change that
    // widens the rows in sight must be measured at once, in the same turn.
    void treeColumnWidthFollowsChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a folder expanded") << "expand";
        QTest::newRow("a folder above the selection marked bold") << "bold";
        QTest::newRow("a larger font") << "font";
        // Rows that go out of sight, the second without a signal: the widths follow the next layout.
        QTest::newRow("every folder collapsed at once") << "collapse all";
        QTest::newRow("the widest row hidden") << "hide";
    }

    void treeColumnWidthFollowsChanges()
    {
        QFETCH(QString, change);
        NodeFolderPtr root = readRoot();
        auto* longFolder = localFolder(root.data(), QStringLiteral("a folder with a rather long name"));
        localFile(longFolder, QStringLiteral("a file whose name is longer than its folder's name.txt"));
        localFile(root.data(), QStringLiteral("c.txt"));
        TreeModel model;
        model.setRootNode(root, localColumns());
        DirTreeView view;
        view.setModel(&model);
        view.resize(900, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QModelIndex folder = model.index(0, 0);
        // These changes take the long file's row out of sight: it is in sight before.
        const bool narrower = change == QLatin1String("collapse all") || change == QLatin1String("hide");
        if (narrower) {
            view.expand(folder);
            QCoreApplication::processEvents();
        }
        const int before = view.sizeHintForColumn(0);
        QCOMPARE(view.sizeHintForColumn(0), before);
        if (change == QLatin1String("collapse all")) {
            view.collapseAll();
        } else if (change == QLatin1String("hide")) {
            view.setRowHidden(0, folder, true);
        } else if (change == QLatin1String("expand")) {
            view.expand(folder);
        } else if (change == QLatin1String("bold")) {
            // The selected file stays out of sight in its collapsed folder; the folder's row is marked bold.
            view.selectionModel()->select(model.index(0, 0, folder),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            QVERIFY(!view.boldMarks().isEmpty());
            QVERIFY(!view.isExpanded(folder));
        } else {
            QFont larger = view.font();
            larger.setPointSizeF(larger.pointSizeF() * 2);
            view.setFont(larger);
        }
        // A row hidden is laid out on the next turn of the event loop.
        QTRY_VERIFY2(narrower ? view.sizeHintForColumn(0) < before : view.sizeHintForColumn(0) > before,
                     qPrintable(QStringLiteral("%1 after, %2 before").arg(view.sizeHintForColumn(0)).arg(before)));
    }

    // The header's fit measures each distinct text of the later columns once and keeps its answers across turns of
    // the event loop: the widths must still be those of the standard measurement, at the top, where the longest texts
    // stand, and scrolled to the end, both below and above the number of rows Qt measures.
    void treeColumnWidthsMatchTheStandardMeasure_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("mixed");
        QTest::addColumn<bool>("nested");
        QTest::newRow("fewer rows than measured") << 200 << false << false;
        QTest::newRow("more rows than measured") << 1500 << false << false;
        // Names with kerned pairs, in other scripts, and with icons of two sizes, where the widest cell is an icon's
        // row whose name is shorter than another's.
        QTest::newRow("names of several kinds") << 300 << true << false;
        // The rows in one expanded folder (an archive's single top folder), one level in, just past what is measured.
        QTest::newRow("more rows than measured, in an expanded folder") << 1001 << true << true;
        QTest::newRow("fewer rows than measured, in an expanded folder") << 600 << false << true;
        // Past the rows once walked one by one (8,192): the rows in sight found from the runs of rows between the
        // expanded folders.
        QTest::newRow("many rows") << 9000 << false << false;
        QTest::newRow("many rows, in an expanded folder") << 9000 << true << true;
        // Cells that differ but for their texts, well down the list: git marks on names a little shorter than the
        // longest, one of them the widest only with its mark, among folders with their icon; a bold row, the widest
        // only in bold.
        QTest::newRow("marked rows") << 400 << false << false;
        QTest::newRow("marked rows, more than measured") << 1200 << false << false;
        QTest::newRow("a bold row") << 400 << false << false;
        QTest::newRow("a bold row, more than measured") << 1200 << false << false;
    }

    void treeColumnWidthsMatchTheStandardMeasure()
    {
        QFETCH(int, rows);
        QFETCH(bool, mixed);
        QFETCH(bool, nested);
        NodeFolderPtr top = readRoot();
        FolderNode* root = top.data();
        if (nested) {
            root = localFolder(top.data(), QStringLiteral("archive"));
            root->loadState = FolderLoadState::Read;
        }
        // First: a name, size and type wider than any below it, out of what is measured at the end of a long list.
        localFile(root, QStringLiteral("a file whose name is far longer than the others.txt"), quint64(987654321012), 0,
                  QStringLiteral("A document type with a long description"));
        for (int i = 1; i < rows; ++i)
            localFile(root, QStringLiteral("f%1.txt").arg(i, 5, 10, QLatin1Char('0')), quint64(i % 7), 60 * (i % 3),
                      QStringLiteral("Text"));
        if (mixed) {
            QPixmap small(16, 16);
            small.fill(Qt::blue);
            QPixmap large(48, 48);
            large.fill(Qt::green);
            const QIcon smallIcon(small);
            const QIcon largeIcon(large);
            const QStringList names{QStringLiteral("AVAVAVAV WAWAWA To Ty Yo.txt"),
                                    QStringLiteral("fi ffl Ta Te.txt"),
                                    QString::fromUtf8("Длинное имя файла по-русски.txt"),
                                    QString::fromUtf8("長いファイル名のテスト.txt"),
                                    QStringLiteral("a file whose name is far longer than the other.txt"),
                                    QStringLiteral("a file whose name is far longer than the oth.txt")};
            for (int i = 0; i < names.size(); ++i) {
                LocalFileNode* f = localFile(root, names.at(i), quint64(i));
                f->icon = i % 2 ? largeIcon : smallIcon;
            }
            // Same text, other icons: a cell per kind.
            localFile(root, names.last())->icon = largeIcon;
        }
        const bool marked = QByteArray(QTest::currentDataTag()).startsWith("marked");
        const bool bold = QByteArray(QTest::currentDataTag()).startsWith("a bold");
        if (marked) {
            for (int i = 0; i < 3; ++i)
                localFolder(root, QStringLiteral("a folder %1").arg(i));
            localFile(root, QStringLiteral("a file whose name is far longer than the otheR.txt"), 1)->gitStatus =
                GitStatus::Modified;
            localFile(root, QStringLiteral("a file whose name is far longer than the othe.txt"), 2)->gitStatus =
                GitStatus::Untracked;
        } else if (bold) {
            localFile(root, QStringLiteral("a file whose name is far longer than the oth.txt"), 3);
        }
        TreeModel model;
        model.setRootNode(top, localColumns());
        if (bold) {
            QFont boldFont;
            boldFont.setBold(true);
            QVERIFY(model.setData(model.index(root->children.size() - 1, 0, nested ? model.index(0, 0) : QModelIndex()),
                                  boldFont, Qt::FontRole));
        }
        DirTreeView view;
        view.setModel(&model);
        // The standard measurement, reached from outside.
        struct PlainTree : QTreeView {
            using QTreeView::sizeHintForColumn;
        } plain;
        plain.setModel(&model);
        // The name column's own delegate (its git badge), measured the standard way.
        plain.setItemDelegateForColumn(0, new DirItemDelegate(&plain));
        plain.setUniformRowHeights(true);
        plain.setIndentation(view.indentation());
        plain.setFont(view.font());
        for (QTreeView* v : {static_cast<QTreeView*>(&view), static_cast<QTreeView*>(&plain)}) {
            if (nested)
                v->expand(model.index(0, 0));
            v->resize(900, 300);
            v->show();
            QVERIFY(QTest::qWaitForWindowExposed(v));
        }
        // The first column that differs, or an empty text.
        const auto differences = [&](const char* where) {
            for (int c = 0; c < model.columnCount(); ++c) {
                const int expected = plain.sizeHintForColumn(c);
                const int got = view.sizeHintForColumn(c);
                if (got != expected)
                    return QStringLiteral("%1, column %2: %3, standard %4").arg(where).arg(c).arg(got).arg(expected);
            }
            return QString();
        };
        QString diff = differences("at the top");
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QCoreApplication::processEvents();
        diff = differences("at the top, a turn later");
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        view.scrollToBottom();
        plain.scrollToBottom();
        QCoreApplication::processEvents();
        diff = differences("at the end");
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        // Layout passes at other heights and positions: a width is kept only while the same rows are measured.
        for (const int height : {120, 640}) {
            for (const int percent : {0, 30, 60, 100, 10}) {
                view.resize(900, height);
                plain.resize(900, height);
                QCoreApplication::processEvents();
                QScrollBar* bar = view.verticalScrollBar();
                bar->setValue(bar->maximum() * percent / 100);
                plain.verticalScrollBar()->setValue(bar->value());
                QCOMPARE(plain.verticalScrollBar()->value(), bar->value());
                diff = differences(qPrintable(QStringLiteral("%1 px high, %2% down").arg(height).arg(percent)));
                QVERIFY2(diff.isEmpty(), qPrintable(diff));
            }
        }
    }

    // Rows of a tree whose columns are fitted to all of them are drawn as a standard tree at the same widths draws
    // them: texts exactly as wide as their column whole, and a column narrowed below its fit elided as before.
    void treeFittedRowsDrawnAsTheStandardTree_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("narrowedBy");
        QTest::newRow("fitted") << 300 << 0;
        QTest::newRow("fitted, more rows than measured") << 1500 << 0;
        QTest::newRow("name column narrowed") << 300 << 40;
    }
    void treeFittedRowsDrawnAsTheStandardTree()
    {
        QFETCH(int, rows);
        QFETCH(int, narrowedBy);
        NodeFolderPtr root = readRoot();
        // Names alike (as wide as each other and as their column), kerned pairs, ligatures, other scripts.
        const QStringList names{QStringLiteral("AVAVAVAV WAWAWA To Ty Yo.txt"), QStringLiteral("fi ffl Ta Te.txt"),
                                QString::fromUtf8("Длинное имя файла.txt"), QString::fromUtf8("長いファイル名.txt")};
        for (const QString& name : names)
            localFile(root.data(), name, 7, 0, QStringLiteral("Text"));
        for (int i = 0; i < rows; ++i)
            localFile(root.data(), QStringLiteral("Entry_%1.txt").arg(i, 6, 10, QLatin1Char('0')),
                      quint64(i % 9) * 1000, 60 * (i % 3), QStringLiteral("Text document"));
        TreeModel model;
        model.setRootNode(root, localColumns());
        DirTreeView view;
        view.setModel(&model);
        QTreeView plain;
        plain.setModel(&model);
        plain.setItemDelegateForColumn(0, new DirItemDelegate(&plain));
        plain.setUniformRowHeights(true);
        plain.setIndentation(view.indentation());
        plain.setFont(view.font());
        plain.setFrameStyle(0);
        plain.setRootIsDecorated(true);
        plain.header()->setDefaultAlignment(Qt::AlignCenter);
        for (QTreeView* v : {static_cast<QTreeView*>(&view), static_cast<QTreeView*>(&plain)}) {
            // Wherever the pointer rests on a display, no row is drawn hovered.
            v->viewport()->setAttribute(Qt::WA_Hover, false);
            v->resize(1400, 300);
            v->show();
            QVERIFY(QTest::qWaitForWindowExposed(v));
        }
        QCoreApplication::processEvents();
        if (narrowedBy > 0) {
            view.header()->setSectionResizeMode(0, QHeaderView::Interactive);
            view.header()->resizeSection(0, view.header()->sectionSize(0) - narrowedBy);
        }
        for (int c = 0; c < model.columnCount(); ++c)
            plain.header()->resizeSection(c, view.header()->sectionSize(c));
        QCOMPARE(plain.viewport()->size(), view.viewport()->size());
        const QImage ours = view.viewport()->grab().toImage();
        const QImage standard = plain.viewport()->grab().toImage();
        QCOMPARE(ours, standard);
    }

    // The icons by suffix, coming after the rows' first paint, repaint the rows once; the columns are fitted again
    // only where an icon of another size can change a width.
    void treeIconsArrivingRepaintOnce_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("refit");
        QTest::newRow("icons of the generic one's size") << 16 << false;
        QTest::newRow("smaller icons") << 8 << true;
    }

    void treeIconsArrivingRepaintOnce()
    {
        QFETCH(int, side);
        QFETCH(bool, refit);
        NodeFolderPtr root = readRoot();
        localFolder(root.data(), QStringLiteral("sub"));
        // The rows come with the generic icon, as a folder's reading gives them.
        QPixmap grey(16, 16);
        grey.fill(Qt::gray);
        const QIcon generic(grey);
        for (int i = 0; i < 1000; ++i)
            localFile(root.data(),
                      QStringLiteral("file%1.%2").arg(i, 4, 10, QLatin1Char('0')).arg(i % 2 ? "txt" : "png"),
                      quint64(i))
                ->icon = generic;
        // Counts the rows the view asks for: an icon pass that keeps every size must not walk the folder's rows.
        struct CountingModel : TreeModel {
            mutable int asked = 0;
            QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override
            {
                ++asked;
                return TreeModel::index(row, column, parent);
            }
        } model;
        model.setRootNode(root, localColumns());
        struct CountingTree : DirTreeView {
            mutable int measured = 0;
            int sizeHintForColumn(int column) const override
            {
                ++measured;
                return DirTreeView::sizeHintForColumn(column);
            }
        } view;
        view.setModel(&model);
        PaintCounter counter;
        view.viewport()->installEventFilter(&counter);
        int& paints = counter.paints;
        QSignalSpy painted(&view, &DirTreeView::sigRowsPainted);
        view.resize(700, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(painted.count() > 0 || painted.wait());
        QPixmap blue(side, side);
        blue.fill(Qt::blue);
        QPixmap red(side, side);
        red.fill(Qt::red);
        const QHash<QString, QIcon> icons{{QStringLiteral("txt"), QIcon(blue)}, {QStringLiteral("png"), QIcon(red)}};
        paints = 0;
        view.measured = 0;
        painted.clear();
        model.asked = 0;
        model.setFileIcons(icons, true);
        if (!refit)
            QVERIFY2(model.asked < 100, qPrintable(QString::number(model.asked)));
        QVERIFY(painted.wait());
        // Whatever else the change set off has run.
        QVERIFY(drainZeroTimers());
        QCOMPARE(paints, 1);
        QCOMPARE(view.measured > 0, refit);
    }

    // The fit before the first paint resizes every column; that paint draws them at their widths, and no second
    // paint of the rows follows for it. A column resized once the rows are on screen is painted again.
    void treeFirstFitPaintsOnce()
    {
        // As in the viewer: the tree shown in a window already on screen.
        QWidget window;
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TreeModel model;
        model.setRootNode(sampleTree(), localColumns());
        auto* view = new DirTreeView(&window);
        view->hide();
        view->setModel(&model);
        view->setGeometry(window.rect());
        PaintCounter counter;
        view->viewport()->installEventFilter(&counter);
        QSignalSpy sections(view->header(), &QHeaderView::sectionResized);
        QSignalSpy painted(view, &DirTreeView::sigRowsPainted);
        view->show();
        QVERIFY(painted.wait());
        QVERIFY(drainZeroTimers());
        QVERIFY(drainZeroTimers());
        QVERIFY(sections.count() > 0);
        QCOMPARE(counter.paints, 1);
        view->header()->resizeSection(1, view->header()->sectionSize(1) + 40);
        QVERIFY(painted.wait());
        QCOMPARE(counter.paints, 2);
    }

    void treeDoubleClickReportsFilesOnly()
    {
        TreeModel model;
        model.setRootNode(sampleTree(), localColumns());
        DirTreeView view;
        view.setModel(&model);
        QSignalSpy dbl(&view, &DirTreeView::sigItemDClicked);
        emit view.doubleClicked(model.index(0, 0));
        QCOMPARE(dbl.size(), 0);
        emit view.doubleClicked(model.index(2, 0));
        QCOMPARE(dbl.size(), 1);
        QCOMPARE(dbl.first().at(0).toString(), QStringLiteral("/r/c.txt"));
    }

    void debouncerMergesBursts()
    {
        auto* debouncer = new PreviewDebouncer;
        QSignalSpy spy(debouncer, &PreviewDebouncer::sigRequested);
        debouncer->start();
        debouncer->start();
        debouncer->start();
        QCOMPARE(spy.size(), 0);
        QVERIFY(drainZeroTimers());
        QCOMPARE(spy.size(), 1);
        debouncer->start();
        QVERIFY(drainZeroTimers());
        QCOMPARE(spy.size(), 2);
        debouncer->start();
        delete debouncer;
        QVERIFY(drainZeroTimers());
    }

    void copyChipsSizeAndValue_data()
    {
        QTest::addColumn<double>("dpr");
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<int>("rowWidth");
        QTest::addColumn<QRect>("chip");
        QTest::newRow("1, low row") << 1.0 << 20 << 200 << QRect(180, 0, 20, 20);
        QTest::newRow("1, high row") << 1.0 << 40 << 200 << QRect(176, 8, 24, 24);
        QTest::newRow("2, 40 row") << 2.0 << 40 << 200 << QRect(160, 0, 40, 40);
        QTest::newRow("2, 60 row") << 2.0 << 60 << 200 << QRect(152, 6, 48, 48);
        QTest::newRow("narrow row") << 1.0 << 40 << 10 << QRect(0, 8, 24, 24);
    }
    void copyChipsSizeAndValue()
    {
        QFETCH(double, dpr);
        QFETCH(int, rowHeight);
        QFETCH(int, rowWidth);
        QFETCH(QRect, chip);
        QWidget row;
        row.resize(rowWidth, rowHeight);
        auto* value = new QLabel(insertZeroWidthSpaces(QStringLiteral("C:/long/value")), &row);
        auto* empty = new QWidget;
        auto* emptyValue = new QLabel(empty);
        empty->resize(100, 30);
        HoverCopyChips chips;
        chips.setDpr(dpr);
        chips.attach({{&row, value, QStringLiteral("btn_copy_path")}, {empty, emptyValue, QString()}},
                     QStringLiteral("Copy"));
        QCOMPARE(chips.chipList().size(), 2);
        CopyChip* c = chips.chipList().first();
        QCOMPARE(c->objectName(), QStringLiteral("btn_copy_path"));
        QCOMPARE(c->geometry(), chip);
        QVERIFY(c->isHidden());
        QSignalSpy copied(&chips, &HoverCopyChips::sigCopyValue);
        c->click();
        QCOMPARE(copied.size(), 1);
        QCOMPARE(copied.first().at(0).toString(), QStringLiteral("C:/long/value"));
        chips.chipList().at(1)->click();
        QCOMPARE(copied.size(), 1);
        delete empty;
    }

    void entryChoosesVariant_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("makeFolder");
        QTest::addColumn<int>("type");
        QTest::newRow("folder named like a zip") << "looks.zip" << true << int(DirViewerType_Folder);
        QTest::newRow("archive file") << "real.zip" << false << int(DirViewerType_Archive);
        QTest::newRow("missing path") << "nothing.txt" << false << int(DirViewerType_Archive);
    }
    void entryChoosesVariant()
    {
        QFETCH(QString, name);
        QFETCH(bool, makeFolder);
        QFETCH(int, type);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (makeFolder)
            QVERIFY(QDir().mkpath(path));
        else if (name != QLatin1String("nothing.txt"))
            QVERIFY(writeFile(path, "PK"));
        std::unique_ptr<ViewerContext> ctx(ViewerContext::create());
        ctx->setPath(path);
        QWidget host;
        auto* content = new QVBoxLayout(&host);
        QWidget barHost;
        auto* bar = new QHBoxLayout(&barHost);
        auto* viewer = new DirViewer(&host);
        QSignalSpy cmds(viewer, &ViewerBase::sigCommand);
        content->addWidget(viewer);
        attachViewerContext(viewer, bar, ctx.get());
        QVERIFY(viewer->variant());
        QCOMPARE(int(viewer->variant()->dirViewerType()), type);
        QCOMPARE(viewer->getViewerName(), QStringLiteral("Folder"));
        // The variant's load result reaches the host through the viewer's own signal.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(cmds.cbegin(), cmds.cend(),
                                             [](const QList<QVariant>& c) {
                                                 return c.at(0).toInt() == VCT_StateChange && c.at(1).toInt() != 0;
                                             }),
                                 60000);
        delete viewer;
    }

    void suffixList()
    {
        const QStringList list = DirViewer::supportedSuffixes();
        QCOMPARE(list.size(), 50);
        QVERIFY(list.contains(QStringLiteral("zip")));
        QVERIFY(list.contains(QStringLiteral("gz")));
        QStringList sorted = list;
        sorted.sort(Qt::CaseInsensitive);
        QCOMPARE(list, sorted);
    }
};

GLIM_TEST_CLASS(TestDirWidgets)
#include "tst_dirwidgets.moc"
