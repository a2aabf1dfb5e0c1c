#pragma once

// The folder tree's fit of its columns to the rows: the widths QTreeView::sizeHintForColumn gives, over the same
// rows, measured with cells alike grouped and kept while the same rows are measured; whether a column shows its
// texts whole; and whether icons being replaced keep every width.

#include <QFont>
#include <QHash>
#include <QList>
#include <QSize>

#include <memory>
#include <utility>

class DirTreeRows;
class DirTreeView;
class NameWidthScan;

class DirTreeColumnFit {
public:
    DirTreeColumnFit(DirTreeView* tree, const DirTreeRows* walker);
    ~DirTreeColumnFit();

    // The tree's sizeHintForColumn and showsWholeTexts (see there).
    int sizeHintForColumn(int column) const;
    bool showsWholeTexts(int column) const;
    // True while the model replaces icons by others of the sizes they had, at the view's icon size: no width can
    // change, so neither the measurements kept nor the header's fit need to be redone.
    bool iconChangeKeepsWidths(const QList<int>& roles) const;
    void forgetWidths() const { measuredWidths.clear(); }
    void forgetIconSizes() { iconSizes.clear(); }

private:
    // QTreeView::sizeHintForColumn measured here; -2 where it is left to Qt.
    int measureColumn(int column) const;

    // The rows a column's measurement covers: first and last in sight order, and how many are in sight; where they
    // are not known, the scroll position and the viewport's height stand for them (count -1).
    struct MeasuredRows {
        int first = 0;
        int last = 0;
        int count = 0;
        bool operator==(const MeasuredRows&) const = default;
    };
    MeasuredRows measuredRows() const;
    // The first row in sight and the last one reaching into the viewport among `count` rows of one height, as Qt
    // finds them; -1 for none.
    std::pair<int, int> rowsInSight(int count, int rowHeight) const;
    // Visits, in Qt's order, the positions among `n` rows that QTreeView measures beyond `precision` rows, given the
    // first and last in sight.
    // A template: asked for every cell painted, it walks up to `precision` rows each time.
    template <class Spanning, class Visit>
    static void forEachRowQtMeasures(int n, int precision, int start, int end, const Spanning& spanning,
                                     const Visit& visit);

    DirTreeView* tree;
    const DirTreeRows* walker;
    struct MeasuredWidth {
        MeasuredRows rows;
        int width;
    };
    mutable QHash<int, MeasuredWidth> measuredWidths;
    // The advances the measurement estimates with, for the font they were read in.
    mutable std::unique_ptr<NameWidthScan> widthScan;
    mutable QFont widthScanFont;
    // Icons' sizes at the view's icon size, by cache key.
    mutable QHash<qint64, QSize> iconSizes;
};
