/*
 * Shows one model through a tree, a column view and, for folders, a gallery, stacked as pages and
 * chosen by checkable actions. Triggering a view action switches the page, and the stack's
 * currentChanged then updates the bold marks, the find bar and the stored mode. The column view
 * and the gallery are made on first use and catch up from the theme, ratio, panel state and model
 * kept in members. Settings are written here only when isMainWnd() holds; other windows change
 * just their own state.
 */
#include "viewers/dirs/dirviewerbase.h"

#include "framework/extensionrules.h"
#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "viewers/dirs/dirclipboard.h"
#include "viewers/dirs/dircolumnview.h"
#include "viewers/dirs/dircontextmenu.h"
#include "viewers/dirs/dirgalleryview.h"
#include "viewers/dirs/dirslog.h"
#include "viewers/dirs/dirtr.h"
#include "viewers/dirs/dirtreeview.h"
#include "viewers/dirs/treemodel.h"

#include <QActionGroup>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {

// The function starts out empty, which currentDirInputState takes to mean that Qt is to be asked.
DirInputStateSource& inputSource()
{
    static DirInputStateSource source;
    return source;
}

QString glyph(char16_t code)
{
    return QString(QChar(code));
}

} // namespace

DirInputState currentDirInputState()
{
    if (inputSource())
        return inputSource()();
    // queryKeyboardModifiers asks the system for the keys held at this moment, whereas
    // keyboardModifiers would report them as of the last event Qt handled.
    return {QGuiApplication::mouseButtons(), QGuiApplication::queryKeyboardModifiers()};
}

void setDirInputStateSource(DirInputStateSource source)
{
    inputSource() = std::move(source);
}

// Builds just the empty stack and the helpers. dirViewerType() is pure virtual and has no answer
// during this constructor, so whatever depends on isFolderViewer() has to wait for loadImpl.
DirViewerBase::DirViewerBase(ViewerContext* context) : QWidget(nullptr), actions(this), ctx(context)
{
    stack = new QStackedWidget(this);
    mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    search = new DirSearch(this);
    heldFileIcons = new DirHeldIcons(this);
}

DirViewerBase::~DirViewerBase() = default;

bool DirViewerBase::isMainWnd() const
{
    return viewerContextIsMainWnd(ctx);
}

bool DirViewerBase::isGalleryShown() const
{
    // The null test matters: an empty stack has a null current widget, which would equal a gallery
    // not made yet.
    return galleryView && stack->currentWidget() == galleryView;
}

void DirViewerBase::loadImpl(QHBoxLayout* controlBar)
{
    qCDebug(lcDirBase) << "[dir.base]"
                       << "loadImpl";
    // The order is fixed: initActions connects Collapse All to the tree made by initViews, and
    // initCommonCtrlbar makes its buttons from the actions registered before it.
    initViews();
    initActions();
    initCommonCtrlbar(controlBar);
    // Theme and ratio come before the choice of view, because a column view or gallery made by the
    // trigger below reads both from the members.
    updateTheme(ctx ? ctx->theme() : 0);
    updateDPR(ctx ? ctx->devicePixelRatio() : 1.0);
    // So far the stored mode's action is merely checked, which emits no triggered signal and
    // leaves the tree on show. trigger() does the switch: the checked action of an exclusive group
    // stays checked when triggered, so onViewModeTriggered receives true.
    if (QAction* gallery = actions.action(DirActionId::GalleryView);
        gallery && isFolderViewer() && gallery->isChecked())
        gallery->trigger();
    else if (actions.action(DirActionId::ColumnView)->isChecked())
        actions.action(DirActionId::ColumnView)->trigger();
    else
        actions.action(DirActionId::TreeView)->trigger();
}

void DirViewerBase::initViews()
{
    qCDebug(lcDirBase) << "[dir.base]"
                       << "init";
    sortOption = storedSortOption();
    treeView = new DirTreeView(stack);
    // Read now, as when the column view was made with the others: another window may change it meanwhile.
    columnInfoIsProperty = SettingsHelper::instance()->getIni("Folder/infoview_is_prop", true).toBool();
    stack->addWidget(treeView);
    // Holds the column view's page until it is made, so the pages keep their places (a gallery stays third).
    columnSlot = new QWidget(stack);
    stack->addWidget(columnSlot);
    mainLayout->addWidget(stack);
    // Connected after the pages are added, since the first page added to a stack becomes current
    // at once. onViewChanged would then run before initActions has made the actions it reads.
    connect(stack, &QStackedWidget::currentChanged, this, [this](int) { onViewChanged(); });
    connect(treeView, &DirTreeView::sigSelectionChanged, this, [this](const QString& p) { onSelectionChanged(p); });
    connect(treeView, &DirTreeView::sigItemDClicked, this, &DirViewerBase::onDoubleClick);
    // The variant's init runs with the tree and the stack in place but before initActions.
    init();
    search->bindShortcuts();
}

