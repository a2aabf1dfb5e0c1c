#include "settingsdialog/viewers/pluginlistdelegates.h"
#include "settingsdialog/capability/detailtextbounds.h"
#include "settingsdialog/settingsstyle.h"

#include "uikit/themes/apptheme.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

using namespace glim_settings_plugin::plugin_list;

namespace {

QStyleOptionViewItem activeCopy(const QStyleOptionViewItem& option)
{
    QStyleOptionViewItem copy(option);
    if (copy.state & QStyle::State_Selected)
        copy.state |= QStyle::State_Active;
    return copy;
}

QColor pluginListTextColor(QStyle::State state)
{
    if (state & QStyle::State_Selected)
        return app_theme::getColor(50);
    if (state & QStyle::State_MouseOver)
        return app_theme::getColor(49);
    return app_theme::getColor(48);
}

QFont rowFont(double dpr)
{
    QFont font = QApplication::font();
    font.setPixelSize(qMax(1, int(12 * dpr)));
    return font;
}

} // namespace

QSize Delegate4PluginTable::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const QFontMetricsF fm(rowFont(m_dpr));
    return {option.rect.width(), int(std::ceil(fm.height() + 2 * 7 * m_dpr))};
}

void Delegate4PluginTable::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QStyleOptionViewItem opt = activeCopy(option);
    const QVariantMap map = index.data(RowMapRole).toMap();
    if (map.isEmpty()) {
        QStyledItemDelegate::paint(painter, opt, index);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    const bool selected = opt.state & QStyle::State_Selected;
    const bool hovered = opt.state & QStyle::State_MouseOver;
    const QColor background = app_theme::getColor(selected ? 54 : hovered ? 53 : 52);
    QColor textColor = pluginListTextColor(opt.state);
    const bool enabled = map.value(QStringLiteral("enabled"), true).toBool();
    const bool usable = index.data(AvailableRole).toBool();
    const QColor warning = warningTextColor(m_theme);
    if (!usable)
        textColor = warning;
    else if (!enabled)
        textColor = app_theme::getColor(33);
    // The hover and selection colours are tints: lay them over the base.
    if (selected || hovered)
        painter->fillRect(opt.rect, app_theme::getColor(52));
    painter->fillRect(opt.rect, background);

    const QFont font = rowFont(m_dpr);
    const QFontMetricsF fm(font);
    const QRectF r(opt.rect);
    const double pad = 12 * m_dpr;
    const double vpad = 7 * m_dpr;
    const double centre = r.y() + r.height() / 2;
    const double glyph = fm.height() * 0.85;
    const double gap = 4 * m_dpr;
    double rightLimit = r.x() + r.width() - pad;
    const bool update = index.data(UpdateRole).toBool();
    QRectF updateBox;
    if (update) {
        rightLimit -= glyph + gap;
        updateBox = QRectF(rightLimit, centre - glyph / 2, glyph, glyph);
    }
    double t = r.x() + pad;
    if (!usable) {
        painter->setFont(app_theme::iconFont(qMax(1, int(16 * m_dpr))));
        painter->setPen(warning);
        painter->drawText(QRectF(t, centre - 8 * m_dpr, 16 * m_dpr, 16 * m_dpr), Qt::AlignCenter,
                          QString(QChar(0xE915)));
        t += 16 * m_dpr + 4 * m_dpr;
    }
    const double width = qMax(0.0, rightLimit - t - pad);
    const QString name =
        fm.elidedText(glim_settings_plugin::detail_text::boundedLine(map.value(QStringLiteral("name")).toString()),
                      Qt::ElideMiddle, width);
    painter->setFont(font);
    painter->setPen(textColor);
    painter->drawText(QRectF(t, r.y() + vpad, width, fm.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    if (update) {
        painter->setFont(app_theme::iconFont(qMax(1, int(glyph))));
        painter->setPen(app_theme::getColor(1));
        painter->drawText(updateBox, Qt::AlignCenter, QString(QChar(0xE93E)));
    }
    painter->restore();
}

void Delegate4Tag::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QStyleOptionViewItem opt = activeCopy(option);
    const int h = opt.fontMetrics.height();
    const int indent = int(h * 1.4);
    QStyleOptionViewItem shifted(opt);
    shifted.textElideMode = Qt::ElideMiddle;
    shifted.rect.setLeft(shifted.rect.left() + indent);
    QStyledItemDelegate::paint(painter, shifted, index);
    const int state = index.data(InstallStateRole).toInt();
    if (state != 1 && state != 2)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect box(opt.rect.left() + 2, opt.rect.top() + (opt.rect.height() - h) / 2, int(h * 1.2), h);
    painter->setPen(pluginListTextColor(opt.state));
    painter->setFont(app_theme::iconFont(h + 2));
    painter->drawText(box, Qt::AlignCenter, QString(QChar(state == 2 ? 0xE93E : 0xE93F)));
    painter->restore();
}
