#include "viewers/dirs/dirtreecolumnfit.h"

#include "viewers/dirs/dirgallerydelegate.h"
#include "viewers/dirs/dirtreerows.h"
#include "viewers/dirs/dirtreeview.h"
#include "viewers/dirs/treemodel.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <array>
#include <vector>

namespace {
constexpr size_t kMaxGroups = 64;
using RowWalk = DirTreeRows::RowWalk;
using WalkedRow = DirTreeRows::WalkedRow;
} // namespace

DirTreeColumnFit::DirTreeColumnFit(DirTreeView* tree, const DirTreeRows* walker) : tree(tree), walker(walker) {}

DirTreeColumnFit::~DirTreeColumnFit() = default;

int DirTreeColumnFit::sizeHintForColumn(int column) const
{
    // The width holds while the same rows are measured: a window's layout passes at other heights, or its
    // scroll bars coming and going, measure the same rows again.
    const MeasuredRows rows = measuredRows();
    if (const auto it = measuredWidths.constFind(column); it != measuredWidths.cend() && it->rows == rows)
        return it->width;
    int width = measureColumn(column);
    if (width == -2)
        width = tree->QTreeView::sizeHintForColumn(column);
    if (width >= 0) // -1: nothing laid out yet
        measuredWidths.insert(column, {rows, width});
    return width;
}

// A column fitted to all of the rows and at least as wide as that fit shows each of its texts whole: the style need
// not measure the texts as wide as their column (most of them, in a listing of names alike) to learn that they need
// no elision. Asked while painting, after the paint laid the rows out and fitted the columns.
bool DirTreeColumnFit::showsWholeTexts(int column) const
{
    const MeasuredRows rows = measuredRows();
    const auto it = measuredWidths.constFind(column);
    return rows.count > 0 && rows.first == 0 && rows.last == rows.count - 1 && it != measuredWidths.cend() &&
           it->rows == rows && tree->header()->sectionSize(column) >= it->width;
}

// The rows QTreeView::sizeHintForColumn measures beyond the header's precision, as Qt 6.4.2 picks them
// (qtreeview.cpp): the rows in sight from the first, then one below and one above in turn (the last one in sight
// once more), skipping spanned rows, until it has as many as the precision; with nothing in sight or the last row in
// sight, the last rows. Kept equal to it by tst_dirwidgets' treeColumnWidthsMatchTheStandardMeasure, which compares
// the widths with QTreeView's own at many heights and positions: the widths kept between layout passes stand only
// while Qt would measure the same rows.
template <class Spanning, class Visit>
void DirTreeColumnFit::forEachRowQtMeasures(int n, int precision, int start, int end, const Spanning& spanning,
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

std::pair<int, int> DirTreeColumnFit::rowsInSight(int count, int rowHeight) const
{
    const int value = tree->verticalScrollBar()->value();
    int start = -1;
    int offset = 0;
    if (tree->verticalScrollMode() == QAbstractItemView::ScrollPerItem) {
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
            if (y > tree->viewport()->height()) {
                end = i;
                break;
            }
        }
    }
    return {start, end};
}

DirTreeColumnFit::MeasuredRows DirTreeColumnFit::measuredRows() const
{
    const MeasuredRows unknown{tree->verticalScrollBar()->value(), tree->viewport()->height(), -1};
    QAbstractItemModel* m = tree->model();
    const int precision = tree->header()->resizeContentsPrecision();
    if (!m || precision == 0)
        return unknown;
    const QModelIndex root = tree->rootIndex();
    int n = 0;
    if (walker->noneExpanded()) {
        n = m->rowCount(root);
    } else {
        const RowWalk& walk = walker->walk();
        if (!walk.complete)
            return unknown;
        n = walk.total;
    }
    if (precision < 0 || n <= precision)
        return {0, n - 1, n};
    if (!tree->uniformRowHeights())
        return unknown;
    const int rowHeight = walker->firstRowHeight();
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

// QTreeView::sizeHintForColumn, the same rows measured: all of them while they are no more than the header's
// precision, else that many around the rows in sight, as Qt picks them. The widest cell decides, and cells alike but
// for their texts (same icon, mark, font and depth) are as wide as their texts' order says: such cells are grouped,
// each text's width estimated from cached advances (see NameWidthScan), and only the texts that can be the widest of
// their group are measured, one for each estimate. A thousand names of one kind cost a few measurements instead of a
// thousand.
int DirTreeColumnFit::measureColumn(int column) const
{
    QAbstractItemModel* m = tree->model();
    const int precision = tree->header()->resizeContentsPrecision();
    if (!m || precision == 0)
        return -2;
    tree->executeDelayedItemsLayout();
    const RowWalk& walk = walker->walk();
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
    tree->ensurePolished();

    const auto spanning = [&](int i) {
        return tree->isFirstColumnSpanned(row(i).index.row(), row(i).index.parent());
    };
    QList<int> chosen;
    if (precision < 0 || n <= precision) {
        for (int i = 0; i < n; ++i) {
            if (!spanning(i))
                chosen.append(i);
        }
    } else {
        if (!tree->uniformRowHeights())
            return -2;
        const int rowHeight = walker->firstRowHeight();
        if (rowHeight <= 0)
            return -2;
        auto [start, end] = rowsInSight(n, rowHeight);
        forEachRowQtMeasures(n, precision, start, end, spanning, [&chosen](int i) { chosen.append(i); });
    }

    QStyleOptionViewItem option;
    tree->initViewItemOption(&option);
    const int treeColumn = tree->treePosition() < 0 ? tree->header()->logicalIndex(0) : tree->treePosition();
    const auto indentOf = [&](int i) {
        return column == treeColumn ? (row(i).level + (tree->rootIsDecorated() ? 1 : 0)) * tree->indentation() : 0;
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
        width = qMax(width, tree->itemDelegateForIndex(index)->sizeHint(option, index).width() + indentOf(i));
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

bool DirTreeColumnFit::iconChangeKeepsWidths(const QList<int>& roles) const
{
    const auto* m = qobject_cast<const TreeModel*>(tree->model());
    if (!m || roles != QList<int>{Qt::DecorationRole} || m->iconsBeingReplaced().empty())
        return false;
    // The size the delegates lay an icon out at (QStyledItemDelegate: the icon's actual size within the view's).
    const int side = tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree);
    const QSize extent = tree->iconSize().isValid() ? tree->iconSize() : QSize(side, side);
    const auto sizeOf = [&](const QIcon& icon) {
        const auto it = iconSizes.constFind(icon.cacheKey());
        return it != iconSizes.cend() ? *it : *iconSizes.insert(icon.cacheKey(), icon.actualSize(extent));
    };
    return std::all_of(m->iconsBeingReplaced().cbegin(), m->iconsBeingReplaced().cend(),
                       [&](const auto& pair) { return sizeOf(pair.first) == sizeOf(pair.second); });
}
