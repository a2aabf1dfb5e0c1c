/*
 * Keeps the Local list in step with the copied record snapshot, the page's draft and the older
 * entries' maps. rebuildRows turns them into m_rows; rebuildTable then fills the one-column model
 * from m_rows, or from m_legacyMaps while no snapshot is bound, storing the whole row map on the
 * item. Model row r therefore stands for entry r of that list, which onRowMoved needs to turn a
 * drag into a new order. Selection changes reach the detail pane through syncDetailWithSelection,
 * and late answers about programs come back through applyProgramChecks.
 */
#include "settingsdialog/viewers/viewerslocallist.h"
#include "settingsdialog/capability/capabilitylisthelper.h"
#include "settingsdialog/settingsdlglog.h"
#include "settingsdialog/viewers/pluginlistdelegates.h"
#include "settingsdialog/viewers/settingswndplugins.h"
#include "settingsdialog/viewers/settingswndpluginslocal.h"
#include "settingsdialog/viewers/viewersprogramchecks.h"
#include "ui_settingswndplugins.h"

#include "plugins/extensionstateservice.h"
#include "plugins/manifestrules.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>

using namespace glim_settings_plugin::plugin_list;

namespace {

// A table row: answers its accessible description from its map and availability.
class PreviewListItem : public QStandardItem {
public:
    QVariant data(int role) const override
    {
        if (role == Qt::AccessibleDescriptionRole)
            return CapabilityListHelper::stateText(
                QStandardItem::data(AvailableRole).toBool(),
                QStandardItem::data(RowMapRole).toMap().value("enabled", true).toBool());
        return QStandardItem::data(role);
    }
};

} // namespace

ViewersLocalList::ViewersLocalList(SettingsWndPlugins& page, Ui::SettingsWndPlugins* ui)
    : QObject(&page), m_page(page), ui(ui), m_model(page.localModel()), m_programChecks(new ViewersProgramChecks(this))
{
    connect(m_programChecks, &ViewersProgramChecks::sigChanged, this, &ViewersLocalList::applyProgramChecks);
}

void ViewersLocalList::bindSnapshot(const QList<ExtensionRecord>* records, ExtensionStateService* service)
{
    // The service's snapshot follows staging (prepared packages); the given list is the last reload's.
    if (service)
        m_snapshot = service->currentSnapshot()->records();
    else if (records)
        m_snapshot = *records;
    // With neither source m_snapshot keeps its old records, but snapshot() returns null and
    // rebuildTable falls back to m_legacyMaps. A given but empty list is different: it is bound,
    // and the table still comes from m_rows.
    m_snapshotBound = service || records;
}

void ViewersLocalList::takeSnapshot(ExtensionStateService* service)
{
    if (service) {
        m_snapshot = service->currentSnapshot()->records();
        m_snapshotBound = true;
    }
}

void ViewersLocalList::initTable()
{
    ui->page_left_local->layout()->setContentsMargins(0, 0, 0, 0);
    QTableView* table = ui->tableView;
    // This has to come before the connection to selectionModel() below, because the view gets a
    // new selection model with the model it is given.
    table->setModel(m_model);
    m_model->setColumnCount(1);
    table->setItemDelegate(new Delegate4PluginTable(table));
    table->setShowGrid(false);
    table->viewport()->setMouseTracking(true);
    table->setFrameShape(QFrame::NoFrame);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->verticalScrollBar()->setProperty("is_readonly", true);
    QHeaderView* horizontal = table->horizontalHeader();
    horizontal->setSectionResizeMode(QHeaderView::ResizeToContents);
    horizontal->setStretchLastSection(true);
    horizontal->setSectionsClickable(false);
    horizontal->hide();
    QHeaderView* vertical = table->verticalHeader();
    vertical->show();
    vertical->setSectionsMovable(true); // the drag handle of reordering
    vertical->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(vertical, &QHeaderView::sectionMoved, this, &ViewersLocalList::onRowMoved);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { syncDetailWithSelection(); });
}

void ViewersLocalList::rebuildRows()
{
    InstalledRowSources sources{snapshot(), m_page.stateService(), m_page.references()};
    m_rows = ::rebuildRows(sources, m_rows, m_page.draft(), &m_legacyMaps);
}

