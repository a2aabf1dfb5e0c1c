// The Viewers page's side of the Local detail pane: the pane's edits go into the draft, the rows and the table, and
// out to the coordinator; the coordinator's apply routines show edits made on the other pages and never emit.
#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/viewers/pluginlistdelegates.h"
#include "settingsdialog/viewers/settingswndplugins.h"
#include "settingsdialog/viewers/settingswndpluginslocal.h"
#include "ui_settingswndplugins.h"

#include "plugins/extensionstateservice.h"
#include "plugins/manifestrules.h"

#include <QStandardItemModel>

using namespace glim_settings_plugin::plugin_list;

// Puts the detail pane into page_local and connects its requests to this page's slots. The slots
// do the staging; the pane is only told what to show through calls such as setPluginRecord and
// syncEnabledState.
void SettingsWndPlugins::initLocalRight()
{
    ui->page_local->layout()->setContentsMargins(0, 0, 0, 0);
    ui->page_local->layout()->setSpacing(0);
    m_localPanel = new SettingsWndPluginsLocal(this);
    ui->page_local->layout()->addWidget(m_localPanel);
    m_localPanel->init();
    // Passes on whatever service and draft are bound at this moment. setServices repeats both
    // calls, so the pane follows a later binding too.
    m_localPanel->setStateService(stateService());
    m_localPanel->setOverrideDraft(&overrides());
    connect(m_localPanel, &SettingsWndPluginsLocal::sigLegacyDraftChanged, this,
            &SettingsWndPlugins::onLegacyDraftChanged);
    connect(m_localPanel, &SettingsWndPluginsLocal::sigPolicySubmit, this,
            &SettingsWndPlugins::onPluginPolicySubmitted);
    connect(m_localPanel, &SettingsWndPluginsLocal::sigEnabledSubmit, this, &SettingsWndPlugins::onEnabledSubmitted);
    connect(m_localPanel, &SettingsWndPluginsLocal::sigDeleteRequested, this, &SettingsWndPlugins::onDeleteRequested);
    connect(m_localPanel, &SettingsWndPluginsLocal::sigAddLocalRequested, this, &SettingsWndPlugins::onAddLocalClicked);
    connect(m_localPanel, &SettingsWndPluginsLocal::sigCanonicalOverridesSubmitted, this,
            &SettingsWndPlugins::onCanonicalOverridesSubmitted);
    connect(m_localPanel, &SettingsWndPluginsLocal::sigCanonicalExtensionsReset, this,
            &SettingsWndPlugins::onCanonicalExtensionsReset);
    connect(m_localPanel, &SettingsWndPluginsLocal::sigCanonicalArgumentsReset, this,
            &SettingsWndPlugins::onCanonicalArgumentsReset);
}

// Rebinds the page to its data sources. Later calls renew the record snapshot and the pane's
// pointers but leave the rows alone; the first binding with an existing pane also fills the list,
// picks a tab and shows the empty state when there are no rows.
void SettingsWndPlugins::setServices(const QList<ExtensionRecord>* records, ExtensionStateService* service,
                                     const QList<ExtensionRegistryReference>* references)
{
    // Read before m_snapshotBound is assigned below; taken after it, the first binding could no
    // longer be told from a repeat.
    const bool first = !m_snapshotBound;
    SettingsPluginPage::setServices(records, service, references);
    // The service's snapshot follows staging (prepared packages); the given list is the last reload's.
    if (service)
        m_snapshot = service->currentSnapshot()->records();
    else if (records)
        m_snapshot = *records;
    // With neither a service nor a list the flag drops to false while m_snapshot keeps its old
    // records, so the next call that brings a source counts as first again.
    m_snapshotBound = service || records;
    if (m_localPanel) {
        m_localPanel->setStateService(service);
        m_localPanel->setOverrideDraft(&overrides());
    }
    if (!(first && m_snapshotBound && m_localPanel))
        return;
    // Passing false marks a first fill, not a reload: rebuildInstalledRows then also clears the
    // draft of a page that is not bound.
    rebuildInstalledRows(false);
    chooseFirstTab();
    if (m_localModel->rowCount() == 0)
        m_localPanel->showNoPluginsState();
    updateTabIndicator(false);
}

// Handles the switch in the pane. It shares recordEnabled with applyEnabled but ends in a signal,
// so that the change leaves the page; applyEnabled must not emit, or the two directions would feed
// each other.
void SettingsWndPlugins::onEnabledSubmitted(const QString& id, bool enabled)
{
    if (!stateService() || id.isEmpty())
        return;
    const bool effective = recordEnabled(id, enabled);
    rebuildLocalTable();
    emit sigEnabledChanged(id, effective);
}

