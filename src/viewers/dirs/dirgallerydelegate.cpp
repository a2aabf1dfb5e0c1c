/*
 * Paints gallery cells and fills them with pictures loaded on worker threads. paint() draws from
 * the cache; on a miss it draws the model's icon and asks for the picture, which starts a worker
 * or joins a bounded queue. Each worker posts its result back to the application's thread, where
 * the cache is filled, a repaint requested and the queue drained. Workers share a cancel flag that
 * is replaced on every reset, so results from before a scale change are discarded. A separate
 * width scan decides whether names take one line or two, for all cells alike.
 */
#include "viewers/dirs/dirgallerydelegate.h"

#include "framework/viewerselector.h"
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialtooltip.h"
#include "uikit/widgets/scalebydpr.h"
#include "viewers/dirs/dirtr.h"
#include "viewers/dirs/gitstatus.h"
#include "viewers/dirs/nodes.h"
#include "viewers/dirs/treemodel.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <array>

namespace {

// Looks the text up under another translation context, so the labels reuse the strings translated
// there.
QString trProp(const char* text)
{
    return QCoreApplication::translate("FilePropertyController", text);
}

// Takes the part after the last dot: "a.tar.GZ" gives "gz", "README" gives an empty string and
// ".profile" gives "profile".
QString lowerSuffix(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// Mostly transparent, 65 of 255, because it is laid over the cell background and the name is drawn
// on top of it.
QColor matchFill()
{
    QColor c = app_theme::getColor(1);
    c.setAlpha(65);
    return c;
}

bool isWin10Style()
{
    // This system draws the newer rounded look.
    return false;
}

} // namespace

DirGalleryDelegate::DirGalleryDelegate(QAbstractItemView* view, QObject* parent)
    : QStyledItemDelegate(parent), m_view(view), m_cancel(std::make_shared<std::atomic_bool>(false))
{
    // The limit is counted in KiB, the unit of the costs that onCellImageReady() passes to
    // insert().
    m_cache.setMaxCost(kCacheKiB);
}

// Doesn't wait for running workers. They hold their own reference to the flag, so it outlives the
// delegate, and their posted results find the guarded pointer null.
DirGalleryDelegate::~DirGalleryDelegate()
{
    m_cancel->store(true);
    m_queue.clear();
    m_pending_keys.clear();
}

// Decides which cells share a picture. Files whose icon depends on the type alone share one entry
// by suffix, so a hundred .txt files need one load. Folders, files without a suffix, types that
// can carry their own icon, and files with a thumbnail get a key by path. An empty key means no
// lookup and no request.
QString DirGalleryDelegate::cellCacheKey(const Node* node, bool perFile)
{
    if (!node || node->kind() == NodeKind::PlaceHolder || node->path.isEmpty())
        return {};
    if (isFolderNode(node))
        return QDir::cleanPath(node->path);
    const QString suffix = lowerSuffix(node->name);
    if (suffix.isEmpty() || suffix == u"exe" || suffix == u"lnk" || suffix == u"ico" || suffix == u"cur" || perFile)
        return QDir::cleanPath(node->path);
    return suffix;
}

// The answer is remembered per suffix because paint() asks for each cell it draws; resetCells()
// forgets the answers.
bool DirGalleryDelegate::isImageViewerSuffix(const QString& suffix) const
{
    const auto it = m_image_suffix_memo.constFind(suffix);
    if (it != m_image_suffix_memo.cend())
        return *it;
    const bool image = ViewerSelector::getViewersForExt(suffix).contains(QStringLiteral("Image"));
    m_image_suffix_memo.insert(suffix, image);
    return image;
}

// True for files whose suffix the image viewer handles. paint() uses the answer twice: to key the
// picture by path and to allow a thumbnail for it.
bool DirGalleryDelegate::wantsThumbnail(const Node* node) const
{
    if (!node || node->kind() == NodeKind::PlaceHolder || isFolderNode(node))
        return false;
    if (!node->name.contains(u'.'))
        return false;
    return isImageViewerSuffix(lowerSuffix(node->name));
}

// Splits a name into one or two lines and records in starts where each line begins in the name, or
// -1 for an elided line whose characters no longer match the name's offsets. paint() needs those
// offsets to place the highlights. starts has one entry per returned line.
QStringList DirGalleryDelegate::wrapCellName(const QFontMetrics& fm, const QString& name, int width, int maxLines,
                                             QList<int>& starts)
{
    starts.clear();
    if (fm.horizontalAdvance(name) <= width) {
        starts << 0;
        return {name};
    }
    if (maxLines <= 1) {
        starts << -1;
        return {fm.elidedText(name, Qt::ElideMiddle, width)};
    }
    qsizetype n = 0;
    // Finds the longest prefix that fits by measuring whole prefixes, since kerning makes a sum of
    // single widths inexact.
    for (qsizetype count = 1; count <= name.size(); ++count) {
        if (fm.horizontalAdvance(name.left(count)) > width)
            break;
        n = count;
    }
    if (n == 0)
        n = width / qMax(1, fm.horizontalAdvance(name.left(1)));
    n = qMin(n, name.size());
    // Looks back over the last eight fitting characters for a separator and breaks after it. With
    // "annual_report_2024.pdf" and 12 fitting characters, the search goes from "annual_repor" back
    // to the underscore, so n becomes 7 and the lines are "annual_" and "report_2024.pdf",
    // starting at 0 and 7.
    for (qsizetype k = n; k > 0 && k > n - 8; --k) {
        const QChar c = name.at(k - 1);
        if (c == u' ' || c == u'_' || c == u'-' || c == u'.') {
            n = k;
            break;
        }
    }
    const QString first = name.left(n).trimmed();
    const QString rest = name.mid(n).trimmed();
    // Only blanks were left after the break, so a second line would be empty; the whole name is
    // elided on one line.
    if (rest.isEmpty()) {
        starts << -1;
        return {fm.elidedText(name, Qt::ElideMiddle, width)};
    }
    // Measured as the break was chosen: eliding compares unrounded widths and would cut a line that fits.
    const bool firstFits = fm.horizontalAdvance(first) <= width;
    const QString line1 = firstFits ? first : fm.elidedText(first, Qt::ElideMiddle, width);
    starts << (firstFits ? 0 : -1);
    // Trimming may have dropped blanks at the break, so the real start is searched from n on: with
    // n 12 and a space at offset 12, the second line starts at 13.
    qsizetype restStart = name.indexOf(rest, n, Qt::CaseSensitive);
    if (restStart < 0)
        restStart = n;
    QString line2;
    if (fm.horizontalAdvance(rest) > width) {
        line2 = fm.elidedText(rest, Qt::ElideMiddle, width);
        starts << -1;
    } else {
        line2 = rest;
        starts << int(restStart);
    }
    return {line1, line2};
}

void DirGalleryDelegate::updateDPR(double dpr)
{
    // An unchanged scale keeps the cache; a real change drops it, because pictures are made for
    // the scaled size.
    if (qFuzzyCompare(dpr, m_dpr))
        return;
    m_dpr = dpr;
    resetCells();
    repaintView();
}

// Forgets everything derived from earlier loads, including failures, so failed paths are tried
// again. The count of running workers stays, because cancelled workers still report back and are
// subtracted then.
void DirGalleryDelegate::resetCells()
{
    // The old flag is set before a new one takes its place. Clearing the same flag instead would
    // revive workers that haven't looked at it yet.
    m_cancel->store(true);
    m_cancel = std::make_shared<std::atomic_bool>(false);
    m_cache.clear();
    m_pending_keys.clear();
    m_failed_paths.clear();
    m_queue.clear();
    m_image_suffix_memo.clear();
}

// One name too wide for a line gives every cell two lines, so the scan stops at the first it
// finds. The 80 units are the text width that paint() uses; the two must stay equal or names would
// be cut or leave a blank line.
void DirGalleryDelegate::updateNameLineCount(const QModelIndex& parent)
{
    if (!m_view || !m_view->model())
        return;
    const QAbstractItemModel* model = m_view->model();
    NameWidthScan scan(m_view->font(), scaleByDpr(80, m_dpr));
    int lines = 1;
    const int rows = model->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const auto* node = static_cast<const Node*>(model->index(row, 0, parent).internalPointer());
        if (node && scan.exceeds(node->name)) {
            lines = 2;
            break;
        }
    }
    if (lines != m_name_lines) {
        m_name_lines = lines;
        repaintView();
    }
}

