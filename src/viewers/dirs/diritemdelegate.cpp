#include "viewers/dirs/diritemdelegate.h"

#include "uikit/themes/apptheme.h"
#include "viewers/dirs/gitstatus.h"
#include "viewers/dirs/treemodel.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <cmath>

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
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (!gitStatusLetter(GitStatus(gitStatusOf(index))).isNull())
        size.rwidth() += badgeWidth(option.widget);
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
    opt.icon = QIcon();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    opt.text = text;
    opt.icon = icon;
    opt.backgroundBrush = QBrush(Qt::transparent);
    opt.rect.setWidth(qMax(0, full.width() - badge));
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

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