bool DirViewerBase::isInfoViewOn() const
{
    const QAction* info = actions.action(DirActionId::InfoView);
    // There is no action yet while init() runs, so a view made that early goes by the stored
    // setting. Afterwards the action decides, and it can differ from the setting in a window that
    // doesn't store its choices.
    return info ? info->isChecked() : SettingsHelper::instance()->getIni("Folder/infoview", true).toBool();
}

DirColumnView* DirViewerBase::columnList()
{
    return ensureColumnView();
}

// The column view is made when first shown or asked for: its lists and information panel were work for the first
// frame of every listing opened in the tree view.
DirColumnView* DirViewerBase::ensureColumnView()
{
    if (columnView || !stack)
        return columnView;
    columnView = new DirColumnView(isFolderViewer(), stack);
    columnView->setInfoViewVisible(isInfoViewOn());
    columnView->setInfoViewIsProperty(columnInfoIsProperty);
    columnView->updateTheme(currentTheme);
    columnView->updateDPR(viewRatio);
    // The new view takes over the placeholder's index. With tree 0, placeholder 1 and gallery 2,
    // removing the placeholder moves the gallery to 1, and inserting at 1 moves it back to 2. The
    // member is nulled as the placeholder is deleted, so no dangling pointer stays behind.
    const int page = stack->indexOf(columnSlot);
    stack->removeWidget(columnSlot);
    delete std::exchange(columnSlot, nullptr);
    stack->insertWidget(page, columnView);
    connect(columnView, &DirColumnView::sigInfoViewTypeChanged, this, [this](bool isProperty) {
        columnInfoIsProperty = isProperty;
        if (isMainWnd())
            SettingsHelper::instance()->setIni("Folder/infoview_is_prop", isProperty);
    });
    connect(columnView, &DirColumnView::sigSelectionChanged, this, [this](const QString& p) { onSelectionChanged(p); });
    connect(columnView, &DirColumnView::sigItemDClicked, this, &DirViewerBase::onDoubleClick);
    columnViewMade();
    if (model)
        columnView->setModel(model);
    return columnView;
}

DirGalleryView* DirViewerBase::gallery()
{
    return ensureGallery();
}

DirGalleryView* DirViewerBase::ensureGallery()
{
    if (galleryView || !isFolderViewer() || !stack)
        return galleryView;
    galleryView = new DirGalleryView(stack);
    galleryView->setInfoViewVisible(isInfoViewOn());
    galleryView->updateTheme(currentTheme);
    galleryView->updateDPR(viewRatio);
    stack->addWidget(galleryView);
    connect(galleryView, &DirGalleryView::sigSelectionChanged, this,
            [this](const QString& p) { onSelectionChanged(p); });
    connect(galleryView, &DirGalleryView::sigItemDClicked, this, &DirViewerBase::onDoubleClick);
    galleryMade();
    return galleryView;
}

void DirViewerBase::galleryMade()
{
    if (model)
        galleryView->setModel(model, model->rootNode() ? model->rootNode()->path : QString());
}

TreeModelCol DirViewerBase::storedSortOption()
{
    // The number is cut to eight bits before it becomes a column, so 258 would read as 2. Text
    // that is no number reads as 0.
    return TreeModelCol(quint8(SettingsHelper::instance()->getIni("Folder/sort_opt").toInt()));
}

// When the settings are read-only, "open_with_default" is ignored and the variant handles the
// double click itself.
void DirViewerBase::onDoubleClick(const QString& path)
{
    // With "open_with_default" the preview window itself opens double-clicked items.
    if (SettingsHelper::instance()->getIni("open_with_default").toBool() && !SettingsHelper::instance()->isReadOnly())
        return;
    onItemDoubleClicked(path);
}

