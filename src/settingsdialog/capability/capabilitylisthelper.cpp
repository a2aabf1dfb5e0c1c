/*
 * Walks a list model row by row to find rows by selectability or id, and packs a row number into
 * drag data and back. The searches read the model through item roles and take hidden rows from a
 * callback, so they need no view. Only selectAfterRemoval touches one: it builds the callback from
 * the view's hidden rows and moves the current index.
 */
#include "settingsdialog/capability/capabilitylisthelper.h"
#include "settingsdialog/capability/capabilityitemrole.h"

#include "plugins/manifestrules.h"

#include <QAbstractItemModel>
#include <QDataStream>
#include <QItemSelectionModel>
#include <QListView>
#include <QMimeData>

namespace CapabilityListHelper {

namespace {

bool isSelectable(const QAbstractItemModel* model, const RowHidden& isHidden, int row)
{
    if (isHidden && isHidden(row))
        return false;
    return !model->index(row, 0).data(CapabilityItemRole::SectionRole).toBool();
}

} // namespace

int nearestSelectableRow(const QAbstractItemModel* model, const RowHidden& isHidden, int row)
{
    if (!model)
        return -1;
    const int count = model->rowCount();
    // A removed row's successor now has its number, so searching from row itself finds the next
    // entry first.
    for (int r = std::max(row, 0); r < count; ++r) {
        if (isSelectable(model, isHidden, r))
            return r;
    }
    // Removing row 3 of four leaves three rows: the forward loop ends at once and this one starts
    // at min(2, 2) = 2. A negative row skips it.
    for (int r = std::min(row - 1, count - 1); r >= 0; --r) {
        if (isSelectable(model, isHidden, r))
            return r;
    }
    return -1;
}

int firstSelectableRow(const QAbstractItemModel* model, const RowHidden& isHidden)
{
    if (!model)
        return -1;
    const int count = model->rowCount();
    for (int r = 0; r < count; ++r) {
        if (isSelectable(model, isHidden, r))
            return r;
    }
    return -1;
}

int rowOf(const QAbstractItemModel* model, const QString& id, int role, const RowHidden& isHidden)
{
    if (!model || id.isEmpty())
        return -1;
    const int count = model->rowCount();
    for (int r = 0; r < count; ++r) {
        // Section headers are not skipped here, so a header's own id can be found.
        if (isHidden && isHidden(r))
            continue;
        if (model->index(r, 0).data(role).toString().compare(id, Qt::CaseInsensitive) == 0)
            return r;
    }
    return -1;
}

ListPresence listPresence(const QAbstractItemModel* model, const RowHidden& isHidden)
{
    ListPresence out;
    if (!model)
        return out;
    const int count = model->rowCount();
    for (int r = 0; r < count; ++r) {
        if (model->index(r, 0).data(CapabilityItemRole::SectionRole).toBool())
            continue;
        // No early exit: items without visible items means that the filter hides them all.
        out.hasItems = true;
        if (!isHidden || !isHidden(r))
            out.hasVisibleItems = true;
    }
    return out;
}

void selectAfterRemoval(QListView* view, QAbstractItemModel* model, int row,
                        const std::function<void(const QModelIndex&)>& onSelected, const std::function<void()>& onEmpty)
{
    if (!view || !model) {
        if (onEmpty)
            onEmpty();
        return;
    }
    // Call this after the model has dropped the row, since the search uses the model's present
    // count.
    const RowHidden hidden = [view](int r) { return view->isRowHidden(r); };
    const int target = nearestSelectableRow(model, hidden, row);
    QItemSelectionModel* selection = view->selectionModel();
    // The block lasts until the callback has returned, so selection changes made inside it are
    // silent too.
    const bool wasBlocked = selection ? selection->blockSignals(true) : false;
    const QModelIndex index = target >= 0 ? model->index(target, 0) : QModelIndex();
    view->setCurrentIndex(index);
    if (index.isValid()) {
        if (onSelected)
            onSelected(index);
    } else if (onEmpty) {
        onEmpty();
    }
    if (selection)
        selection->blockSignals(wasBlocked);
}

QString stateText(bool available, bool enabled)
{
    if (!available)
        return pluginTr("Unavailable");
    return enabled ? pluginTr("Enabled") : pluginTr("Disabled");
}

QMimeData* rowDragData(const QModelIndexList& indexes, const char* mimeType)
{
    auto* mime = new QMimeData;
    QByteArray payload;
    for (const QModelIndex& index : indexes) {
        if (!index.isValid())
            continue;
        QDataStream out(&payload, QIODevice::WriteOnly);
        out << qint32(index.row());
        // Only one row is written; with no valid index the payload stays empty and rowDragPayload
        // rejects it. The caller owns the returned object.
        break;
    }
    mime->setData(QString::fromLatin1(mimeType), payload);
    return mime;
}

std::optional<int> rowDragPayload(const QMimeData* data, const char* mimeType)
{
    if (!data || !data->hasFormat(QString::fromLatin1(mimeType)))
        return std::nullopt;
    const QByteArray payload = data->data(QString::fromLatin1(mimeType));
    if (payload.size() != int(sizeof(qint32)))
        return std::nullopt;
    QDataStream in(payload);
    qint32 row = -1;
    in >> row;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    return int(row);
}

} // namespace CapabilityListHelper
