// The Viewers page's Local list: the reload of its rows, the one-column table over them, the search filter, the
// selection that feeds the detail pane, reordering by dragging the row header, and the lookups by id and name.
#include "settingsdialog/capability/capabilitylisthelper.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/settingsdlglog.h"
#include "settingsdialog/viewers/plugincatalog.h"
#include "settingsdialog/viewers/pluginlistdelegates.h"
#include "settingsdialog/viewers/settingswndplugins.h"
#include "settingsdialog/viewers/settingswndpluginslocal.h"
#include "ui_settingswndplugins.h"

#include "plugins/extensionstateservice.h"
#include "plugins/manifestrules.h"
#include "settings/settingshelper.h"
#include "uikit/widgets/lastdirdialogs.h"
#include "utilities/utilitiesprj.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QScrollBar>
#include <QSettings>
#include <QStandardItemModel>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

using namespace glim_settings_plugin::plugin_list;

namespace {

// A table row: answers its accessible description from its map and availability.
class PreviewListItem : public QStandardItem {
public:
    // The description is worked out on each request from the stored roles, so it follows a changed
    // map or availability without being set itself. A map without an enabled key counts as
    // switched on.
    QVariant data(int role) const override
    {
        if (role == Qt::AccessibleDescriptionRole)
            return CapabilityListHelper::stateText(
                QStandardItem::data(AvailableRole).toBool(),
                QStandardItem::data(RowMapRole).toMap().value("enabled", true).toBool());
        return QStandardItem::data(role);
    }
};

const QString kHelpKey = QStringLiteral("Plugins/help_url");
const QString kHelpKeyZh = QStringLiteral("Plugins/help_url_zh_cn");

// The plug-in help page: set in the settings, none built in.
QString helpAddress()
{
    // An empty result stands for no settings, no store or no address, and initLocalLeft hides the
    // button for it.
    SettingsHelper* settings = SettingsHelper::instance();
    if (!settings || !settings->mainStore())
        return {};
    const QString key = settings->isLanguageZhCN() ? kHelpKeyZh : kHelpKey;
    return settings->mainStore()->value(key).toString().trimmed();
}

} // namespace

// Sets up the table as a list with one column whose visible row header serves as a drag handle,
// and wires the selection, the help button and the add button.
void SettingsWndPlugins::initLocalLeft()
{
    ui->page_left_local->layout()->setContentsMargins(0, 0, 0, 0);
    QTableView* table = ui->tableView;
    // Must come before the selection is connected below: setModel gives the view a new selection
    // model, and a connection to the earlier one would never fire.
    table->setModel(m_localModel);
    m_localModel->setColumnCount(1);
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
    connect(vertical, &QHeaderView::sectionMoved, this, &SettingsWndPlugins::onRowMoved);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { syncDetailWithSelection(); });
    ui->widget_local_bottom_actions->layout()->setContentsMargins(0, 0, 0, 0);

    ui->pushButton_help->setText(QString(QChar(0xE917)));
    const QString help = helpAddress();
    ui->pushButton_help->setToolTip(help);
    // Only a web page is opened from here; without an address set there is no help button.
    const QUrl helpUrl = QUrl::fromUserInput(help);
    // fromUserInput turns a bare host name into an http address, so the button shows; a local path
    // becomes a file address and keeps it hidden.
    ui->pushButton_help->setVisible(
        !help.isEmpty() && (helpUrl.scheme() == QLatin1String("https") || helpUrl.scheme() == QLatin1String("http")));
    // The tooltip doubles as the store of the address. It is parsed and its scheme checked again
    // on each click, so the handler does not rely on the check made at setup.
    connect(ui->pushButton_help, &QPushButton::clicked, this, [this] {
        const QUrl url = QUrl::fromUserInput(ui->pushButton_help->toolTip());
        if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
            openUrlWithDefaultApp(url);
    });
    ui->pushButton_add_local->setText(QString(QChar(0xE91C)));
    ui->pushButton_add_local->setToolTip(tr("Add from local"));
    connect(ui->pushButton_add_local, &QPushButton::clicked, this, &SettingsWndPlugins::onAddLocalClicked);
    // Off while a chosen file is read and prepared on a worker.
    connect(this, &SettingsPluginPage::sigImportingChanged, ui->pushButton_add_local,
            [button = ui->pushButton_add_local](bool busy) { button->setEnabled(!busy); });
}

