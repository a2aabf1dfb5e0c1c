/*
 * Carries each edit of the Viewers page to the places that hold it: the draft, the list's rows and
 * older entries, and the model behind the Local table. A handler records the edit first, then
 * patches the model items or has the table rebuilt, and last emits the page's signal if it has
 * one. The apply functions record in the same way but stay silent. The object keeps no state
 * beyond its reference to the page, so the order of calls within a handler is what keeps draft,
 * rows and table in step. Saving writes the draft before clearing it.
 */
#include "settingsdialog/viewers/viewerspendingedits.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/settingsdlglog.h"
#include "settingsdialog/viewers/pluginlistdelegates.h"
#include "settingsdialog/viewers/settingswndplugins.h"
#include "settingsdialog/viewers/settingswndpluginslocal.h"
#include "settingsdialog/viewers/viewerscataloglist.h"
#include "settingsdialog/viewers/viewerslocallist.h"
#include "ui_settingswndplugins.h"

#include "plugins/extensionstateservice.h"
#include "plugins/manifestrules.h"
#include "plugins/packagepaths.h"

#include <QStandardItemModel>

using namespace glim_settings_plugin::plugin_list;

ViewersPendingEdits::ViewersPendingEdits(SettingsWndPlugins& page) : QObject(&page), m_page(page) {}

void ViewersPendingEdits::onEnabledSubmitted(const QString& id, bool enabled)
{
    if (!m_page.stateService() || id.isEmpty())
        return;
    // The signal carries the value read back from the draft, which need not be the one submitted.
    const bool effective = recordEnabled(id, enabled);
    m_page.rebuildLocalTable();
    emit m_page.sigEnabledChanged(id, effective);
}

void ViewersPendingEdits::onCanonicalOverridesSubmitted(const QString& id, ExtensionCapability capability,
                                                        const QStringList& extensions, const QStringList& arguments)
{
    QStringList errors;
    SettingsExtensionCoordinator* coordinator = m_page.coordinator();
    // Captures the coordinator pointer, not the page, and answers nullopt for every key when there
    // is no coordinator.
    const ExtensionRecordLookup lookup = [coordinator](const QString& key) -> std::optional<ExtensionRecord> {
        return coordinator ? coordinator->preparedManifest(key) : std::nullopt;
    };
    const OverrideStageResult result =
        m_page.draft().stageOverrides(m_page.m_list->snapshot(), m_page.stateService(), id, capability, extensions,
                                      arguments, false, &errors, lookup);
    // A refused edit leaves rows and model untouched; a refusal that gives no error text is shown
    // with the general message.
    if (!result.accepted) {
        const QString message =
            errors.isEmpty() ? pluginTr("Canonical extension was not found.") : errors.join(QLatin1Char(' '));
        emit m_page.sigShowInfoText(message, 10000);
        return;
    }
    // A reset takes precedence: with both flags set, only the reset is applied and emitted.
    if (result.extensionsReset) {
        m_page.applyExtensionsReset(id);
        emit m_page.sigExtensionsOverrideReset(id);
    } else if (result.extensionsChanged) {
        m_page.applyExtensionsOverride(id, result.extensions);
        emit m_page.sigExtensionsOverrideChanged(id, result.extensions);
    }
    // Runs whether or not the extensions changed, so an edit of the arguments alone reaches the
    // row too. It comes after the branches above, so the row ends with the lists of the staged
    // result rather than those submitted.
    for (InstalledPluginRow& row : m_page.m_list->rows()) {
        if (row.id != id)
            continue;
        row.map.insert("formats", result.extensions);
        row.map.insert("args", result.arguments);
        break;
    }
    QStandardItemModel* model = m_page.localModel();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStandardItem* item = model->item(r, 0);
        // The map is a copy, hence the setData below; changing it alone would leave the item as it
        // was. Items are matched by their "extension_id" entry, while the rows above are matched
        // by their own id.
        MapInfo map = item ? item->data(RowMapRole).toMap() : MapInfo();
        if (map.value("extension_id").toString() != id)
            continue;
        map.insert("formats", result.extensions);
        map.insert("args", result.arguments);
        item->setData(map, RowMapRole);
        break;
    }
}

