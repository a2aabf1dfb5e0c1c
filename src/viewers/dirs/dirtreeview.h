#pragma once

// The tree view of the folder and archive browser: the node tree with its columns, the path of the selected item
// and of a double-clicked file, bold marks on the folders above the selection, Down selecting the first row of a
// view without selection, and the shared wheel rules (Shift or a horizontal wheel scrolls sideways). Its columns
// are fitted to the rows by DirTreeColumnFit, over the rows DirTreeRows walks.

#include "viewers/dirs/dirtreecolumnfit.h"
#include "viewers/dirs/dirtreerows.h"

#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QTreeView>

class DirItemDelegate;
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
    // The rows measured and the fit to them reach into the view's layout (delayed layout, row heights, item options).
    friend class DirTreeColumnFit;
    friend class DirTreeRows;
    friend class DirTreeHeader;
    void forgetItemSizes();

    QList<QModelIndex> boldIndexes;
    DirTreeRows walkedRows{this};
    DirTreeColumnFit columnFit{this, &walkedRows};
    TextSizeCache* textSizes = nullptr;
    QPointer<DirItemDelegate> nameDelegate;
};