namespace {
constexpr float kUnknown = -1e9f;
// How far an estimate must lie from the limit to be trusted: advances are sums of 1/64 pixel units, so a pair model
// that holds is off by far less; what it misses (shaping beyond pairs) goes to the whole-name path.
constexpr float kEstimateMargin = 1.0f;
// Pair adjustments below this are rounding noise, not kerning.
constexpr float kPairNoise = 1.0f / 128;

// Latin-1 characters that shape as themselves: no controls, no soft hyphen, no separator QFontMetrics stops at.
bool isPlainLatin1(char16_t c)
{
    return c >= 0x20 && c < 0x100 && !(c >= 0x7f && c < 0xa0) && c != 0xad;
}
} // namespace

// Answers whether names are wider than a limit without shaping each one. Character widths and pair
// adjustments are measured once and then summed. The font and limit are fixed for the object's
// life, so a changed font or scale needs a new scan.
NameWidthScan::NameWidthScan(const QFont& font, int limit) : m_fm(font), m_fmf(font), m_limit(limit)
{
    m_advance.fill(kUnknown);
}

// Measures a character the first time it is asked for. The index must be below 256, which
// isPlainLatin1() ensures in estimate().
float NameWidthScan::advance(char16_t c)
{
    float& a = m_advance[c];
    if (a == kUnknown)
        a = float(m_fmf.horizontalAdvance(QChar(c)));
    return a;
}

