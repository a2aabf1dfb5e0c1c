#include "viewers/dirs/dirviewerbase.h"

#include "framework/extensionrules.h"
#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/findbar.h"
#include "viewers/dirs/dircolumnview.h"
#include "viewers/dirs/dirgalleryview.h"
#include "viewers/dirs/dirslog.h"
#include "viewers/dirs/dirtr.h"
#include "viewers/dirs/dirtreeview.h"
#include "viewers/dirs/treemodel.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

namespace {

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
    return {QGuiApplication::mouseButtons(), QGuiApplication::queryKeyboardModifiers()};
}

void setDirInputStateSource(DirInputStateSource source)
{
    inputSource() = std::move(source);
}

DirViewerBase::DirViewerBase(ViewerContext* context) : QWidget(nullptr), actions(this), ctx(context)
{
    stack = new QStackedWidget(this);
    mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
}

DirViewerBase::~DirViewerBase() = default;

bool DirViewerBase::isMainWnd() const
{
    return viewerContextIsMainWnd(ctx);
}

bool DirViewerBase::isGalleryShown() const
{
    return galleryView && stack->currentWidget() == galleryView;
}

void DirViewerBase::loadImpl(QHBoxLayout* controlBar)
{
    qCDebug(lcDirBase) << "[dir.base]"
                       << "loadImpl";
    initViews();
    initActions();
    initCommonCtrlbar(controlBar);
    updateTheme(ctx ? ctx->theme() : 0);
    updateDPR(ctx ? ctx->devicePixelRatio() : 1.0);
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
    connect(stack, &QStackedWidget::currentChanged, this, [this](int) { onViewChanged(); });
    connect(treeView, &DirTreeView::sigSelectionChanged, this, [this](const QString& p) { onSelectionChanged(p); });
    connect(treeView, &DirTreeView::sigItemDClicked, this, &DirViewerBase::onDoubleClick);
    init();
    bindFindShortcuts();
}

bool DirViewerBase::isInfoViewOn() const
{
    const QAction* info = actions.action(DirActionId::InfoView);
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
    return TreeModelCol(quint8(SettingsHelper::instance()->getIni("Folder/sort_opt").toInt()));
}

void DirViewerBase::onDoubleClick(const QString& path)
{
    // With "open_with_default" the preview window itself opens double-clicked items.
    if (SettingsHelper::instance()->getIni("open_with_default").toBool() && !SettingsHelper::instance()->isReadOnly())
        return;
    onItemDoubleClicked(path);
}

QAction* DirViewerBase::addConfiguredAction(DirActionId id, const char* key, const char* text, bool checkable)
{
    return actions.addAction(id, SettingsHelper::instance()->getIni(key).toString(), trDirViewer(text), checkable);
}

void DirViewerBase::initActions()
{
    addConfiguredAction(DirActionId::Sort, "Keyboard/folder_sort", "Sorting Options", false);
    addConfiguredAction(DirActionId::TreeView, "Keyboard/folder_tree_view", "Tree View", true);
    addConfiguredAction(DirActionId::ColumnView, "Keyboard/folder_column_view", "Column View", true);
    if (isFolderViewer())
        addConfiguredAction(DirActionId::GalleryView, "Keyboard/folder_gallery_view", "Gallery View", true);
    addConfiguredAction(DirActionId::OpenInGlim, "Keyboard/folder_open_with_glim", "Open Selected Item With Glim",
                        false);
    QAction* info = addConfiguredAction(DirActionId::InfoView, "Keyboard/folder_info_view", "Details View", true);
    addConfiguredAction(DirActionId::CollapseAll, "Keyboard/folder_collapse_all", "Collapse All", false);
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
    if (!checked)
        return;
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
    if (stack->currentWidget() == treeView)
        treeView->highlightAncestors();
    else
        treeView->clearAncestorHighlight();
    positionFindBar();
    if (findBar && findBar->isVisible())
        findBar->raise();
    if (searchIndex >= 0 && model && searchIndex < model->matchCount())
        selectSearchResult(searchIndex);
    if (isMainWnd()) {
        const int mode = isGalleryShown() ? 2 : actions.action(DirActionId::ColumnView)->isChecked() ? 1 : 0;
        SettingsHelper::instance()->setIni(isFolderViewer() ? "Folder/view_mode" : "Archive/view_mode", mode);
    }
    afterViewChanged();
}

