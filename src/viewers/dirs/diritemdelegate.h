#pragma once

// Paints the rows of the tree and column views: a row with a git status gets a narrow badge column with the status
// letter at its right edge; every other row is painted exactly as the standard delegate paints it.

#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>

#include <optional>

// Sizes the standard measure gave, by what they depend on: the text, the column (its alignment), the cell's font or
// else the view's, the icon, the git mark and the pixel ratio. Header fits ask for the same cells again and again,
// and the later columns repeat a few texts over thousands of rows. Bounded; emptied when the style changes.
class ItemSizeCache {
public:
    // The key of a cell; empty when the cell has a size or a check box of its own and is measured as it is.
    QString keyOf(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    const QSize* find(const QString& key) const;
    void insert(const QString& key, QSize size);
    void clear() { m_sizes.clear(); }

private:
    static constexpr qsizetype kMaxEntries = 8192;
    const QString& fontKey(const QFont& font) const;

    QHash<QString, QSize> m_sizes;
    mutable std::optional<QFont> m_keyedFont;
    mutable QString m_fontKey;
};

class DirItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit DirItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void forgetSizes() { m_sizes.clear(); }

    static int gitStatusOf(const QModelIndex& index);
    static int badgeWidth(const QWidget* widget);
    static int badgeFontPixelSize(const QWidget* widget);

private:
    mutable ItemSizeCache m_sizes;
};