// The adjustment is the width of the pair less the widths of its two characters: 13.5 for a pair
// of 7 and 7 gives -0.5. Rows of 256 are allocated when a first character turns up, so memory
// follows the characters really used.
float NameWidthScan::pairDelta(char16_t a, char16_t b)
{
    std::unique_ptr<float[]>& row = m_pair[a];
    if (!row) {
        row = std::make_unique_for_overwrite<float[]>(256);
        std::fill_n(row.get(), 256, kUnknown);
    }
    float& d = row[b];
    if (d == kUnknown) {
        const QChar pair[2] = {QChar(a), QChar(b)};
        d = float(m_fmf.horizontalAdvance(QString(pair, 2))) - advance(a) - advance(b);
        if (qAbs(d) < kPairNoise)
            d = 0;
    }
    return d;
}

// The exact but slow answer, used when the estimate isn't available or lies too near the limit;
// m_shaped counts these calls.
bool NameWidthScan::shapeWhole(const QString& name)
{
    ++m_shaped;
    return m_fm.horizontalAdvance(name) > m_limit;
}

// Returns the estimated width, or -1 when the pair model can't be relied on. An empty name gives
// 0, which counts as fitting.
float NameWidthScan::estimate(const QString& name)
{
    // A fit reads every name of a listing: the tables are read here directly and filled through the calls only for
    // what they lack.
    const qsizetype n = name.size();
    const char16_t* text = reinterpret_cast<const char16_t*>(name.constData());
    float estimate = 0;
    bool lastAdjusted = false;
    char16_t previous = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i];
        // Also keeps the table indexes in range, since both tables are indexed by the character's
        // code.
        if (!isPlainLatin1(c))
            return -1;
        const float a = m_advance[c];
        estimate += a == kUnknown ? advance(c) : a;
        if (i > 0) {
            const float* row = m_pair[previous].get();
            float d = row ? row[c] : kUnknown;
            if (d == kUnknown)
                d = pairDelta(previous, c);
            if (d != 0) {
                // Two adjusted pairs in a row share a character, and their effects may not simply
                // add up, so such a name is measured whole.
                if (lastAdjusted)
                    return -1;
                estimate += d;
            }
            lastAdjusted = d != 0;
        }
        previous = c;
    }
    return estimate;
}

// For a limit of 80 the edge is 80.5: an estimate below 79.5 fits, one of 81.5 or more exceeds,
// and what lies between is measured exactly.
bool NameWidthScan::exceeds(const QString& name)
{
    const float width = estimate(name);
    if (width < 0)
        return shapeWhole(name);
    // QFontMetrics rounds the width to whole pixels, half up: a name exceeds from limit + 0.5 on.
    const float edge = float(m_limit) + 0.5f;
    if (width < edge - kEstimateMargin)
        return false;
    if (width >= edge + kEstimateMargin)
        return true;
    return shapeWhole(name);
}

// The same size for every item, so the view can lay out a large folder without measuring names.
// The second name line must therefore fit into the fixed height.
QSize DirGalleryDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {scaleByDpr(88, m_dpr), scaleByDpr(80, m_dpr)};
}

void DirGalleryDelegate::repaintView() const
{
    if (m_view && m_view->viewport())
        m_view->viewport()->update();
}