void DirViewerBase::updateDPR(double ratio)
{
    qCDebug(lcDirBase) << "[dir.base]"
                       << "updateDPR";
    dpr = qMax(1.0, ratio);
    viewRatio = ratio;
    forEachView([ratio](auto* view) { view->updateDPR(ratio); });
    for (QToolButton* b : {treeBtn, columnBtn, openBtn, galleryBtn}) {
        if (!b)
            continue;
        b->setFixedSize(int(30 * ratio), int(30 * ratio));
        b->setFont(app_theme::iconFont(int(22 * ratio)));
    }
    positionFindBar();
}

void DirViewerBase::updateTheme(int theme)
{
    qCDebug(lcDirBase) << "[dir.base]"
                       << "updateTheme";
    currentTheme = theme;
    forEachView([theme](auto* view) { view->updateTheme(theme); });
}

void DirViewerBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    positionFindBar();
    if (findBar && findBar->isVisible())
        findBar->raise();
}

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
    if (!model)
        return;
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const auto& [col, text] : model->headerColumns()) {
        QAction* a = menu->addAction(text);
        a->setCheckable(true);
        a->setData(int(col));
        a->setChecked(col == sortOption);
        group->addAction(a);
    }
    connect(group, &QActionGroup::triggered, this,
            [this](QAction* a) { applySortOption(TreeModelCol(quint8(a->data().toInt()))); });
}

void DirViewerBase::showSortMenu()
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillSortMenu(menu);
    const QPoint cursor = QCursor::pos();
    const QPoint at = rect().contains(mapFromGlobal(cursor)) ? cursor : mapToGlobal(rect().center());
    menu->popup(at);
}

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
    if (!model)
        return;
    Node* treeNode = treeView->currentNode();
    Node* columnNode = columnView ? columnView->currentNode() : nullptr;
    if (galleryView)
        galleryView->rememberPosition();
    model->reorder(sortOption);
    if (galleryView)
        galleryView->restorePosition();
    if (treeNode)
        treeView->selectIndex(model->indexOfNode(treeNode, 0));
    if (columnNode)
        columnView->selectPath(chainIndexes(model, columnNode));
    if (isMainWnd())
        SettingsHelper::instance()->setIni("Folder/sort_opt", int(value));
}

void DirViewerBase::contextMenuEvent(QContextMenuEvent* event)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    Node* node = nullptr;
    if (stack->currentWidget() == treeView) {
        const QModelIndex index = treeView->indexAt(treeView->viewport()->mapFromGlobal(event->globalPos()));
        if (index.isValid()) {
            auto* n = static_cast<Node*>(index.internalPointer());
            if (n && n->kind() != NodeKind::PlaceHolder && !treeView->selectionModel()->isSelected(index))
                treeView->selectionModel()->select(index,
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            node = n;
        }
        menu->addAction(actions.action(DirActionId::CollapseAll));
    } else if (isGalleryShown()) {
        const QPoint at = event->globalPos();
        if (galleryView->isOverStrip(at)) {
            node = galleryView->nodeAtGlobalPos(at, true);
            if (!node)
                galleryView->clearSelection();
        } else if (galleryView->isOverPreviewPane(at) || galleryView->isOverInfoWnd(at)) {
            node = galleryView->currentNode();
        }
    } else if (columnView) {
        node = columnView->nodeAtGlobalPos(event->globalPos(), true);
        if (!node)
            node = columnView->currentNode();
    }
    if (node && node->kind() != NodeKind::PlaceHolder) {
        const NodeKind kind = node->kind();
        if (kind == NodeKind::LocalFile || kind == NodeKind::LocalFolder) {
            if (QAction* a = actions.action(DirActionId::OpenWithDefault))
                menu->addAction(a);
            if (QAction* a = actions.action(DirActionId::Reveal))
                menu->addAction(a);
            if (QAction* a = actions.action(DirActionId::EnterFolder);
                a && kind == NodeKind::LocalFolder && !isGalleryShown())
                menu->addAction(a);
            menu->addSeparator();
            menu->addAction(actions.action(DirActionId::CopyAbsolutePath));
            menu->addAction(actions.action(DirActionId::CopyRelativePath));
            menu->addAction(actions.action(DirActionId::CopySelectedItem));
        } else {
            menu->addAction(actions.action(DirActionId::CopyRelativePath));
        }
        menu->addSeparator();
    }
    if (stack->currentWidget() == columnView || isGalleryShown())
        menu->addAction(actions.action(DirActionId::InfoView));
    menu->addAction(actions.action(DirActionId::TreeView));
    menu->addAction(actions.action(DirActionId::ColumnView));
    if (QAction* a = actions.action(DirActionId::GalleryView))
        menu->addAction(a);
    menu->addAction(actions.action(DirActionId::Find));
    menu->addSeparator();
    fillSortMenu(menu->addMenu(trDirViewer("Sorting Options")));
    menu->popup(event->globalPos());
}

