/*
 * Shows a PDF's bookmarks as a fully expanded tree and reports the page of the entry the user
 * selects. setBookmarks turns the nested nodes into model items and installs a delegate sized for
 * the largest page number; the delegate then measures and paints rows from the item roles. A
 * selection change flags the parents of the chosen entry through SelectedPathRole, which paint
 * reads to draw them bold. sizeHint and paint work out the title width separately, so their
 * arithmetic has to stay in step.
 */
#include "viewers/pdf/sidebar/pdfoutline.h"

#include "uikit/themes/apptheme.h"
#include "viewers/pdf/pdfium/qpdfium.h"
#include "viewers/pdf/pdfvar.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

namespace {
// Measuring and drawing share these flags; with different ones a title could wrap into more lines
// than its row has room for.
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;    // 0x1081
constexpr int kPageFlags = Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine; // 0x182

// Rounds to the nearest whole line, because a measured height need not be an exact multiple of the
// spacing: 44 over 15 gives 2.93 and counts as 3 lines.
int lineCount(double height, double lineSpacing)
{
    if (lineSpacing <= 0)
        return 1;
    return std::max(1, int(std::lround(height / lineSpacing)));
}
} // namespace

// ---- Delegate ----------------------------------------------------------------------------------------------------

Delegate4Outline::Delegate4Outline(int largestPage, QObject* parent)
    : QStyledItemDelegate(parent), m_pageLabel(QString::number(largestPage + 1))
{
}

Delegate4Outline::~Delegate4Outline() = default;

void Delegate4Outline::setDPR(double ratio)
{
    // Cached titles were fitted with the font size of the old ratio, so they go with it.
    m_dpr = ratio;
    m_titleCache.clear();
}

QFont Delegate4Outline::rowFont(const QWidget* view) const
{
    QFont f = view ? view->font() : QFont();
    // 12 pixels at ratio 1, 18 at 1.5; the floor of 1 is there because Qt rejects a pixel size of
    // zero or less.
    f.setPixelSize(std::max(1, int(12 * m_dpr)));
    return f;
}

// Every row gets the same column, wide enough for the largest page number, so titles end at one
// edge. m_pageLabel is one-based: a largest page index of 99 measures "100".
double Delegate4Outline::pageColumnWidth(const QWidget* view) const
{
    return QFontMetricsF(rowFont(view)).horizontalAdvance(m_pageLabel) + horizontalPadding();
}

int Delegate4Outline::depthIndent(const QModelIndex& index, const QWidget* view) const
{
    int depth = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++depth;
    const auto* tree = qobject_cast<const QTreeView*>(view);
    return depth * (tree ? tree->indentation() : 0);
}

QSize Delegate4Outline::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QWidget* view = option.widget;
    const double w = view ? view->width() : option.rect.width();
    // Subtracts what paint will take away, starting from the whole widget's width, not the
    // viewport's. At ratio 1, with a 300 pixel view, a 33 pixel page column and one level of 16
    // pixel indent: 300 - 24 - 15.6 - 33 - 16 = 211.4, so the title wraps at 211.
    const double a =
        w - 2 * horizontalPadding() - scrollBarAllowance() - pageColumnWidth(view) - depthIndent(index, view);
    const QString title = index.data(PdfBookmarkRole::TitleRole).toString();
    const QFontMetrics fm(rowFont(view));
    const QRect bound = fm.boundingRect(QRect(0, 0, std::max(1, int(a)), 1024), kTextFlags, title);
    return QSize(int(std::lround(w * 1.0)), int(std::lround(bound.height() + 2 * verticalPadding())));
}

// Parents of the selection turn bold without a new layout, so the wider bold text must fit the row
// height measured for normal weight. A title that already fits is returned whole; the result is
// cached per width and title because paint asks again on each repaint.
QString Delegate4Outline::fitBoldTitle(const QString& title, int width, const QFont& normal) const
{
    const QString key = QStringLiteral("%1_%2").arg(width).arg(title);
    const auto cached = m_titleCache.constFind(key);
    if (cached != m_titleCache.constEnd())
        return cached.value();
    QFont bold = normal;
    bold.setBold(true);
    const QFontMetricsF boldFm(bold);
    const QFontMetricsF normalFm(normal);
    QString result = title;
    auto lines = [&](const QFontMetricsF& fm, const QString& text) {
        const QRectF r = fm.boundingRect(QRectF(0, 0, std::max(1, width), 9999), kTextFlags, text);
        return lineCount(r.height(), fm.lineSpacing());
    };
    if (boldFm.horizontalAdvance(title) > width) {
        const int normalLines = lines(normalFm, title);
        if (lines(boldFm, title) > normalLines) {
            // Binary search for the longest prefix whose bold form needs no more lines than the
            // normal title; best stays 0 if not even one character fits.
            int low = 1;
            int high = int(title.size());
            int best = 0;
            while (low <= high) {
                const int mid = low + (high - low) / 2;
                if (lines(boldFm, title.left(mid)) <= normalLines) {
                    best = mid;
                    low = mid + 1;
                } else {
                    high = mid - 1;
                }
            }
            if (best > 0) {
                const QString prefix = title.left(best);
                // The last three characters make way for the dots: a best prefix of 20 becomes 17
                // characters plus "...", and one of 3 becomes just the dots.
                result = prefix.size() < 4 ? QStringLiteral("...") : prefix.left(prefix.size() - 3) + "...";
            }
        }
    }
    m_titleCache.insert(key, result);
    return result;
}

