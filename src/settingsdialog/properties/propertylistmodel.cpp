#include "settingsdialog/properties/propertylistmodel.h"

#include "settingsdialog/capability/capabilityitemrole.h"
#include "settingsdialog/capability/capabilitylisthelper.h"
#include "settingsdialog/capability/capabilityrows.h"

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
    if (const std::optional<QVariant> common = capability_rows::commonData(item, role, m_dpr))
        return *common;
    switch (role) {
    case Qt::AccessibleDescriptionRole:
        return data(index, StatusTextRole);
    case StatusTextRole:
        switch (item.kind) {
        case PropertyItemKind::Canonical:
            return CapabilityListHelper::stateText(true, item.enabled);
        case PropertyItemKind::Retained:
            return CapabilityListHelper::stateText(false, item.enabled);
        }
        return QString();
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
    return capability_rows::dropLandsInBlock(row, parent, int(m_items.size()), [this](int r) { return isMovable(r); });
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
    return capability_rows::rowFlags(m_items, index, m_filterActive, [this](int r) { return isMovable(r); });
}

void PropertyListModel::setItems(const QList<PropertyListItem>& items)
{
    beginResetModel();
    m_items = items;
    endResetModel();
}

void PropertyListModel::setEnabledForKey(const QString& key, bool enabled)
{
    capability_rows::setEnabledForKey(*this, m_items, key, enabled);
}

bool PropertyListModel::isMovable(int row) const
{
    const PropertyListItem& item = m_items.at(row);
    return item.kind == PropertyItemKind::Canonical && !item.pinned;
}

int PropertyListModel::firstMovableRow() const
{
    return capability_rows::firstMovableRow(int(m_items.size()), [this](int r) { return isMovable(r); });
}

int PropertyListModel::lastMovableRow() const
{
    return capability_rows::lastMovableRow(int(m_items.size()), [this](int r) { return isMovable(r); });
}

int PropertyListModel::ordinalOfRow(int row) const
{
    return capability_rows::ordinalOfRow(row, int(m_items.size()), [this](int r) { return isMovable(r); });
}
