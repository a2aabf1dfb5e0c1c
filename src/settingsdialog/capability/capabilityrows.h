#pragma once
// What the Controls and Properties lists share: the roles every capability row answers alike, the flags of a row,
// the enabled switch of the rows of one key, and the arithmetic of the movable rows (their first and last row, a
// row's ordinal among them, and where a drop may land).

#include "settingsdialog/capability/capabilityitemrole.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>
#include <QSize>
#include <QString>
#include <QVariant>

#include <optional>

namespace glim_settings_plugin::capability_rows {

// The value of a role every row answers from its own fields (title, icon, ids, description and flags); none for
// the roles a list answers itself.
template <class Item> std::optional<QVariant> commonData(const Item& item, int role, double dpr)
{
    using namespace CapabilityItemRole;
    switch (role) {
    case Qt::DisplayRole:
        return QVariant(item.title);
    case Qt::DecorationRole:
        return item.icon.isNull() ? QVariant() : QVariant(item.icon);
    case Qt::SizeHintRole:
        return QVariant(QSize(0, int(30 * dpr)));
    case RowIdRole:
        return QVariant(item.rowId);
    case ReferenceIdRole:
        return QVariant(item.key);
    case DescriptionRole:
        return QVariant(item.description);
    case BuiltinRole:
        return QVariant(item.builtin);
    case FixedRole:
        return QVariant(item.pinned);
    case SectionRole:
        return QVariant(item.section);
    case EnabledRole:
        return QVariant(item.enabled);
    case OpacityRole:
        return item.enabled ? QVariant() : QVariant(0.5f);
    default:
        return std::nullopt;
    }
}

// A section header takes nothing; a row drags only while no filter is active and it may move.
template <class Item, class Movable>
Qt::ItemFlags rowFlags(const QList<Item>& items, const QModelIndex& index, bool filterActive, Movable isMovable)
{
    if (!index.isValid())
        return filterActive ? Qt::NoItemFlags : Qt::ItemIsDropEnabled;
    if (index.row() < 0 || index.row() >= items.size() || items.at(index.row()).section)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (!filterActive && isMovable(index.row()))
        f |= Qt::ItemIsDragEnabled;
    return f;
}

// Switches the first row of the key and tells the view which roles changed with it.
template <class Item>
void setEnabledForKey(QAbstractItemModel& model, QList<Item>& items, const QString& key, bool enabled)
{
    using namespace CapabilityItemRole;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).key != key)
            continue;
        if (items.at(i).enabled == enabled)
            return;
        items[i].enabled = enabled;
        const QModelIndex changed = model.index(int(i), 0);
        emit model.dataChanged(changed, changed,
                               {EnabledRole, StatusTextRole, Qt::AccessibleDescriptionRole, OpacityRole});
        return;
    }
}

template <class Movable> int firstMovableRow(int count, Movable isMovable)
{
    for (int i = 0; i < count; ++i)
        if (isMovable(i))
            return i;
    return -1;
}

template <class Movable> int lastMovableRow(int count, Movable isMovable)
{
    for (int i = count - 1; i >= 0; --i)
        if (isMovable(i))
            return i;
    return -1;
}

// The row's place among the movable rows; -1 for a row that doesn't move.
template <class Movable> int ordinalOfRow(int row, int count, Movable isMovable)
{
    if (row < 0 || row >= count || !isMovable(row))
        return -1;
    int ordinal = 0;
    for (int i = 0; i < row; ++i)
        if (isMovable(i))
            ++ordinal;
    return ordinal;
}

// Whether a drop at (row, parent) lands inside the movable block: on one of its rows or between them, or at its
// end when dropped below the list.
template <class Movable> bool dropLandsInBlock(int row, const QModelIndex& parent, int count, Movable isMovable)
{
    const int first = firstMovableRow(count, isMovable);
    const int last = lastMovableRow(count, isMovable);
    if (first < 0 || last < first)
        return false;
    int dest = row;
    if (dest == -1) {
        if (!parent.isValid())
            return true;
        dest = parent.row();
        if (dest < first || dest > last)
            return false;
    }
    return dest >= first && dest <= last + 1;
}

} // namespace glim_settings_plugin::capability_rows