void ViewersPendingEdits::onCanonicalExtensionsReset(const QString& id)
{
    m_page.applyExtensionsReset(id);
    emit m_page.sigExtensionsOverrideReset(id);
}

void ViewersPendingEdits::onCanonicalArgumentsReset(const QString& id, ExtensionCapability capability)
{
    // The override leaves the draft even when the steps below return early. Without a state
    // service or manifest defaults there is nothing to show in its place, so the row keeps its
    // arguments and the table isn't rebuilt.
    m_page.draft().overrides().resetCapabilityOverride(id, capability);
    ExtensionStateService* service = m_page.stateService();
    if (!service)
        return;
    const std::optional<ManifestDefaults> defaults = service->manifestDefaults(id);
    if (!defaults)
        return;
    for (InstalledPluginRow& row : m_page.m_list->rows()) {
        if (row.id != id)
            continue;
        row.map.insert("args", defaults->arguments.value(capability));
        break;
    }
    m_page.rebuildLocalTable();
}

bool ViewersPendingEdits::recordEnabled(const QString& id, bool enabled)
{
    ExtensionSettingsDraft& d = m_page.draft();
    d.setEnabled(id, enabled);
    // Read back after the write because the draft may hold no override for the id; the submitted
    // value then counts.
    const bool effective = d.enabledOverride(id).value_or(enabled);
    // No break here: every row with this id takes the value, not just the first.
    for (InstalledPluginRow& row : m_page.m_list->rows())
        if (row.id == id)
            row.map.insert("enabled", effective);
    return effective;
}

void ViewersPendingEdits::applyEnabled(const QString& id, bool enabled)
{
    if (id.isEmpty())
        return;
    const bool effective = recordEnabled(id, enabled);
    // The detail pane is updated separately from the table and may not exist.
    if (SettingsWndPluginsLocal* panel = m_page.localPanel())
        panel->syncEnabledState(id, effective);
    m_page.rebuildLocalTable();
}

void ViewersPendingEdits::applyExtensionsOverride(const QString& id, const QStringList& extensions)
{
    ExtensionSettingsDraft& d = m_page.draft();
    d.setExtensionsOverride(id, extensions);
    for (InstalledPluginRow& row : m_page.m_list->rows()) {
        if (row.id != id)
            continue;
        row.map.insert("formats", extensions);
        // Called after the new formats are in the map, since the overlay works on the row's map as
        // it stands.
        d.overlayPresentation(id, ExtensionCapability::Preview, row.map, m_page.m_list->snapshot(),
                              m_page.stateService());
    }
    m_page.rebuildLocalTable();
}

void ViewersPendingEdits::applyExtensionsReset(const QString& id)
{
    m_page.draft().overrides().resetExtensions(id);
    // Without a snapshot only the draft changes; the rows keep their formats, and the table is
    // still rebuilt.
    if (const QList<ExtensionRecord>* records = m_page.m_list->snapshot()) {
        for (InstalledPluginRow& row : m_page.m_list->rows()) {
            if (row.id != id)
                continue;
            const auto record = std::find_if(records->cbegin(), records->cend(),
                                             [&id](const ExtensionRecord& r) { return r.id == id; });
            if (record != records->cend()) {
                // The snapshot's extensions are the fallback, replaced when the service knows the
                // manifest defaults: with a record listing a and b and defaults listing only a,
                // the row ends with a.
                row.map.insert("formats", record->extensions);
                if (ExtensionStateService* service = m_page.stateService())
                    if (const std::optional<ManifestDefaults> defaults = service->manifestDefaults(id))
                        row.map.insert("formats", defaults->extensions);
            }
            break;
        }
    }
    m_page.rebuildLocalTable();
}

void ViewersPendingEdits::applyReferenceDeleted(const QString& id)
{
    if (id.isEmpty())
        return;
    // Only the reference is marked here: no folder removal is staged, and no signal goes out.
    m_page.draft().setPendingDeletion(id, true);
    m_page.m_list->rows().removeIf([&id](const InstalledPluginRow& r) { return r.id == id; });
    m_page.rebuildLocalTable();
}