// Refills the model while keeping selection and search. The selected row is remembered by its
// extension_id, because row numbers may change; a row without that id, or one the filter now
// hides, is not selected again and the pane falls back to its empty state.
void ViewersLocalList::rebuildTable()
{
    QTableView* table = ui->tableView;
    const QModelIndex current = table->currentIndex();
    const QString remembered =
        current.isValid() ? current.data(RowMapRole).toMap().value("extension_id").toString() : QString();
    const QString filter = ui->lineEdit_search->text().trimmed();
    {
        // Without the block, syncDetailWithSelection could run on a half-filled model while rows
        // are removed and added; it runs once after this scope instead.
        const QSignalBlocker block(table->selectionModel());
        m_model->removeRows(0, m_model->rowCount());
        // The vertical header keeps a moved order of its own; every rebuild starts from the model's order.
        table->verticalHeader()->reset();
        auto append = [this](const MapInfo& map, bool update, std::optional<bool> legacy) {
            auto* item = new PreviewListItem;
            item->setData(map, RowMapRole);
            item->setData(rowAvailable(map), AvailableRole);
            item->setData(update, UpdateRole);
            if (legacy)
                item->setData(*legacy, LegacyRole);
            item->setEditable(false);
            m_model->appendRow(item);
        };
        if (snapshot()) {
            for (const InstalledPluginRow& row : std::as_const(m_rows))
                append(row.map, false, row.legacy);
        } else {
            // Unbound: the older entries alone, converters before library viewers.
            MapInfoList regrouped;
            for (const char* type : {"convert", "dll"})
                for (const MapInfo& m : std::as_const(m_legacyMaps))
                    if (m.value("type").toString() == QLatin1String(type))
                        regrouped << m;
            // Storing the regrouped list back keeps its indexes equal to the table's rows, so
            // onRowMoved can use a header index on m_legacyMaps. For example dll A, convert B, dll
            // C becomes B, A, C.
            m_legacyMaps = regrouped;
            const QMap<QString, QVersionNumber>& catalogVersions = m_page.catalogVersions();
            for (const MapInfo& m : std::as_const(m_legacyMaps)) {
                MapInfo map = m;
                map.insert(glim_settings_plugin::installed_rows::kProjectionId, projectionKey(m));
                const QString name = m.value("name").toString().toLower();
                // The contains test keeps a plug-in the catalog does not list from being marked.
                // Versions compare number by number: catalog 1.10 is newer than installed 1.9,
                // though as text it would sort first.
                const bool newer =
                    catalogVersions.contains(name) &&
                    catalogVersions.value(name) > QVersionNumber::fromString(m.value("version").toString());
                append(map, newer, std::nullopt);
            }
        }
        // Filtering comes before the reselection because the loop below skips hidden rows.
        filterRows(filter);
        if (!remembered.isEmpty()) {
            for (int r = 0; r < m_model->rowCount(); ++r) {
                if (table->isRowHidden(r) ||
                    m_model->item(r)->data(RowMapRole).toMap().value("extension_id").toString() != remembered)
                    continue;
                const QModelIndex index = m_model->index(r, 0);
                table->setCurrentIndex(index);
                table->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                break;
            }
        }
    }
    syncDetailWithSelection();
}

// One matching format is enough: pdf finds a row whose formats hold PDF even if its name does not.
// The selection is left alone, so rebuildTable calls syncDetailWithSelection afterwards in case
// the selected row went out of sight.
void ViewersLocalList::filterRows(const QString& needle)
{
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const MapInfo map = m_model->item(r)->data(RowMapRole).toMap();
        bool shown = needle.isEmpty() || map.value("name").toString().contains(needle, Qt::CaseInsensitive) ||
                     map.value("extension_id").toString().contains(needle, Qt::CaseInsensitive);
        for (const QString& format : map.value("formats").toStringList())
            shown = shown || format.contains(needle, Qt::CaseInsensitive);
        ui->tableView->setRowHidden(r, !shown);
    }
}

bool ViewersLocalList::rowAvailable(const MapInfo& map)
{
    return isRowAvailable(map, [this](const QString& file) { return m_programChecks->exists(file); });
}