// Draws from back to front: background, picture, git badge, highlights and name. Painter changes
// are undone by the restore at the end, so an early return after the save would leak them into the
// next cell.
void DirGalleryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid())
        return;
    painter->save();
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const QRect bg =
        r.adjusted(scaleByDpr(2, m_dpr), scaleByDpr(2, m_dpr), -scaleByDpr(2, m_dpr), -scaleByDpr(2, m_dpr));
    const qreal radius = isWin10Style() ? 0.0 : 4.0 * m_dpr;
    if (selected || hovered)
        painter->setRenderHint(QPainter::Antialiasing);
    if (selected) {
        const qreal w = 1.5 * m_dpr;
        QColor outline = app_theme::getColor(1);
        outline.setAlpha(180);
        QColor fill = app_theme::getColor(1);
        fill.setAlpha(hovered ? 48 : 36);
        // The pen is centred on the outline, so the rectangle below is inset by half its width to
        // keep the stroke inside the cell's background area.
        painter->setPen(QPen(outline, w, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(bg).adjusted(w / 2, w / 2, -w / 2, -w / 2), radius, radius, Qt::AbsoluteSize);
    } else if (hovered) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(app_theme::getColor(53));
        painter->drawRoundedRect(QRectF(bg), radius, radius, Qt::AbsoluteSize);
    }
    // Set after the background, so a faded item dims its picture, badge and name while the
    // selection and hover fill keep their strength.
    const QVariant opacity = index.data(TreeModelRole::Opacity);
    if (opacity.isValid())
        painter->setOpacity(opacity.toDouble());

    const auto* node = static_cast<const Node*>(index.internalPointer());
    const bool perFile = node && wantsThumbnail(node);
    const QString key = node ? cellCacheKey(node, perFile) : QString();

    const int T = scaleByDpr(48, m_dpr);
    const int G = scaleByDpr(4, m_dpr);
    const int W = scaleByDpr(80, m_dpr);
    const int L = option.fontMetrics.height();
    // Centres picture, gap and name lines together. In a cell 80 high with T 48, G 4 and two lines
    // of 12, 4 pixels remain and the top margin is 2. With lines of 16 the rest is negative, and
    // qMax keeps the picture from starting above the cell.
    const QRect thumb(r.left() + (r.width() - T) / 2, r.top() + qMax(0, (r.height() - G - T - m_name_lines * L) / 2), T,
                      T);

    // The cache owns the pixmap and may delete it on a later insert, so the pointer is used at
    // once and not kept.
    const QPixmap* cached = key.isEmpty() ? nullptr : m_cache.object(key);
    if (cached) {
        const QSize s = cached->size().scaled(T, T, Qt::KeepAspectRatio);
        const QRect target(thumb.left() + (T - s.width()) / 2, thumb.top() + (T - s.height()) / 2, s.width(),
                           s.height());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(target, *cached);
    } else {
        // Stands in until the picture arrives, and remains when loading fails.
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull()) {
            QSize s = icon.actualSize(QSize(T, T), QIcon::Normal, QIcon::Off);
            if (s.width() > T || s.height() > T)
                s = s.scaled(T, T, Qt::KeepAspectRatio);
            const QRect target(thumb.left() + (T - s.width()) / 2, thumb.top() + (T - s.height()) / 2, s.width(),
                               s.height());
            icon.paint(painter, target, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
        }
        // Asking from paint() means that pictures are loaded for cells that are drawn, not for the
        // whole folder. Repeated paints are harmless, because requestCellImage() filters what is
        // pending, cached or failed.
        if (node && !key.isEmpty())
            requestCellImage(key, node->path, perFile);
    }

    if (node && node->gitStatus != GitStatus::None && !gitStatusLetter(node->gitStatus).isNull()) {
        const int B = scaleByDpr(14, m_dpr);
        // QRect::right() is the last pixel inside, hence the + 1: with the picture spanning 0 to
        // 47 and B 14, the badge spans 34 to 47.
        const QRect badge(thumb.right() - B + 1, thumb.top() - 1, B, B);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        QColor disc = app_theme::getColor(5);
        disc.setAlpha(220);
        painter->setBrush(disc);
        painter->drawEllipse(badge);
        QFont f = option.font;
        f.setPixelSize(scaleByDpr(9, m_dpr));
        f.setBold(true);
        painter->setFont(f);
        painter->setPen(gitStatusColor(node->gitStatus, app_theme::currentTheme() == 1));
        painter->drawText(badge, Qt::AlignCenter, QString(gitStatusLetter(node->gitStatus)));
        painter->restore();
    }

    int nameColor = 48;
    // Selection takes precedence over hover, and a selected name has a different colour when its
    // window isn't active.
    if (selected)
        nameColor = (option.state & QStyle::State_Active) ? 50 : 51;
    else if (hovered)
        nameColor = 49;
    painter->setPen(app_theme::getColor(nameColor));
    painter->setFont(option.font);
    const QString text = node ? node->name : index.data(Qt::DisplayRole).toString();
    QList<int> starts;
    const QStringList lines = wrapCellName(option.fontMetrics, text, W, m_name_lines, starts);
    const QRect block(r.left() + (r.width() - W) / 2, thumb.top() + T + G, W, m_name_lines * L);
    const QList<app_theme::TextRange> ranges =
        index.data(TreeModelRole::Highlights).value<QList<app_theme::TextRange>>();
    const qreal fh = option.fontMetrics.height();
    for (int i = 0; i < lines.size() && i < m_name_lines; ++i) {
        const QRect lineRect(block.left(), block.top() + i * L, W, L);
        const QString& line = lines.at(i);
        const int start = starts.value(i, -1);
        // Elided lines carry -1 and get no highlight, since offsets in the name don't match their
        // text.
        if (start >= 0 && !ranges.isEmpty() && !line.isEmpty()) {
            // Repeats the horizontal centring that drawText() does below, so the fills sit under
            // the right characters; changing the alignment there means changing this too.
            const int x0 = lineRect.left() + (W - option.fontMetrics.horizontalAdvance(line)) / 2;
            const int end = start + int(line.size());
            const qreal top = lineRect.center().y() - fh / 2;
            for (const app_theme::TextRange& range : ranges) {
                if (range.start < 0 || range.length <= 0)
                    continue;
                // Cuts the match to this line's part of the name. For lines starting at 0 and 7, a
                // match at 5 of length 4 covers 5 to 7 on the first line and 7 to 9 on the second,
                // where it is drawn from the line's first character.
                const int a = qMax(range.start, start);
                const int b = qMin(range.start + range.length, end);
                if (a >= b)
                    continue;
                const qreal x = x0 + option.fontMetrics.horizontalAdvance(line.left(a - start));
                const qreal w = option.fontMetrics.horizontalAdvance(line.mid(a - start, b - a));
                painter->fillRect(QRectF(x, top, w, fh), matchFill());
            }
        }
        painter->drawText(lineRect, Qt::AlignCenter, line);
    }
    painter->restore();
}

