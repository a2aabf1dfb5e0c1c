// The node tree: the sort order of every column, stability, the recursion and the index helpers.
#include "dirstestutil.h"
#include "support/testsupport.h"
#include "viewers/dirs/nodes.h"
#include "viewers/dirs/treemodel.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace dirstest;

class TestNodes : public QObject {
    Q_OBJECT
private slots:
    void sortOrder_data()
    {
        QTest::addColumn<QString>("family"); // "local" or "archive"
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("expected");
        // The local fixture: folders zeta (mod 5, created 1), Alpha (mod 9, created 3); files
        // b.txt (size 10, mod 3, "Text", created 7), a.bin (size 30, mod 1, "binary", created 2),
        // C.txt (size 10, mod 8, "text", created 9), file10 (size 5), file2 (size 5).
        QTest::newRow("local name") << "local" << 0
                                    << QStringList{"Alpha", "zeta", "a.bin", "b.txt", "C.txt", "file10", "file2"};
        QTest::newRow("local size: folders by name, files largest first, ties keep order")
            << "local" << 1 << QStringList{"Alpha", "zeta", "a.bin", "b.txt", "C.txt", "file10", "file2"};
        QTest::newRow("local modified: newest first, folders too")
            << "local" << 4 << QStringList{"Alpha", "zeta", "C.txt", "b.txt", "a.bin", "file10", "file2"};
        QTest::newRow("local type: case-insensitive, ties keep order")
            << "local" << 5 << QStringList{"Alpha", "zeta", "file10", "file2", "a.bin", "b.txt", "C.txt"};
        QTest::newRow("local created: newest first")
            << "local" << 6 << QStringList{"Alpha", "zeta", "C.txt", "b.txt", "a.bin", "file10", "file2"};
        QTest::newRow("local packed sorts by name")
            << "local" << 2 << QStringList{"Alpha", "zeta", "a.bin", "b.txt", "C.txt", "file10", "file2"};
        QTest::newRow("column above 6 sorts by name")
            << "local" << 9 << QStringList{"Alpha", "zeta", "a.bin", "b.txt", "C.txt", "file10", "file2"};
        // The archive fixture: folder dir; files r9 (1000/95 = 9.50%), r45 (1000/452), r100 (100/100),
        // r0 (size 0), rp0 (packed 0), big (size 5000/4000 = 80.00%).
        QTest::newRow("archive ratio by number, empty last")
            << "archive" << 3 << QStringList{"dir", "r100", "big", "r45", "r9", "r0", "rp0"};
        QTest::newRow("archive packed") << "archive" << 2
                                        << QStringList{"dir", "big", "r45", "r100", "r9", "r0", "rp0"};
        QTest::newRow("archive size, ties keep order")
            << "archive" << 1 << QStringList{"dir", "big", "r45", "r9", "r100", "rp0", "r0"};
        QTest::newRow("archive created is by name")
            << "archive" << 6 << QStringList{"dir", "big", "r0", "r100", "r45", "r9", "rp0"};
        QTest::newRow("archive type is by name")
            << "archive" << 5 << QStringList{"dir", "big", "r0", "r100", "r45", "r9", "rp0"};
    }

    void sortOrder()
    {
        QFETCH(QString, family);
        QFETCH(int, column);
        QFETCH(QStringList, expected);
        NodeFolderPtr root;
        if (family == QLatin1String("local")) {
            root.reset(new LocalFolderNode);
            root->path = QStringLiteral("/r");
            localFile(root.data(), "b.txt", 10, 3, "Text", 7);
            localFolder(root.data(), "zeta", 5, 1);
            localFile(root.data(), "a.bin", 30, 1, "binary", 2);
            localFile(root.data(), "C.txt", 10, 8, "text", 9);
            localFolder(root.data(), "Alpha", 9, 3);
            localFile(root.data(), "file10", 5, 0, "", 0);
            localFile(root.data(), "file2", 5, 0, "", 0);
        } else {
            root.reset(new ArchiveFolderNode);
            root->path = QStringLiteral("\\");
            archiveFile(root.data(), "r9", 1000, 95);
            archiveFile(root.data(), "r45", 1000, 452);
            archiveFolder(root.data(), "dir");
            archiveFile(root.data(), "r0", 0, 10);
            archiveFile(root.data(), "r100", 100, 100);
            archiveFile(root.data(), "rp0", 20, 0);
            archiveFile(root.data(), "big", 5000, 4000);
        }
        // Start from name order so that the ties of each column are checked against a known order.
        sortNodes(root.data(), TreeModelCol::Name);
        sortNodes(root.data(), TreeModelCol(column));
        QCOMPARE(childNames(root.data()), expected);
        // Choosing the same column again changes nothing.
        sortNodes(root.data(), TreeModelCol(column));
        QCOMPARE(childNames(root.data()), expected);
    }

