/*
 * Measures and paints item rows, adding room for a status letter where the git status has one.
 * sizeHint first asks the size cache, by a key built from what the size depends on, and runs the
 * standard measure only on a miss or for a cell that gets no key. paint leaves rows without a
 * letter to the base class and draws the others in three passes: panel, content, letter. Both take
 * the badge width from the same function, so the measured room matches the painted column.
 */
#include "viewers/dirs/diritemdelegate.h"

#include "uikit/themes/apptheme.h"
#include "viewers/dirs/gitstatus.h"
#include "viewers/dirs/treemodel.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <cmath>
#include <cstring>

namespace {
// A number in the key as its bits, four characters, instead of its decimal text.
void appendBits(QString& key, quint64 bits)
{
    // Shifts of 0, 16, 32 and 48 give four characters, the lowest 16 bits first.
    for (int shift = 0; shift < 64; shift += 16)
        key += QChar(char16_t(bits >> shift));
}
} // namespace

const QString& ItemSizeCache::fontKey(const QFont& font) const
{
    // A fit asks with the view's one font for thousands of cells: its key text is made once.
    if (!m_keyedFont || !(*m_keyedFont == font)) {
        // The returned reference is to a single slot that the next different font overwrites, so
        // callers copy the text at once.
        m_keyedFont = font;
        m_fontKey = font.key();
    }
    return m_fontKey;
}

QString ItemSizeCache::keyOf(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.data(Qt::SizeHintRole).isValid() || index.data(Qt::CheckStateRole).isValid())
        return {};
    const QVariant font = index.data(Qt::FontRole);
    const QVariant decoration = index.data(Qt::DecorationRole);
    // Only an icon has a cacheKey to stand for it here; a cell with another kind of decoration is
    // measured each time.
    if (decoration.isValid() && decoration.userType() != QMetaType::QIcon)
        return {};
    QString key = index.data(Qt::DisplayRole).toString();
    // The separators also keep the key of a cell without text from being empty, which would mean
    // "do not cache".
    key += QChar(0);
    key += font.isValid() ? fontKey(qvariant_cast<QFont>(font)) : fontKey(option.font);
    key += QChar(0);
    // Then a part of one length: the column, the icon (if any), the git mark and the pixel ratio.
    key += QChar(char16_t(index.column()));
    key += QChar(decoration.isValid() ? u'i' : u'-');
    appendBits(key, decoration.isValid() ? quint64(qvariant_cast<QIcon>(decoration).cacheKey()) : 0);
    key += QChar(char16_t(index.data(TreeModelRole::GitStatus).toInt()));
    const double ratio = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    quint64 ratioBits = 0;
    static_assert(sizeof(ratio) == sizeof(ratioBits));
    std::memcpy(&ratioBits, &ratio, sizeof(ratio));
    appendBits(key, ratioBits);
    return key;
}

const QSize* ItemSizeCache::find(const QString& key) const
{
    const auto it = m_sizes.constFind(key);
    return it == m_sizes.cend() ? nullptr : &*it;
}

void ItemSizeCache::insert(const QString& key, QSize size)
{
    // At the limit the whole table goes, with no record of which entry is oldest; the next cells
    // are simply measured again. Pointers from find do not outlive this.
    if (m_sizes.size() >= kMaxEntries)
        m_sizes.clear();
    m_sizes.insert(key, size);
}

DirItemDelegate::DirItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

int DirItemDelegate::gitStatusOf(const QModelIndex& index)
{
    const QVariant v = index.data(TreeModelRole::GitStatus);
    return v.isValid() ? v.toInt() : 0;
}

int DirItemDelegate::badgeWidth(const QWidget* widget)
{
    const double dpr = widget ? app_theme::getWidgetDpr(widget) : 1.0;
    return int(std::lround(16 * dpr));
}

int DirItemDelegate::badgeFontPixelSize(const QWidget* widget)
{
    const double dpr = widget ? app_theme::getWidgetDpr(widget) : 1.0;
    return int(std::lround(12 * dpr));
}

QSize DirItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString key = m_sizes.keyOf(option, index);
    if (!key.isEmpty()) {
        if (const QSize* known = m_sizes.find(key))
            return *known;
    }
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The room is added before the size is stored, so a cached size already contains it and must
    // not be widened again.
    if (!gitStatusLetter(GitStatus(gitStatusOf(index))).isNull())
        size.rwidth() += badgeWidth(option.widget);
    if (!key.isEmpty())
        m_sizes.insert(key, size);
    return size;
}

void DirItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const GitStatus status = GitStatus(gitStatusOf(index));
    const QChar letter = gitStatusLetter(status);
    if (letter.isNull()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    const QRect full = opt.rect;
    const QString text = opt.text;
    const QIcon icon = opt.icon;
    const int badge = badgeWidth(opt.widget);

    // The row panel (selection, hover) spans the whole width, the badge column included.
    opt.text.clear();
    // With text and icon taken out, the first pass draws only the panel, over the full width.
    opt.icon = QIcon();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    opt.text = text;
    opt.icon = icon;
    // The transparent brush keeps the item's own background from being filled a second time over
    // the panel.
    opt.backgroundBrush = QBrush(Qt::transparent);
    opt.rect.setWidth(qMax(0, full.width() - badge));
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    // QRect::right() is left + width - 1, hence the + 1: a row from 0 with width 200 and a badge
    // of 16 has its content in 0..183 and its badge in 184..199.
    const QRect badgeRect(full.right() - badge + 1, full.top(), badge, full.height());
    const QVariant opacity = index.data(TreeModelRole::Opacity);
    painter->save();
    painter->setOpacity(opacity.isValid() ? opacity.toReal() : 1.0);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    QFont font = opt.font;
    font.setPixelSize(badgeFontPixelSize(opt.widget));
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(gitStatusColor(status, app_theme::currentTheme() == 1));
    painter->drawText(badgeRect, Qt::AlignCenter | Qt::TextSingleLine, QString(letter));
    painter->restore();
}