void ViewersPendingEdits::onPluginPolicySubmitted(const MapInfo& mi)
{
    if (mi.isEmpty())
        return;
    QList<InstalledPluginRow>& rows = m_page.m_list->rows();
    MapInfo copy = mi;
    // The projection id belongs to the table's maps, so the older entries get a copy without it,
    // while rows and model items get the full map.
    copy.remove(glim_settings_plugin::installed_rows::kProjectionId);
    for (MapInfo& entry : m_page.m_list->legacyMaps())
        if (isSamePlugin(entry, copy))
            entry = copy;
    if (m_page.m_list->snapshot())
        applyRowMap(mi, rows);
    QString projection = mi.value(glim_settings_plugin::installed_rows::kProjectionId).toString();
    if (projection.isEmpty())
        projection = copy.value("extension_id").toString();
    ExtensionSettingsDraft& d = m_page.draft();
    if (!projection.isEmpty() && mi.value("type").toString() != glim_settings_plugin::installed_rows::kCanonical) {
        for (const InstalledPluginRow& row : std::as_const(rows)) {
            if (row.id == projection) {
                // Takes the row's baseline, not its map, and only after applyRowMap has worked on
                // the rows.
                d.setLegacyDraft(projection, row.baseline);
                break;
            }
        }
    }
    // The plug-in's own id comes first, the projection second. A map with no "extension_id" and
    // the projection "a@x" gives the target "a@x", which the check below refuses if a row of that
    // id is listed.
    QString target = mi.value("extension_id").toString();
    if (target.isEmpty())
        target = projection;
    if (m_page.stateService() && !target.isEmpty()) {
        // A retained row, or one listed under id@folder, has no reference of its own to take the policy.
        const bool refused = std::any_of(rows.cbegin(), rows.cend(), [&target](const InstalledPluginRow& r) {
            return r.id == target && (r.retained || r.id.contains(QLatin1Char('@')));
        });
        if (!refused) {
            ExtensionPreviewState state;
            state.titleCtrlVisibility = int(recordTitleCtrlVisibility(mi));
            state.windowSize = recordWindowSize(mi);
            d.setPreviewState(target, state);
        }
    }
    QStandardItemModel* model = m_page.localModel();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStandardItem* item = model->item(r, 0);
        if (item && isSamePlugin(item->data(RowMapRole).toMap(), mi)) {
            item->setData(mi, RowMapRole);
            break;
        }
    }
}

