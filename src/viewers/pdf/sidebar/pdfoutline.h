#pragma once
// The "Table of Contents" tree: always expanded, wrapped titles with their page numbers on the right; the parents
// of the selected entry are drawn bold and a click sends the entry's page.

#include "viewers/pdf/pdfrecords.h"

#include <QHash>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace PdfBookmarkRole {
// The outline tree's own role: the item is a parent of the selected entry.
inline constexpr int SelectedPathRole = 260;
} // namespace PdfBookmarkRole

class Delegate4Outline : public QStyledItemDelegate {
    Q_OBJECT
public:
    Delegate4Outline(int largestPage, QObject* parent = nullptr);
    ~Delegate4Outline() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void setDPR(double ratio);
    double dpr() const { return m_dpr; }
    const QString& pageLabel() const { return m_pageLabel; }
    double verticalPadding() const { return 7 * m_dpr; }
    double horizontalPadding() const { return 12 * m_dpr; }
    double scrollBarAllowance() const { return horizontalPadding() * 1.3; }
    QFont rowFont(const QWidget* view) const;
    double pageColumnWidth(const QWidget* view) const;
    // The bold title cut so that it takes no more lines at width than the normal-weight title.
    QString fitBoldTitle(const QString& title, int width, const QFont& normal) const;

private:
    int depthIndent(const QModelIndex& index, const QWidget* view) const;

    double m_dpr = 1.0;
    QString m_pageLabel;
    mutable QHash<QString, QString> m_titleCache;
};

class PDFOutline : public QTreeView {
    Q_OBJECT
public:
    explicit PDFOutline(QWidget* parent = nullptr);
    ~PDFOutline() override;

    void setBookmarks(const QList<PdfBookmarkNode>& bookmarks);
    static QStandardItem* makeItem(const PdfBookmarkNode& node, int depth = 0);
    void updateDPR(double ratio);
    void updateTheme();
    void syncCurPage(int page);
    void setScrollRatio(double ratio) { m_scrollRatio = ratio; }
    QStandardItemModel* itemModel() const { return m_model; }
    const QList<QStandardItem*>& boldItems() const { return m_boldItems; }

signals:
    void sigNewPageClicked(int page_num);

protected:
    void showEvent(QShowEvent* event) override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

private:
    void onSelectionChanged();
    void clearSelectedPath();
    void markSelectedPath(const QModelIndex& selected);

    QList<QStandardItem*> m_boldItems;
    QStandardItemModel* m_model = nullptr;
    bool m_shownOnce = false;
    double m_scrollRatio = 0;
};

void collectItems(QStandardItem* parent, QList<QStandardItem*>& items);
