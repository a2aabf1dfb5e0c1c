#include "settingsdialog/properties/propertylistmodel.h"

#include "settingsdialog/capability/capabilityitemrole.h"
#include "settingsdialog/capability/capabilitylisthelper.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QSize>

using namespace CapabilityItemRole;

PropertyListModel::PropertyListModel(QObject* parent) : QAbstractListModel(parent) {}

PropertyListModel::~PropertyListModel() = default;

int PropertyListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant PropertyListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_items.size())
        return {};
    const PropertyListItem& item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return item.title;
    case Qt::DecorationRole:
        return item.icon.isNull() ? QVariant() : QVariant(item.icon);
    case Qt::AccessibleDescriptionRole:
        return data(index, StatusTextRole);
    case Qt::SizeHintRole:
        return QSize(0, int(30 * m_dpr));
    case RowIdRole:
        return item.rowId;
    case ReferenceIdRole:
        return item.key;
    case DescriptionRole:
        return item.description;
    case StatusTextRole:
        switch (item.kind) {
        case PropertyItemKind::Canonical:
            return CapabilityListHelper::stateText(true, item.enabled);
        case PropertyItemKind::Retained:
            return CapabilityListHelper::stateText(false, item.enabled);
        }
        return QString();
    case BuiltinRole:
        return item.builtin;
    case FixedRole:
        return item.pinned;
    case SectionRole:
        return item.section;
    case EnabledRole:
        return item.enabled;
    case OpacityRole:
        return item.enabled ? QVariant() : QVariant(0.5f);
    default:
        return {};
    }
}

QStringList PropertyListModel::mimeTypes() const
{
    return {QString::fromLatin1(kMimeType)};
}

QMimeData* PropertyListModel::mimeData(const QModelIndexList& indexes) const
{
    return CapabilityListHelper::rowDragData(indexes, kMimeType);
}

std::optional<int> PropertyListModel::payloadRow(const QMimeData* data)
{
    return CapabilityListHelper::rowDragPayload(data, kMimeType);
}

bool PropertyListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                        const QModelIndex& parent) const
{
    const std::optional<int> source = payloadRow(data);
    if (!source || m_filterActive || action != Qt::MoveAction)
        return false;
    if (*source < 0 || *source >= m_items.size() || !isMovable(*source))
        return false;
    const int first = firstMovableRow();
    const int last = lastMovableRow();
    if (first < 0 || last < first)
        return false;
    int dest = row;
    if (dest == -1) {
        if (parent.isValid()) {
            dest = parent.row();
            if (dest < first || dest > last)
                return false;
        } else {
            dest = last + 1;
        }
    }
    return dest >= first && dest <= last + 1;
}

bool PropertyListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                     const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    const int from = *payloadRow(data);
    const int last = lastMovableRow();
    int dest = row != -1 ? row : parent.isValid() ? parent.row() : last + 1;
    if (from < dest)
        --dest;
    if (dest == from)
        return true;
    const int fromOrdinal = ordinalOfRow(from);
    const int toOrdinal = ordinalOfRow(dest);
    // The row would land on a place that keeps its row (a retained reference): nothing moves.
    if (toOrdinal < 0)
        return true;
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), dest > from ? dest + 1 : dest);
    m_items.move(from, dest);
    endMoveRows();
    emit sigPropertiesReordered(fromOrdinal, toOrdinal);
    return true;
}

Qt::DropActions PropertyListModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

Qt::ItemFlags PropertyListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return m_filterActive ? Qt::NoItemFlags : Qt::ItemIsDropEnabled;
    if (index.row() < 0 || index.row() >= m_items.size())
        return Qt::NoItemFlags;
    if (m_items.at(index.row()).section)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (!m_filterActive && isMovable(index.row()))
        f |= Qt::ItemIsDragEnabled;
    return f;
}

void PropertyListModel::setItems(const QList<PropertyListItem>& items)
{
    beginResetModel();
    m_items = items;
    endResetModel();
}

void PropertyListModel::setEnabledForKey(const QString& key, bool enabled)
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).key != key)
            continue;
        if (m_items.at(i).enabled == enabled)
            return;
        m_items[i].enabled = enabled;
        const QModelIndex changed = index(int(i));
        emit dataChanged(changed, changed, {EnabledRole, StatusTextRole, Qt::AccessibleDescriptionRole, OpacityRole});
        return;
    }
}

bool PropertyListModel::isMovable(int row) const
{
    const PropertyListItem& item = m_items.at(row);
    return item.kind == PropertyItemKind::Canonical && !item.pinned;
}

int PropertyListModel::firstMovableRow() const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (isMovable(i))
            return i;
    return -1;
}

int PropertyListModel::lastMovableRow() const
{
    for (int i = int(m_items.size()) - 1; i >= 0; --i)
        if (isMovable(i))
            return i;
    return -1;
}

int PropertyListModel::ordinalOfRow(int row) const
{
    if (row < 0 || row >= m_items.size() || !isMovable(row))
        return -1;
    int ordinal = 0;
    for (int i = 0; i < row; ++i)
        if (isMovable(i))
            ++ordinal;
    return ordinal;
}
