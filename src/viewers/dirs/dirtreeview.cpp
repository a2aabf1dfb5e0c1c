#include "viewers/dirs/dirtreeview.h"

#include "uikit/themes/apptheme.h"
#include "viewers/dirs/diritemdelegate.h"
#include "viewers/dirs/dirslog.h"
#include "viewers/dirs/treemodel.h"
#include "viewers/picture/wheelscroll.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

// A delegate whose cells show their texts whole where the tree knows they fit (see showsWholeTexts).
template <typename Base> class WholeTextDelegate : public Base {
public:
    explicit WholeTextDelegate(DirTreeView* tree) : Base(tree), tree(tree) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (option.textElideMode == Qt::ElideNone || option.widget != tree || !tree->showsWholeTexts(index.column())) {
            Base::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem whole = option;
        whole.textElideMode = Qt::ElideNone;
        Base::paint(painter, whole, index);
    }

private:
    const DirTreeView* tree;
};

// The columns after the name: the standard delegate, with its sizes kept (see ItemSizeCache).
class TextSizeCache : public WholeTextDelegate<QStyledItemDelegate> {
public:
    using WholeTextDelegate::WholeTextDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString key = m_sizes.keyOf(option, index);
        if (key.isEmpty())
            return QStyledItemDelegate::sizeHint(option, index);
        if (const QSize* known = m_sizes.find(key))
            return *known;
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        m_sizes.insert(key, size);
        return size;
    }

    void forget() { m_sizes.clear(); }

private:
    mutable ItemSizeCache m_sizes;
};

// The name column: its git badges.
using NameDelegate = WholeTextDelegate<DirItemDelegate>;

// The header fits its sections to the rows again after any change to their texts, fonts or icons; icons replaced
// by others of the same size are left out.
class DirTreeHeader : public QHeaderView {
public:
    explicit DirTreeHeader(DirTreeView* view) : QHeaderView(Qt::Horizontal, view), tree(view) {}

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override
    {
        if (!tree->columnFit.iconChangeKeepsWidths(roles))
            QHeaderView::dataChanged(topLeft, bottomRight, roles);
    }

private:
    DirTreeView* tree;
};

DirTreeView::DirTreeView(QWidget* parent) : QTreeView(parent), textSizes(new TextSizeCache(this))
{
    // Set up as the tree's own header was.
    auto* fitting = new DirTreeHeader(this);
    fitting->setSectionsMovable(header()->sectionsMovable());
    fitting->setStretchLastSection(header()->stretchLastSection());
    fitting->setDefaultAlignment(header()->defaultAlignment());
    setHeader(fitting);
    setItemDelegate(textSizes);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        walkedRows.noteExpanded(index);
        forgetColumnWidths();
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        walkedRows.noteCollapsed(index);
        forgetColumnWidths();
    });
}

DirTreeView::~DirTreeView()
{
    boldIndexes.clear();
}

void DirTreeView::setModel(TreeModel* model)
{
    nameDelegate = new NameDelegate(this);
    setItemDelegateForColumn(0, nameDelegate);
    QTreeView::setModel(model);
    setAnimated(true);
    setFrameStyle(0);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setRootIsDecorated(true);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setDefaultAlignment(Qt::AlignCenter);
    header()->setSectionsClickable(false);
    connect(this, &QAbstractItemView::doubleClicked, this, &DirTreeView::onDoubleClicked);
    forgetColumnWidths();
    walkedRows.reset();
    if (model) {
        const auto forget = [this] { forgetColumnWidths(); };
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                    if (!columnFit.iconChangeKeepsWidths(roles))
                        forgetColumnWidths();
                });
        connect(model, &QAbstractItemModel::headerDataChanged, this, forget);
        connect(model, &QAbstractItemModel::layoutChanged, this, forget);
        connect(model, &QAbstractItemModel::modelReset, this, forget);
        connect(model, &QAbstractItemModel::rowsInserted, this, forget);
        connect(model, &QAbstractItemModel::rowsRemoved, this, forget);
        connect(model, &QAbstractItemModel::rowsMoved, this, forget);
        connect(model, &QAbstractItemModel::columnsInserted, this, forget);
        connect(model, &QAbstractItemModel::columnsRemoved, this, forget);
        // The walked rows hold indexes: none may be read while the rows change.
        connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, forget);
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, forget);
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, forget);
        connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, forget);
    }
    if (selectionModel()) {
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this](const QItemSelection& selected, const QItemSelection&) { onSelection(selected); });
    }
}

void DirTreeView::onSelection(const QItemSelection& selected)
{
    QString path;
    if (!selected.isEmpty()) {
        const QModelIndexList idx = selected.indexes();
        if (!idx.isEmpty())
            path = getNodePath(idx.first());
    }
    highlightAncestors();
    emit sigSelectionChanged(path);
}

void DirTreeView::onDoubleClicked(const QModelIndex& index)
{
    // A folder's double click only toggles its expansion.
    if (isNodeDirectory(index))
        return;
    const QString path = getNodePath(index);
    if (!path.isEmpty())
        emit sigItemDClicked(path);
}

Node* DirTreeView::currentNode() const
{
    if (!selectionModel())
        return nullptr;
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    if (rows.isEmpty())
        return nullptr;
    return getItemNode(rows.first().siblingAtColumn(0));
}

QString DirTreeView::currentPath() const
{
    const Node* node = currentNode();
    return node ? node->path : QString();
}