// `key` names the setting that holds the shortcut, and `text` is the untranslated label, which is
// translated here.
QAction* DirViewerBase::addConfiguredAction(DirActionId id, const char* key, const char* text, bool checkable)
{
    return actions.addAction(id, SettingsHelper::instance()->getIni(key).toString(), trDirViewer(text), checkable);
}

void DirViewerBase::initActions()
{
    addConfiguredAction(DirActionId::Sort, "Keyboard/folder_sort", "Sorting Options", false);
    addConfiguredAction(DirActionId::TreeView, "Keyboard/folder_tree_view", "Tree View", true);
    addConfiguredAction(DirActionId::ColumnView, "Keyboard/folder_column_view", "Column View", true);
    // Archives don't register this action, so code that looks it up has to allow for null.
    if (isFolderViewer())
        addConfiguredAction(DirActionId::GalleryView, "Keyboard/folder_gallery_view", "Gallery View", true);
    addConfiguredAction(DirActionId::OpenInGlim, "Keyboard/folder_open_with_glim", "Open Selected Item With Glim",
                        false);
    QAction* info = addConfiguredAction(DirActionId::InfoView, "Keyboard/folder_info_view", "Details View", true);
    addConfiguredAction(DirActionId::CollapseAll, "Keyboard/folder_collapse_all", "Collapse All", false);
    // Restoring the state emits toggled but not triggered, and setInfoViewVisible is connected to
    // triggered, so the value just read is not written back.
    info->setChecked(SettingsHelper::instance()->getIni("Folder/infoview", true).toBool());
    connect(actions.action(DirActionId::OpenInGlim), &QAction::triggered, this, [this] { openSelectedItem(); });
    connect(actions.action(DirActionId::Sort), &QAction::triggered, this, &DirViewerBase::showSortMenu);
    connect(actions.action(DirActionId::CollapseAll), &QAction::triggered, treeView, &QTreeView::collapseAll);
    connect(info, &QAction::triggered, this, &DirViewerBase::setInfoViewVisible);
    addConfiguredAction(DirActionId::CopyAbsolutePath, "Keyboard/folder_copy_absolute_path", "Copy absolute path",
                        false);
    addConfiguredAction(DirActionId::CopyRelativePath, "Keyboard/folder_copy_relative_path", "Copy relative path",
                        false);
    addConfiguredAction(DirActionId::CopySelectedItem, "Keyboard/folder_copy_selected_item", "Copy file/folder", false);
    QAction* find = addConfiguredAction(DirActionId::Find, "Keyboard/search", "Find", false);
    connect(find, &QAction::triggered, this, &DirViewerBase::showFindBar);
    connect(actions.action(DirActionId::CopyAbsolutePath), &QAction::triggered, this, &DirViewerBase::copyAbsolutePath);
    connect(actions.action(DirActionId::CopyRelativePath), &QAction::triggered, this, &DirViewerBase::copyRelativePath);
    connect(actions.action(DirActionId::CopySelectedItem), &QAction::triggered, this, &DirViewerBase::copySelectedItem);
}

void DirViewerBase::initCommonCtrlbar(QHBoxLayout* controlBar)
{
    qCDebug(lcDirBase) << "[dir.base]"
                       << "initCtrlbar";
    controlBar->addStretch(0);
    columnBtn = actions.createButton(DirActionId::ColumnView, glyph(0xE90D), trDirViewer("Column View"));
    treeBtn = actions.createButton(DirActionId::TreeView, glyph(0xE90C), trDirViewer("Tree View"));
    controlBar->addWidget(treeBtn);
    controlBar->addWidget(columnBtn);
    // The group must be complete before a mode is checked below: checking one action then unchecks
    // the others, and the rest of the class can read the view actions as a single choice.
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    group->addAction(actions.action(DirActionId::TreeView));
    group->addAction(actions.action(DirActionId::ColumnView));
    connect(actions.action(DirActionId::TreeView), &QAction::triggered, this, &DirViewerBase::onViewModeTriggered);
    connect(actions.action(DirActionId::ColumnView), &QAction::triggered, this, &DirViewerBase::onViewModeTriggered);
    if (QAction* gallery = actions.action(DirActionId::GalleryView)) {
        galleryBtn = actions.createButton(DirActionId::GalleryView, glyph(0xF005), trDirViewer("Gallery View"));
        controlBar->addWidget(galleryBtn);
        group->addAction(gallery);
        connect(gallery, &QAction::triggered, this, &DirViewerBase::onViewModeTriggered);
    }
    controlBar->addWidget(createBarSeparator());
    // Folders and archives remember their modes under separate keys. 1 is the column view, 2 the
    // gallery, and any other number opens the tree.
    const int mode =
        SettingsHelper::instance()->getIni(isFolderViewer() ? "Folder/view_mode" : "Archive/view_mode").toInt();
    // Archives have no gallery: a stored gallery mode opens their tree view.
    if (mode == 2 && isFolderViewer() && actions.action(DirActionId::GalleryView))
        actions.action(DirActionId::GalleryView)->setChecked(true);
    else if (mode == 1)
        actions.action(DirActionId::ColumnView)->setChecked(true);
    else
        actions.action(DirActionId::TreeView)->setChecked(true);
    openBtn = actions.createButton(DirActionId::OpenInGlim, glyph(0xE80F), trDirViewer("Open Selected Item With Glim"));
    controlBar->addWidget(openBtn);
    initCtrlbar(controlBar);
}

