// The clipboard actions on local and archive items, and the item entries of the context menu.
#include "dirviewfixture.h"
#include "support/testsupport.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

using namespace dirstest;

namespace {

// A viewer with its own context, toolbar widget and model, built anew for each data row. Members
// are destroyed in reverse order of declaration, so the context and the bar, which the viewer was
// given as raw pointers, outlive it. Keep ctx and bar above viewer.
struct Probe {
    std::unique_ptr<ViewerContext> ctx{ViewerContext::create()};
    QWidget bar;
    std::unique_ptr<ProbeDirViewer> viewer;
    TreeModel model;

    explicit Probe(const QString& path, const NodeFolderPtr& root, bool archive)
    {
        ctx->setPath(path);
        viewer = std::make_unique<ProbeDirViewer>(ctx.get());
        viewer->loadImpl(new QHBoxLayout(&bar));
        if (archive)
            model.setRootNode(root, {{TreeModelCol::Name, QStringLiteral("Name")}});
        else
            model.setRootNode(root, localColumns());
        // The root is set before the model is installed, so the viewer starts with a filled tree.
        viewer->install(&model);
    }
};

// /base holds a/b/c.txt on disk; the tree mirrors it.
NodeFolderPtr localTree(const QString& base)
{
    NodeFolderPtr root(new LocalFolderNode);
    root->path = base;
    root->loadState = FolderLoadState::Read;
    auto* a = localFolder(root.data(), QStringLiteral("a"));
    auto* b = localFolder(a, QStringLiteral("b"));
    localFile(b, QStringLiteral("c.txt"));
    // This node has no file behind it: initTestCase writes only a/b/c.txt. The "missing file" row
    // depends on that.
    localFile(root.data(), QStringLiteral("gone.txt"));
    return root;
}

NodeFolderPtr archiveTree()
{
    // The root gets neither a path nor a name, so the expected texts are made of the entry names
    // alone, such as "dir/f.txt".
    NodeFolderPtr root(new ArchiveFolderNode);
    root->loadState = FolderLoadState::Read;
    archiveFile(archiveFolder(root.data(), QStringLiteral("dir")), QStringLiteral("f.txt"));
    return root;
}

} // namespace

