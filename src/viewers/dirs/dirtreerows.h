#pragma once

// The rows of the folder tree in sight order as the view lays them out, with their depths, for the fit of its
// columns: walked once while the rows, their expansion and the fonts stay (each geometry update asks every column,
// each asking walked a thousand rows). The view tells it of the folders it expands and collapses.

#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>

class DirTreeView;
class QAbstractItemModel;

class DirTreeRows {
public:
    explicit DirTreeRows(const DirTreeView* tree);

    struct WalkedRow {
        QModelIndex index;
        int level;
    };
    // Rows one under another under one parent, from firstRow on, starting at `position` in sight order: a folder
    // expanded ends a run, its rows come in runs of their own, and the rows after it in the next. A folder of 100,000
    // files is one run, walked without a step per row.
    struct WalkedRun {
        QModelIndex parent;
        int firstRow;
        int count;
        int level;
        int position;
    };
    struct RowWalk {
        bool done = false;
        bool complete = false; // false: the rows could not be walked (see walk)
        int rowHeight = -1;    // of the first row, once asked
        int total = 0;
        QList<WalkedRun> runs;
        // The row at a position in sight order, below `total`.
        WalkedRow rowAt(const QAbstractItemModel* m, int position) const;
    };

    const RowWalk& walk() const;
    int firstRowHeight() const;
    // Rows shown, hidden, expanded or laid out again: the next asking walks them again.
    void forget() const { rowWalk = RowWalk(); }

    // A new model: nothing of it expanded yet.
    void reset();
    void noteExpanded(const QModelIndex& index);
    void noteCollapsed(const QModelIndex& index);
    // No folder expanded since the model was set: the rows are the root's.
    bool noneExpanded() const { return expandedSeen == 0; }

private:
    const DirTreeView* tree;
    mutable RowWalk rowWalk;
    int expandedSeen = 0; // folders expanded since the model was set
    // The folders expanded, as the view's signals told them (some may have been collapsed since without a signal:
    // each is checked with the view before it counts).
    QList<QPersistentModelIndex> expandedRows;
};
