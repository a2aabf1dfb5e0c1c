#include "viewers/dirs/dirgalleryview.h"

#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialtooltip.h"
#include "uikit/widgets/scalebydpr.h"
#include "viewers/dirs/dirbreadcrumb.h"
#include "viewers/dirs/dircolumnviewinfownd.h"
#include "viewers/dirs/dirgallerydelegate.h"
#include "viewers/dirs/dirpaths.h"
#include "viewers/dirs/dirpreviewpane.h"
#include "viewers/dirs/dirslog.h"
#include "viewers/dirs/treemodel.h"
#include "viewers/picture/wheelscroll.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QQueue>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

bool samePath(const QString& a, const QString& b)
{
    return sameDirPath(a, b);
}

bool isPlaceholder(const Node* node)
{
    return node && node->kind() == NodeKind::PlaceHolder;
}

Node* nodeOf(const QModelIndex& index)
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

// Raises the internal-selection counter for the lifetime of the guard.
struct DepthGuard {
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
    int& depth;
};

} // namespace

DirGalleryStrip::DirGalleryStrip(QWidget* parent) : QListView(parent)
{
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setResizeMode(QListView::Fixed);
    setViewMode(QListView::ListMode);
    setUniformItemSizes(true);
    setFrameStyle(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAutoScroll(true);
    setMouseTracking(true);
    updateDPR(1.0);
}

void DirGalleryStrip::updateDPR(double ratio)
{
    horizontalScrollBar()->setSingleStep(scaleByDpr(20, ratio));
    scheduleDelayedItemsLayout();
}

void DirGalleryStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !indexAt(event->position().toPoint()).isValid() && selectionModel())
        selectionModel()->clear();
    QAbstractItemView::mousePressEvent(event);
}

void DirGalleryStrip::wheelEvent(QWheelEvent* event)
{
    if (wheelDeltaHorizontal(event) != 0) {
        QListView::wheelEvent(event);
        return;
    }
    const int delta = wheelDeltaVertical(event);
    if (delta == 0) {
        QListView::wheelEvent(event);
        return;
    }
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() - wheelDeltaToScrollStep(delta, bar->singleStep()));
    event->accept();
}

DirGalleryView::DirGalleryView(QWidget* parent) : QWidget(parent)
{
    previewPane = new DirPreviewPane(true, this);
    infoWnd = new DirColumnViewInfoWnd(this);
    separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
    strip = new DirGalleryStrip(this);
    breadcrumb = new DirBreadcrumb(this);
    breadcrumb->setFixedHeight(scaleByDpr(28, dpr));
    breadcrumb->hide();
    delegate = new DirGalleryDelegate(strip, this);
    strip->setItemDelegate(delegate);
    strip->setFixedHeight(scaleByDpr(96, dpr));

    outerLayout = new QVBoxLayout(this);
    outerLayout->setContentsMargins(scaleByDpr(9, dpr), 0, scaleByDpr(9, dpr), scaleByDpr(9, dpr));
    outerLayout->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(previewPane, 1);
    sideLayout = new QVBoxLayout;
    sideLayout->setContentsMargins(0, 0, 0, scaleByDpr(9, dpr));
    sideLayout->setSpacing(0);
    sideLayout->addWidget(infoWnd, 1);
    top->addLayout(sideLayout, 0);
    outerLayout->addLayout(top, 1);
    outerLayout->addWidget(separator, 0);
    outerLayout->addWidget(breadcrumb, 0);
    outerLayout->addWidget(strip, 0);

    infoWnd->infoViewState().previewAllowed = true;
    infoWnd->setPropertyOnly(true);

    connect(infoWnd, &DirColumnViewInfoWnd::sigCopyValue, this,
            [](const QString& value) { QGuiApplication::clipboard()->setText(value); });
    connect(&debouncer, &PreviewDebouncer::sigRequested, this, &DirGalleryView::onPreviewRequested);
    connect(strip, &QAbstractItemView::doubleClicked, this, &DirGalleryView::onItemDoubleClicked);
    connect(breadcrumb, &DirBreadcrumb::sigPathClicked, this, &DirGalleryView::onBreadcrumbPathClicked);
    strip->installEventFilter(this);
    strip->viewport()->installEventFilter(this);
    strip->horizontalScrollBar()->installEventFilter(this);
}

DirGalleryView::~DirGalleryView()
{
    disconnect(selectionConnection);
}

QModelIndex DirGalleryView::stripRoot() const
{
    return strip->rootIndex();
}