// Writes back the rows whose availability differs from the stored one, and refreshes the pane if
// the current row is among them. With no current row, current is -1 and matches no r.
void ViewersLocalList::applyProgramChecks()
{
    bool currentChanged = false;
    const int current = ui->tableView->currentIndex().row();
    for (int r = 0; r < m_model->rowCount(); ++r) {
        QStandardItem* item = m_model->item(r, 0);
        if (!item)
            continue;
        const bool available = rowAvailable(item->data(RowMapRole).toMap());
        if (item->data(AvailableRole).toBool() == available)
            continue;
        item->setData(available, AvailableRole);
        currentChanged = currentChanged || r == current;
    }
    if (currentChanged)
        syncDetailWithSelection();
}

// Shows the selected row in the pane, or brings table and pane to a common empty state. A valid
// current index is not enough: the row must also be selected and not hidden by the search, since
// hiding a row does not stop it being current.
void ViewersLocalList::syncDetailWithSelection()
{
    SettingsWndPluginsLocal* panel = m_page.localPanel();
    if (!panel)
        return;
    QTableView* table = ui->tableView;
    const QModelIndex current = table->currentIndex();
    if (current.isValid() && table->selectionModel()->hasSelection() && !table->isRowHidden(current.row())) {
        QStandardItem* item = m_model->item(current.row(), 0);
        if (!item) {
            showNoSelection();
            return;
        }
        const MapInfo map = item->data(RowMapRole).toMap();
        panel->setPluginRecord(map, rowAvailable(map), !item->data(LegacyRole).toBool());
        m_page.updateRightTitle();
        return;
    }
    {
        // selectionChanged is connected to this very method, so clearing the selection unblocked
        // would call it again from inside itself.
        const QSignalBlocker block(table->selectionModel());
        table->selectionModel()->clearSelection();
        table->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    showNoSelection();
}

void ViewersLocalList::showNoSelection()
{
    SettingsWndPluginsLocal* panel = m_page.localPanel();
    if (!panel)
        return;
    // rowCount also counts hidden rows, so a search that matches nothing clears the detail, while
    // the state for no plug-ins is kept for an empty model.
    if (m_model->rowCount() > 0)
        panel->clearDetail();
    else
        panel->showNoPluginsState();
    m_page.updateRightTitle();
}

void ViewersLocalList::selectFirstRow()
{
    SettingsWndPluginsLocal* panel = m_page.localPanel();
    if (m_model->rowCount() == 0) {
        if (panel)
            panel->showNoPluginsState();
        m_page.updateRightTitle();
        return;
    }
    const QModelIndex first = m_model->index(0, 0);
    {
        // The pane is filled directly below, so the signal is held back to avoid filling it twice.
        // This way it is also filled when row 0 was already selected and no selectionChanged would
        // come.
        const QSignalBlocker block(ui->tableView->selectionModel());
        ui->tableView->setCurrentIndex(first);
        ui->tableView->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    ui->tableView->scrollTo(first);
    if (panel) {
        const MapInfo map = first.data(RowMapRole).toMap();
        panel->setPluginRecord(map, rowAvailable(map), !first.data(LegacyRole).toBool());
    }
    m_page.updateRightTitle();
}

// Looks downwards from the given row first, then upwards from the row before it. With five rows
// and from 2, where rows 2 and 3 are hidden, it picks 4; if 4 is hidden too, it picks 1 when
// visible. A from equal to the row count skips the first loop and starts at the last row.
void ViewersLocalList::selectNearestVisibleRow(int from)
{
    QTableView* table = ui->tableView;
    const int count = m_model->rowCount();
    int pick = -1;
    for (int r = qMax(from, 0); r < count && pick < 0; ++r)
        if (!table->isRowHidden(r))
            pick = r;
    for (int r = qMin(from - 1, count - 1); r >= 0 && pick < 0; --r)
        if (!table->isRowHidden(r))
            pick = r;
    if (pick < 0) {
        showNoSelection();
        return;
    }
    const QModelIndex index = m_model->index(pick, 0);
    table->setCurrentIndex(index);
    table->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// A drag moves header sections and leaves the model alone, so the new order is read from the
// header: j is the place on screen, logicalIndex(j) the row in the model. With A, B, C and C
// dragged to the top, j 0, 1, 2 gives 2, 0, 1, hence C, A, B.
void ViewersLocalList::onRowMoved()
{
    QHeaderView* header = ui->tableView->verticalHeader();
    const int count = header->count();
    if (!snapshot() || !m_page.stateService()) {
        MapInfoList reordered;
        for (int j = 0; j < count; ++j) {
            const int logical = header->logicalIndex(j);
            if (logical >= 0 && logical < m_legacyMaps.size())
                reordered << m_legacyMaps.at(logical);
        }
        m_legacyMaps = reordered;
        rebuildTable();
        return;
    }
    QList<InstalledPluginRow> order;
    for (int j = 0; j < count; ++j) {
        const int logical = header->logicalIndex(j);
        if (logical >= 0 && logical < m_rows.size())
            order << m_rows.at(logical);
    }
    ExtensionSettingsDraft& d = m_page.draft();
    MapInfoList legacy;
    for (int i = 0; i < order.size(); ++i) {
        // A reference into order, so the changes below reach m_rows when order is assigned to it.
        // Skipped rows still use up an index: A, a retained row and B give A ordering 0 and B
        // ordering 2.
        InstalledPluginRow& row = order[i];
        if (row.retained || row.id.contains(QLatin1Char('@')))
            continue; // keeps its position number, gets no ordering
        if (row.legacy) {
            row.map.insert("ordering", i);
            // The baseline takes the new ordering as well, since it is the baseline and not the
            // display map that goes into the draft and back into m_legacyMaps.
            row.baseline.insert("ordering", i);
            legacy << row.baseline;
            if (!row.id.isEmpty()) {
                d.setLegacyDraft(row.id, row.baseline);
                d.setOrdering(row.id, ExtensionCapability::Preview, i);
            }
            continue;
        }
        const QString id = row.map.value("extension_id").toString();
        d.setOrdering(id.isEmpty() ? row.id : id, ExtensionCapability::Preview, i);
    }
    // Older entries whose rows were skipped above are not in legacy yet. They are added at the end
    // in their old order; otherwise the assignment to m_legacyMaps would lose them.
    QSet<QString> keys;
    for (const MapInfo& m : std::as_const(legacy))
        keys.insert(projectionKey(m));
    for (const MapInfo& m : std::as_const(m_legacyMaps))
        if (!keys.contains(projectionKey(m)))
            legacy << m;
    m_rows = order;
    m_legacyMaps = legacy;
    rebuildTable();
}

// An id is compared with both extension_id and the projection key; the name counts when id is
// empty. Empty row values are ruled out first, so an empty id cannot match a row that merely lacks
// one.
void ViewersLocalList::selectPlugin(const QString& id, const QString& name)
{
    m_page.onGroupLocalClicked();
    ui->lineEdit_search->clear();
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const MapInfo map = m_model->item(r)->data(RowMapRole).toMap();
        const QString ext = map.value("extension_id").toString();
        const QString projection = map.value(glim_settings_plugin::installed_rows::kProjectionId).toString();
        const bool match = (!ext.isEmpty() && ext == id) || (!projection.isEmpty() && projection == id) ||
                           (id.isEmpty() && map.value("name").toString() == name);
        if (!match)
            continue;
        const QModelIndex index = m_model->index(r, 0);
        ui->tableView->setCurrentIndex(index);
        ui->tableView->scrollTo(index);
        return;
    }
}

void ViewersLocalList::locatePlugin(const QString& name)
{
    for (int r = 0; r < m_model->rowCount(); ++r) {
        if (m_model->item(r)->data(RowMapRole).toMap().value("name").toString() != name)
            continue;
        const QModelIndex index = m_model->index(r, 0);
        ui->tableView->scrollTo(index);
        ui->tableView->setCurrentIndex(index);
        return;
    }
    qCDebug(lcSettingsDlg) << "+++++++++++++++++++++++"
                           << "locatePlugin: not found" << name;
}

// Tries the rows, then the table, then gives back the id itself. A row with a blank name ends the
// first search but still lets the table answer, which also finds entries by their projection key.
QString ViewersLocalList::pluginDisplayName(const QString& id) const
{
    for (const InstalledPluginRow& row : m_rows) {
        if (row.id != id)
            continue;
        const QString name = row.map.value("name").toString();
        if (!name.isEmpty())
            return name;
        break;
    }
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const MapInfo map = m_model->item(r)->data(RowMapRole).toMap();
        if (map.value("extension_id").toString() == id ||
            map.value(glim_settings_plugin::installed_rows::kProjectionId).toString() == id)
            return map.value("name").toString();
    }
    return id;
}