// Rebuilds the rows from the service's current records, or from the records already held when
// there is no service. Passing true keeps the draft, so pending edits outlive the reload.
void SettingsWndPlugins::reloadFromState()
{
    if (ExtensionStateService* service = stateService()) {
        m_snapshot = service->currentSnapshot()->records();
        m_snapshotBound = true;
    }
    rebuildInstalledRows(true);
}

// Rebuilds m_rows from the sources, the previous rows and the draft, then the table from them. The
// catalog versions are loaded first because the table compares against them for its update mark.
void SettingsWndPlugins::rebuildInstalledRows(bool reload)
{
    loadCatalogVersions();
    if (!reload && !isBound())
        draft().clear();
    InstalledRowSources sources{snapshot(), stateService(), references()};
    m_rows = rebuildRows(sources, m_rows, draft(), &m_legacyMaps);
    rebuildLocalTable();
    // The catalog's states depend on what is installed, so they follow the new rows; an empty
    // catalog has nothing to update.
    if (m_availableModel->rowCount() > 0)
        updateCatalogStates();
}

// Throws the table away and fills it again from m_rows, or from m_legacyMaps when no snapshot is
// bound. The search filter is reapplied and the selection restored by extension id; a row without
// such an id loses its selection.
void SettingsWndPlugins::rebuildLocalTable()
{
    QTableView* table = ui->tableView;
    const QModelIndex current = table->currentIndex();
    const QString remembered =
        current.isValid() ? current.data(RowMapRole).toMap().value("extension_id").toString() : QString();
    const QString filter = ui->lineEdit_search->text().trimmed();
    {
        // Clearing and refilling would otherwise trigger syncDetailWithSelection halfway, with the
        // table incomplete. The blocker ends with this scope, and the single call after it brings
        // the pane up to date.
        const QSignalBlocker block(table->selectionModel());
        m_localModel->removeRows(0, m_localModel->rowCount());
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
            m_localModel->appendRow(item);
        };
        // Item r must stand for m_rows[r]: onRowMoved uses the table's row numbers as indexes into
        // this list, so no row may be skipped here. The unbound branch keeps the same match with
        // m_legacyMaps.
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
            // The list itself takes the grouped order, so that table rows and entries share their
            // indexes. Entries of any other type drop out of it here.
            m_legacyMaps = regrouped;
            for (const MapInfo& m : std::as_const(m_legacyMaps)) {
                MapInfo map = m;
                // The key goes into the table's copy only; the stored entry stays without it.
                map.insert(glim_settings_plugin::installed_rows::kProjectionId, projectionKey(m));
                const QString name = m.value("name").toString().toLower();
                // With 1.9 installed and 1.10 in the catalog the row gets the update mark. A name
                // the catalog does not know gets none; the lookup uses the name in lower case.
                const bool newer =
                    m_catalogVersions.contains(name) &&
                    m_catalogVersions.value(name) > QVersionNumber::fromString(m.value("version").toString());
                append(map, newer, std::nullopt);
            }
        }
        // Filtering has to precede the reselection, which skips hidden rows. A remembered row that
        // the filter hides is therefore not selected again.
        filterLocalRows(filter);
        if (!remembered.isEmpty()) {
            for (int r = 0; r < m_localModel->rowCount(); ++r) {
                if (table->isRowHidden(r) ||
                    m_localModel->item(r)->data(RowMapRole).toMap().value("extension_id").toString() != remembered)
                    continue;
                const QModelIndex index = m_localModel->index(r, 0);
                table->setCurrentIndex(index);
                table->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                break;
            }
        }
    }
    syncDetailWithSelection();
}

// One search field serves both left pages, and only the page on show is filtered. The method's
// name follows Qt's pattern for automatic connection, so renaming it or the field would cut the
// link.
void SettingsWndPlugins::on_lineEdit_search_textChanged(const QString& arg1)
{
    QWidget* left = ui->stackedWidget_left->currentWidget();
    if (left == ui->page_left_avail) {
        if (m_availablePanel && m_availableModel)
            filterAvailable(arg1);
        return;
    }
    if (left != ui->page_left_local)
        return;
    // Typing can hide the selected row, so the pane is synchronized afterwards and emptied in that
    // case.
    filterLocalRows(arg1.trimmed());
    syncDetailWithSelection();
}

