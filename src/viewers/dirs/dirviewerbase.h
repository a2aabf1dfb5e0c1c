#pragma once

// What the folder and the archive variant of the browser share: the stack of views (tree, column and, for
// folders, gallery), the view buttons and the stored view mode, sorting, the information-panel toggle and the action
// registry with its shortcuts. Its menus are DirContextMenu's, its copies DirClipboard's, the search with the find
// bar DirSearch's, and the icons held for the tree's first frame DirHeldIcons'. It talks to its host only through
// sigCmd, which DirViewer passes on as the viewer's command.

#include "framework/vieweractionregistry.h"
#include "viewers/dirs/dirheldicons.h"
#include "viewers/dirs/dirsearch.h"
#include "viewers/dirs/nodes.h"

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

class DirColumnView;
class DirGalleryView;
class DirTreeView;
class FindBar;
class QHBoxLayout;
class QMenu;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TreeModel;
class ViewerContext;

enum DirViewerType : int { DirViewerType_Folder = 9, DirViewerType_Archive = 10 };

enum class DirActionId : quint8 {
    Sort = 0,
    TreeView = 1,
    ColumnView = 2,
    GalleryView = 3,
    OpenInGlim = 4,
    InfoView = 5,
    CollapseAll = 6,
    OpenWithDefault = 7,
    Reveal = 8,
    EnterFolder = 9,
    CopyAbsolutePath = 10,
    CopyRelativePath = 11,
    CopySelectedItem = 12,
    Find = 13,
};

inline size_t qHash(DirActionId id, size_t seed = 0) noexcept
{
    return ::qHash(quint8(id), seed);
}

// The mouse buttons and keyboard modifiers held right now; the tests replace the source.
struct DirInputState {
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
};
using DirInputStateSource = std::function<DirInputState()>;
DirInputState currentDirInputState();
// An empty source restores the system's.
void setDirInputStateSource(DirInputStateSource source);

class DirViewerBase : public QWidget {
    Q_OBJECT

public:
    explicit DirViewerBase(ViewerContext* ctx);
    ~DirViewerBase() override;

    virtual DirViewerType dirViewerType() const = 0;
    virtual void loadImpl(QHBoxLayout* controlBar);
    virtual QSize getPreferredSize() = 0;
    virtual void onCopyTriggered() {}
    virtual void updateDPR(double ratio);
    virtual void updateTheme(int theme);
    virtual void appendProperties() {}

    QString currentPath() const;
    Node* currentNode() const;
    bool isFolderViewer() const { return dirViewerType() == DirViewerType_Folder; }
    void applySortOption(TreeModelCol value);
    void setInfoViewVisible(bool on);
    void connectModelSearch() { search->connectModel(); }

    void copyAbsolutePath();
    void copyRelativePath();
    void copySelectedItem();
    void showFindBar() { search->showBar(); }
    void findNext() { search->findNext(); }
    void findPrev() { search->findPrev(); }
    void clearSearch() { search->clear(); }
    void fillSortMenu(QMenu* menu);

    // For the host and the tests.
    TreeModel* treeModel() const { return model; }
    DirTreeView* tree() const { return treeView; }
    // The column view is made when first shown or asked for here.
    DirColumnView* columnList();
    bool columnListMade() const { return columnView != nullptr; }
    // A folder's gallery is made when it is first needed; null for archives.
    DirGalleryView* gallery();
    QStackedWidget* views() const { return stack; }
    FindBar* finder() const { return search->bar(); } // null until the bar is first opened
    QAction* action(DirActionId id) const { return actions.action(id); }
    int currentSearchIndex() const { return search->currentIndex(); }
    TreeModelCol sortColumn() const { return sortOption; }
    // The sort order the settings hold (the views, and a folder's reading started before them, read it too).
    static TreeModelCol storedSortOption();

signals:
    void sigCmd(int vct, QVariant data = QVariant());

protected:
    virtual void init() = 0;
    virtual void initCtrlbar(QHBoxLayout* controlBar) = 0;
    virtual void openSelectedItem() = 0;
    virtual void onSelectionChanged(const QString& path) = 0;
    virtual void onItemDoubleClicked(const QString&) {}
    virtual void afterViewChanged() {}
    // Before the views react to the one now shown.
    virtual void beforeViewChanged() {}
    // The gallery has just been made: by default it gets the model's rows.
    virtual void galleryMade();
    // The column view was just made; the model, if any, is given to it after this.
    virtual void columnViewMade() {}
    virtual void initActions();

    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    void initViews();
    // The gallery of a folder, made on first use: its views cost the first frame of the other views.
    DirGalleryView* ensureGallery();
    DirColumnView* ensureColumnView();
    void initCommonCtrlbar(QHBoxLayout* controlBar);
    void onViewModeTriggered(bool checked);
    void onViewChanged();
    void onDoubleClick(const QString& path);
    void showSortMenu();
    // Selects the node in the view shown and brings it into sight there.
    void selectNodeInView(Node* node);
    void focusCurrentView();
    bool isMainWnd() const;
    bool isGalleryShown() const;
    // Whether a view made now shows its information panel: as the action is checked, else as last stored.
    bool isInfoViewOn() const;
    // Calls `f` with each view made so far: the tree, then the column view and the gallery once they exist.
    template <class F> void forEachView(F&& f)
    {
        f(treeView);
        if (columnView)
            f(columnView);
        if (galleryView)
            f(galleryView);
    }
    // Runs the command on the next event-loop turn; dropped when the viewer goes first.
    void postCmd(int vct, const QString& path);
    QAction* addConfiguredAction(DirActionId id, const char* key, const char* text, bool checkable);
    // See DirHeldIcons.
    void holdIconsUntilListingPainted(bool wholeTree) { heldFileIcons->holdUntilListingPainted(wholeTree); }
    void offerFileIcons(const QHash<QString, QIcon>& icons) { heldFileIcons->offer(icons); }
    void releaseHeldIcons() { heldFileIcons->release(); }

    double dpr = 1.0;
    double viewRatio = 1.0; // as the host gave it, for a view made later
    int currentTheme = 0;
    TreeModelCol sortOption = TreeModelCol::Name;
    QToolButton* treeBtn = nullptr;
    QToolButton* columnBtn = nullptr;
    QToolButton* galleryBtn = nullptr;
    QToolButton* openBtn = nullptr;
    DirTreeView* treeView = nullptr;
    DirColumnView* columnView = nullptr; // null until first needed
    bool columnInfoIsProperty = true;
    QWidget* columnSlot = nullptr; // the column view's page until it is made
    DirGalleryView* galleryView = nullptr;
    QStackedWidget* stack = nullptr;
    TreeModel* model = nullptr;
    ViewerActionRegistry<DirActionId> actions;
    ViewerContext* ctx = nullptr;
    QVBoxLayout* mainLayout = nullptr;

private:
    // They work on the views and the actions.
    friend class DirContextMenu;
    friend class DirSearch;
    DirSearch* search = nullptr;
    DirHeldIcons* heldFileIcons = nullptr;
};