void ViewersPendingEdits::onDeleteRequested(const MapInfo& mi)
{
    if (mi.isEmpty())
        return;
    QList<InstalledPluginRow>& rows = m_page.m_list->rows();
    MapInfoList& legacyMaps = m_page.m_list->legacyMaps();
    QString id = mapText(mi, "extension_id");
    const QString projection = mapText(mi, "_glim_projection_id");
    const QString root = mapText(mi, "package_root");
    auto found = rows.end();
    // A projection id names one row exactly, so all rows are tried for it before the looser match
    // below, which is skipped once a row is found.
    for (auto it = rows.begin(); it != rows.end() && found == rows.end(); ++it) {
        if (!projection.isEmpty() && projection == it->id)
            found = it;
    }
    for (auto it = rows.begin(); it != rows.end() && found == rows.end(); ++it) {
        // With both folders known, the folder alone decides: a row of the same id in another
        // folder is not taken. Id and map equality count only when one of the folders is unknown.
        if (root.isEmpty() || it->packageRoot.isEmpty()) {
            if ((!id.isEmpty() && id == it->id) || it->map == mi || it->baseline == mi)
                found = it;
        } else if (isSamePackageFolder(root, it->packageRoot)) {
            found = it;
        }
    }
    const bool hasRow = found != rows.end();
    if (id.isEmpty() && hasRow) {
        id = mapText(found->map, "extension_id");
        if (id.isEmpty())
            id = found->id;
    }
    // Folder and id are copied now because removing rows below invalidates the iterator. The
    // current table row is likewise read before the rebuild, to choose the next selection.
    const QString rowRoot = hasRow ? found->packageRoot : QString();
    const QString rowId = hasRow ? found->id : QString();
    const int currentRow = m_page.form()->tableView->currentIndex().row();
    const QString dir = m_page.installDir();
    ExtensionSettingsDraft& d = m_page.draft();

    if (mapText(mi, "type") == glim_settings_plugin::installed_rows::kCanonical) {
        const QString folder = rowRoot.isEmpty() ? root : rowRoot;
        bool registered = false;
        bool samePackageFolder = false;
        if (ExtensionStateService* service = m_page.stateService(); service && !id.isEmpty()) {
            const QList<ExtensionRegistryReference> refs = service->references();
            for (const ExtensionRegistryReference& ref : refs) {
                if (ref.id.compare(id, Qt::CaseInsensitive) != 0)
                    continue;
                registered = true;
                // An unknown folder on either side counts as the same folder, so the deletion then
                // applies to the reference as well.
                samePackageFolder =
                    folder.isEmpty() || ref.packageRoot.isEmpty() || isSamePackageFolder(ref.packageRoot, folder);
                break;
            }
        }
        // A candidate that would replace the installed plug-in of its id in another folder goes alone.
        if (!id.isEmpty() && (!registered || samePackageFolder))
            d.setPendingDeletion(id, true);
        stagePackageFolderRemoval(folder, dir);
        // Say the id is registered in folder A and a candidate in folder B is deleted:
        // samePackageFolder is false, so the last condition can't match, and the installed row in
        // A stays unless it is the very row that was found. Only B is staged for removal.
        rows.removeIf([&](const InstalledPluginRow& r) {
            return (!rowId.isEmpty() && rowId == r.id) ||
                   (!folder.isEmpty() && !r.packageRoot.isEmpty() && isSamePackageFolder(folder, r.packageRoot)) ||
                   (registered && samePackageFolder && !id.isEmpty() && id == r.id);
        });
        m_page.rebuildLocalTable();
        m_page.selectNearestVisibleRow(currentRow);
        // Asks the draft rather than repeating the condition above, so nothing is reported for a
        // candidate that went alone unless its id was already pending.
        if (!id.isEmpty() && d.isPendingDeletion(id))
            emit m_page.sigReferenceDeleted(id);
        return;
    }

    // The gate for older entries: if nothing was removed, neither a pending deletion nor a folder
    // removal may be staged.
    if (!removeInstalledRow(mi, legacyMaps, rows))
        return;
    if (m_page.stateService() && !id.isEmpty())
        d.setPendingDeletion(id, true);
    // The found row's folder is preferred, then the submitted "package_root", then "path". If all
    // are empty, no folder removal is staged.
    QString folder = rowRoot;
    if (folder.isEmpty())
        folder = mapText(mi, "package_root").trimmed();
    if (folder.isEmpty())
        folder = mapText(mi, "path").trimmed();
    stagePackageFolderRemoval(folder, dir);
    m_page.rebuildLocalTable();
    m_page.m_catalog->refresh();
    m_page.selectNearestVisibleRow(currentRow);
    if (!id.isEmpty() && d.isPendingDeletion(id))
        emit m_page.sigReferenceDeleted(id);
    qCDebug(lcSettingsDlg) << "[settings_dlg][plugin]"
                           << "deleted"
                           << "left" << legacyMaps.size();
}

void ViewersPendingEdits::stagePackageFolderRemoval(const QString& folder, const QString& installDir)
{
    if (folder.isEmpty())
        return;
    // Removed for good unless a row of the page lives in that folder again by the answer (imported once more).
    m_page.stageFolderRemoval(
        installDir, [folder, installDir] { return glim_plugin::packageDirectoryOfPath(folder, installDir); },
        [list = m_page.m_list, folder] {
            const QList<InstalledPluginRow>& rows = list->rows();
            return std::none_of(rows.cbegin(), rows.cend(), [&folder](const InstalledPluginRow& r) {
                const QString root = r.packageRoot.isEmpty() ? mapText(r.map, "path") : r.packageRoot;
                return !root.isEmpty() && isSamePackageFolder(root, folder);
            });
        });
}

