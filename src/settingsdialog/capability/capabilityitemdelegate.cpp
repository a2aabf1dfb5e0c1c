#include "settingsdialog/capability/capabilityitemdelegate.h"

#include "uikit/themes/apptheme.h"

#include <QApplication>
#include <QPainter>

CapabilityItemDelegate::CapabilityItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

CapabilityItemDelegate::~CapabilityItemDelegate() = default;

void CapabilityItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    const auto px = [this](double v) { return int(v * m_dpr); };
    QStyleOptionViewItem opt(option);
    // Selected rows look as in an active window, also while the dialog is inactive.
    if (opt.state & QStyle::State_Selected)
        opt.state |= QStyle::State_Active;

    if (index.data(CapabilityItemRole::SectionRole).toBool()) {
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(app_theme::getColor(4));
        const QRect text = opt.rect.adjusted(px(8), 0, -px(8), 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
        painter->setPen(app_theme::getColor(26));
        const int bottom = opt.rect.bottom();
        painter->drawLine(opt.rect.left() + px(8), bottom, opt.rect.right() - px(8), bottom);
        painter->restore();
        return;
    }

    const bool builtin = index.data(CapabilityItemRole::BuiltinRole).toBool();
    const bool fixed = index.data(CapabilityItemRole::FixedRole).toBool();
    const bool enabled = index.data(CapabilityItemRole::EnabledRole).toBool();
    const QVariant handleRole = index.data(CapabilityItemRole::DragHandleRole);
    const bool showHandle = handleRole.isValid() ? handleRole.toBool() : !builtin && !fixed;
    const double opacity = enabled ? 1.0 : 0.5;
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();

    // Background, hover and selection over the whole row.
    QStyleOptionViewItem background(opt);
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    background.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    // A plain row shows the list's own background, as the section rows and the space below the rows do (the
    // style's item colour differs from it in the dark theme).
    if (!(opt.state & (QStyle::State_Selected | QStyle::State_MouseOver)) && !index.data(Qt::BackgroundRole).isValid())
        background.backgroundBrush = QBrush(Qt::transparent);
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, opt.widget);

    if (showHandle) {
        const int diameter = std::max(2, px(2));
        const QPointF first(opt.rect.left() + px(7), QRectF(opt.rect).center().y() - px(6));
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setOpacity(opacity);
        painter->setPen(Qt::NoPen);
        painter->setBrush(app_theme::getColor(4));
        const double radius = diameter / 2.0;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 2; ++col)
                painter->drawEllipse(first + QPointF(col * px(5), row * px(6)), radius, radius);
        painter->restore();
    }

    // Icon and text, narrowed: room for the handle (also when none is drawn) and a right margin.
    QStyleOptionViewItem content(opt);
    initStyleOption(&content, index);
    if (content.icon.isNull())
        content.features &= ~QStyleOptionViewItem::HasDecoration;
    if (!builtin)
        content.rect.setLeft(content.rect.left() + px(20));
    content.rect.setRight(opt.rect.right() - px(8));
    content.backgroundBrush = QBrush(Qt::transparent, Qt::SolidPattern);
    style->drawControl(QStyle::CE_ItemViewItem, &content, painter, opt.widget);
}
