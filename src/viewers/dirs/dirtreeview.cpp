#include "viewers/dirs/dirtreeview.h"

#include "uikit/themes/apptheme.h"
#include "viewers/dirs/dirgallerydelegate.h"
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
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <array>
#include <vector>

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
        if (!tree->iconChangeKeepsWidths(roles))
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
    // Counted up only: a folder collapsed again, or all of them at once, leaves the count above the truth, which only
    // costs measurements.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        ++expandedSeen;
        if (!expandedRows.contains(index))
            expandedRows.append(index);
        forgetColumnWidths();
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        expandedRows.removeAll(index);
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
    expandedSeen = 0;
    expandedRows.clear();
    if (model) {
        const auto forget = [this] { forgetColumnWidths(); };
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                    if (!iconChangeKeepsWidths(roles))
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

// A column fitted to all of the rows and at least as wide as that fit shows each of its texts whole: the style need
// not measure the texts as wide as their column (most of them, in a listing of names alike) to learn that they need
// no elision. Asked while painting, after the paint laid the rows out and fitted the columns.
bool DirTreeView::showsWholeTexts(int column) const
{
    const MeasuredRows rows = measuredRows();
    const auto it = measuredWidths.constFind(column);
    return rows.count > 0 && rows.first == 0 && rows.last == rows.count - 1 && it != measuredWidths.cend() &&
           it->rows == rows && header()->sectionSize(column) >= it->width;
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
    rowWalk = RowWalk();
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
    // The width holds while the same rows are measured: a window's layout passes at other heights, or its
    // scroll bars coming and going, measure the same rows again.
    const MeasuredRows rows = measuredRows();
    if (const auto it = measuredWidths.constFind(column); it != measuredWidths.cend() && it->rows == rows)
        return it->width;
    int width = measureColumn(column);
    if (width == -2)
        width = QTreeView::sizeHintForColumn(column);
    if (width >= 0) // -1: nothing laid out yet
        measuredWidths.insert(column, {rows, width});
    return width;
}

namespace {
// Beyond this many rows in sight the rows are not walked here: Qt's own measurement of up to its precision's rows
// around those in sight is left to it.
constexpr int kWalkedRowsLimit = 8192;
// More folders expanded than this: their rows are left to Qt's own walk.
constexpr qsizetype kMaxWalkedExpansions = 512;
constexpr size_t kMaxGroups = 64;
} // namespace

// The rows QTreeView::sizeHintForColumn measures beyond the header's precision, as Qt 6.4.2 picks them
// (qtreeview.cpp): the rows in sight from the first, then one below and one above in turn (the last one in sight
// once more), skipping spanned rows, until it has as many as the precision; with nothing in sight or the last row in
// sight, the last rows. Kept equal to it by tst_dirwidgets' treeColumnWidthsMatchTheStandardMeasure, which compares
// the widths with QTreeView's own at many heights and positions: the widths kept between layout passes stand only
// while Qt would measure the same rows.
template <class Spanning, class Visit>
void DirTreeView::forEachRowQtMeasures(int n, int precision, int start, int end, const Spanning& spanning,
                                       const Visit& visit)
{
    if (start < 0 || end < 0 || end == n - 1) {
        end = n - 1;
        start = qMax(0, end - precision);
    }
    int processed = 0;
    for (int i = start; i <= end; ++i) {
        if (spanning(i))
            continue;
        visit(i);
        if (++processed == precision)
            return;
    }
    --end;
    const int bottom = n - 1;
    while (processed != precision && (start > 0 || end < bottom)) {
        int i = -1;
        if ((processed % 2 && start > 0) || end == bottom) {
            while (start > 0) {
                --start;
                if (!spanning(start)) {
                    i = start;
                    break;
                }
            }
        } else {
            while (end < bottom) {
                ++end;
                if (!spanning(end)) {
                    i = end;
                    break;
                }
            }
        }
        if (i < 0)
            continue;
        visit(i);
        ++processed;
    }
}

std::pair<int, int> DirTreeView::rowsInSight(int count, int rowHeight) const
{
    const int value = verticalScrollBar()->value();
    int start = -1;
    int offset = 0;
    if (verticalScrollMode() == QAbstractItemView::ScrollPerItem) {
        start = value < count ? value : -1;
    } else {
        offset = -(value % rowHeight);
        start = value / rowHeight;
        if (start >= count)
            start = -1;
    }
    int end = -1;
    if (start >= 0) {
        end = count - 1;
        int y = -offset;
        for (int i = start; i < count; ++i) {
            y += rowHeight;
            if (y > viewport()->height()) {
                end = i;
                break;
            }
        }
    }
    return {start, end};
}

DirTreeView::MeasuredRows DirTreeView::measuredRows() const
{
    const MeasuredRows unknown{verticalScrollBar()->value(), viewport()->height(), -1};
    QAbstractItemModel* m = model();
    const int precision = header()->resizeContentsPrecision();
    if (!m || precision == 0)
        return unknown;
    const QModelIndex root = rootIndex();
    int n = 0;
    if (expandedSeen == 0) {
        n = m->rowCount(root);
    } else {
        const RowWalk& walk = walkRows();
        if (!walk.complete)
            return unknown;
        n = walk.total;
    }
    if (precision < 0 || n <= precision)
        return {0, n - 1, n};
    if (!uniformRowHeights())
        return unknown;
    const int rowHeight = firstRowHeight();
    if (rowHeight <= 0)
        return unknown;
    auto [start, end] = rowsInSight(n, rowHeight);
    MeasuredRows rows{n, -1, n};
    forEachRowQtMeasures(
        n, precision, start, end, [](int) { return false; },
        [&rows](int i) {
            rows.first = qMin(rows.first, i);
            rows.last = qMax(rows.last, i);
        });
    return rows;
}

const DirTreeView::RowWalk& DirTreeView::walkRows() const
{
    if (rowWalk.done)
        return rowWalk;
    rowWalk.done = true;
    rowWalk.complete = false;
    rowWalk.total = 0;
    rowWalk.runs.clear();
    QAbstractItemModel* m = model();
    if (!m || expandedRows.size() > kMaxWalkedExpansions)
        return rowWalk;
    // The folders expanded in sight of their parents, as the view has them now.
    QList<QModelIndex> expanded;
    for (const QPersistentModelIndex& e : expandedRows) {
        if (e.isValid() && e.model() == m && isExpanded(e))
            expanded.append(e);
    }
    QList<WalkedRun>& runs = rowWalk.runs;
    int position = 0;
    bool hidden = false;
    const auto walk = [&](const QModelIndex& parent, int level, auto&& self) -> void {
        const int count = m->rowCount(parent);
        QList<int> open;
        for (const QModelIndex& e : std::as_const(expanded)) {
            if (e.parent() == parent && e.row() < count)
                open.append(e.row());
        }
        std::sort(open.begin(), open.end());
        open.append(count);
        int from = 0;
        for (int row : std::as_const(open)) {
            const int to = std::min(row + 1, count);
            if (to > from) {
                runs.append({parent, from, to - from, level, position});
                position += to - from;
            }
            if (row < count)
                self(m->index(row, 0, parent), level + 1, self);
            from = to;
        }
    };
    walk(rootIndex(), 0, walk);
    rowWalk.total = position;
    // Rows hidden in the view are not in sight; they are looked for while that costs little (nothing here hides
    // rows, and a look is a step per row), else left to Qt's own walk.
    for (qsizetype r = 0; r < runs.size() && position <= kWalkedRowsLimit && !hidden; ++r) {
        for (int i = 0; i < runs.at(r).count && !hidden; ++i)
            hidden = isRowHidden(runs.at(r).firstRow + i, runs.at(r).parent);
    }
    rowWalk.complete = !hidden;
    if (hidden)
        runs = {};
    return rowWalk;
}

DirTreeView::WalkedRow DirTreeView::RowWalk::rowAt(const QAbstractItemModel* m, int position) const
{
    const auto after = std::upper_bound(runs.cbegin(), runs.cend(), position,
                                         [](int p, const WalkedRun& run) { return p < run.position; });
    const WalkedRun& run = *(after - 1);
    return {m->index(run.firstRow + position - run.position, 0, run.parent), run.level};
}

int DirTreeView::firstRowHeight() const
{
    if (rowWalk.rowHeight < 0) {
        QAbstractItemModel* m = model();
        if (!m)
            return 0;
        // Kept with the walk (its end forgets it too), unless nothing was laid out yet.
        const int height = indexRowSizeHint(m->index(0, 0, rootIndex()));
        if (height <= 0)
            return height;
        rowWalk.rowHeight = height;
    }
    return rowWalk.rowHeight;
}

// QTreeView::sizeHintForColumn, the same rows measured: all of them while they are no more than the header's
// precision, else that many around the rows in sight, as Qt picks them. The widest cell decides, and cells alike but
// for their texts (same icon, mark, font and depth) are as wide as their texts' order says: such cells are grouped,
// each text's width estimated from cached advances (see NameWidthScan), and only the texts that can be the widest of
// their group are measured, one for each estimate. A thousand names of one kind cost a few measurements instead of a
// thousand.
int DirTreeView::measureColumn(int column) const
{
    QAbstractItemModel* m = model();
    const int precision = header()->resizeContentsPrecision();
    if (!m || precision == 0)
        return -2;
    const_cast<DirTreeView*>(this)->executeDelayedItemsLayout();
    const RowWalk& walk = walkRows();
    if (!walk.complete)
        return -2;
    // A copy (shared, not copied): a measurement below may lay the rows out again, which forgets the walk.
    const RowWalk walked = walk;
    const int n = walked.total;
    // The chosen rows, each looked up once.
    QHash<int, WalkedRow> looked;
    const auto row = [&](int i) -> WalkedRow {
        auto it = looked.find(i);
        if (it == looked.end())
            it = looked.insert(i, walked.rowAt(m, i));
        return *it;
    };
    if (n == 0)
        return -1;
    ensurePolished();

    const auto spanning = [&](int i) {
        return isFirstColumnSpanned(row(i).index.row(), row(i).index.parent());
    };
    QList<int> chosen;
    if (precision < 0 || n <= precision) {
        for (int i = 0; i < n; ++i) {
            if (!spanning(i))
                chosen.append(i);
        }
    } else {
        if (!uniformRowHeights())
            return -2;
        const int rowHeight = firstRowHeight();
        if (rowHeight <= 0)
            return -2;
        auto [start, end] = rowsInSight(n, rowHeight);
        forEachRowQtMeasures(n, precision, start, end, spanning, [&chosen](int i) { chosen.append(i); });
    }

    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int treeColumn = treePosition() < 0 ? header()->logicalIndex(0) : treePosition();
    const auto indentOf = [&](int i) {
        return column == treeColumn ? (row(i).level + (rootIsDecorated() ? 1 : 0)) * indentation() : 0;
    };
    struct Group {
        qint64 icon;
        int mark;
        int indent;
        float widest;
        QList<std::pair<float, int>> rows; // estimate, position
    };
    // A few kinds of cells in a listing: a list searched from the last one found beats hashing.
    std::vector<Group> groups;
    size_t lastGroup = 0;
    if (!widthScan || widthScanFont != option.font) {
        widthScan = std::make_unique<NameWidthScan>(option.font, 0);
        widthScanFont = option.font;
    }
    NameWidthScan& scan = *widthScan;
    int width = 0;
    const auto measure = [&](int i) {
        const QModelIndex index = row(i).index.siblingAtColumn(column);
        width = qMax(width, itemDelegateForIndex(index)->sizeHint(option, index).width() + indentOf(i));
    };
    // The listing's own model gives no sizes or check marks of its cells, and its cells are read from their nodes.
    const auto* treeModel = qobject_cast<const TreeModel*>(m);
    // A cell alike others but for its text; false: measured as it is.
    const auto readCell = [&](const QModelIndex& index, TreeModel::FitCell& cell) {
        if (treeModel)
            return treeModel->fitCell(index, cell);
        const QVariant decoration = index.data(Qt::DecorationRole);
        if (index.data(Qt::FontRole).isValid() || index.data(Qt::SizeHintRole).isValid() ||
            index.data(Qt::CheckStateRole).isValid() ||
            (decoration.isValid() && decoration.userType() != QMetaType::QIcon))
            return false;
        cell.text = index.data(Qt::DisplayRole).toString();
        cell.iconKey = decoration.isValid() ? qvariant_cast<QIcon>(decoration).cacheKey() : 0;
        cell.gitMark = index.data(TreeModelRole::GitStatus).toInt();
        return true;
    };
    TreeModel::FitCell cell;
    // The later columns repeat a few texts (sizes, types, dates) over all the rows: the last ones estimated are kept.
    constexpr size_t kRecentTexts = 8;
    std::array<std::pair<QString, float>, kRecentTexts> recent;
    size_t nextRecent = 0;
    const auto estimateOf = [&](const QString& text) {
        for (const auto& [known, value] : recent) {
            if (known.size() == text.size() && !known.isNull() && known == text)
                return value;
        }
        const float value = scan.estimate(text);
        recent[nextRecent] = {text, value};
        nextRecent = (nextRecent + 1) % kRecentTexts;
        return value;
    };
    for (int i : std::as_const(chosen)) {
        const QModelIndex index = row(i).index.siblingAtColumn(column);
        if (!readCell(index, cell)) {
            measure(i);
            continue;
        }
        const float estimate = estimateOf(cell.text);
        if (estimate < 0) {
            measure(i);
            continue;
        }
        const qint64 icon = cell.iconKey;
        const int mark = cell.gitMark;
        const int indent = indentOf(i);
        const auto same = [&](const Group& g) { return g.icon == icon && g.mark == mark && g.indent == indent; };
        if (lastGroup >= groups.size() || !same(groups[lastGroup])) {
            lastGroup = size_t(std::find_if(groups.begin(), groups.end(), same) - groups.begin());
            if (lastGroup == groups.size()) {
                // Cells of very many kinds (an icon per file) are measured as they come.
                if (groups.size() >= kMaxGroups) {
                    lastGroup = 0;
                    measure(i);
                    continue;
                }
                groups.push_back({icon, mark, indent, -1, {}});
            }
        }
        Group& g = groups[lastGroup];
        g.widest = qMax(g.widest, estimate);
        g.rows.append({estimate, i});
    }
    // Estimates hold to far less than a pixel; what lies within two of the widest is measured.
    constexpr float kMargin = 2.0f;
    for (const Group& g : std::as_const(groups)) {
        QList<float> measured;
        for (const auto& [estimate, i] : g.rows) {
            if (estimate < g.widest - kMargin || measured.contains(estimate))
                continue;
            measured.append(estimate);
            measure(i);
        }
    }
    return width;
}

void DirTreeView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // Icons replaced by others of their sizes change no height and no width, only pixels. Qt's own handling walks
    // every row of the range for its heights and its rectangle: 100,000 rows of a folder's icon pass stalled the
    // window 11 ms. Assistive tools are told of the change as Qt tells them.
    if (!QAccessible::isActive() && iconChangeKeepsWidths(roles)) {
        viewport()->update();
        return;
    }
    QTreeView::dataChanged(topLeft, bottomRight, roles);
}

bool DirTreeView::iconChangeKeepsWidths(const QList<int>& roles) const
{
    const auto* m = qobject_cast<const TreeModel*>(model());
    if (!m || roles != QList<int>{Qt::DecorationRole} || m->iconsBeingReplaced().empty())
        return false;
    // The size the delegates lay an icon out at (QStyledItemDelegate: the icon's actual size within the view's).
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const QSize extent = iconSize().isValid() ? iconSize() : QSize(side, side);
    const auto sizeOf = [&](const QIcon& icon) {
        const auto it = iconSizes.constFind(icon.cacheKey());
        return it != iconSizes.cend() ? *it : *iconSizes.insert(icon.cacheKey(), icon.actualSize(extent));
    };
    return std::all_of(m->iconsBeingReplaced().cbegin(), m->iconsBeingReplaced().cend(),
                       [&](const auto& pair) { return sizeOf(pair.first) == sizeOf(pair.second); });
}

void DirTreeView::forgetItemSizes()
{
    iconSizes.clear();
    textSizes->forget();
    if (nameDelegate)
        nameDelegate->forgetSizes();
}

void DirTreeView::forgetColumnWidths() const
{
    measuredWidths.clear();
    rowWalk = RowWalk();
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
