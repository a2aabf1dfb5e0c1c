#pragma once
// One node tree as a Qt item model for the folder and archive views, with the name search and its dimming,
// per-node fonts, re-sorting that keeps persistent indexes, and the splicing of sub-folders read later.

#include "uikit/themes/apptheme.h"
#include "viewers/dirs/nodes.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QLocale>
#include <QSet>

#include <optional>
#include <utility>
#include <vector>

namespace TreeModelRole {
enum : int { Opacity = Qt::UserRole + 5000, Highlights = Qt::UserRole + 5001, GitStatus = Qt::UserRole + 6001 };
}

class TreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxMatches = 10000;

    explicit TreeModel(QObject* parent = nullptr);
    ~TreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    // Another column of the same row without finding the parent (which searches the grandparent's children).
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setRootNode(const NodeFolderPtr& root, const QList<std::pair<TreeModelCol, QString>>& columns);
    NodeFolderPtr rootNode() const { return root; }
    // The columns given with the root, in display order.
    const QList<std::pair<TreeModelCol, QString>>& headerColumns() const { return columns; }
    QModelIndex indexOfNode(const Node* node, int column) const;
    // What the header's fit needs of a cell, read from its node without a QVariant for each role: its text, its
    // icon's cache key (0 for none) and its git mark. False for a cell with a font of its own, or not of this model,
    // which the fit measures the general way.
    struct FitCell {
        QString text;
        qint64 iconKey = 0;
        int gitMark = 0;
    };
    bool fitCell(const QModelIndex& index, FitCell& cell) const;

    void search(const QString& text, bool caseSensitive);
    void clearSearch();
    qsizetype matchCount() const { return matchedNodes.size(); }
    Node* matchedNode(int i) const;

    void reorder(TreeModelCol column);
    void loadSubFolder(const NodeFolderPtr& subFolder);
    // Gives the root folder's files (with `wholeTree`, every file of the tree) the icons of their suffixes (lower
    // case, empty for none) and tells the views of the rows that changed.
    void setFileIcons(const QHash<QString, QIcon>& bySuffix, bool wholeTree = false);
    // While setFileIcons tells the views: each icon shown before with the one that replaces it, once per pair. A view
    // whose widths hang on its icons' sizes compares them instead of measuring every row again.
    const std::vector<std::pair<QIcon, QIcon>>& iconsBeingReplaced() const { return replacedIcons; }

signals:
    void sigSearchResultChanged(int count);

private:
    void matchNode(Node* node, const QString& text, Qt::CaseSensitivity cs, QList<FolderNode*>& queue);
    // Matches the search text against the names below `top`, breadth first, up to kMaxMatches in all.
    void matchBelow(FolderNode* top);
    void rebuildMatchList();
    void refreshSearchRoles(FolderNode* from = nullptr);
    static void collectSubtree(Node* node, QSet<Node*>& out);
    void searchSubtree(FolderNode* folder, const QSet<Node*>& removed);
    QString sizeText(quint64 value) const;
    // The cell's display text; none where the column shows nothing for the node.
    std::optional<QString> displayText(const Node* n, TreeModelCol key) const;

    QString searchText;
    bool caseSensitive = false;
    QList<Node*> matchedNodes;
    QHash<Node*, QList<app_theme::TextRange>> matchRanges;
    QHash<Node*, QFont> nodeFonts;
    NodeFolderPtr root;
    QIcon folderIcon;
    QIcon fileIcon;
    QString folderTypeText;
    QLocale locale;
    // Size texts by size: the views ask for each row's text again and again, and formatting costs more than a lookup.
    mutable QHash<quint64, QString> sizeTexts;
    QList<std::pair<TreeModelCol, QString>> columns;
    std::vector<std::pair<QIcon, QIcon>> replacedIcons;
};