// Builds the tooltip from the node and leaves out the type or date when it is empty. The casts
// depend on kind(), so each test must match the class it casts to.
bool DirGalleryDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (event && event->type() == QEvent::ToolTip && index.isValid()) {
        const auto* node = static_cast<const Node*>(index.internalPointer());
        if (!node || node->kind() == NodeKind::PlaceHolder) {
            MaterialToolTip::hideText();
            return false;
        }
        QStringList lines{node->name};
        QString type;
        if (isFolderNode(node))
            type = trDirViewer("Folder");
        else if (node->kind() == NodeKind::LocalFile)
            type = static_cast<const LocalFileNode*>(node)->typeName;
        else
            type = lowerSuffix(node->name).toUpper();
        if (!type.isEmpty())
            lines << trProp("Type") + QStringLiteral(": ") + type;
        if (!isFolderNode(node)) {
            quint64 size = 0;
            if (node->kind() == NodeKind::LocalFile || node->kind() == NodeKind::ArchiveFile)
                size = static_cast<const FileNode*>(node)->size;
            lines << trProp("Size") + QStringLiteral(": ") +
                         QLocale::system().formattedDataSize(qint64(size), 2, QLocale::DataSizeIecFormat);
        }
        QString modified;
        if (node->kind() == NodeKind::LocalFile)
            modified = static_cast<const LocalFileNode*>(node)->times.modifiedText;
        else if (node->kind() == NodeKind::LocalFolder)
            modified = static_cast<const LocalFolderNode*>(node)->times.modifiedText;
        else if (node->kind() == NodeKind::ArchiveFile)
            modified = static_cast<const ArchiveFileNode*>(node)->modifiedText;
        if (!modified.isEmpty())
            lines << trProp("Modified") + QStringLiteral(": ") + modified;
        MaterialToolTip::showTextAt(event->globalPos(), lines.join(u'\n'), view, -1);
        return true;
    }
    MaterialToolTip::hideText();
    return QAbstractItemDelegate::helpEvent(event, view, option, index);
}