void DirGalleryView::setStripRoot(const QModelIndex& index)
{
    strip->setRootIndex(index);
    delegate->updateNameLineCount(index);
    updateStripHeight();
}

void DirGalleryView::setModel(TreeModel* m, const QString& root)
{
    if (!m)
        return;
    model = m;
    rootPath = QDir::cleanPath(root);
    clearPendingDrill();
    delegate->resetCells();
    strip->setModel(model);
    setStripRoot(QModelIndex());
    if (strip->selectionModel())
        strip->selectionModel()->clear();
    disconnect(selectionConnection);
    if (strip->selectionModel())
        selectionConnection = connect(strip->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                                      &DirGalleryView::onStripSelectionChanged);
    breadcrumb->setPath(rootPath, rootPath);
    breadcrumb->hide();
    showFolderInPane(strip->rootIndex(), rootPath);
    refreshInfoWnd();
}

void DirGalleryView::clearPendingDrill()
{
    pendingDrillPath.clear();
    pendingDrillIndex = QPersistentModelIndex();
}

bool DirGalleryView::isSelectableIndex(const QModelIndex& index) const
{
    const Node* node = nodeOf(index);
    return node && !isPlaceholder(node);
}

void DirGalleryView::showFolder(const QModelIndex& folderIndex, const QString& selectPath)
{
    if (!model)
        return;
    DepthGuard guard(internalSelectionDepth);
    clearPendingDrill();
    setStripRoot(folderIndex);
    const QString folderPath = currentFolderPath();
    breadcrumb->setPath(rootPath, folderPath);
    breadcrumb->setVisible(!samePath(folderPath, rootPath));
    bool selected = false;
    const int rows = model->rowCount(folderIndex);
    if (selectPath.isEmpty()) {
        const QModelIndex first = model->index(0, 0, folderIndex);
        if (rows > 0 && isSelectableIndex(first)) {
            selectIndex(first);
            strip->scrollTo(first, QAbstractItemView::EnsureVisible);
            selected = true;
        }
    } else {
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = model->index(row, 0, folderIndex);
            if (samePath(getNodePath(index), selectPath)) {
                selectIndex(index);
                strip->scrollTo(index, QAbstractItemView::EnsureVisible);
                selected = true;
                break;
            }
        }
    }
    if (!selected) {
        clearSelection();
        showFolderInPane(folderIndex, folderPath);
        emit sigSelectionChanged(QString());
    }
}

void DirGalleryView::showTopFolder()
{
    showFolder(QModelIndex(), QString());
}

void DirGalleryView::drillInto(const QModelIndex& index)
{
    if (!index.isValid() || !isNodeDirectory(index))
        return;
    const QString path = getNodePath(index);
    if (!QFileInfo::exists(path)) {
        qCInfo(lcDir) << "[dir]"
                      << "drill target is gone" << path;
        return;
    }
    if (getNodeStatus(index) == 3) {
        showFolder(index, QString());
        return;
    }
    pendingDrillPath = path;
    pendingDrillIndex = index;
    emit sigRequest2ExpandSubFolder(pendingDrillPath);
}

void DirGalleryView::onSubFolderLoaded(NodeFolderPtr folder)
{
    if (pendingDrillPath.isEmpty() || !folder || !samePath(folder->path, pendingDrillPath))
        return;
    QModelIndex target = pendingDrillIndex;
    clearPendingDrill();
    if (!target.isValid() && model && model->rootNode()) {
        QQueue<Node*> queue;
        queue.enqueue(model->rootNode().data());
        while (!queue.isEmpty()) {
            Node* node = queue.dequeue();
            if (samePath(node->path, folder->path)) {
                target = model->indexOfNode(node, 0);
                break;
            }
            if (isFolderNode(node)) {
                for (Node* child : static_cast<FolderNode*>(node)->children) {
                    if (isFolderNode(child))
                        queue.enqueue(child);
                }
            }
        }
    }
    if (target.isValid())
        showFolder(target, QString());
    else
        showTopFolder();
}

void DirGalleryView::onSubFolderFailed(const QString& path, const QString& error)
{
    if (pendingDrillPath.isEmpty() || !samePath(pendingDrillPath, path))
        return;
    qCInfo(lcDir) << "[dir]"
                  << "drill failed" << path << error;
    clearPendingDrill();
}

void DirGalleryView::goUp()
{
    clearPendingDrill();
    const QModelIndex root = strip->rootIndex();
    if (!root.isValid())
        return;
    showFolder(root.parent(), getNodePath(root));
}