void DirViewerBase::copyAbsolutePath()
{
    const Node* node = currentNode();
    if (!node || node->kind() == NodeKind::PlaceHolder)
        return;
    QString text = node->path;
    // Paths inside an archive use "\"; on this system the separator is "/".
    if (node->kind() == NodeKind::ArchiveFile || node->kind() == NodeKind::ArchiveFolder)
        text.replace(u'\\', u'/');
    QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(text), QClipboard::Clipboard);
}

void DirViewerBase::copyRelativePath()
{
    const Node* node = currentNode();
    if (!node || node->kind() == NodeKind::PlaceHolder)
        return;
    QString text;
    if (node->kind() == NodeKind::LocalFile || node->kind() == NodeKind::LocalFolder) {
        text = QDir(ctx ? ctx->path() : QString()).relativeFilePath(node->path);
    } else {
        text = node->path;
        if (text.startsWith(u'/') || text.startsWith(u'\\'))
            text.remove(0, 1);
        text.replace(u'\\', u'/');
    }
    QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(text), QClipboard::Clipboard);
}

void DirViewerBase::copySelectedItem()
{
    const Node* node = currentNode();
    if (!node || (node->kind() != NodeKind::LocalFile && node->kind() != NodeKind::LocalFolder))
        return;
    if (!QFileInfo::exists(node->path))
        return;
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(node->path)});
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
}

void DirViewerBase::bindFindShortcuts()
{
    // The bar itself is made when it is first opened: its line edit loading its font is work the first frame of
    // a listing would pay for a search most previews never do. F3 is bound here so that, as with a closed bar,
    // it is taken by the viewer rather than reaching the views.
    auto* next = new QShortcut(QKeySequence(Qt::Key_F3), this);
    next->setContext(Qt::WidgetWithChildrenShortcut);
    connect(next, &QShortcut::activated, this, [this] {
        if (findBar && findBar->isOpen())
            findBar->requestNext();
    });
    auto* prev = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
    prev->setContext(Qt::WidgetWithChildrenShortcut);
    connect(prev, &QShortcut::activated, this, [this] {
        if (findBar && findBar->isOpen())
            findBar->requestPrev();
    });
}

void DirViewerBase::makeFindBar()
{
    findBar = new FindBar(this);
    findBar->hide();
    connect(findBar, &FindBar::searchTextChanged, this, [this](const QString& text, bool caseSensitive) {
        if (!model)
            return;
        searchIndex = -1;
        model->search(text, caseSensitive);
    });
    connect(findBar, &FindBar::findNext, this, [this](bool) { findNext(); });
    connect(findBar, &FindBar::findPrev, this, [this](bool) { findPrev(); });
    connect(findBar, &FindBar::statusWidthChanged, this, &DirViewerBase::positionFindBar);
    connect(findBar, &FindBar::focusReturnRequested, this, &DirViewerBase::focusCurrentView);
    connect(findBar, &FindBar::closed, this, [this] {
        findBar->slideVisible(false);
        clearSearch();
        focusCurrentView();
    });
}

void DirViewerBase::showFindBar()
{
    if (!findBar)
        makeFindBar();
    placeFindBar();
    if (findBar->open() && model)
        model->search(findBar->text(), findBar->isCaseSensitive());
}