// Called from paint(), so it must return quickly and cope with repeats. Keys are checked for
// pending and cached pictures, but failures go by path: one unreadable file doesn't stop another
// of the same suffix from supplying the shared picture.
void DirGalleryDelegate::requestCellImage(const QString& key, const QString& path, bool allowThumbnail) const
{
    if (m_pending_keys.contains(key) || m_cache.contains(key) || m_failed_paths.contains(path))
        return;
    if (m_running_workers < kMaxRunning) {
        m_pending_keys.insert(key);
        startCellWorker(key, path, allowThumbnail);
        return;
    }
    // A request beyond the queue limit is dropped without marking its key pending, so a later
    // paint can ask again. Marking it would block the key, as no worker would ever clear it.
    if (m_queue.size() >= kMaxQueued)
        return;
    m_pending_keys.insert(key);
    m_queue.append({key, path, allowThumbnail});
}

// Runs where the delegate lives, because it creates a QPixmap and changes the cache and the
// counters without a lock. Each started worker must end here once, or its place among the running
// ones stays taken.
void DirGalleryDelegate::onCellImageReady(const QString& key, const QString& path, const QImage& image, bool cancelled)
{
    --m_running_workers;
    m_pending_keys.remove(key);
    // A cancelled load says nothing about the file, so it isn't recorded as a failure.
    if (!cancelled) {
        if (image.isNull()) {
            m_failed_paths.insert(path);
        } else {
            // Four bytes per pixel in KiB: 48 × 48 costs 9 and 96 × 96 costs 36. Tiny pictures
            // would round down to 0, so the least cost is 1.
            const qint64 cost = qMax<qint64>(1, qint64(image.width()) * image.height() * 4 / 1024);
            m_cache.insert(key, new QPixmap(QPixmap::fromImage(image)), cost);
            repaintView();
        }
    }
    // Refills the free places in the order of asking. Checked again here, since a request may have
    // become needless while it waited; its key is then released. A started request keeps its
    // pending mark until its own result.
    while (m_running_workers < kMaxRunning && !m_queue.isEmpty()) {
        const CellRequest next = m_queue.takeFirst();
        if (!m_cache.contains(next.key) && !m_failed_paths.contains(next.path))
            startCellWorker(next.key, next.path, next.allowThumbnail);
        else
            m_pending_keys.remove(next.key);
    }
}

// Starts a thread for one picture and counts it as running before it begins. It is const because
// paint() is, which is why the pointer to the delegate is cast.
void DirGalleryDelegate::startCellWorker(const QString& key, const QString& path, bool allowThumbnail) const
{
    ++m_running_workers;
    QPointer<DirGalleryDelegate> self(const_cast<DirGalleryDelegate*>(this));
    // The worker keeps the flag that was current at its start, so a later resetCells() cancels it
    // without touching newer workers.
    const CellCancelFlag cancel = m_cancel;
    // A blocked cloud file still gets a picture, but without the thumbnail step that might read
    // its content.
    const bool thumbnail = allowThumbnail && !ViewerSelector::isCloudFileBlocked(QFileInfo(path));
    const int size = qMax(48, scaleByDpr(48, m_dpr));
    // Taken before the thread starts, so replacing the loader later doesn't change what this
    // worker runs.
    const CellImageLoader loader = cellImageLoader();
    QThread* thread = QThread::create([self, key, path, thumbnail, size, cancel, loader] {
        QImage picture;
        if (!cancel->load())
            picture = loader(path, thumbnail, size, cancel);
        // Read again after the load, because a reset during it makes the picture outdated; the
        // early check just saves the work.
        const bool cancelled = cancel->load();
        if (cancelled)
            picture = QImage();
        if (!QCoreApplication::instance())
            return;
        // Posted to the application object, which outlives the delegate in normal use. The guarded
        // pointer is tested there, on the receiving thread, and not in the worker, where the
        // delegate could vanish between test and call.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, key, path, picture, cancelled] {
            if (self)
                self->onCellImageReady(key, path, picture, cancelled);
        });
    });
    // The thread has no parent and frees itself once it has finished.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
    // A thread that couldn't start never emits finished(), so it is deleted here and reported as a
    // failed load. That gives back its place and pending key, and the path isn't tried again until
    // resetCells().
    if (!thread->isRunning() && !thread->isFinished()) {
        thread->deleteLater();
        const_cast<DirGalleryDelegate*>(this)->onCellImageReady(key, path, QImage(), false);
    }
}