void DirGalleryView::onBreadcrumbPathClicked(const QString& targetPath)
{
    if (samePath(targetPath, currentFolderPath()))
        return;
    QString deeper;
    for (QModelIndex level = strip->rootIndex(); level.isValid(); level = level.parent()) {
        const QString path = getNodePath(level);
        if (samePath(path, targetPath)) {
            showFolder(level, deeper);
            return;
        }
        deeper = path;
    }
    if (samePath(targetPath, rootPath)) {
        showFolder(QModelIndex(), deeper);
        return;
    }
    pendingDrillPath = targetPath;
    pendingDrillIndex = QPersistentModelIndex();
    emit sigRequest2ExpandSubFolder(targetPath);
}

void DirGalleryView::selectIndex(const QModelIndex& index)
{
    if (!index.isValid() || !strip->selectionModel())
        return;
    DepthGuard guard(internalSelectionDepth);
    strip->setCurrentIndex(index);
    strip->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QModelIndex DirGalleryView::selectedItemIndex() const
{
    QItemSelectionModel* sel = strip ? strip->selectionModel() : nullptr;
    if (!sel)
        return {};
    const QModelIndex current = strip->currentIndex();
    if (current.isValid() && sel->isSelected(current) && isSelectableIndex(current))
        return current;
    const QModelIndexList selected = sel->selectedIndexes();
    if (!selected.isEmpty() && isSelectableIndex(selected.first()))
        return selected.first();
    return {};
}

bool DirGalleryView::selectEdgeItem(bool fromEnd)
{
    if (!model || !strip->selectionModel())
        return false;
    const QModelIndex root = strip->rootIndex();
    const int rows = model->rowCount(root);
    for (int i = 0; i < rows; ++i) {
        const QModelIndex index = model->index(fromEnd ? rows - 1 - i : i, 0, root);
        if (isSelectableIndex(index)) {
            selectIndex(index);
            strip->scrollTo(index);
            return true;
        }
    }
    return false;
}

void DirGalleryView::onStripSelectionChanged()
{
    emit sigSelectionChanged(currentPath());
    debouncer.start();
}

QString DirGalleryView::currentPath() const
{
    const Node* node = currentNode();
    return node ? node->path : QString();
}

QString DirGalleryView::currentFolderPath() const
{
    const QModelIndex root = strip->rootIndex();
    return root.isValid() ? getNodePath(root) : rootPath;
}

Node* DirGalleryView::currentNode() const
{
    return nodeOf(selectedItemIndex());
}

void DirGalleryView::setInfoViewVisible(bool on)
{
    infoWnd->infoViewState().enabled = on;
    infoWnd->setVisible(on);
    refreshInfoWnd();
}

void DirGalleryView::refreshInfoWnd()
{
    infoWnd->updateInfo(selectedItemIndex());
}

void DirGalleryView::onPreviewRequested()
{
    refreshInfoWnd();
    if (Node* node = currentNode())
        previewPane->showPath(node->path);
    else
        showFolderInPane(strip->rootIndex(), currentFolderPath());
}

void DirGalleryView::showFolderInPane(const QModelIndex& folderIndex, const QString& path)
{
    FolderNode* folder =
        folderIndex.isValid() ? getFolderNode(folderIndex) : (model ? model->rootNode().data() : nullptr);
    if (!folder || folder->loadState != FolderLoadState::Read) {
        previewPane->showIcon(path);
        return;
    }
    int folders = 0;
    int files = 0;
    for (const Node* child : folder->children) {
        if (isPlaceholder(child))
            continue;
        if (isFolderNode(child))
            ++folders;
        else
            ++files;
    }
    previewPane->showFolderSummary(path, folders, files);
}

void DirGalleryView::onItemDoubleClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    if (isNodeDirectory(index)) {
        drillInto(index);
        return;
    }
    const QString path = getNodePath(index);
    if (!path.isEmpty())
        emit sigItemDClicked(path);
}

Node* DirGalleryView::nodeAtGlobalPos(const QPoint& global, bool select)
{
    if (!strip || !strip->viewport())
        return nullptr;
    const QPoint local = strip->viewport()->mapFromGlobal(global);
    if (!strip->viewport()->rect().contains(local))
        return nullptr;
    const QModelIndex index = strip->indexAt(local);
    Node* node = nodeOf(index);
    if (!node || isPlaceholder(node))
        return nullptr;
    if (select)
        selectIndex(index);
    return node;
}

bool DirGalleryView::isOverStrip(const QPoint& global) const
{
    return strip->viewport()->rect().contains(strip->viewport()->mapFromGlobal(global));
}