void Delegate4Outline::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QWidget* view = option.widget;
    const auto* tree = qobject_cast<const QTreeView*>(view);
    const QRect R = option.rect;
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    const bool hover = option.state & QStyle::State_MouseOver;
    const bool active = option.state & QStyle::State_Active;
    QColor bg;
    if (selected) {
        bg = app_theme::getColor(1);
        bg.setAlpha(active ? 28 : 18);
    } else if (hover) {
        bg = app_theme::getColor(53);
    } else {
        bg = app_theme::getColor(52);
    }
    const int fullWidth = view ? view->width() : R.right();
    // The row's rectangle starts after the indent, so the fill begins at 0 to colour the indent as
    // well.
    painter->fillRect(QRect(0, R.top(), fullWidth, R.height()), bg);
    painter->setRenderHint(QPainter::TextAntialiasing, true);

    const double hp = horizontalPadding();
    const double vp = verticalPadding();
    const double pageCol = pageColumnWidth(view);
    int t = int(R.width() - 2 * hp - pageCol);
    const QScrollBar* vbar = tree ? tree->verticalScrollBar() : nullptr;
    // A visible scroll bar has already narrowed the row, so only the rest of the allowance is
    // taken off. In the sizeHint example a 10 pixel bar leaves a row of 274: 274 - 24 - 33 - 5.6
    // gives 211, and without the bar 284 - 24 - 33 - 15.6 gives 211 too. The wrapping therefore
    // stays the same when the bar comes or goes.
    if (vbar && vbar->isVisible())
        t = int(t - (scrollBarAllowance() - vbar->width()));
    else
        t = int(t - scrollBarAllowance());
    const int h = int(R.height() - 2 * vp);

    QString title = index.data(PdfBookmarkRole::TitleRole).toString();
    QFont font = rowFont(view);
    if (index.data(PdfBookmarkRole::SelectedPathRole).toBool()) {
        // Fitted before the font turns bold, since fitBoldTitle compares against the normal weight
        // and makes its own bold copy.
        title = fitBoldTitle(title, t, font);
        font.setBold(true);
    }
    painter->setFont(font);
    painter->setPen(hover && !selected ? app_theme::getColor(49) : app_theme::getColor(48));
    painter->drawText(QRect(int(R.x() + hp), int(R.y() + vp), std::max(0, t), std::max(0, h)), kTextFlags, title);
    painter->restore();

    bool ok = false;
    const int page = index.data(PdfBookmarkRole::PageRole).toInt(&ok);
    // Entries with no page or a negative one get no number; the others are stored zero-based and
    // shown one higher.
    if (ok && page >= 0) {
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing, true);
        painter->setPen(selected ? app_theme::getColor(1) : glim_pdf::color::getColor(4));
        painter->setFont(rowFont(view));
        painter->drawText(QRect(int(R.x() + 2 * hp + t), R.y(), int(pageCol), R.height()), kPageFlags,
                          QString::number(page + 1));
        painter->restore();
    }
}

// ---- Tree --------------------------------------------------------------------------------------------------------