// Shows a row if the text occurs in its name, its id or one of its formats: sv keeps a viewer for
// svg visible, and an empty text shows everything. It hides rows without touching the selection,
// so callers have to synchronize the pane.
void SettingsWndPlugins::filterLocalRows(const QString& needle)
{
    for (int r = 0; r < m_localModel->rowCount(); ++r) {
        const MapInfo map = m_localModel->item(r)->data(RowMapRole).toMap();
        bool shown = needle.isEmpty() || map.value("name").toString().contains(needle, Qt::CaseInsensitive) ||
                     map.value("extension_id").toString().contains(needle, Qt::CaseInsensitive);
        for (const QString& format : map.value("formats").toStringList())
            shown = shown || format.contains(needle, Qt::CaseInsensitive);
        ui->tableView->setRowHidden(r, !shown);
    }
}

// Answers without waiting for the disk. A program file not looked up yet counts as present while a
// check is started, and applyProgramChecks corrects the row if the file turns out to be missing.
bool SettingsWndPlugins::rowAvailable(const MapInfo& map)
{
    return isRowAvailable(map, [this](const QString& file) {
        if (const auto known = m_programExists.constFind(file); known != m_programExists.cend())
            return *known;
        checkProgramFile(file);
        return true;
    });
}

// Looks for the file on a worker thread and keeps the answer in m_programExists. The set of
// running checks stops several rows, or repeated rebuilds, from starting a second check for the
// same file.
void SettingsWndPlugins::checkProgramFile(const QString& file)
{
    if (m_programChecks.contains(file))
        return;
    m_programChecks.insert(file);
    auto* watcher = new QFutureWatcher<bool>(this);
    // The page is both parent of the watcher and context of the connection, so the handler cannot
    // run once the page is gone. The connection is made before setFuture so that a quick result is
    // not missed.
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, file] {
        watcher->deleteLater();
        m_programChecks.remove(file);
        const bool exists = watcher->result();
        const auto known = m_programExists.constFind(file);
        // An unknown file has been shown as present, so a first result of true changes nothing and
        // a first result of false does. A known file counts as changed only when the answer
        // differs from the stored one.
        const bool changed = known == m_programExists.cend() ? !exists : *known != exists;
        // Stored before the rows are refreshed, because rowAvailable reads this cache; in the
        // other order it would start the same check again.
        m_programExists.insert(file, exists);
        if (changed)
            applyProgramChecks();
    });
    watcher->setFuture(QtConcurrent::run([file] { return QFileInfo(file).isFile(); }));
}

