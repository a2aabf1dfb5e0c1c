#pragma once

// Paints the rows of the tree and column views: a row with a git status gets a narrow badge column with the status
// letter at its right edge; every other row is painted exactly as the standard delegate paints it.

#include <QStyledItemDelegate>

class DirItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit DirItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static int gitStatusOf(const QModelIndex& index);
    static int badgeWidth(const QWidget* widget);
    static int badgeFontPixelSize(const QWidget* widget);
};
