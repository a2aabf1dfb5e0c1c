#include "settingsdialog/controls/controlactionlistmodel.h"
#include "settingsdialog/capability/capabilityitemrole.h"
#include "settingsdialog/capability/capabilitylisthelper.h"
#include "settingsdialog/capability/capabilityrows.h"

#include "plugins/manifestrules.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QSize>

using namespace CapabilityItemRole;

ControlActionListModel::ControlActionListModel(QObject* parent) : QAbstractListModel(parent) {}

int ControlActionListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ControlActionListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const ControlActionListItem& r = m_rows.at(index.row());
    if (const std::optional<QVariant> common = capability_rows::commonData(r, role, m_dpr))
        return *common;
    switch (role) {
    case Qt::AccessibleDescriptionRole:
        return data(index, StatusTextRole);
    case StatusTextRole:
        switch (r.kind) {
        case ControlActionItemKind::Canonical:
            return CapabilityListHelper::stateText(true, r.enabled);
        case ControlActionItemKind::Retained:
            return CapabilityListHelper::stateText(false, r.enabled);
        case ControlActionItemKind::Custom:
            return pluginTr("Custom");
        default:
            return QString();
        }
    case DragHandleRole:
        return r.showHandle;
    default:
        return {};
    }
}

QStringList ControlActionListModel::mimeTypes() const
{
    return {QString::fromLatin1(kMimeType)};
}

QMimeData* ControlActionListModel::mimeData(const QModelIndexList& indexes) const
{
    return CapabilityListHelper::rowDragData(indexes, kMimeType);
}

std::optional<int> ControlActionListModel::payloadRow(const QMimeData* data) const
{
    return CapabilityListHelper::rowDragPayload(data, kMimeType);
}

bool ControlActionListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                             const QModelIndex& parent) const
{
    if (!data || !data->hasFormat(QString::fromLatin1(kMimeType)))
        return false;
    if (m_filterActive || action != Qt::MoveAction)
        return false;
    const std::optional<int> source = payloadRow(data);
    if (!source || !isMovable(*source))
        return false;
    return capability_rows::dropLandsInBlock(row, parent, int(m_rows.size()), [this](int r) { return isMovable(r); });
}

bool ControlActionListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                          const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    const int from = *payloadRow(data);
    const int fromOrdinal = ordinalOfRow(from);
    int dest = row;
    if (dest == -1) {
        if (parent.isValid()) {
            const int target = parent.row();
            if (target == from)
                return true;
            // The dragged row takes the target's place: after it when moving down, before it when moving up.
            dest = from < target ? target + 1 : target;
        } else {
            dest = lastMovableRow() + 1;
        }
    }
    const int toOrdinal = dropTargetOrdinal(from, dest);
    if (toOrdinal == fromOrdinal)
        return true;
    moveByOrdinal(from, toOrdinal);
    return true;
}

Qt::DropActions ControlActionListModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

Qt::ItemFlags ControlActionListModel::flags(const QModelIndex& index) const
{
    return capability_rows::rowFlags(m_rows, index, m_filterActive, [this](int r) { return isMovable(r); });
}

void ControlActionListModel::setItems(const QList<ControlActionListItem>& rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void ControlActionListModel::setDevicePixelRatio(double ratio)
{
    m_dpr = ratio;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {Qt::SizeHintRole});
}

void ControlActionListModel::setEnabledForKey(const QString& key, bool enabled)
{
    capability_rows::setEnabledForKey(*this, m_rows, key, enabled);
}

void ControlActionListModel::setIconForKey(const QString& key, const QIcon& icon)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).key != key || m_rows.at(i).section)
            continue;
        m_rows[i].icon = icon;
        m_rows[i].iconProgram.clear(); // the row's own icon wins over its program's
        emit dataChanged(index(i), index(i), {Qt::DecorationRole});
    }
}

void ControlActionListModel::setIconForProgram(const QString& program, const QIcon& icon)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).iconProgram != program || m_rows.at(i).section)
            continue;
        m_rows[i].iconProgram.clear();
        m_rows[i].icon = icon;
        emit dataChanged(index(i), index(i), {Qt::DecorationRole});
    }
}

bool ControlActionListModel::moveRowTo(int from, int to)
{
    if (from < 0 || to < 0 || from == to || !isMovable(from) || !isMovable(to))
        return false;
    moveByOrdinal(from, ordinalOfRow(to));
    return true;
}

bool ControlActionListModel::isMovable(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return false;
    const ControlActionListItem& r = m_rows.at(row);
    return (r.kind == ControlActionItemKind::Canonical || r.kind == ControlActionItemKind::Custom) && !r.builtin &&
           !r.pinned && !r.section;
}

int ControlActionListModel::firstMovableRow() const
{
    return capability_rows::firstMovableRow(int(m_rows.size()), [this](int r) { return isMovable(r); });
}

int ControlActionListModel::lastMovableRow() const
{
    return capability_rows::lastMovableRow(int(m_rows.size()), [this](int r) { return isMovable(r); });
}

int ControlActionListModel::ordinalOfRow(int row) const
{
    return capability_rows::ordinalOfRow(row, int(m_rows.size()), [this](int r) { return isMovable(r); });
}

int ControlActionListModel::rowOfOrdinal(int ordinal) const
{
    if (ordinal < 0)
        return -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (isMovable(i) && ordinal-- == 0)
            return i;
    }
    return -1;
}

int ControlActionListModel::movableCount() const
{
    int n = 0;
    for (int i = 0; i < m_rows.size(); ++i)
        if (isMovable(i))
            ++n;
    return n;
}

int ControlActionListModel::dropTargetOrdinal(int from, int dest) const
{
    const int first = firstMovableRow();
    const int last = lastMovableRow();
    if (dest <= first)
        return 0;
    if (dest > last)
        return movableCount() - 1;
    if (from < dest) {
        if (dest == from + 1)
            return ordinalOfRow(from);
        int between = 0;
        for (int i = from + 1; i < dest; ++i)
            if (isMovable(i))
                ++between;
        int next = dest;
        while (!isMovable(next))
            ++next; // dest <= last, so a movable row follows
        return between > 0 ? ordinalOfRow(next) - 1 : ordinalOfRow(next);
    }
    if (dest == from)
        return ordinalOfRow(from);
    int above = dest;
    while (!isMovable(above))
        --above; // dest > first, so a movable row lies above
    return ordinalOfRow(above);
}

void ControlActionListModel::moveByOrdinal(int from, int toOrdinal)
{
    const int target = rowOfOrdinal(toOrdinal);
    if (target < 0 || target == from)
        return;
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), from < target ? target + 1 : target);
    m_rows.move(from, target);
    endMoveRows();
    emit sigActionsReordered();
}