void DirViewerBase::positionFindBar()
{
    // A hidden bar is placed when it is shown: its size would cost the first frame a layout of its own.
    if (findBar && !findBar->isHidden())
        placeFindBar();
}

void DirViewerBase::placeFindBar()
{
    if (!findBar)
        return;
    int allowance = 0;
    if (stack && stack->currentWidget() == treeView && treeView->verticalScrollBar()->isVisible())
        allowance = treeView->verticalScrollBar()->width();
    else if (stack && galleryView && stack->currentWidget() == galleryView &&
             galleryView->stripView()->verticalScrollBar()->isVisible())
        allowance = galleryView->stripView()->verticalScrollBar()->width();
    findBar->placeTopRight(width(), allowance, qMax(1.0, dpr));
}

void DirViewerBase::connectModelSearch()
{
    if (!model)
        return;
    connect(model, &TreeModel::sigSearchResultChanged, this, &DirViewerBase::onSearchResultChanged,
            Qt::UniqueConnection);
    if (findBar && !findBar->text().isEmpty())
        model->search(findBar->text(), findBar->isCaseSensitive());
}

void DirViewerBase::onSearchResultChanged(int count)
{
    if (!findBar)
        return;
    const QString text = findBar->text();
    if (text.isEmpty() || count < 1) {
        searchIndex = -1;
        findBar->setMatchStatus(text, 0, 0);
        return;
    }
    searchIndex = qBound(0, searchIndex, count - 1);
    findBar->setMatchStatus(text, searchIndex + 1, count);
    selectSearchResult(searchIndex);
}

void DirViewerBase::findNext()
{
    if (!model || model->matchCount() < 1)
        return;
    const int count = int(model->matchCount());
    searchIndex = searchIndex < 0 ? 0 : (searchIndex + 1) % count;
    selectSearchResult(searchIndex);
    if (findBar)
        findBar->setMatchStatus(findBar->text(), searchIndex + 1, count);
}

void DirViewerBase::findPrev()
{
    if (!model || model->matchCount() < 1)
        return;
    const int count = int(model->matchCount());
    searchIndex = searchIndex < 0 ? count - 1 : (count + searchIndex - 1) % count;
    selectSearchResult(searchIndex);
    if (findBar)
        findBar->setMatchStatus(findBar->text(), searchIndex + 1, count);
}

void DirViewerBase::selectSearchResult(int i)
{
    Node* node = model ? model->matchedNode(i) : nullptr;
    if (!node)
        return;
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

void DirViewerBase::clearSearch()
{
    if (model)
        model->clearSearch();
    searchIndex = -1;
}

void DirViewerBase::focusCurrentView()
{
    if (isGalleryShown()) {
        galleryView->stripView()->setFocus();
    } else if (stack->currentWidget() == treeView) {
        treeView->setFocus();
    } else if (columnView && !columnView->columns().isEmpty()) {
        columnView->columns().last()->setFocus();
    } else if (columnView) {
        columnView->setFocus();
    }
}

void DirViewerBase::postCmd(int vct, const QString& path)
{
    QTimer::singleShot(0, this, [this, vct, path] { emit sigCmd(vct, path); });
}

void DirViewerBase::holdIconsUntilListingPainted(bool wholeTree)
{
    listingPainted = false;
    heldIconsWholeTree = wholeTree;
    heldIcons.clear();
    connect(
        treeView, &DirTreeView::sigRowsPainted, this,
        [this, m = QPointer<TreeModel>(model)] {
            if (m != model)
                return;
            listingPainted = true;
            if (model && !heldIcons.isEmpty())
                model->setFileIcons(std::exchange(heldIcons, {}), heldIconsWholeTree);
        },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void DirViewerBase::offerFileIcons(const QHash<QString, QIcon>& icons)
{
    if (!model)
        return;
    if (!listingPainted && views()->currentWidget() == treeView) {
        heldIcons = icons;
        return;
    }
    model->setFileIcons(icons, heldIconsWholeTree);
}

void DirViewerBase::releaseHeldIcons()
{
    if (views()->currentWidget() != treeView && model && !heldIcons.isEmpty())
        model->setFileIcons(std::exchange(heldIcons, {}), heldIconsWholeTree);
}
