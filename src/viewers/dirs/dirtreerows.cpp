#include "viewers/dirs/dirtreerows.h"

#include "viewers/dirs/dirtreeview.h"

#include <algorithm>

namespace {
// Beyond this many rows in sight the rows are not walked here: Qt's own measurement of up to its precision's rows
// around those in sight is left to it.
constexpr int kWalkedRowsLimit = 8192;
// More folders expanded than this: their rows are left to Qt's own walk.
constexpr qsizetype kMaxWalkedExpansions = 512;
} // namespace

DirTreeRows::DirTreeRows(const DirTreeView* tree) : tree(tree) {}

void DirTreeRows::reset()
{
    expandedSeen = 0;
    expandedRows.clear();
}

// Counted up only: a folder collapsed again, or all of them at once, leaves the count above the truth, which only
// costs measurements.
void DirTreeRows::noteExpanded(const QModelIndex& index)
{
    ++expandedSeen;
    if (!expandedRows.contains(index))
        expandedRows.append(index);
}

void DirTreeRows::noteCollapsed(const QModelIndex& index)
{
    expandedRows.removeAll(index);
}

const DirTreeRows::RowWalk& DirTreeRows::walk() const
{
    if (rowWalk.done)
        return rowWalk;
    rowWalk.done = true;
    rowWalk.complete = false;
    rowWalk.total = 0;
    rowWalk.runs.clear();
    QAbstractItemModel* m = tree->model();
    if (!m || expandedRows.size() > kMaxWalkedExpansions)
        return rowWalk;
    // The folders expanded in sight of their parents, as the view has them now.
    QList<QModelIndex> expanded;
    for (const QPersistentModelIndex& e : expandedRows) {
        if (e.isValid() && e.model() == m && tree->isExpanded(e))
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
    walk(tree->rootIndex(), 0, walk);
    rowWalk.total = position;
    // Rows hidden in the view are not in sight; they are looked for while that costs little (nothing here hides
    // rows, and a look is a step per row), else left to Qt's own walk.
    for (qsizetype r = 0; r < runs.size() && position <= kWalkedRowsLimit && !hidden; ++r) {
        for (int i = 0; i < runs.at(r).count && !hidden; ++i)
            hidden = tree->isRowHidden(runs.at(r).firstRow + i, runs.at(r).parent);
    }
    rowWalk.complete = !hidden;
    if (hidden)
        runs = {};
    return rowWalk;
}

DirTreeRows::WalkedRow DirTreeRows::RowWalk::rowAt(const QAbstractItemModel* m, int position) const
{
    const auto after = std::upper_bound(runs.cbegin(), runs.cend(), position,
                                         [](int p, const WalkedRun& run) { return p < run.position; });
    const WalkedRun& run = *(after - 1);
    return {m->index(run.firstRow + position - run.position, 0, run.parent), run.level};
}

int DirTreeRows::firstRowHeight() const
{
    if (rowWalk.rowHeight < 0) {
        QAbstractItemModel* m = tree->model();
        if (!m)
            return 0;
        // Kept with the walk (its end forgets it too), unless nothing was laid out yet.
        const int height = tree->indexRowSizeHint(m->index(0, 0, tree->rootIndex()));
        if (height <= 0)
            return height;
        rowWalk.rowHeight = height;
    }
    return rowWalk.rowHeight;
}