void DirViewerBase::onViewModeTriggered(bool checked)
{
    // An action that has just been unchecked has no page to show; the one checked in its place
    // does the switching.
    if (!checked)
        return;
    // The page follows from which action is checked, not from the sender. If a view can't be had,
    // the tests fall through: an archive has no gallery action, so the column action is tried next
    // and the tree is the last resort. Choosing the page already shown emits no currentChanged, so
    // onViewChanged doesn't run.
    if (QAction* gallery = actions.action(DirActionId::GalleryView); gallery && gallery->isChecked() && ensureGallery())
        stack->setCurrentWidget(galleryView);
    else if (actions.action(DirActionId::ColumnView)->isChecked() && ensureColumnView())
        stack->setCurrentWidget(columnView);
    else
        stack->setCurrentWidget(treeView);
}

void DirViewerBase::onViewChanged()
{
    beforeViewChanged();
    // The bold marks exist only while the tree is on show; they are worked out anew on return, as
    // the selection may have changed meanwhile.
    if (stack->currentWidget() == treeView)
        treeView->highlightAncestors();
    else
        treeView->clearAncestorHighlight();
    search->positionBar();
    search->raiseBar();
    search->selectCurrentMatch();
    if (isMainWnd()) {
        // These are the numbers initCommonCtrlbar reads back at the next load, so both places must
        // change together.
        const int mode = isGalleryShown() ? 2 : actions.action(DirActionId::ColumnView)->isChecked() ? 1 : 0;
        SettingsHelper::instance()->setIni(isFolderViewer() ? "Folder/view_mode" : "Archive/view_mode", mode);
    }
    afterViewChanged();
}

void DirViewerBase::updateDPR(double ratio)
{
    qCDebug(lcDirBase) << "[dir.base]"
                       << "updateDPR";
    // The two differ below 1: a ratio of 0.75 leaves dpr at 1.0, while viewRatio, the views and
    // the buttons take 0.75.
    dpr = qMax(1.0, ratio);
    viewRatio = ratio;
    forEachView([ratio](auto* view) { view->updateDPR(ratio); });
    for (QToolButton* b : {treeBtn, columnBtn, openBtn, galleryBtn}) {
        // Buttons are null before initCommonCtrlbar, and the gallery's stays null for archives.
        if (!b)
            continue;
        // Fractions are cut off: at a ratio of 1.25 a button is 37 pixels square (from 37.5) with
        // an icon size of 27 (from 27.5).
        b->setFixedSize(int(30 * ratio), int(30 * ratio));
        b->setFont(app_theme::iconFont(int(22 * ratio)));
    }
    search->positionBar();
}

void DirViewerBase::updateTheme(int theme)
{
    qCDebug(lcDirBase) << "[dir.base]"
                       << "updateTheme";
    // Kept for a column view or gallery made later, which misses this call.
    currentTheme = theme;
    forEachView([theme](auto* view) { view->updateTheme(theme); });
}

void DirViewerBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    search->positionBar();
    search->raiseBar();
}

// Views not made yet are passed over; they ask isInfoViewOn() when they are made.
void DirViewerBase::setInfoViewVisible(bool on)
{
    if (columnView)
        columnView->setInfoViewVisible(on);
    if (galleryView)
        galleryView->setInfoViewVisible(on);
    if (isMainWnd())
        SettingsHelper::instance()->setIni("Folder/infoview", on);
}