// Stages edited formats and arguments together and then acts on what the result reports, not on
// the submitted lists. A rejected edit ends in a message, with the rows and the table as they were
// and no change signal sent.
void SettingsWndPlugins::onCanonicalOverridesSubmitted(const QString& id, ExtensionCapability capability,
                                                       const QStringList& extensions, const QStringList& arguments)
{
    QStringList errors;
    SettingsExtensionCoordinator* coordinator = this->coordinator();
    // The pointer is copied into the lambda, which answers nullopt for every id when there is no
    // coordinator.
    const ExtensionRecordLookup lookup = [coordinator](const QString& key) -> std::optional<ExtensionRecord> {
        return coordinator ? coordinator->preparedManifest(key) : std::nullopt;
    };
    const OverrideStageResult result = draft().stageOverrides(snapshot(), stateService(), id, capability, extensions,
                                                              arguments, false, &errors, lookup);
    if (!result.accepted) {
        const QString message =
            errors.isEmpty() ? pluginTr("Canonical extension was not found.") : errors.join(QLatin1Char(' '));
        emit sigShowInfoText(message, 10000);
        return;
    }
    // Both branches rewrite the row's formats and rebuild the table, so the lists of the result
    // are written afterwards; the other way round they would be overwritten. A change of arguments
    // alone takes neither branch and causes no rebuild.
    if (result.extensionsReset) {
        applyExtensionsReset(id);
        emit sigExtensionsOverrideReset(id);
    } else if (result.extensionsChanged) {
        applyExtensionsOverride(id, result.extensions);
        emit sigExtensionsOverrideChanged(id, result.extensions);
    }
    for (InstalledPluginRow& row : m_rows) {
        if (row.id != id)
            continue;
        row.map.insert("formats", result.extensions);
        row.map.insert("args", result.arguments);
        break;
    }
    // Each table item holds its own copy of the row map, so changing m_rows alone would leave the
    // table stale. Patching the item in place keeps the selection without a rebuild.
    for (int r = 0; r < m_localModel->rowCount(); ++r) {
        QStandardItem* item = m_localModel->item(r, 0);
        MapInfo map = item ? item->data(RowMapRole).toMap() : MapInfo();
        if (map.value("extension_id").toString() != id)
            continue;
        map.insert("formats", result.extensions);
        map.insert("args", result.arguments);
        item->setData(map, RowMapRole);
        break;
    }
}

void SettingsWndPlugins::onCanonicalExtensionsReset(const QString& id)
{
    applyExtensionsReset(id);
    emit sigExtensionsOverrideReset(id);
}

// Drops the override for one capability and shows the manifest's arguments again. Without a
// service or known defaults the override is still gone, but the row keeps the arguments it showed.
// No signal is sent.
void SettingsWndPlugins::onCanonicalArgumentsReset(const QString& id, ExtensionCapability capability)
{
    overrides().resetCapabilityOverride(id, capability);
    ExtensionStateService* service = stateService();
    if (!service)
        return;
    const std::optional<ManifestDefaults> defaults = service->manifestDefaults(id);
    if (!defaults)
        return;
    for (InstalledPluginRow& row : m_rows) {
        if (row.id != id)
            continue;
        row.map.insert("args", defaults->arguments.value(capability));
        break;
    }
    rebuildLocalTable();
}

// Stores the switch in the draft and reads it back, so the rows show what the draft holds. If the
// draft keeps no override after the call, the requested value counts: asking for false then gives
// false. Callers have to rebuild the table themselves, since only m_rows is updated here.
bool SettingsWndPlugins::recordEnabled(const QString& id, bool enabled)
{
    ExtensionSettingsDraft& d = draft();
    d.setEnabled(id, enabled);
    const bool effective = d.enabledOverride(id).value_or(enabled);
    for (InstalledPluginRow& row : m_rows)
        if (row.id == id)
            row.map.insert("enabled", effective);
    return effective;
}

// The incoming counterpart of onEnabledSubmitted. The pane is told directly, because the edit did
// not start there, and nothing is emitted.
void SettingsWndPlugins::applyEnabled(const QString& id, bool enabled)
{
    if (id.isEmpty())
        return;
    const bool effective = recordEnabled(id, enabled);
    if (m_localPanel)
        m_localPanel->syncEnabledState(id, effective);
    rebuildLocalTable();
}

