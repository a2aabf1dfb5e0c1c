/*
 * Declares a gallery built from two widgets: a list view for the strip, with its own handling of
 * mouse presses and wheel turns, and the view around it that ties strip, preview, info panel and
 * breadcrumb to one TreeModel. Entering an unread folder is a round trip with the host:
 * sigRequest2ExpandSubFolder carries the path out, and onSubFolderLoaded or onSubFolderFailed
 * brings the answer back. The pending path and index hold the target of that trip in the meantime.
 */
#pragma once
// The gallery of the folder browser: a large preview of the selected item with the information panel beside it,
// a breadcrumb inside sub-folders and a one-row strip of thumbnail cells of one folder level. The user walks the
// strip, drills into folders (unread ones are asked for and entered when their listing arrives) and goes back up.

#include "viewers/dirs/nodes.h"
#include "viewers/dirs/previewdebouncer.h"

#include <QListView>
#include <QPersistentModelIndex>
#include <QWidget>

// Forward declarations are enough for types held by pointer. PreviewDebouncer is a member by
// value, so its header has to be included.
class DirBreadcrumb;
class DirColumnViewInfoWnd;
class DirGalleryDelegate;
class DirPreviewPane;
class QFrame;
class QVBoxLayout;
class TreeModel;

class DirGalleryStrip : public QListView {
    Q_OBJECT

public:
    explicit DirGalleryStrip(QWidget* parent = nullptr);
    void updateDPR(double ratio);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

class DirGalleryView : public QWidget {
    Q_OBJECT

public:
    explicit DirGalleryView(QWidget* parent = nullptr);
    ~DirGalleryView() override;

    void setModel(TreeModel* model, const QString& rootPath);
    void updateDPR(double ratio);
    void updateTheme(int theme);
    QString currentPath() const;
    QString currentFolderPath() const;
    Node* currentNode() const;
    QModelIndex selectedItemIndex() const;
    void setInfoViewVisible(bool on);
    Node* nodeAtGlobalPos(const QPoint& global, bool select);
    bool isOverStrip(const QPoint& global) const;
    bool isOverPreviewPane(const QPoint& global) const;
    bool isOverInfoWnd(const QPoint& global) const;
    void clearSelection();
    bool revealIndex(const QModelIndex& index);
    void enterCurrentFolder();
    void rememberPosition();
    void restorePosition();
    void onSubFolderLoaded(NodeFolderPtr folder);
    void onSubFolderFailed(const QString& path, const QString& error);
    // A host can ask this while it handles a selection signal, to tell the view's own changes from
    // the user's.
    bool isSelectingInternally() const { return internalSelectionDepth > 0; }

    // For the host and the tests.
    DirGalleryStrip* stripView() const { return strip; }
    DirGalleryDelegate* cellDelegate() const { return delegate; }
    DirPreviewPane* preview() const { return previewPane; }
    DirColumnViewInfoWnd* infoPanel() const { return infoWnd; }
    DirBreadcrumb* pathBar() const { return breadcrumb; }
    QString pendingDrill() const { return pendingDrillPath; }
    // A plain QModelIndex is good only until the model changes: use it at once and ask again later
    // instead of storing it.
    QModelIndex stripRoot() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void sigSelectionChanged(const QString& path);
    void sigItemDClicked(const QString& path);
    void sigRequest2ExpandSubFolder(const QString& folderPath);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showFolder(const QModelIndex& folderIndex, const QString& selectPath);
    void showTopFolder();
    void drillInto(const QModelIndex& index);
    void goUp();
    void clearPendingDrill();
    void selectIndex(const QModelIndex& index);
    bool selectEdgeItem(bool fromEnd);
    void onStripSelectionChanged();
    void onPreviewRequested();
    void refreshInfoWnd();
    void showFolderInPane(const QModelIndex& folderIndex, const QString& path);
    void onItemDoubleClicked(const QModelIndex& index);
    void onBreadcrumbPathClicked(const QString& targetPath);
    void updateStripHeight();
    void setStripRoot(const QModelIndex& index);
    bool isSelectableIndex(const QModelIndex& index) const;

    double dpr = 1.0;
    TreeModel* model = nullptr;
    QString rootPath;
    DirPreviewPane* previewPane = nullptr;
    DirColumnViewInfoWnd* infoWnd = nullptr;
    QVBoxLayout* sideLayout = nullptr;
    QVBoxLayout* outerLayout = nullptr;
    QFrame* separator = nullptr;
    DirGalleryStrip* strip = nullptr;
    DirBreadcrumb* breadcrumb = nullptr;
    DirGalleryDelegate* delegate = nullptr;
    PreviewDebouncer debouncer;
    QMetaObject::Connection selectionConnection;
    QString pendingDrillPath;
    // Persistent, because rows may be inserted or removed while the listing is on its way; it
    // turns invalid if its row goes.
    QPersistentModelIndex pendingDrillIndex;
    // A depth and not a flag: with two nested internal changes it goes 1, 2, 1, 0, and the end of
    // the inner one does not yet report the selection as the user's.
    int internalSelectionDepth = 0;
    // Plain pointers, which do not follow the model as pendingDrillIndex does: they may be used
    // only while the nodes they point to are alive.
    Node* rememberedRootNode = nullptr;
    Node* rememberedCurrentNode = nullptr;
};
