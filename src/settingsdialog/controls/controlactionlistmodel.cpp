/*
 * Gives the Controls list its status texts and late icons, and reorders its movable rows. A drop
 * and moveRowTo both turn their target into an ordinal and end in moveByOrdinal, the one place
 * that moves a row and emits sigActionsReordered. isMovable decides which rows have an ordinal, so
 * the counting helpers here all depend on it.
 */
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

ControlActionListModel::ControlActionListModel(QObject* parent) : CapabilityRowsModel(parent) {}

QString ControlActionListModel::statusText(const ControlActionListItem& item) const
{
    switch (item.kind) {
    case ControlActionItemKind::Canonical:
        return CapabilityListHelper::stateText(true, item.enabled);
    case ControlActionItemKind::Retained:
        return CapabilityListHelper::stateText(false, item.enabled);
    case ControlActionItemKind::Custom:
        return pluginTr("Custom");
    default:
        return QString();
    }
}

QVariant ControlActionListModel::rowData(const ControlActionListItem& item, int role) const
{
    return role == DragHandleRole ? QVariant(item.showHandle) : QVariant();
}

bool ControlActionListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                          const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // The payload is dereferenced without a test of its own, so the canDropMimeData check has to
    // come first.
    const int from = *payloadRow(data);
    const int fromOrdinal = ordinalOfRow(from);
    int dest = row;
    // Qt passes row -1 for a drop on an item (valid parent) or on empty space (invalid parent);
    // any other row is the gap above that row. Row 3 dropped on row 5 gives gap 6, row 5 dropped
    // on row 3 gives gap 3.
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

void ControlActionListModel::setDevicePixelRatio(double ratio)
{
    m_dpr = ratio;
    // Views ask for the row sizes again only when told. An empty model has no last row to name,
    // hence the check.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {Qt::SizeHintRole});
}

void ControlActionListModel::setIconForKey(const QString& key, const QIcon& icon)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        // Headers are left out because their key is empty and would match an empty key.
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
        // An empty iconProgram marks a row that waits for nothing, so a second answer for the same
        // program passes it by.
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

int ControlActionListModel::rowOfOrdinal(int ordinal) const
{
    if (ordinal < 0)
        return -1;
    // The count goes down only on movable rows, since && skips the decrement for others. With
    // custom rows at 5 and 7 and a retained row at 6, ordinal 1 gives row 7; an ordinal past the
    // last gives -1.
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
    // Take A at 5, a retained row at 6, B at 7 and C at 8. A dropped in gap 8 has passed B, so it
    // gets C's ordinal less one, 1. In gap 7 it has passed only the retained row; one less would
    // leave it where it was, so it takes B's ordinal, also 1.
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
    // Moving up, the row takes the place of the nearest movable row at or above the gap: with the
    // rows above, C dropped in gap 6 gets A's ordinal, 0.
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
    // beginMoveRows wants the gap as counted before the move, QList::move the final index: from 5
    // to 7 they get 8 and 7. The rows between shift by one, unmovable ones too. The signal follows
    // endMoveRows, so listeners read the new order.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), from < target ? target + 1 : target);
    m_rows.move(from, target);
    endMoveRows();
    emit sigActionsReordered();
}