void DirTreeView::highlightAncestors()
{
    clearAncestorHighlight();
    QAbstractItemModel* m = model();
    if (!m || !selectionModel())
        return;
    const QModelIndexList sel = selectionModel()->selectedIndexes();
    if (sel.isEmpty())
        return;
    QModelIndex current = sel.first().parent();
    const bool blocked = m->blockSignals(true);
    while (current.isValid()) {
        const int columns = m->columnCount(current.parent());
        for (int c = 0; c < columns; ++c) {
            const QModelIndex cell = current.siblingAtColumn(c);
            if (!cell.isValid())
                continue;
            QFont font = qvariant_cast<QFont>(cell.data(Qt::FontRole));
            if (font.bold())
                continue;
            font.setBold(true);
            m->setData(cell, font, Qt::FontRole);
            boldIndexes.append(cell);
        }
        current = current.parent();
    }
    m->blockSignals(blocked);
    forgetColumnWidths();
    viewport()->update();
}

void DirTreeView::clearAncestorHighlight()
{
    if (QAbstractItemModel* m = model()) {
        const bool blocked = m->blockSignals(true);
        for (const QModelIndex& cell : std::as_const(boldIndexes))
            m->setData(cell, QFont(), Qt::FontRole);
        m->blockSignals(blocked);
        forgetColumnWidths();
        viewport()->update();
    }
    boldIndexes.clear();
}

bool DirTreeView::selectIndex(const QModelIndex& index)
{
    if (!index.isValid() || !selectionModel())
        return false;
    const bool wasAnimated = isAnimated();
    setAnimated(false);
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index, QAbstractItemView::EnsureVisible);
    setAnimated(wasAnimated);
    return true;
}

void DirTreeView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Down && selectionModel() && !selectionModel()->hasSelection() && model()) {
        const QModelIndex first = model()->index(0, 0, rootIndex());
        if (first.isValid()) {
            setCurrentIndex(first);
            event->accept();
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

void DirTreeView::wheelEvent(QWheelEvent* event)
{
    if (wheelDeltaHorizontal(event) != 0) {
        scrollBarByWheelHorizontal(horizontalScrollBar(), event);
        event->accept();
        return;
    }
    if (event->modifiers() & Qt::AltModifier) {
        scrollBarByWheelVertical(verticalScrollBar(), event);
        event->accept();
        return;
    }
    QTreeView::wheelEvent(event);
}

void DirTreeView::showEvent(QShowEvent* event)
{
    setFocus();
    QTreeView::showEvent(event);
}

// QTreeView lays out and repaints resized columns from a zero timer, which fires after the first paint: the fit
// before that paint resizes every column, and the first paint already draws them at their new widths. Before it
// nothing is on screen at the old widths, and the header's geometry change lays the view out by itself.
void DirTreeView::columnResized(int column, int oldSize, int newSize)
{
    if (viewportPainted)
        QTreeView::columnResized(column, oldSize, newSize);
}

void DirTreeView::paintEvent(QPaintEvent* event)
{
    viewportPainted = true;
    QTreeView::paintEvent(event);
    if (model() && model()->rowCount(rootIndex()) > 0) {
        noteListingPainted();
        emit sigRowsPainted();
    }
}

void DirTreeView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        forgetColumnWidths();
        forgetItemSizes();
    }
    QTreeView::changeEvent(event);
}

void DirTreeView::doItemsLayout()
{
    // Rows shown or hidden without a signal (hidden rows) come with a new layout.
    walkedRows.forget();
    QTreeView::doItemsLayout();
    // QTreeView lays the header out last, which asks for its fit again.
    if (!viewportPainted)
        header()->length();
}

// The rows' layout and the header's fit to them wait for zero timers, which fire after the first paint: the paint
// lays the rows out itself and, asking the header where the row under the pointer is, has it fit its sections and
// repaint in a frame of its own. Run here before the first paint, when the view lays itself out, both are in place
// for it, and the header is drawn once.
void DirTreeView::updateGeometries()
{
    QTreeView::updateGeometries();
    if (!viewportPainted) {
        executeDelayedItemsLayout();
        header()->length();
    }
}

int DirTreeView::sizeHintForColumn(int column) const
{
    return columnFit.sizeHintForColumn(column);
}

bool DirTreeView::showsWholeTexts(int column) const
{
    return columnFit.showsWholeTexts(column);
}

void DirTreeView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // Icons replaced by others of their sizes change no height and no width, only pixels. Qt's own handling walks
    // every row of the range for its heights and its rectangle: 100,000 rows of a folder's icon pass stalled the
    // window 11 ms. Assistive tools are told of the change as Qt tells them.
    if (!QAccessible::isActive() && columnFit.iconChangeKeepsWidths(roles)) {
        viewport()->update();
        return;
    }
    QTreeView::dataChanged(topLeft, bottomRight, roles);
}

void DirTreeView::forgetItemSizes()
{
    columnFit.forgetIconSizes();
    textSizes->forget();
    if (nameDelegate)
        nameDelegate->forgetSizes();
}

void DirTreeView::forgetColumnWidths() const
{
    columnFit.forgetWidths();
    walkedRows.forget();
}

void DirTreeView::updateDPR(double dpr)
{
    forgetColumnWidths();
    forgetItemSizes();
    header()->setMinimumSectionSize(int(135 * dpr));
    setIndentation(int(22 * dpr));
    scheduleDelayedItemsLayout();
    QTimer::singleShot(0, this, [this] { scheduleDelayedItemsLayout(); });
}

void DirTreeView::updateTheme(int)
{
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Base, app_theme::getColor(2));
    setPalette(pal);
}