    // The order by name is that of the case-folded names, equal folds keeping their order: every pair of ASCII
    // characters (the edges of A-Z among them), and names with accents, digits, final and capital sigma, the Kelvin
    // sign, sharp s and letters outside the first plane beside their ASCII look-alikes.
    void nameOrderIsTheCaseFoldedOrder()
    {
        QStringList names;
        for (char16_t a = 0x20; a < 0x7f; ++a) {
            for (char16_t b = 0x20; b < 0x7f; b += 3)
                names << QString(QChar(a)) + QChar(b);
        }
        names << QStringLiteral("\u00c9cole") << QStringLiteral("\u00e9cole") << QStringLiteral("Ecole")
              << QStringLiteral("ecole") << QStringLiteral("\u03a3\u03b1") << QStringLiteral("\u03c3\u03b1")
              << QStringLiteral("\u03c2\u03b1") << QStringLiteral("\u212a1") << QStringLiteral("k1")
              << QStringLiteral("K1") << QStringLiteral("Stra\u00dfe") << QStringLiteral("STRA\u1e9eE")
              << QStringLiteral("strasse") << QStringLiteral("\U00010400x") << QStringLiteral("\U00010428x")
              << QStringLiteral("\uffe1x") << QStringLiteral("File10") << QStringLiteral("file2")
              << QStringLiteral("FILE2") << QStringLiteral("\u00c5ngstr\u00f6m") << QStringLiteral("\u212bngstr\u00f6m")
              << QStringLiteral("ZZ") << QStringLiteral("zz") << QStringLiteral("[z") << QStringLiteral("@z")
              << QStringLiteral("`z") << QStringLiteral("{z");
        // Each name twice, mixed up, so equal folds meet in both input orders.
        QStringList input = names + names;
        quint32 seed = 11;
        for (qsizetype i = input.size() - 1; i > 0; --i) {
            seed = seed * 1103515245u + 12345u;
            input.swapItemsAt(i, qsizetype((seed >> 8) % quint32(i + 1)));
        }
        NodeFolderPtr root(new LocalFolderNode);
        for (const QString& n : input)
            localFile(root.data(), n);
        QStringList expected = input;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const QString& a, const QString& b) { return a.toCaseFolded() < b.toCaseFolded(); });
        sortNodes(root.data(), TreeModelCol::Name);
        const QStringList got = childNames(root.data());
        QCOMPARE(got.size(), expected.size());
        for (qsizetype i = 0; i < got.size(); ++i)
            QCOMPARE(got.at(i), expected.at(i));
    }

    void equalNamesKeepTheirOrder()
    {
        NodeFolderPtr root(new LocalFolderNode);
        localFile(root.data(), "README", 1);
        localFile(root.data(), "Readme", 2);
        localFile(root.data(), "readme", 3);
        sortNodes(root.data(), TreeModelCol::Name);
        QCOMPARE(childNames(root.data()), (QStringList{"README", "Readme", "readme"}));
        sortNodes(root.data(), TreeModelCol::Size); // 3, 2, 1: a strictly reversed list
        QCOMPARE(childNames(root.data()), (QStringList{"readme", "Readme", "README"}));
        sortNodes(root.data(), TreeModelCol::Name); // equal names keep the size order
        QCOMPARE(childNames(root.data()), (QStringList{"readme", "Readme", "README"}));
    }

    // A folder large enough to be sorted in runs on several threads gets the order one stable sort would give:
    // names differing only in case and many equal sizes check that the runs are merged left before right. The names
    // share a start, and in the last run only a shorter one ("En"): the order must not take the first runs' longer
    // common start for all the names'.
    void largeFolderKeepsTheStableOrder_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("shorterLate");
        QTest::newRow("name") << 0 << false;
        QTest::newRow("name, shorter start late") << 0 << true;
        QTest::newRow("size") << 1 << false;
        QTest::newRow("modified") << 4 << false;
    }

    void largeFolderKeepsTheStableOrder()
    {
        QFETCH(int, column);
        QFETCH(bool, shorterLate);
        NodeFolderPtr root(new LocalFolderNode);
        quint32 seed = 7;
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
        for (int i = 0; i < 70000; ++i) {
            QString name = QString::number(next() % 20000);
            if (next() % 2)
                name = QStringLiteral("Entry") + name;
            else
                name = QStringLiteral("eNTRY") + name;
            if (shorterLate && i >= 65000)
                name = QStringLiteral("En") + name.right(name.size() - 5);
            if (i % 97 == 0)
                localFolder(root.data(), name, qint64(next() % 5), 0);
            else
                localFile(root.data(), name, next() % 6, qint64(next() % 5), "", 0);
        }
        QList<Node*> expected = root->children;
        const auto col = TreeModelCol(column);
        std::stable_sort(expected.begin(), expected.end(),
                         [col](const Node* a, const Node* b) { return nodeLessThan(a, b, col); });
        sortNodes(root.data(), col);
        QCOMPARE(root->children.size(), expected.size());
        QVERIFY(root->children == expected);
    }

    // A tree ordered as its folders fill, run by run, gets sortNodes' own order: at counts around a run's end, with
    // the names' common start shorter only in a late run, equal keys (stability across the merges), non-ASCII names,
    // and a large folder inside another beside small ones ordered only at the end.
    void growingOrderIsTheSortOrder_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("shorterLate");
        constexpr int run = int(GrowingOrder::kRun);
        QTest::newRow("name, empty") << 0 << 0 << false;
        QTest::newRow("name, one short of a run") << 0 << run - 1 << false;
        QTest::newRow("name, one run") << 0 << run << false;
        QTest::newRow("name, one past a run") << 0 << run + 1 << false;
        QTest::newRow("name, shorter start late") << 0 << 3 * run + 17 << true;
        QTest::newRow("size") << 1 << 3 * run + 17 << false;
        QTest::newRow("modified") << 4 << 2 * run << false;
    }

    void growingOrderIsTheSortOrder()
    {
        QFETCH(int, column);
        QFETCH(int, count);
        QFETCH(bool, shorterLate);
        const auto col = TreeModelCol(column);
        QVERIFY(GrowingOrder::suits(col));
        // The same tree twice, the second told of every child as it is appended.
        auto build = [&](GrowingOrder* order) {
            NodeFolderPtr root(new ArchiveFolderNode);
            root->path = QStringLiteral("\\");
            FolderNode* big = archiveFolder(root.data(), QStringLiteral("big"));
            if (order)
                order->appended(root.data());
            quint32 seed = 11;
            auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
            FolderNode* inner = nullptr;
            for (int i = 0; i < count; ++i) {
                QString name = QString::number(next() % 5000);
                name = (next() % 2 ? QStringLiteral("Entry") : QStringLiteral("eNTRY")) + name;
                if (i % 53 == 0)
                    name += QStringLiteral("\u00e9");
                if (shorterLate && i >= count - 100)
                    name = QStringLiteral("En") + name.mid(5);
                if (i % 97 == 0)
                    archiveFolder(big, name);
                else
                    archiveFile(big, name, next() % 6, 0, qint64(next() % 5));
                if (order)
                    order->appended(big);
                if (i == count / 2) {
                    inner = archiveFolder(big, QStringLiteral("inner"));
                    if (order)
                        order->appended(big);
                    for (int j = 0; j < int(GrowingOrder::kRun) + 5; ++j) {
                        archiveFile(inner, QStringLiteral("f%1").arg(next() % 3000), next() % 4, 0, 0);
                        if (order)
                            order->appended(inner);
                    }
                }
            }
            for (int i = 0; i < 3; ++i) {
                archiveFile(root.data(), QStringLiteral("top%1").arg(2 - i), quint64(i), 0, qint64(i));
                if (order)
                    order->appended(root.data());
            }
            return root;
        };
        const NodeFolderPtr expected = build(nullptr);
        sortNodes(expected.data(), col);
        NodeFolderPtr grown;
        {
            GrowingOrder order(col);
            grown = build(&order);
            order.sortTree(grown.data());
        }
        std::function<QStringList(const FolderNode*)> walk = [&walk](const FolderNode* f) {
            QStringList names;
            for (const Node* n : f->children) {
                names << n->name;
                if (isFolderNode(n))
                    names << walk(static_cast<const FolderNode*>(n)) << QStringLiteral("..");
            }
            return names;
        };
        const QStringList want = walk(expected.data());
        QCOMPARE(walk(grown.data()), want);
        QVERIFY(want.size() > count);
    }

    void sortIsRecursiveAndKeepsPlaceholders()
    {
        NodeFolderPtr root(new LocalFolderNode);
        auto* sub = localFolder(root.data(), "sub");
        localFile(sub, "small", 1);
        localFile(sub, "large", 100);
        auto* deeper = localFolder(sub, "deeper");
        localFile(deeper, "y", 1);
        localFile(deeper, "x", 2);
        auto* unread = localFolder(root.data(), "unread", 0, 0, true);
        sortNodes(root.data(), TreeModelCol::Size);
        QCOMPARE(childNames(sub), (QStringList{"deeper", "large", "small"}));
        QCOMPARE(childNames(deeper), (QStringList{"x", "y"}));
        QCOMPARE(unread->children.size(), 1);
        QCOMPARE(unread->children.first()->kind(), NodeKind::PlaceHolder);
        QCOMPARE(unread->children.first()->parent, unread);
        QVERIFY(!isFolderNode(unread->children.first()));
    }

    void nonFolderRootAndNullAreLeftAlone()
    {
        sortNodes(nullptr, TreeModelCol::Name);
        LocalFileNode file;
        file.name = QStringLiteral("f");
        sortNodes(&file, TreeModelCol::Size);
        QCOMPARE(file.name, QStringLiteral("f"));
    }

    void nodeChain()
    {
        QVERIFY(getNodeChain(nullptr).isEmpty());
        NodeFolderPtr root(new LocalFolderNode);
        QCOMPARE(getNodeChain(root.data()), QList<Node*>{root.data()});
        auto* a = localFolder(root.data(), "a");
        auto* b = localFolder(a, "b");
        auto* f = localFile(b, "f");
        QCOMPARE(getNodeChain(f), (QList<Node*>{root.data(), a, b, f}));
    }

    void indexHelpers()
    {
        NodeFolderPtr root(new LocalFolderNode);
        root->path = QStringLiteral("/r");
        localFolder(root.data(), "read");
        localFolder(root.data(), "unread", 0, 0, true);
        localFile(root.data(), "file");
        TreeModel model;
        model.setRootNode(root, {{TreeModelCol::Name, "Name"}});
        const QModelIndex read = model.index(0, 0);
        const QModelIndex unread = model.index(1, 0);
        const QModelIndex file = model.index(2, 0);
        const QModelIndex placeholder = model.index(0, 0, unread);
        QCOMPARE(getNodeStatus(read), 3);
        QCOMPARE(getNodeStatus(unread), 1);
        QCOMPARE(getNodeStatus(file), 0);
        QCOMPARE(getNodeStatus(placeholder), 0);
        QCOMPARE(getNodePath(file), QStringLiteral("/r/file"));
        QCOMPARE(getNodePath(placeholder), QString());
        QVERIFY(isNodeDirectory(read));
        QVERIFY(!isNodeDirectory(file));
        QCOMPARE(getFileNode(file), static_cast<FileNode*>(root->children.at(2)));
        QCOMPARE(getFileNode(read), nullptr); // no error line for a folder
        QCOMPARE(getFolderNode(file), nullptr);
        QCOMPARE(getFolderNode(unread), static_cast<FolderNode*>(root->children.at(1)));
        QCOMPARE(getItemNode(file.siblingAtColumn(0)), root->children.at(2));
        QCOMPARE(getItemNode(unread), root->children.at(1));
        QCOMPARE(getItemNode(placeholder), nullptr);   // the "Loading" row is no item
        QCOMPARE(getItemNode(QModelIndex()), nullptr); // nor an invalid index, without an error line

        // An invalid index: the neutral result and one error line each.
        const QRegularExpression errorLine(QStringLiteral("ERROR .*src/viewers/dirs/nodes"));
        for (int i = 0; i < 5; ++i)
            QTest::ignoreMessage(QtWarningMsg, errorLine);
        QCOMPARE(getNodeStatus(QModelIndex()), 0);
        QCOMPARE(getNodePath(QModelIndex()), QString());
        QVERIFY(!isNodeDirectory(QModelIndex()));
        QCOMPARE(getFileNode(QModelIndex()), nullptr);
        QCOMPARE(getFolderNode(QModelIndex()), nullptr);
    }
};

GLIM_TEST_CLASS(TestNodes)
#include "tst_nodes.moc"