bool DirGalleryView::isOverPreviewPane(const QPoint& global) const
{
    return previewPane->rect().contains(previewPane->mapFromGlobal(global));
}

bool DirGalleryView::isOverInfoWnd(const QPoint& global) const
{
    return infoWnd->isVisible() && infoWnd->rect().contains(infoWnd->mapFromGlobal(global));
}

void DirGalleryView::clearSelection()
{
    if (strip->selectionModel())
        strip->selectionModel()->clearSelection();
}

bool DirGalleryView::revealIndex(const QModelIndex& index)
{
    if (!index.isValid() || !strip)
        return false;
    if (strip->rootIndex() != index.parent()) {
        const Node* node = nodeOf(index);
        showFolder(index.parent(), node ? node->path : QString());
    } else {
        selectIndex(index);
    }
    strip->scrollTo(index);
    return true;
}

void DirGalleryView::enterCurrentFolder()
{
    const QModelIndex current = strip->currentIndex();
    if (current.isValid() && strip->selectionModel() && strip->selectionModel()->isSelected(current) &&
        isNodeDirectory(current))
        drillInto(current);
}

void DirGalleryView::rememberPosition()
{
    rememberedRootNode = nodeOf(strip->rootIndex());
    rememberedCurrentNode = currentNode();
}

void DirGalleryView::restorePosition()
{
    if (!model)
        return;
    const QModelIndex root = rememberedRootNode ? model->indexOfNode(rememberedRootNode, 0) : QModelIndex();
    setStripRoot(root);
    if (rememberedCurrentNode) {
        const QModelIndex index = model->indexOfNode(rememberedCurrentNode, 0);
        if (index.isValid()) {
            selectIndex(index);
            strip->scrollTo(index);
        }
    }
    rememberedRootNode = nullptr;
    rememberedCurrentNode = nullptr;
}

void DirGalleryView::updateStripHeight()
{
    QScrollBar* bar = strip->horizontalScrollBar();
    // The bar's own height is not laid out yet when it is first shown; its hint is.
    const int barHeight = bar->isVisibleTo(strip) ? bar->sizeHint().height() : 0;
    const QFontMetrics fm(strip->font());
    strip->setFixedHeight(barHeight + scaleByDpr(48, dpr) + scaleByDpr(4, dpr) +
                          delegate->nameLineCount() * fm.height() + scaleByDpr(20, dpr));
}

bool DirGalleryView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == strip->viewport()) {
        switch (event->type()) {
        case QEvent::Leave:
        case QEvent::Hide:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            MaterialToolTip::hideText();
            break;
        default:
            break;
        }
        return false;
    }
    if (watched == strip->horizontalScrollBar()) {
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            updateStripHeight();
        return false;
    }
    if (watched == strip && event->type() == QEvent::KeyPress && strip->selectionModel()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool nothingSelected = !selectedItemIndex().isValid();
        switch (key->key()) {
        case Qt::Key_Right:
            return nothingSelected && selectEdgeItem(false);
        case Qt::Key_Left:
            return nothingSelected && selectEdgeItem(true);
        case Qt::Key_Down: {
            const QModelIndex current = strip->currentIndex();
            if (current.isValid() && strip->selectionModel()->isSelected(current) && isNodeDirectory(current))
                drillInto(current);
            return true;
        }
        case Qt::Key_Up:
            goUp();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DirGalleryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    strip->setFocus();
}

void DirGalleryView::updateDPR(double ratio)
{
    strip->updateDPR(ratio);
    outerLayout->setContentsMargins(int(9 * ratio), 0, int(9 * ratio), int(9 * ratio));
    infoWnd->updateDPR(ratio);
    sideLayout->setContentsMargins(0, 0, 0, int(9 * ratio));
    if (qFuzzyCompare(ratio, dpr))
        return;
    dpr = ratio;
    breadcrumb->setFixedHeight(scaleByDpr(28, dpr));
    breadcrumb->updateDPR(ratio);
    previewPane->updateDPR(ratio);
    delegate->updateDPR(ratio);
    delegate->updateNameLineCount(strip->rootIndex());
    updateStripHeight();
    separator->update();
}

void DirGalleryView::updateTheme(int theme)
{
    previewPane->updateTheme(theme);
    infoWnd->updateTheme(theme);
    breadcrumb->updateTheme(theme);
    separator->update();
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Base, app_theme::getColor(2));
    strip->setPalette(pal);
    strip->viewport()->update();
}
