#include "settingsdialog/properties/propertylistmodel.h"

#include "settingsdialog/capability/capabilityitemrole.h"
#include "settingsdialog/capability/capabilitylisthelper.h"
#include "settingsdialog/capability/capabilityrows.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QSize>

using namespace CapabilityItemRole;

PropertyListModel::PropertyListModel(QObject* parent) : CapabilityRowsModel(parent) {}

PropertyListModel::~PropertyListModel() = default;

QString PropertyListModel::statusText(const PropertyListItem& item) const
{
    switch (item.kind) {
    case PropertyItemKind::Canonical:
        return CapabilityListHelper::stateText(true, item.enabled);
    case PropertyItemKind::Retained:
        return CapabilityListHelper::stateText(false, item.enabled);
    }
    return QString();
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
    m_rows.move(from, dest);
    endMoveRows();
    emit sigPropertiesReordered(fromOrdinal, toOrdinal);
    return true;
}

bool PropertyListModel::isMovable(int row) const
{
    const PropertyListItem& item = m_rows.at(row);
    return item.kind == PropertyItemKind::Canonical && !item.pinned;
}