// Touches only items whose availability differs, and refreshes the pane only if the current row is
// among them, so a late result for another row does not reload the record on show.
void SettingsWndPlugins::applyProgramChecks()
{
    bool currentChanged = false;
    const int current = ui->tableView->currentIndex().row();
    for (int r = 0; r < m_localModel->rowCount(); ++r) {
        QStandardItem* item = m_localModel->item(r, 0);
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

// The usual way from the table to the pane. A row is shown only if it is current, selected and not
// hidden by the filter; in all other cases the table's selection is dropped and the pane shows
// that nothing is selected.
void SettingsWndPlugins::syncDetailWithSelection()
{
    if (!m_localPanel)
        return;
    QTableView* table = ui->tableView;
    const QModelIndex current = table->currentIndex();
    if (current.isValid() && table->selectionModel()->hasSelection() && !table->isRowHidden(current.row())) {
        QStandardItem* item = m_localModel->item(current.row(), 0);
        if (!item) {
            showNoSelection();
            return;
        }
        const MapInfo map = item->data(RowMapRole).toMap();
        m_localPanel->setPluginRecord(map, rowAvailable(map), !item->data(LegacyRole).toBool());
        updateRightTitle();
        return;
    }
    {
        // The selection signal calls this very method, so clearing without the blocker would enter
        // it again.
        const QSignalBlocker block(table->selectionModel());
        table->selectionModel()->clearSelection();
        // clearSelection leaves the current index in place. It is reset as well, or the next
        // rebuild would remember that row and select it again.
        table->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    showNoSelection();
}

// Tells an empty list from an empty choice. Five rows that are all filtered out still count as
// rows, so the pane is cleared; only a table without rows brings up the no plug-ins state.
void SettingsWndPlugins::showNoSelection()
{
    if (!m_localPanel)
        return;
    if (m_localModel->rowCount() > 0)
        m_localPanel->clearDetail();
    else
        m_localPanel->showNoPluginsState();
    updateRightTitle();
}

void SettingsWndPlugins::selectFirstRow()
{
    if (m_localModel->rowCount() == 0) {
        if (m_localPanel)
            m_localPanel->showNoPluginsState();
        updateRightTitle();
        return;
    }
    const QModelIndex first = m_localModel->index(0, 0);
    {
        // With the signals blocked the pane is not filled through the selection; the explicit call
        // below does it once.
        const QSignalBlocker block(ui->tableView->selectionModel());
        ui->tableView->setCurrentIndex(first);
        ui->tableView->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    ui->tableView->scrollTo(first);
    if (m_localPanel) {
        const MapInfo map = first.data(RowMapRole).toMap();
        m_localPanel->setPluginRecord(map, rowAvailable(map), !first.data(LegacyRole).toBool());
    }
    updateRightTitle();
}

// Selects a neighbour after a deletion, given the row number from before it. Of five rows with row
// 2 deleted, the new row 2 is the one that followed; with row 4 deleted, the search turns back to
// row 3. A negative number starts from the top. The pane follows through the selection signal.
void SettingsWndPlugins::selectNearestVisibleRow(int from)
{
    QTableView* table = ui->tableView;
    const int count = m_localModel->rowCount();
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
    const QModelIndex index = m_localModel->index(pick, 0);
    table->setCurrentIndex(index);
    table->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Turns the order dragged in the row header into the order of the lists and the draft, then
// rebuilds the table, which resets the header to match. Without a snapshot or a service only the
// older entries are reordered.
void SettingsWndPlugins::onRowMoved()
{
    QHeaderView* header = ui->tableView->verticalHeader();
    const int count = header->count();
    if (!snapshot() || !stateService()) {
        MapInfoList reordered;
        for (int j = 0; j < count; ++j) {
            // logicalIndex gives the model row shown at a visual position. With A, B, C and C
            // dragged to the top, positions 0, 1, 2 answer 2, 0, 1, and the list becomes C, A, B.
            const int logical = header->logicalIndex(j);
            if (logical >= 0 && logical < m_legacyMaps.size())
                reordered << m_legacyMaps.at(logical);
        }
        m_legacyMaps = reordered;
        // The rebuild puts converters ahead of library viewers again, so a drag takes effect only
        // within its own group.
        rebuildLocalTable();
        return;
    }
    QList<InstalledPluginRow> order;
    for (int j = 0; j < count; ++j) {
        const int logical = header->logicalIndex(j);
        if (logical >= 0 && logical < m_rows.size())
            order << m_rows.at(logical);
    }
    ExtensionSettingsDraft& d = draft();
    MapInfoList legacy;
    // The number is the position among all rows, skipped ones included: A, a retained row and C
    // give A ordering 0 and C ordering 2.
    for (int i = 0; i < order.size(); ++i) {
        InstalledPluginRow& row = order[i];
        if (row.retained || row.id.contains(QLatin1Char('@')))
            continue; // keeps its position number, gets no ordering
        if (row.legacy) {
            row.map.insert("ordering", i);
            // Written to the baseline as well as the map, since the baseline is what goes into the
            // draft and back into m_legacyMaps.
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
    // Older entries without a reordered row, such as those skipped above, are appended behind the
    // others; otherwise assigning the new list would lose them.
    QSet<QString> keys;
    for (const MapInfo& m : std::as_const(legacy))
        keys.insert(projectionKey(m));
    for (const MapInfo& m : std::as_const(m_legacyMaps))
        if (!keys.contains(projectionKey(m)))
            legacy << m;
    m_rows = order;
    m_legacyMaps = legacy;
    rebuildLocalTable();
}

// Brings a plug-in into view on the Local page. The id is compared with the extension id and the
// projection id, and the name counts only when the id is empty. Without a match the selection is
// left as it is.
void SettingsWndPlugins::selectPlugin(const QString& id, const QString& name)
{
    onGroupLocalClicked();
    // Clearing the text also clears the filter, so the wanted row cannot be a hidden one.
    ui->lineEdit_search->clear();
    for (int r = 0; r < m_localModel->rowCount(); ++r) {
        const MapInfo map = m_localModel->item(r)->data(RowMapRole).toMap();
        const QString ext = map.value("extension_id").toString();
        const QString projection = map.value(glim_settings_plugin::installed_rows::kProjectionId).toString();
        const bool match = (!ext.isEmpty() && ext == id) || (!projection.isEmpty() && projection == id) ||
                           (id.isEmpty() && map.value("name").toString() == name);
        if (!match)
            continue;
        const QModelIndex index = m_localModel->index(r, 0);
        ui->tableView->setCurrentIndex(index);
        ui->tableView->scrollTo(index);
        return;
    }
}

// Makes the first row with exactly this name current. Unlike selectPlugin it leaves the page and
// the search text alone, and a miss is only logged.
void SettingsWndPlugins::locatePlugin(const QString& name)
{
    for (int r = 0; r < m_localModel->rowCount(); ++r) {
        if (m_localModel->item(r)->data(RowMapRole).toMap().value("name").toString() != name)
            continue;
        const QModelIndex index = m_localModel->index(r, 0);
        ui->tableView->scrollTo(index);
        ui->tableView->setCurrentIndex(index);
        return;
    }
    qCDebug(lcSettingsDlg) << "+++++++++++++++++++++++"
                           << "locatePlugin: not found" << name;
}

// Falls back from the rows to the table and then to the id itself. The table matters when no
// snapshot is bound, as its entries then do not come from m_rows.
QString SettingsWndPlugins::pluginDisplayName(const QString& id) const
{
    for (const InstalledPluginRow& row : m_rows) {
        if (row.id != id)
            continue;
        const QString name = row.map.value("name").toString();
        if (!name.isEmpty())
            return name;
        break;
    }
    for (int r = 0; r < m_localModel->rowCount(); ++r) {
        const MapInfo map = m_localModel->item(r)->data(RowMapRole).toMap();
        if (map.value("extension_id").toString() == id ||
            map.value(glim_settings_plugin::installed_rows::kProjectionId).toString() == id)
            return map.value("name").toString();
    }
    return id;
}

// After the base class has agreed, checks the record open in the pane; other rows are not visited.
// The issue is filled in beforehand with page, id and name, so that focusIssue can find the row
// again.
bool SettingsWndPlugins::validate(SettingsValidationIssue* issue)
{
    if (!SettingsPluginPage::validate(issue))
        return false;
    if (!m_localPanel || !m_localPanel->detailPanel())
        return true;
    // Without a current row the index yields an empty map, and the key is simply empty.
    const MapInfo map = ui->tableView->currentIndex().data(RowMapRole).toMap();
    QString key = map.value("extension_id").toString();
    if (key.isEmpty())
        key = map.value(glim_settings_plugin::installed_rows::kProjectionId).toString();
    SettingsValidationIssue prepared;
    prepared.page = Viewers;
    prepared.extensionId = key;
    prepared.field = 0;
    prepared.displayName = pluginDisplayName(key);
    return m_localPanel->detailPanel()->validate(prepared, issue);
}

void SettingsWndPlugins::focusIssue(const SettingsValidationIssue& issue)
{
    SettingsPluginPage::focusIssue(issue);
    // The row is selected first, so that the pane holds the right record before its field takes
    // the focus.
    selectPlugin(issue.extensionId, issue.displayName);
    if (m_localPanel && m_localPanel->detailPanel())
        m_localPanel->detailPanel()->focusIssue(issue);
}

// Serves both the button below the list and the pane's own request. The button is disabled during
// an import, but the pane's signal can still arrive, hence the test. A cancelled dialog returns an
// empty path and nothing happens.
void SettingsWndPlugins::onAddLocalClicked()
{
    if (isImporting())
        return;
    const QString path =
        getOpenFileNameInLastDir(this, pluginTr("Choose Glim plugin"), pluginTr("Glim plugin (*.json *.zip)"));
    if (!path.isEmpty())
        importPluginFile(path);
}
