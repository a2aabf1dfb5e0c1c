#include "settingsdialog/general/flagdelegate.h"
#include "settingsdialog/general/languagenames.h"

#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialtooltip.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QIcon>
#include <QPainter>
#include <QPen>

namespace {
int px(double v)
{
    return static_cast<int>(v);
}

// A disc under the glyph's outline, so the check mark cut out of the glyph shows the disc, not the flag.
QPixmap makeCircleBadge(const QPixmap& glyph, const QColor& disc, const QRectF& outline, int margin)
{
    const QSize size = glyph.size() / glyph.devicePixelRatio() + QSize(2 * margin, 2 * margin);
    QPixmap out(size);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(outline.translated(margin, margin));
    const QSizeF g = QSizeF(glyph.size()) / glyph.devicePixelRatio();
    p.drawPixmap(QPointF((size.width() - g.width()) / 2.0, (size.height() - g.height()) / 2.0), glyph);
    return out;
}
} // namespace

FlagDelegate::FlagDelegate(const QColor& glyphColor, double scale, QObject* parent)
    : QStyledItemDelegate(parent), m_scale(scale), m_glyphColor(glyphColor)
{
    updateDPR(scale);
}

void FlagDelegate::updateDPR(double scale)
{
    m_scale = scale;
    QRectF outline;
    const QPixmap glyph = app_theme::iconPixmap(0xE91E, px(40 * scale), app_theme::getColor(1), outline);
    const QColor disc = app_theme::getColor(2).lightness() >= 128 ? QColor(Qt::white) : app_theme::getColor(5);
    m_badge = makeCircleBadge(glyph, disc, outline, 0);
}

void FlagDelegate::updateTheme(int)
{
    updateDPR(m_scale);
}

QRect FlagDelegate::badgeRect(const QPoint& topLeft) const
{
    const int side = px(18 * m_scale);
    return QRect(px(topLeft.x() + 39 * m_scale - 18 * m_scale / 2), topLeft.y(), side, side);
}

void FlagDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const QIcon icon = index.data(glim_settings::language_list::FlagIconRole).value<QIcon>();
    const int side = px(39 * m_scale);
    const QRect flag(option.rect.topLeft(), QSize(side, side));
    if (icon.isNull()) {
        painter->setFont(app_theme::iconFont(px(30 * m_scale)));
        painter->setPen(m_glyphColor);
        painter->drawText(flag, Qt::AlignCenter | Qt::TextSingleLine, QString(QChar(0xE928)));
    } else {
        painter->drawPixmap(flag, icon.pixmap(QSize(side, side), QIcon::Normal, QIcon::Off));
        // A hairline around the flag: a flag with a white field (Japan's) would otherwise dissolve into a light list.
        painter->setPen(QPen(app_theme::getColor(65), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(flag).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (index.data(glim_settings::language_list::LanguageCheckedRole) == QVariant(true))
        painter->drawPixmap(badgeRect(option.rect.topLeft()), m_badge);
    painter->restore();
}

QSize FlagDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(px(39 * m_scale + 18 * m_scale / 2 + 18 * m_scale), px(39 * m_scale + 18 * m_scale / 2));
}

bool FlagDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem&,
                             const QModelIndex& index)
{
    if (event && event->type() == QEvent::ToolTip && index.isValid()) {
        const QString text = index.data(Qt::ToolTipRole).toString();
        if (!text.isEmpty()) {
            MaterialToolTip::showTextAt(event->globalPos(), text, view, -1);
            return true;
        }
    }
    return false;
}