QString DirViewerBase::currentPath() const
{
    if (isGalleryShown())
        return galleryView->currentPath();
    if (stack->currentWidget() == treeView)
        return treeView->currentPath();
    // Neither gallery nor tree leaves the column page, whose view may still be missing; the path
    // is then empty.
    return columnView ? columnView->currentPath() : QString();
}

Node* DirViewerBase::currentNode() const
{
    if (isGalleryShown())
        return galleryView->currentNode();
    if (stack->currentWidget() == treeView)
        return treeView->currentNode();
    return columnView ? columnView->currentNode() : nullptr;
}

void DirViewerBase::fillSortMenu(QMenu* menu)
{
    DirContextMenu::fillSortMenu(this, menu);
}

void DirViewerBase::showSortMenu()
{
    DirContextMenu::showSortMenu(this);
}

// Lists the column 0 indexes along the node's chain, the form in which the column view takes a
// selection. A first node without a valid index is dropped: if the chain is root, docs, a.txt and
// the root has no index, the list is docs, a.txt.
static QList<QModelIndex> chainIndexes(TreeModel* model, Node* node)
{
    QList<QModelIndex> list;
    for (Node* n : getNodeChain(node))
        list.append(model->indexOfNode(n, 0));
    if (!list.isEmpty() && !list.first().isValid())
        list.removeFirst();
    return list;
}

void DirViewerBase::applySortOption(TreeModelCol value)
{
    sortOption = value;
    qCDebug(lcDirBase) << "[dir.base]"
                       << "applySortOption" << int(value);
    // Without a model the option is just kept in the member, and the setting is not written
    // either.
    if (!model)
        return;
    // Selections are held as nodes, because reordering changes the rows that indexes refer to;
    // fresh indexes are looked up afterwards. This relies on reorder() keeping the node objects
    // alive. Tree and column view are both restored, whichever is shown, as each has its own
    // selection.
    Node* treeNode = treeView->currentNode();
    Node* columnNode = columnView ? columnView->currentNode() : nullptr;
    // The gallery keeps its own position, so these two calls must enclose the reordering.
    if (galleryView)
        galleryView->rememberPosition();
    model->reorder(sortOption);
    if (galleryView)
        galleryView->restorePosition();
    if (treeNode)
        treeView->selectIndex(model->indexOfNode(treeNode, 0));
    // A node here implies that the column view exists, since it was read from that view above.
    if (columnNode)
        columnView->selectPath(chainIndexes(model, columnNode));
    if (isMainWnd())
        SettingsHelper::instance()->setIni("Folder/sort_opt", int(value));
}

void DirViewerBase::contextMenuEvent(QContextMenuEvent* event)
{
    DirContextMenu::popup(this, event);
}

void DirViewerBase::copyAbsolutePath()
{
    DirClipboard::copyAbsolutePath(currentNode());
}

void DirViewerBase::copyRelativePath()
{
    // The copied path is relative to the path the host is previewing; without a context that base
    // is an empty string.
    DirClipboard::copyRelativePath(currentNode(), ctx ? ctx->path() : QString());
}

void DirViewerBase::copySelectedItem()
{
    DirClipboard::copyItem(currentNode());
}

// Needs a model, which is used without a test. A node that the model has no valid index for leaves
// the selection as it was.
void DirViewerBase::selectNodeInView(Node* node)
{
    const QModelIndex index = model->indexOfNode(node, 0);
    if (!index.isValid())
        return;
    if (isGalleryShown())
        galleryView->revealIndex(index);
    else if (stack->currentWidget() == treeView)
        treeView->selectIndex(index);
    else if (columnView)
        columnView->selectPath(chainIndexes(model, node));
}

void DirViewerBase::focusCurrentView()
{
    if (isGalleryShown()) {
        galleryView->stripView()->setFocus();
    } else if (stack->currentWidget() == treeView) {
        treeView->setFocus();
    } else if (columnView && !columnView->columns().isEmpty()) {
        // The last list gets the focus; with no lists, the column view takes it itself.
        columnView->columns().last()->setFocus();
    } else if (columnView) {
        columnView->setFocus();
    }
}

void DirViewerBase::postCmd(int vct, const QString& path)
{
    // The lambda holds its own copy of the path, because the caller's string may be gone by the
    // time the timer fires.
    QTimer::singleShot(0, this, [this, vct, path] { emit sigCmd(vct, path); });
}
