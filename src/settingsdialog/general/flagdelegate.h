#pragma once
// Paints a language-list row as its flag square (or a chevron for the "More languages" row) with a check badge on
// the chosen row, and shows the row's tooltip in the application's own tooltip window.

#include <QColor>
#include <QPixmap>
#include <QStyledItemDelegate>

class FlagDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    FlagDelegate(const QColor& glyphColor, double scale, QObject* parent = nullptr);

    void updateDPR(double scale);
    void updateTheme(int theme);
    double flagSize() const { return 39 * m_scale; }
    double scale() const { return m_scale; }
    const QPixmap& badge() const { return m_badge; }
    // The badge's square inside a cell whose top-left corner is `topLeft`.
    QRect badgeRect(const QPoint& topLeft) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    QPixmap m_badge;
    double m_scale = 1.0;
    QColor m_glyphColor;
};
