// TreeModel under QAbstractItemModelTester: item data, the name search and its cap, re-sorting with persistent
// indexes, and splicing sub-folders read later.
#include "dirstestutil.h"
#include "support/testsupport.h"
#include "viewers/dirs/treemodel.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

using namespace dirstest;
using Ranges = QList<app_theme::TextRange>;

namespace {
// The position in the list is the model's column number, and the text is the header. The tests use
// these numbers directly: 1 is Size, 2 is Type.
const QList<std::pair<TreeModelCol, QString>> kLocalColumns{{TreeModelCol::Name, "Name"},
                                                            {TreeModelCol::Size, "Size"},
                                                            {TreeModelCol::Type, "Type"},
                                                            {TreeModelCol::Created, "Created"},
                                                            {TreeModelCol::Modified, "Modified"}};
// Here column 3 is the ratio, while in the local list it is the creation time.
const QList<std::pair<TreeModelCol, QString>> kArchiveColumns{{TreeModelCol::Name, "Name"},
                                                              {TreeModelCol::Size, "Size"},
                                                              {TreeModelCol::Packed, "Packed"},
                                                              {TreeModelCol::Ratio, "Ratio"},
                                                              {TreeModelCol::Modified, "Modified"}};

// root: docs (read: aaaa.md, notes.txt), src (unread), .hidden (hidden file), big.bin, tiny.txt
NodeFolderPtr localTree()
{
    // The order of the calls fixes the rows the tests use: docs 0, src 1, .hidden 2, big.bin 3,
    // tiny.txt 4. An entry added in between shifts the row numbers throughout the class; one added
    // at the end still changes the row counts.
    NodeFolderPtr root(new LocalFolderNode);
    root->path = QStringLiteral("/r");
    root->name = QStringLiteral("r");
    auto* docs = localFolder(root.data(), "docs");
    localFile(docs, "aaaa.md", 4);
    localFile(docs, "notes.txt", 8);
    localFolder(root.data(), "src", 0, 0, true);
    localFile(root.data(), ".hidden", 1, 0, "", 0, true);
    localFile(root.data(), "big.bin", 5000);
    localFile(root.data(), "tiny.txt", 2);
    root->loadState = FolderLoadState::Read;
    return root;
}

// The model gives no value for an entry drawn at full strength, so an invalid variant reads as
// 1.0.
float opacityOf(const QModelIndex& i)
{
    const QVariant v = i.data(TreeModelRole::Opacity);
    return v.isValid() ? v.toFloat() : 1.0f;
}
} // namespace