void ViewersPendingEdits::onLegacyDraftChanged(const MapInfo& mi)
{
    QStandardItemModel* model = m_page.localModel();
    QList<InstalledPluginRow>& rows = m_page.m_list->rows();
    MapInfo edited = mi;
    edited.remove(glim_settings_plugin::installed_rows::kProjectionId);
    const QString projection = mapText(mi, "_glim_projection_id");
    // The state before the edit, looked up in the model by projection id. The edit may have
    // changed the very fields that identify the plug-in, so the older entries are searched with
    // this map when there is one.
    MapInfo old;
    if (!projection.isEmpty()) {
        for (int r = 0; r < model->rowCount(); ++r) {
            const MapInfo m = model->item(r, 0)->data(RowMapRole).toMap();
            if (m.value(glim_settings_plugin::installed_rows::kProjectionId).toString() == projection) {
                old = m;
                old.remove(glim_settings_plugin::installed_rows::kProjectionId);
                break;
            }
        }
    }
    const QString key = projection.isEmpty() ? mapText(edited, "extension_id") : projection;
    if (!key.isEmpty())
        m_page.draft().setLegacyDraft(key, edited);
    const MapInfo probe = old.isEmpty() ? edited : old;
    for (MapInfo& entry : m_page.m_list->legacyMaps())
        if (isSamePlugin(entry, probe))
            entry = edited;
    if (m_page.m_list->snapshot()) {
        const QString editedKey = projectionKey(edited);
        // Matches by projection id, by the key of the edited map, or by the key of the row's
        // current map, so a row is still found when its stored id differs from that key.
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const InstalledPluginRow& r) {
            return (!projection.isEmpty() && projection == r.id) || r.id == editedKey ||
                   projectionKey(r.map) == editedKey;
        });
        if (row != rows.end()) {
            // The map keeps the projection id for later lookups; the baseline, which can go into
            // the draft, must not contain it.
            row->map = mi;
            row->baseline = edited;
        } else {
            InstalledPluginRow added;
            added.id = editedKey;
            added.legacy = true;
            added.map = edited;
            added.baseline = edited;
            added.type = mapText(edited, "type");
            rows.append(added);
        }
    }
    bool patched = false;
    for (int r = 0; r < model->rowCount() && !patched; ++r) {
        QStandardItem* item = model->item(r, 0);
        const MapInfo m = item->data(RowMapRole).toMap();
        if (isSamePlugin(m, mi) ||
            (!projection.isEmpty() &&
             m.value(glim_settings_plugin::installed_rows::kProjectionId).toString() == projection)) {
            item->setData(mi, RowMapRole);
            // Availability is worked out again because the edit may have changed what it depends
            // on.
            item->setData(m_page.m_list->rowAvailable(mi), AvailableRole);
            patched = true;
        }
    }
    // No item stood for this entry, so the table is rebuilt first and the plug-in is then located
    // in it by name.
    if (!patched) {
        m_page.rebuildLocalTable();
        m_page.locatePlugin(mapText(mi, "name"));
    }
    m_page.m_catalog->refresh();
}

bool ViewersPendingEdits::writeExtensionState()
{
    // Having nothing to write here counts as success, so save() returns true for a bound page;
    // false is left for a failed write.
    if (m_page.isBound() || !m_page.stateService())
        return true;
    QString error;
    if (m_page.draft().applyTo(m_page.stateService(), &error))
        return true;
    qCDebug(lcSettingsDlg) << "[settings_dlg][plugin]"
                           << "Extension state write failed" << error;
    emit m_page.sigShowInfoText(error, 10000);
    return false;
}

void ViewersPendingEdits::clearFallbackDraft()
{
    if (!m_page.isBound())
        m_page.draft().clear();
}

bool ViewersPendingEdits::save()
{
    const bool written = writeExtensionState();
    // Clearing only after a successful write keeps the edits in the draft for another attempt.
    if (written)
        clearFallbackDraft();
    return written;
}