// Runs the clipboard actions and the context menu against a local tree and an archive tree, with a
// fresh Probe per row. The copy rows select an item by walking down the model, trigger the action
// and read the system clipboard. The menu rows send a context menu event and look for the viewer's
// own action objects among the entries. One file on disk, written once at the start, serves all
// the rows.
class TestDirCopy : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase() { QVERIFY(writeFile(dir.filePath(QStringLiteral("a/b/c.txt")), "c")); }

    void copyActions_data()
    {
        QTest::addColumn<bool>("archive");
        QTest::addColumn<QStringList>("chain");
        QTest::addColumn<int>("action");
        // "<abs>" is a marker too, for the local path with native separators; other values are
        // compared as they stand.
        QTest::addColumn<QString>("text"); // "<url>" for a file URL of the local path
        QTest::newRow("absolute, local") << false << QStringList{"a", "b", "c.txt"}
                                         << int(DirActionId::CopyAbsolutePath) << "<abs>";
        QTest::newRow("relative, two levels down")
            << false << QStringList{"a", "b", "c.txt"} << int(DirActionId::CopyRelativePath) << "a/b/c.txt";
        QTest::newRow("relative, archive entry")
            << true << QStringList{"dir", "f.txt"} << int(DirActionId::CopyRelativePath) << "dir/f.txt";
        QTest::newRow("absolute, archive entry")
            << true << QStringList{"dir", "f.txt"} << int(DirActionId::CopyAbsolutePath) << "/dir/f.txt";
        QTest::newRow("item, local file")
            << false << QStringList{"a", "b", "c.txt"} << int(DirActionId::CopySelectedItem) << "<url>";
        QTest::newRow("item, missing file")
            << false << QStringList{"gone.txt"} << int(DirActionId::CopySelectedItem) << "untouched";
        QTest::newRow("item, archive entry")
            << true << QStringList{"dir", "f.txt"} << int(DirActionId::CopySelectedItem) << "untouched";
    }
    void copyActions()
    {
        QFETCH(bool, archive);
        QFETCH(QStringList, chain);
        QFETCH(int, action);
        QFETCH(QString, text);
        Probe p(dir.path(), archive ? archiveTree() : localTree(dir.path()), archive);
        QModelIndex index;
        // Each round searches just the children of the index found before, starting from the
        // invalid index, which stands for the root: "a", then "b" inside it, then "c.txt".
        for (const QString& part : chain) {
            const QModelIndexList hits =
                p.model.match(p.model.index(0, 0, index), Qt::DisplayRole, part, 1, Qt::MatchExactly);
            QVERIFY2(!hits.isEmpty(), qPrintable(part));
            index = hits.first();
        }
        QVERIFY(p.viewer->tree()->selectIndex(index));
        // The clipboard outlives a row. Seeding it lets "nothing was copied" be told from a text
        // left by an earlier row.
        QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
        p.viewer->action(DirActionId(action))->trigger();
        const QString local = dir.filePath(chain.join(u'/'));
        if (text == QLatin1String("<url>")) {
            const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
            QVERIFY(mime && mime->hasUrls());
            QCOMPARE(mime->urls(), QList<QUrl>{QUrl::fromLocalFile(local)});
        } else {
            QCOMPARE(QGuiApplication::clipboard()->text(),
                     text == QLatin1String("<abs>") ? QDir::toNativeSeparators(local) : text);
        }
    }

    // Item entries follow the node kind; empty space in the tree gives only the view entries and "Collapse All".
    void contextMenuEntries_data()
    {
        QTest::addColumn<bool>("archive");
        QTest::addColumn<bool>("onItem");
        QTest::addColumn<bool>("copyAbsolute");
        QTest::addColumn<bool>("copyRelative");
        QTest::newRow("local item") << false << true << true << true;
        // The menu leaves out the absolute path for an archive entry, although the action still
        // gives "/dir/f.txt" when triggered directly, as copyActions expects.
        QTest::newRow("archive entry") << true << true << false << true;
        QTest::newRow("empty space") << false << false << false << false;
    }
    void contextMenuEntries()
    {
        QFETCH(bool, archive);
        QFETCH(bool, onItem);
        QFETCH(bool, copyAbsolute);
        QFETCH(bool, copyRelative);
        Probe p(dir.path(), archive ? archiveTree() : localTree(dir.path()), archive);
        p.viewer->resize(800, 500);
        p.viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.viewer.get()));
        QWidget* viewport = p.viewer->tree()->viewport();
        const QRect first = p.viewer->tree()->visualRect(p.model.index(0, 0));
        // Both trees have at most two top-level rows, so a point 5 pixels above the bottom edge
        // lies below the last one.
        const QPoint local = onItem ? first.center() : QPoint(5, viewport->height() - 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, local, viewport->mapToGlobal(local));
        // sendEvent returns when the handler is done, so the menu has to open without blocking; a
        // nested menu loop would hold up the checks below until it closed.
        QCoreApplication::sendEvent(p.viewer.get(), &event);
        QMenu* menu = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((menu = p.viewer->findChild<QMenu*>()) && menu->isVisible(), 10000);
        const QList<QAction*> entries = menu->actions();
        // Entries are compared by pointer: a new action with the same text would not count.
        QCOMPARE(entries.contains(p.viewer->action(DirActionId::CopyAbsolutePath)), copyAbsolute);
        QCOMPARE(entries.contains(p.viewer->action(DirActionId::CopyRelativePath)), copyRelative);
        QVERIFY(entries.contains(p.viewer->action(DirActionId::CollapseAll)));
        QVERIFY(entries.contains(p.viewer->action(DirActionId::Find)));
        // No mouse press is sent, so the current node seen here is what the menu event left
        // behind: one on an item, none on empty space.
        QCOMPARE(p.viewer->tree()->currentNode() != nullptr, onItem);
        menu->close();
    }
};

GLIM_TEST_CLASS(TestDirCopy)
#include "tst_dircopy.moc"