// Shows a format override in the draft, the rows and the table without emitting; the slots that
// handle the pane's own edits add the signal.
void SettingsWndPlugins::applyExtensionsOverride(const QString& id, const QStringList& extensions)
{
    ExtensionSettingsDraft& d = draft();
    d.setExtensionsOverride(id, extensions);
    for (InstalledPluginRow& row : m_rows) {
        if (row.id != id)
            continue;
        row.map.insert("formats", extensions);
        // Runs after the insert, so the overlay works on a map that already holds the new formats.
        d.overlayPresentation(id, ExtensionCapability::Preview, row.map, snapshot(), stateService());
    }
    rebuildLocalTable();
}

// Removes the format override and restores the formats in the row. Without a snapshot, or when the
// snapshot has no record of this id, the draft changes but the row keeps its formats.
void SettingsWndPlugins::applyExtensionsReset(const QString& id)
{
    overrides().resetExtensions(id);
    if (const QList<ExtensionRecord>* records = snapshot()) {
        for (InstalledPluginRow& row : m_rows) {
            if (row.id != id)
                continue;
            const auto record = std::find_if(records->cbegin(), records->cend(),
                                             [&id](const ExtensionRecord& r) { return r.id == id; });
            if (record != records->cend()) {
                // The record's list is only the fallback, and manifest defaults replace it when
                // the service has them. With png and jpg in the record but only png in the
                // defaults, the row ends up with png.
                row.map.insert("formats", record->extensions);
                if (ExtensionStateService* service = stateService())
                    if (const std::optional<ManifestDefaults> defaults = service->manifestDefaults(id))
                        row.map.insert("formats", defaults->extensions);
            }
            break;
        }
    }
    rebuildLocalTable();
}

// Follows a deletion made on another page: the id is marked in the draft and its rows go. No
// folder removal is staged and no signal sent here. If the removed row was selected, the rebuild
// finds nothing to reselect and the pane loses its record.
void SettingsWndPlugins::applyReferenceDeleted(const QString& id)
{
    if (id.isEmpty())
        return;
    draft().setPendingDeletion(id, true);
    m_rows.removeIf([&id](const InstalledPluginRow& r) { return r.id == id; });
    rebuildLocalTable();
}

// Takes a whole edited row map from the pane and carries it into the older entries, the rows, the
// draft and the table item, in that order and without a rebuild, so the selection stays.
void SettingsWndPlugins::onPluginPolicySubmitted(const MapInfo& mi)
{
    if (mi.isEmpty())
        return;
    // The projection id identifies a row on this page only, so it is removed from the copy that
    // goes into m_legacyMaps.
    MapInfo copy = mi;
    copy.remove(glim_settings_plugin::installed_rows::kProjectionId);
    for (MapInfo& entry : m_legacyMaps)
        if (isSamePlugin(entry, copy))
            entry = copy;
    // Has to come before the search below, which takes the row's baseline out of m_rows for the
    // draft.
    if (snapshot())
        applyRowMap(mi, m_rows);
    QString projection = mi.value(glim_settings_plugin::installed_rows::kProjectionId).toString();
    if (projection.isEmpty())
        projection = copy.value("extension_id").toString();
    ExtensionSettingsDraft& d = draft();
    if (!projection.isEmpty() && mi.value("type").toString() != glim_settings_plugin::installed_rows::kCanonical) {
        for (const InstalledPluginRow& row : std::as_const(m_rows)) {
            if (row.id == projection) {
                d.setLegacyDraft(projection, row.baseline);
                break;
            }
        }
    }
    // The two keys prefer different fields. A map with projection id p1 and extension id e1 stores
    // its older-style draft under p1 but its preview state under e1; if one field is empty, the
    // other serves for both.
    QString target = mi.value("extension_id").toString();
    if (target.isEmpty())
        target = projection;
    if (stateService() && !target.isEmpty()) {
        // A retained row, or one listed under id@folder, has no reference of its own to take the policy.
        const bool refused = std::any_of(m_rows.cbegin(), m_rows.cend(), [&target](const InstalledPluginRow& r) {
            return r.id == target && (r.retained || r.id.contains(QLatin1Char('@')));
        });
        // Only a matching row can refuse the policy; a target that is in no row is still recorded.
        if (!refused) {
            ExtensionPreviewState state;
            state.titleCtrlVisibility = int(recordTitleCtrlVisibility(mi));
            state.windowSize = recordWindowSize(mi);
            d.setPreviewState(target, state);
        }
    }
    // The item receives the map with its projection id still in it, since later lookups in the
    // table use that key.
    for (int r = 0; r < m_localModel->rowCount(); ++r) {
        QStandardItem* item = m_localModel->item(r, 0);
        if (item && isSamePlugin(item->data(RowMapRole).toMap(), mi)) {
            item->setData(mi, RowMapRole);
            break;
        }
    }
}
