#pragma once
// Free functions over the capability lists of the plug-in pages: the row to select after a removal, the first
// selectable row, the row of an id, an empty list told from a fully filtered one, and the state label. A selectable
// row is one the filter does not hide and that is no section header.

#include <QModelIndex>
#include <QString>

#include <functional>
#include <optional>

class QAbstractItemModel;
class QListView;
class QMimeData;

namespace CapabilityListHelper {

// Whether a row is hidden; an empty function hides nothing.
using RowHidden = std::function<bool(int row)>;

struct ListPresence {
    bool hasItems = false;        // some row that is no section header
    bool hasVisibleItems = false; // some such row that is not hidden
};

// Makes the nearest selectable row current with the selection model's signals blocked, then calls onSelected with
// it, or onEmpty when there is none (or no view or model). The page gets no current-changed signal for it.
void selectAfterRemoval(QListView* view, QAbstractItemModel* model, int row,
                        const std::function<void(const QModelIndex&)>& onSelected,
                        const std::function<void()>& onEmpty);
// Forward from max(row, 0), then backward from row - 1; -1 when none.
int nearestSelectableRow(const QAbstractItemModel* model, const RowHidden& isHidden, int row);
int firstSelectableRow(const QAbstractItemModel* model, const RowHidden& isHidden);
// The first row not hidden whose value for the role equals the id ignoring case; -1 for an empty id.
int rowOf(const QAbstractItemModel* model, const QString& id, int role, const RowHidden& isHidden);
ListPresence listPresence(const QAbstractItemModel* model, const RowHidden& isHidden);
// "Unavailable" when not available, else "Enabled" or "Disabled".
QString stateText(bool available, bool enabled);

// A drag of a list's row: the first valid index's row number, the only content of `mimeType`.
QMimeData* rowDragData(const QModelIndexList& indexes, const char* mimeType);
// The row a drag carries: none unless `mimeType` holds exactly one whole row number (a short read would otherwise
// come out as row 0).
std::optional<int> rowDragPayload(const QMimeData* data, const char* mimeType);

} // namespace CapabilityListHelper