PDFOutline::PDFOutline(QWidget* parent) : QTreeView(parent), m_model(new QStandardItemModel(0, 1, this))
{
    setFrameStyle(0);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFocusPolicy(Qt::ClickFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setProperty("is_readonly", true);
    setUniformRowHeights(false);
    setExpandsOnDoubleClick(false);
    // A decorated root would indent the top level too, which depthIndent does not count.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setAnimated(false);
    header()->hide();
    header()->setStretchLastSection(true);
    setModel(m_model);
    // Has to follow setModel, which creates the selection model connected here.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &PDFOutline::onSelectionChanged);
}

PDFOutline::~PDFOutline() = default;

// Builds the item and its whole subtree; the caller owns the result until it is appended to a
// parent or the model.
QStandardItem* PDFOutline::makeItem(const PdfBookmarkNode& node, int depth)
{
    auto* item = new QStandardItem();
    item->setData(node.title, PdfBookmarkRole::TitleRole);
    item->setData(node.page, PdfBookmarkRole::PageRole);
    item->setData(false, PdfBookmarkRole::SelectedPathRole);
    item->setEditable(false);
    // The tree is bounded like the outline reader; deeper entries are not shown.
    if (depth < glim_pdf::kMaxOutlineDepth) {
        for (const PdfBookmarkNode& child : node.children)
            item->appendRow(makeItem(child, depth + 1));
    }
    return item;
}

void PDFOutline::setBookmarks(const QList<PdfBookmarkNode>& bookmarks)
{
    // These pointers belong to the model, and emptying it deletes the items, so the list must be
    // cleared with it or clearSelectedPath would later write to freed items.
    m_boldItems.clear();
    m_model->setRowCount(0);
    for (const PdfBookmarkNode& node : bookmarks)
        m_model->appendRow(makeItem(node));
    if (bookmarks.isEmpty())
        return;
    QList<QStandardItem*> items;
    collectItems(m_model->invisibleRootItem(), items);
    int largest = 0;
    for (QStandardItem* item : std::as_const(items))
        largest = std::max(largest, item->data(PdfBookmarkRole::PageRole).toInt());
    setItemDelegate(new Delegate4Outline(largest, this));
    // Users cannot expand rows themselves, so any entry left collapsed here would hide its
    // children for good.
    expandAll();
}

// The indent, font and paddings all change row heights, hence the new layout and not just a
// repaint. Before the first setBookmarks there is no delegate to receive the ratio.
void PDFOutline::updateDPR(double ratio)
{
    setIndentation(int(16 * ratio));
    if (auto* d = findChild<Delegate4Outline*>())
        d->setDPR(ratio);
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void PDFOutline::updateTheme()
{
    const QColor bg = glim_pdf::color::getColor(3);
    QPalette pal = palette();
    pal.setBrush(QPalette::Base, QBrush(bg, Qt::SolidPattern));
    pal.setBrush(QPalette::Window, QBrush(bg, Qt::SolidPattern));
    setPalette(pal);
    verticalScrollBar()->setProperty("theme_background_color", bg);
    viewport()->update();
}

// Drops the selection once the viewer has moved to another page; it does not select the entry of
// the new page. Clearing runs onSelectionChanged, which removes the bold path but sends no page
// because nothing is selected any more.
void PDFOutline::syncCurPage(int page)
{
    if (page < 0) {
        selectionModel()->clear();
        return;
    }
    const QModelIndexList sel = selectionModel()->selectedIndexes();
    if (sel.isEmpty())
        return;
    if (sel.first().data(PdfBookmarkRole::PageRole).toInt() != page)
        selectionModel()->clear();
}

void PDFOutline::onSelectionChanged()
{
    // The old path goes first, as markSelectedPath only adds to m_boldItems.
    clearSelectedPath();
    const QModelIndexList sel = selectionModel()->selectedIndexes();
    if (sel.isEmpty())
        return;
    markSelectedPath(sel.first());
    emit sigNewPageClicked(sel.first().data(PdfBookmarkRole::PageRole).toInt());
}

void PDFOutline::clearSelectedPath()
{
    {
        // Blocking the model avoids a change signal per item; the single viewport update
        // afterwards repaints the rows instead.
        const QSignalBlocker blocker(m_model);
        for (QStandardItem* item : std::as_const(m_boldItems))
            item->setData(false, PdfBookmarkRole::SelectedPathRole);
    }
    viewport()->update();
    m_boldItems.clear();
}

void PDFOutline::markSelectedPath(const QModelIndex& selected)
{
    {
        const QSignalBlocker blocker(m_model);
        // Starts at the parent, so the selected entry itself is not flagged, and ends at the top
        // level, whose parent index is invalid.
        for (QModelIndex i = selected.parent(); i.isValid(); i = i.parent()) {
            if (QStandardItem* item = m_model->itemFromIndex(i)) {
                item->setData(true, PdfBookmarkRole::SelectedPathRole);
                m_boldItems.append(item);
            }
        }
    }
    viewport()->update();
}

void PDFOutline::showEvent(QShowEvent* event)
{
    QTreeView::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The scroll bar's maximum is only right after the layout, so it is forced before the ratio is
    // applied: 0.5 of a maximum of 800 scrolls to 400. This happens on the first show only; later
    // shows keep the position, and a ratio set after that has no effect.
    executeDelayedItemsLayout();
    if (m_scrollRatio > 0 && verticalScrollBar())
        verticalScrollBar()->setValue(int(m_scrollRatio * verticalScrollBar()->maximum()));
}

// Left empty so that no branch lines or arrows are drawn in the indent.
void PDFOutline::drawBranches(QPainter*, const QRect&, const QModelIndex&) const {}

// Appends all descendants depth first, each parent before its children, and leaves out the
// starting item itself.
void collectItems(QStandardItem* parent, QList<QStandardItem*>& items)
{
    if (!parent)
        return;
    for (int r = 0; r < parent->rowCount(); ++r) {
        QStandardItem* child = parent->child(r, 0);
        if (!child)
            continue;
        items.append(child);
        collectItems(child, items);
    }
}