class TestTreeModel : public QObject {
    Q_OBJECT
private slots:
    void itemData()
    {
        TreeModel model;
        // The tester checks the model's structure and signals as the test runs, and reports a
        // breach as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        NodeFolderPtr root = localTree();
        model.setRootNode(root, kLocalColumns);
        QCOMPARE(model.columnCount(), 5);
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Type"));
        // Headers exist only for horizontal sections 0 to 4; the vertical direction and the first
        // section past the end give an invalid variant.
        QVERIFY(!model.headerData(2, Qt::Vertical).isValid());
        QVERIFY(!model.headerData(5, Qt::Horizontal).isValid());

        const QModelIndex docs = model.index(0, 0);
        const QModelIndex src = model.index(1, 0);
        QCOMPARE(docs.data().toString(), QStringLiteral("docs"));
        QVERIFY(!model.index(0, 1).data().isValid());            // a folder has no size
        QVERIFY(!model.index(0, 2).data().toString().isEmpty()); // folder type text
        QVERIFY(!docs.data(Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(!model.parent(docs).isValid()); // a top-level row
        // The root node is not a row itself; it corresponds to the invalid index that parents the
        // top-level rows.
        QVERIFY(!model.indexOfNode(root.data(), 0).isValid());
        QCOMPARE(model.indexOfNode(root->children.at(0), 0), docs);
        // Folders may have children, files never.
        QVERIFY(!(model.flags(docs) & Qt::ItemNeverHasChildren));
        QVERIFY(!(model.flags(src) & Qt::ItemNeverHasChildren));
        // The whole flag set is compared, so an extra flag such as editable or draggable would
        // fail here.
        QCOMPARE(model.flags(model.index(3, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);

        // An unread folder: one "Loading" row without flags, icon, opacity or other cells.
        QVERIFY(model.hasChildren(src));
        // The placeholder counts as a row although no node stands behind it, so code that turns an
        // index into a node has to treat it apart.
        QCOMPARE(model.rowCount(src), 1);
        const QModelIndex loading = model.index(0, 0, src);
        QCOMPARE(loading.data().toString(), QCoreApplication::translate("QObject", "Loading"));
        QCOMPARE(model.flags(loading), Qt::NoItemFlags);
        QVERIFY(!loading.data(Qt::DecorationRole).isValid());
        QVERIFY(!loading.data(TreeModelRole::Opacity).isValid());
        QVERIFY(!model.index(0, 1, src).data().isValid());
        QCOMPARE(model.parent(loading), src);

        // Sizes right-aligned, the rest left-aligned; a hidden entry drawn at 0.68.
        QCOMPARE(model.index(3, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight));
        QCOMPARE(model.index(3, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft));
        // 5000 bytes in IEC units are 5000 / 1024, about 4.88 KiB. The expected text is built with
        // the system locale because the decimal separator varies.
        QCOMPARE(model.index(3, 1).data().toString(),
                 QLocale::system().formattedDataSize(5000, 2, QLocale::DataSizeIecFormat));
        QCOMPARE(opacityOf(model.index(2, 0)), 0.68f);
        QVERIFY(!model.index(3, 0).data(TreeModelRole::Opacity).isValid());

        // A git mark shows in the first column only.
        root->children.at(3)->gitStatus = GitStatus::Modified;
        // The mark was set on the node itself, with no call to the model: the role is read from
        // the node at each request.
        QCOMPARE(model.index(3, 0).data(TreeModelRole::GitStatus).toInt(), 1);
        QVERIFY(!model.index(3, 1).data(TreeModelRole::GitStatus).isValid());

        // A read but empty folder.
        auto* empty = localFolder(root.data(), "zz-empty");
        Q_UNUSED(empty);
        // The new folder went straight into the tree, and the model reads the children live, so it
        // is found as row 5 behind the five first entries. Having been read, it gets no
        // placeholder.
        QVERIFY(!model.hasChildren(model.index(5, 0)));
        QCOMPARE(model.rowCount(model.index(5, 0)), 0);
    }

    // Icons by suffix reach every file whose suffix is spelled in any case, below the root only when asked, and
    // leave the others as they were.
    void fileIconsBySuffix()
    {
        // The children stand in the order they are added: the names list fills rows 0 to 5 and sub
        // follows as row 6.
        NodeFolderPtr root(new LocalFolderNode);
        root->path = QStringLiteral("/r");
        root->loadState = FolderLoadState::Read;
        const QStringList names{QStringLiteral("a.TXT"), QStringLiteral("b.txt"), QStringLiteral("c.Txt"),
                                QStringLiteral("d.png"), QStringLiteral("e"),     QStringLiteral("f.md")};
        for (const QString& name : names)
            localFile(root.data(), name);
        auto* sub = localFolder(root.data(), QStringLiteral("sub"));
        localFile(sub, QStringLiteral("inner.TxT"));
        TreeModel model;
        model.setRootNode(root, kLocalColumns);
        QPixmap red(8, 8);
        red.fill(Qt::red);
        QPixmap blue(8, 8);
        blue.fill(Qt::blue);
        const QIcon text(red);
        const QIcon picture(blue);
        // The icon key of "e", which has no suffix, is taken beforehand to prove that the call
        // leaves this file alone.
        const qint64 before = static_cast<LocalFileNode*>(root->children.at(4))->icon.cacheKey();
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The map is keyed by the lower-case suffix, and "txt" has to reach TXT, txt and Txt. With
        // false as the second argument only the root's own files are changed.
        model.setFileIcons({{QStringLiteral("txt"), text}, {QStringLiteral("png"), picture}}, false);
        QVERIFY(!changed.isEmpty());
        // Copies of one QIcon share a cache key, so equal keys mean that the node holds the very
        // icon passed in.
        const auto iconOf = [](Node* n) { return static_cast<LocalFileNode*>(n)->icon.cacheKey(); };
        for (int i = 0; i < 3; ++i)
            QCOMPARE(iconOf(root->children.at(i)), text.cacheKey());
        QCOMPARE(iconOf(root->children.at(3)), picture.cacheKey());
        QCOMPARE(iconOf(root->children.at(4)), before);
        // "md" is a suffix the map does not list, so this file must take neither icon.
        QVERIFY(iconOf(root->children.at(5)) != text.cacheKey() && iconOf(root->children.at(5)) != picture.cacheKey());
        QVERIFY(iconOf(sub->children.at(0)) != text.cacheKey());
        // The same map entry with true goes down into sub, where the previous call had left
        // inner.TxT untouched.
        model.setFileIcons({{QStringLiteral("txt"), text}}, true);
        QCOMPARE(iconOf(sub->children.at(0)), text.cacheKey());
    }

    void archiveCells()
    {
        TreeModel model;
        NodeFolderPtr root(new ArchiveFolderNode);
        root->path = QStringLiteral("\\");
        archiveFolder(root.data(), "dir");
        archiveFile(root.data(), "f.txt", 1024, 512, 100);
        model.setRootNode(root, kArchiveColumns);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // 512 packed bytes of 1024 are half the size, written with two decimals.
        QCOMPARE(model.index(1, 3).data().toString(), QStringLiteral("50.00%"));
        QCOMPARE(model.index(1, 3).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight));
        // A folder in an archive shows neither a size nor a ratio, as its cells have no value
        // rather than a zero.
        QVERIFY(!model.index(0, 1).data().isValid());
        QVERIFY(!model.index(0, 3).data().isValid());
        // A file listed without an icon (before the program had its icon theme) shows the generic one.
        QVERIFY(static_cast<FileNode*>(root->children.at(1))->icon.isNull());
        // The node's own icon stays null; the generic one is supplied when the cell is asked for.
        QVERIFY(!model.index(1, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    }

    void fonts()
    {
        TreeModel model;
        // The test keeps no pointer to this tree, so the model has to hold it alive.
        model.setRootNode(localTree(), kLocalColumns);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        const QModelIndex i = model.index(3, 0);
        QFont bold;
        bold.setBold(true);
        // The font is set through column 0 but belongs to the row, which is why column 2 returns
        // it below.
        QVERIFY(model.setData(i, bold, Qt::FontRole));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.index(3, 2).data(Qt::FontRole).value<QFont>(), bold); // every column of the row
        // A default-constructed font removes the entry: the role then gives no value at all, not a
        // default font.
        QVERIFY(model.setData(i, QFont(), Qt::FontRole));
        QVERIFY(!i.data(Qt::FontRole).isValid());
        // Roles other than the font are refused, so names cannot be edited through the model.
        QVERIFY(!model.setData(i, QStringLiteral("x"), Qt::EditRole));
    }

    void search()
    {
        TreeModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        NodeFolderPtr root = localTree();
        model.setRootNode(root, kLocalColumns);
        QSignalSpy result(&model, &TreeModel::sigSearchResultChanged);

        model.search(QStringLiteral("AA"), false);
        QCOMPARE(result.count(), 1);
        // takeFirst also empties the spy, so the counts further down start again from zero.
        QCOMPARE(result.takeFirst().at(0).toInt(), 1);
        const QModelIndex docs = model.index(0, 0);
        const QModelIndex aaaa = model.index(0, 0, docs);
        // Each range is a start and a length. Matches do not overlap: "aa" in "aaaa.md" is found
        // at 0 and 2, not at 1. The file still counts as one match.
        QCOMPARE(aaaa.data(TreeModelRole::Highlights).value<Ranges>(), (Ranges{{0, 2}, {2, 2}}));
        QVERIFY(!model.index(0, 1, docs).data(TreeModelRole::Highlights).isValid());
        QCOMPARE(opacityOf(docs), 0.4f); // a folder that only contains matches is dimmed
        QCOMPARE(opacityOf(aaaa), 1.0f);
        QCOMPARE(model.matchedNode(0)->name, QStringLiteral("aaaa.md"));
        // An index before the first or after the last match gives a null pointer, so callers can
        // step past either end.
        QCOMPARE(model.matchedNode(-1), nullptr);
        QCOMPARE(model.matchedNode(1), nullptr);

        model.search(QStringLiteral("AA"), true); // case-sensitive: no match
        QCOMPARE(result.takeFirst().at(0).toInt(), 0);
        QCOMPARE(opacityOf(model.index(3, 0)), 0.4f);
        // The dimming replaces the value for hidden entries and is not multiplied with it: 0.4,
        // not 0.68 * 0.4.
        QCOMPARE(opacityOf(model.index(2, 0)), 0.4f); // hidden and not matching
        // Row 0 of the unread src is its placeholder, which stays without an opacity during a
        // search too.
        QVERIFY(!model.index(0, 0, model.index(1, 0)).data(TreeModelRole::Opacity).isValid()); // placeholder

        model.search(QStringLiteral("hidden"), false);
        QCOMPARE(opacityOf(model.index(2, 0)), 0.68f); // hidden and matching

        model.clearSearch();
        // The search for "hidden" sent one signal and clearing sent the second, with a count of 0;
        // the earlier ones were taken out of the spy.
        QCOMPARE(result.count(), 2);
        QCOMPARE(result.last().at(0).toInt(), 0);
        QCOMPARE(opacityOf(model.index(3, 0)), 1.0f);
        model.clearSearch();
        QCOMPARE(result.count(), 2); // nothing to clear: no signal
    }

    void searchIsCapped()
    {
        NodeFolderPtr root(new LocalFolderNode);
        root->path = QStringLiteral("/r");
        // One file more than the cap is made. The names run match00000, match00001 and so on, and
        // each file's row equals its number.
        for (int i = 0; i < TreeModel::kMaxMatches + 1; ++i)
            localFile(root.data(), QStringLiteral("match%1").arg(i, 5, 10, QLatin1Char('0')));
        TreeModel model;
        model.setRootNode(root, kLocalColumns);
        QSignalSpy result(&model, &TreeModel::sigSearchResultChanged);
        model.search(QStringLiteral("match"), false);
        QCOMPARE(model.matchCount(), TreeModel::kMaxMatches);
        // The signal carries the capped count, not the number of names that would match.
        QCOMPARE(result.last().at(0).toInt(), int(TreeModel::kMaxMatches));
        // The last file's name does contain the text, but being left out of the matches it is
        // drawn like any entry that did not match.
        QCOMPARE(opacityOf(model.index(int(TreeModel::kMaxMatches), 0)), 0.4f); // outside the cap
        QCOMPARE(opacityOf(model.index(0, 0)), 1.0f);
    }

    void reorderKeepsPersistentIndexes()
    {
        TreeModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        NodeFolderPtr root = localTree();
        // Sorting by name first gives a known start, so the later sort by size is a real change of
        // order.
        sortNodes(root.data(), TreeModelCol::Name);
        model.setRootNode(root, kLocalColumns);
        model.search(QStringLiteral("t"), false); // .hidden, tiny.txt, notes.txt
        const QList<Node*> before{model.matchedNode(0), model.matchedNode(1)};

        // The node is looked up by name because its row depends on the sort.
        Node* tiny = nullptr;
        for (Node* n : root->children)
            if (n->name == QLatin1String("tiny.txt"))
                tiny = n;
        // This index points at column 1 to show that a persistent index keeps its column as well
        // as its node when rows move.
        QPersistentModelIndex current(model.indexOfNode(tiny, 1));
        QPersistentModelIndex docs(model.index(0, 0));
        QSignalSpy about(&model, &QAbstractItemModel::layoutAboutToBeChanged);
        // The whole tree is re-sorted within a single layout change. Views keep selection and
        // expansion through persistent indexes, so these must be moved along with their nodes.
        model.reorder(TreeModelCol::Size);
        QCOMPARE(about.count(), 1);
        QCOMPARE(static_cast<Node*>(current.internalPointer()), tiny);
        QCOMPARE(current.column(), 1);
        // The expected row is taken from the sorted children, not written as a number, so the
        // check holds for whatever order the sort gives.
        QCOMPARE(current.row(), int(root->children.indexOf(tiny)));
        QCOMPARE(current.data().toString(), model.index(current.row(), 1).data().toString());
        QCOMPARE(docs.data().toString(), QStringLiteral("docs"));
        // Stepping through matches must not jump after a re-sort, so the match list keeps its
        // nodes in the old order.
        QCOMPARE(model.matchedNode(0), before.at(0)); // the order of the last search stays
        QCOMPARE(model.matchedNode(1), before.at(1));

        TreeModel empty;
        // The expected warning has to be announced before the call, and the test fails if it does
        // not appear. A model without a root warns and returns.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("reorder failed, root is not a directory or is null"));
        empty.reorder(TreeModelCol::Name);
    }

    void loadSubFolder()
    {
        TreeModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        NodeFolderPtr root = localTree();
        model.setRootNode(root, kLocalColumns);
        // The search runs before the folder is read and finds nothing. The model must keep the
        // text, because entries that arrive later are searched with it.
        model.search(QStringLiteral("main"), false);
        QCOMPARE(model.matchCount(), 0);
        QSignalSpy result(&model, &TreeModel::sigSearchResultChanged);
        // These spies start after the root is set, so they count only what loading the sub-folder
        // causes.
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

        // The sub-folder read later: its entries replace the placeholder of /r/src.
        NodeFolderPtr read(new LocalFolderNode);
        // The path alone tells the model where the folder belongs; this separate tree has no link
        // to the node of src.
        read->path = QStringLiteral("/r/src");
        localFile(read.data(), "main.cpp", 10);
        auto* inner = localFolder(read.data(), "lib", 0, 0, true);
        Q_UNUSED(inner);
        localFile(read.data(), "domain.h", 3);
        // The nodes are moved, not copied: the passed folder ends up empty and the children get
        // src's node as parent. Views see one removal for the placeholder and one insertion for
        // all three rows.
        model.loadSubFolder(read);
        const QModelIndex src = model.index(1, 0);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(model.rowCount(src), 3);
        QVERIFY(read->children.isEmpty());
        auto* srcNode = static_cast<FolderNode*>(root->children.at(1));
        QCOMPARE(srcNode->loadState, FolderLoadState::Read);
        QCOMPARE(srcNode->children.at(0)->parent, srcNode);
        QCOMPARE(getNodeStatus(src), 3);
        // The two new matches, "main.cpp" and "domain.h" (which contains "main"), are reported by
        // one signal with the new total.
        QCOMPARE(result.count(), 1);
        QCOMPARE(result.last().at(0).toInt(), 2);
        QCOMPARE(model.matchedNode(0)->name, QStringLiteral("main.cpp"));
        QCOMPARE(model.matchedNode(1)->name, QStringLiteral("domain.h"));

        // A nested unread folder turned out empty: the placeholder goes, no row comes, the folder is read.
        NodeFolderPtr emptyLib(new LocalFolderNode);
        emptyLib->path = QStringLiteral("/r/src/lib");
        model.loadSubFolder(emptyLib);
        // The spliced rows keep the order in which they were read, main.cpp, lib, domain.h, so lib
        // is row 1.
        const QModelIndex lib = model.index(1, 0, src);
        QCOMPARE(lib.data().toString(), QStringLiteral("lib"));
        QCOMPARE(model.rowCount(lib), 0);
        QCOMPARE(getNodeStatus(lib), 3);

        // Replacing a folder that carries fonts and matches leaves no stale entry behind.
        QFont bold;
        bold.setBold(true);
        // Row 0 is main.cpp, which is also a match, so the replacement has both a font and a match
        // to forget.
        model.setData(model.index(0, 0, src), bold, Qt::FontRole);
        NodeFolderPtr again(new LocalFolderNode);
        again->path = QStringLiteral("/r/src");
        localFile(again.data(), "other.c", 1);
        // A folder that was already read can be loaded again, and its old entries are then
        // replaced. "other.c" does not contain the searched "main", so no match is left, and the
        // new row 0 must not inherit the font of the old one.
        model.loadSubFolder(again);
        QCOMPARE(model.matchCount(), 0);
        QVERIFY(!model.index(0, 0, src).data(Qt::FontRole).isValid());

        // Unknown paths and null change nothing.
        NodeFolderPtr unknown(new LocalFolderNode);
        unknown->path = QStringLiteral("/elsewhere");
        localFile(unknown.data(), "x", 1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ERROR .*/elsewhere"));
        model.loadSubFolder(unknown);
        // The folder was not taken over: its one child is still there, so a caller keeps the nodes
        // when the path is not found.
        QCOMPARE(unknown->children.size(), 1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ERROR .*treemodel"));
        // A null pointer is reported by a warning and otherwise ignored.
        model.loadSubFolder(NodeFolderPtr());
    }
};

GLIM_TEST_CLASS(TestTreeModel)
#include "tst_treemodel.moc"
