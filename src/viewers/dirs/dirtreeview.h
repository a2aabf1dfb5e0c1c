#pragma once

// The tree view of the folder and archive browser: the node tree with its columns, the path of the selected item
// and of a double-clicked file, bold marks on the folders above the selection, Down selecting the first row of a
// view without selection, and the shared wheel rules (Shift or a horizontal wheel scrolls sideways).

#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QPersistentModelIndex>
#include <QTreeView>

#include <memory>

class DirItemDelegate;
class NameWidthScan;
class TextSizeCache;
class TreeModel;
struct Node;

class DirTreeView : public QTreeView {
    Q_OBJECT

public:
    explicit DirTreeView(QWidget* parent = nullptr);
    ~DirTreeView() override;

    void setModel(TreeModel* model);
    void updateDPR(double dpr);
    void updateTheme(int theme);
    bool selectIndex(const QModelIndex& index);
    Node* currentNode() const;
    QString currentPath() const;
    void highlightAncestors();
    void clearAncestorHighlight();
    const QList<QModelIndex>& boldMarks() const { return boldIndexes; }
    // What the header's fit to the contents measures: Qt asks again for every column at each geometry update (four
    // times before a large listing's first paint), and each answer measures up to a thousand rows. An answer stands
    // until the rows, their texts or the fonts change, or (for more rows than Qt measures) the view's height or the
    // scroll position.
    int sizeHintForColumn(int column) const override;
    // True when the column is at least as wide as its fit to all of the rows, so that every text in it fits whole.
    bool showsWholeTexts(int column) const;

signals:
    void sigSelectionChanged(const QString& path);
    // After each paint that drew rows.
    void sigRowsPainted();
    void sigItemDClicked(const QString& path);

protected slots:
    // Shadows QTreeView's slot of the same name, which its header's sectionResized reaches by name.
    void columnResized(int column, int oldSize, int newSize);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void doItemsLayout() override;
    void updateGeometries() override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    using QTreeView::setModel;
    void onSelection(const QItemSelection& selected);
    void onDoubleClicked(const QModelIndex& index);

    void forgetColumnWidths() const;
    bool viewportPainted = false;
    // True while the model replaces icons by others of the sizes they had, at this view's icon size: no width can
    // change, so neither the measurements kept nor the header's fit need to be redone.
    bool iconChangeKeepsWidths(const QList<int>& roles) const;
    friend class DirTreeHeader;
    void forgetItemSizes();
    // QTreeView::sizeHintForColumn measured here; -2 where it is left to Qt.
    int measureColumn(int column) const;

    QList<QModelIndex> boldIndexes;
    // The rows a column's measurement covers: first and last in sight order, and how many are in sight; where they
    // are not known, the scroll position and the viewport's height stand for them (count -1).
    struct MeasuredRows {
        int first = 0;
        int last = 0;
        int count = 0;
        bool operator==(const MeasuredRows&) const = default;
    };
    MeasuredRows measuredRows() const;
    // The rows in sight order as the view lays them out, with their depths: walked once while the rows, their
    // expansion and the fonts stay (each geometry update asks every column, each asking walked a thousand rows).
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
        bool complete = false; // false: the rows could not be walked (see walkRows)
        int rowHeight = -1;    // of the first row, once asked
        int total = 0;
        QList<WalkedRun> runs;
        // The row at a position in sight order, below `total`.
        WalkedRow rowAt(const QAbstractItemModel* m, int position) const;
    };
    const RowWalk& walkRows() const;
    int firstRowHeight() const;
    // The first row in sight and the last one reaching into the viewport among `count` rows of one height, as Qt
    // finds them; -1 for none.
    std::pair<int, int> rowsInSight(int count, int rowHeight) const;
    // Visits, in Qt's order, the positions among `n` rows that QTreeView measures beyond `precision` rows, given the
    // first and last in sight.
    // A template: asked for every cell painted, it walks up to `precision` rows each time.
    template <class Spanning, class Visit>
    static void forEachRowQtMeasures(int n, int precision, int start, int end, const Spanning& spanning,
                                     const Visit& visit);
    struct MeasuredWidth {
        MeasuredRows rows;
        int width;
    };
    mutable QHash<int, MeasuredWidth> measuredWidths;
    mutable RowWalk rowWalk;
    // The advances the measurement estimates with, for the font they were read in.
    mutable std::unique_ptr<NameWidthScan> widthScan;
    mutable QFont widthScanFont;
    // Icons' sizes at the view's icon size, by cache key.
    mutable QHash<qint64, QSize> iconSizes;
    TextSizeCache* textSizes = nullptr;
    QPointer<DirItemDelegate> nameDelegate;
    int expandedSeen = 0; // folders expanded since the model was set
    // The folders expanded, as the view's signals told them (some may have been collapsed since without a signal:
    // each is checked with the view before it counts).
    QList<QPersistentModelIndex> expandedRows;
};
