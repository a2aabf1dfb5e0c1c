#pragma once
// Small fixtures for the browser view tests: an in-memory local tree, a model over it, and a browser variant
// driven without a host window.

#include "framework/viewerbase.h"
#include "framework/viewercontext.h"
#include "dirstestutil.h"
#include "viewers/dirs/dircolumnview.h"
#include "viewers/dirs/dirgalleryview.h"
#include "viewers/dirs/dirtreeview.h"
#include "viewers/dirs/dirviewerbase.h"
#include "viewers/dirs/treemodel.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace dirstest {

// The folder /r, read and empty.
inline NodeFolderPtr readRoot()
{
    NodeFolderPtr root(new LocalFolderNode);
    root->path = QStringLiteral("/r");
    root->name = QStringLiteral("r");
    root->loadState = FolderLoadState::Read;
    return root;
}

// /r: folder a (read: file a1, empty folder a2), folder b (unread), files c.txt and d.txt.
inline NodeFolderPtr sampleTree()
{
    NodeFolderPtr root = readRoot();
    auto* a = localFolder(root.data(), QStringLiteral("a"));
    localFile(a, QStringLiteral("a1.txt"));
    localFolder(a, QStringLiteral("a2"));
    localFolder(root.data(), QStringLiteral("b"), 0, 0, true);
    localFile(root.data(), QStringLiteral("c.txt"));
    localFile(root.data(), QStringLiteral("d.txt"));
    return root;
}

inline QList<std::pair<TreeModelCol, QString>> localColumns()
{
    return {{TreeModelCol::Name, QStringLiteral("Name")}, {TreeModelCol::Size, QStringLiteral("Size")}};
}

// A browser variant over a model the test gives it; records what it was told.
class ProbeDirViewer : public DirViewerBase {
public:
    explicit ProbeDirViewer(ViewerContext* ctx, DirViewerType type = DirViewerType_Archive)
        : DirViewerBase(ctx), type(type)
    {
    }
    DirViewerType dirViewerType() const override { return type; }
    QSize getPreferredSize() override { return {800, 600}; }
    void install(TreeModel* m)
    {
        model = m;
        treeView->setModel(m);
        if (columnView)
            columnView->setModel(m);
        if (galleryView)
            galleryView->setModel(m, m->rootNode() ? m->rootNode()->path : QString());
        connectModelSearch();
    }
    QStringList selections;
    const DirViewerType type;

protected:
    void init() override {}
    void initCtrlbar(QHBoxLayout*) override {}
    void openSelectedItem() override {}
    void onSelectionChanged(const QString& path) override { selections << path; }
};

// Resolves once every zero-time timer queued before it has fired.
inline bool drainZeroTimers()
{
    bool done = false;
    QTimer::singleShot(0, [&done] { done = true; });
    return QTest::qWaitFor([&done] { return done; }, 10000);
}

} // namespace dirstest
