// Adding, importing and removing viewer plug-ins on the Viewers page, storing an older plug-in's edits, and the
// page's own state write. Nothing here touches the settings files or a plug-in folder: removals and additions are
// pending edits until the dialog commits.
#include "settingsdialog/extensions/pluginimportrunner.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/extensions/settingspluginimporthelper.h"
#include "settingsdialog/install/pluginlegacymanifest.h"
#include "settingsdialog/install/settingswndpluginsinstall.h"
#include "settingsdialog/settingsdlglog.h"
#include "settingsdialog/viewers/pluginlistdelegates.h"
#include "settingsdialog/viewers/settingswndplugins.h"
#include "ui_settingswndplugins.h"

#include "plugins/extensionstateservice.h"
#include "plugins/manifestrules.h"
#include "plugins/packagepaths.h"
#include "plugins/presentationdefaults.h"
#include "settings/plugininstalldir.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardItemModel>
#include <QUrl>
#include <QVersionNumber>

using namespace glim_settings_plugin::plugin_list;

namespace {

// A key that is absent reads as an empty string, so callers test for empty instead of asking
// whether the key exists.
QString text(const MapInfo& map, const char* key)
{
    return map.value(QLatin1String(key)).toString();
}

// Compares folders in normalized form. Two empty paths would compare equal, so the callers in this
// file rule out empty paths first; otherwise rows without a folder would all match each other.
bool samePackage(const QString& a, const QString& b)
{
    return glim_plugin::normalizePackagePath(a) == glim_plugin::normalizePackagePath(b);
}

} // namespace

QString SettingsWndPlugins::installDir() const
{
    return pluginInstallDir();
}

// Does nothing until the catalog panel exists. The states are renewed before the detail, which is
// drawn from them.
void SettingsWndPlugins::refreshCatalog()
{
    if (!m_availablePanel)
        return;
    updateCatalogStates();
    showCatalogDetail();
}

bool SettingsWndPlugins::importPluginFile(const QString& path)
{
    return beginImport(path);
}

// Picks one import route from the probe's findings. The order of the tests matters: the
// coordinator may claim any file, and an archive has to leave before the manifest tests, because
// it is not a JSON object.
void SettingsWndPlugins::importProbed(const PluginFileProbe& probe)
{
    // An empty optional means the coordinator leaves the file to this page; a value is the final
    // result of the import, false included.
    if (SettingsExtensionCoordinator* c = coordinator())
        if (const std::optional<bool> routed = c->prepareImport(probe, Viewers)) {
            endImport(*routed);
            return;
        }
    if (probe.archive) {
        endImport(importArchive(probe.path, Viewers));
        return;
    }
    // A folder exists without being a regular file, and a plain text file opens without being a
    // JSON object; both end here. A missing file passes this test and gets the probe's own error
    // text from the next one.
    if ((probe.exists && !probe.regular) || (probe.opened && !probe.jsonObject)) {
        emit sigImportMessage(pluginTr("Invalid plugin manifest."), 10000);
        endImport(false);
        return;
    }
    if (!probe.opened) {
        emit sigImportMessage(probe.openError, 10000);
        endImport(false);
        return;
    }
    // This route does not call endImport here; ending the import is left to importCanonical.
    if (probe.schemaVersion) {
        importCanonical(probe);
        return;
    }
    endImport(importLegacyManifest(probe.legacy));
}

// Takes over a prepared package. The rows and the draft are adjusted first, then the others are
// told, and only then are the rows reloaded from the service. The selection comes last because it
// needs the reloaded row in the table.
void SettingsWndPlugins::importPrepared(const SettingsPluginImportOutcome& outcome)
{
    onPackagePrepared(outcome.package, outcome.record);
    emit sigPrepared(outcome.package);
    reloadFromState();
    selectPlugin(outcome.extensionId, QString());
    emit sigImportMessage(QString(), 0);
}

// Wraps an older manifest as a prepared package so that it can be staged like the others. A parse
// error or a missing service goes straight to addLegacyManifest, which reports the error or merges
// the entry into the page's own list.
bool SettingsWndPlugins::importLegacyManifest(const plugin_install::JsonParseRet& legacy)
{
    if (!legacy.error.isEmpty() || !stateService())
        return addLegacyManifest(legacy);
    if (SettingsExtensionCoordinator* c = coordinator()) {
        QString error;
        // Comes before any row or reference is touched, so a failure here leaves the page as it
        // was.
        if (!c->stageCandidates(&error)) {
            emit sigImportMessage(error, 10000);
            return false;
        }
    }
    // A relative path in the manifest is taken from the install folder, while QDir::filePath
    // returns an absolute one unchanged.
    glim_plugin::PreparedPackage package;
    package.packagePath = glim_plugin::PackagePath::withFields(
        installDir(), QDir(installDir()).filePath(legacy.data.value("path").toString()));
    package.reference.executionContract = ExecutionContract::Legacy;
    package.reference.legacyPayload = LegacyPayload{LegacySource::PluginsLocal, -1, legacy.data};
    return addLegacyPackage(package);
}

// Hands the archive to the install tasks. The result says whether the task started, not whether
// the plug-in was installed; the rest happens when the task delivers its package.
bool SettingsWndPlugins::importArchive(const QString& path, int sourcePage)
{
    if (path.isEmpty())
        return false;
    initInstallTasks();
    // Checked before m_archiveImportSource is written, so a refused second archive cannot change
    // the source page of the one still running.
    if (m_installTasks->isBusy()) {
        emit sigImportMessage(pluginTr("Installation is in progress."), 10000);
        return false;
    }
    m_archiveImportSource = sourcePage;
    // completeBaseName cuts only the last suffix, so viewer-1.2.zip is listed as viewer-1.2.
    m_installTasks->startInstall(QFileInfo(path).completeBaseName(), QStringLiteral("zip"),
                                 QUrl::fromLocalFile(path).toString());
    const bool started = m_installTasks->updateTaskView();
    // The dialog keeps Okay off from the start, not from the first progress report.
    emit sigTaskActiveChanged(isInstallBusy());
    return started;
}

// Adds an older plug-in or upgrades the one of the same name. With a service the entry becomes a
// reference there; without one it is merged into m_legacyMaps. False means nothing was added, and
// the reason has already been shown.
bool SettingsWndPlugins::addLegacyManifest(const plugin_install::JsonParseRet& manifest)
{
    if (!manifest.error.isEmpty()) {
        emit sigImportMessage(manifest.error, 10000);
        return false;
    }
    const MapInfo data = manifest.data;
    const QString name = text(data, "name");
    const QVersionNumber newVersion = QVersionNumber::fromString(text(data, "version"));
    if (ExtensionStateService* service = stateService()) {
        // Only older rows are compared, by name and without regard to case. A canonical row of the
        // same name does not block the import.
        const auto row = std::find_if(m_rows.begin(), m_rows.end(), [&name](const InstalledPluginRow& r) {
            return r.legacy && text(r.map, "name").compare(name, Qt::CaseInsensitive) == 0;
        });
        QString error;
        if (row != m_rows.end()) {
            // Versions compare number by number, so 1.10 replaces 1.9, while importing 1.9 over
            // 1.9 is refused. An import without a version is never newer and is refused as well.
            if (newVersion <= QVersionNumber::fromString(text(row->map, "version"))) {
                emit sigImportMessage(pluginTr("Plugin is already installed."), 10000);
                return false;
            }
            MapInfo merged = legacyPresentationRecord(row->baseline, data);
            const std::optional<QVariantMap> edited = draft().legacyDraft(row->id);
            // Arguments edited while the dialog is open survive the upgrade.
            if (edited && edited->contains(QLatin1String("args")))
                merged.insert("args", edited->value("args"));
            // The service goes first: if it refuses, the draft and the row still hold the old
            // data.
            if (!service->replaceLegacyPayload(row->id, merged, &error)) {
                emit sigImportMessage(error, 10000);
                return false;
            }
            // Only an existing draft is renewed. Creating one here would turn a plain upgrade into
            // a user edit.
            if (edited)
                draft().setLegacyDraft(row->id, merged);
            row->map = merged;
            row->baseline = merged;
        } else {
            QString id;
            if (!service->addLegacyReference(LegacySource::PluginsLocal, data, &id, &error)) {
                emit sigImportMessage(error, 10000);
                return false;
            }
            // The new extension id goes into the displayed map only; the baseline keeps the
            // manifest data as it was read.
            InstalledPluginRow added;
            added.id = id;
            added.legacy = true;
            added.type = text(data, "type");
            added.map = data;
            added.map.insert("extension_id", id);
            added.baseline = data;
            m_rows.append(added);
        }
    } else {
        // An empty string means success. The rows take part only when a snapshot is bound, because
        // without one the table is built from m_legacyMaps.
        const QString error = mergeLegacyPluginMap(data, m_legacyMaps, snapshot() ? &m_rows : nullptr);
        if (!error.isEmpty()) {
            emit sigImportMessage(error, 10000);
            return false;
        }
    }
    rebuildLocalTable();
    refreshCatalog();
    // Needs the rebuilt table, since the search runs over the table's items and not over m_rows.
    locatePlugin(name);
    qCDebug(lcSettingsDlg) << "[settings_dlg][plugin]"
                           << "Successfully added plugin:" << name;
    emit sigImportMessage(QString(), 0);
    return true;
}

// Registers the older plug-in through addLegacyManifest, looks up the reference the service now
// holds for it, and stages that one. The package is taken by value because its reference is
// replaced on the way.
bool SettingsWndPlugins::addLegacyPackage(glim_plugin::PreparedPackage package)
{
    ExtensionStateService* service = stateService();
    if (!service || !package.reference.legacyPayload)
        return false;
    plugin_install::JsonParseRet manifest;
    manifest.data = package.reference.legacyPayload->data;
    if (!addLegacyManifest(manifest))
        return false;
    const QVariant wantedPath = package.reference.legacyPayload->data.value("path");
    // The list is kept in a local so that the iterator found in it stays valid until the reference
    // has been copied into the package.
    const QList<ExtensionRegistryReference> refs = service->references();
    const auto ref = std::find_if(refs.cbegin(), refs.cend(), [&wantedPath](const ExtensionRegistryReference& r) {
        return r.legacyPayload && r.legacyPayload->source == LegacySource::PluginsLocal &&
               r.legacyPayload->data.value("path") == wantedPath;
    });
    if (ref == refs.cend())
        return false;
    package.reference = *ref;
    QString error;
    if (!service->stageLegacyReference(package.reference, &error)) {
        emit sigImportMessage(error, 10000);
        return false;
    }
    if (SettingsExtensionCoordinator* c = coordinator()) {
        // A package from an archive goes back to the page that started the import; with no archive
        // source noted, this page counts as the source. Without a coordinator the branch below
        // does the announcing, reloading and selecting itself.
        c->finishImport(package, PluginSettingsPage(m_archiveImportSource.value_or(Viewers)));
    } else {
        emit sigPrepared(package);
        reloadFromState();
        selectPlugin(package.reference.id, QString());
        emit sigImportMessage(QString(), 0);
    }
    return true;
}

// Brings the draft and the rows in line with a package that has just been prepared: its row is
// replaced, added or, if the package is not a viewer, removed.
void SettingsWndPlugins::onPackagePrepared(const glim_plugin::PreparedPackage& package,
                                           const std::optional<ExtensionRecord>& record)
{
    const ExtensionRegistryReference& ref = package.reference;
    ExtensionSettingsDraft& d = draft();
    // Both marks are cleared before anything else. Deleting a plug-in and importing it again
    // before the commit would otherwise still remove the fresh import.
    d.clearPendingDeletion(ref.id);
    d.removePackageDeletion(package.packagePath);
    // A row also matches by folder. If folder F held id a and now holds id b, the row of a is
    // reused and receives the new id instead of standing beside a second row.
    const auto row = std::find_if(m_rows.begin(), m_rows.end(), [&ref](const InstalledPluginRow& r) {
        return r.id == ref.id ||
               (!r.packageRoot.isEmpty() && !ref.packageRoot.isEmpty() && samePackage(r.packageRoot, ref.packageRoot));
    });
    // The record may be absent, so the reference's hints count as well. A package with preview in
    // neither place loses the row it had, for instance after an update that dropped the
    // capability.
    const bool viewer = (record && record->capabilities.contains(ExtensionCapability::Preview)) ||
                        ref.capabilityHints.contains(ExtensionCapability::Preview);
    if (!viewer) {
        if (row != m_rows.end()) {
            m_rows.erase(row);
            rebuildLocalTable();
        }
        refreshCatalog();
        return;
    }
    // The best name wins: the record's name, then the reference's display name, then the id.
    QString shown = ref.displayName.isEmpty() ? ref.id : ref.displayName;
    if (record && !record->name.isEmpty())
        shown = record->name;
    // Makes a row canonical whatever it was before. With a record the map is built anew; without
    // one the base map is kept and only its identifying keys are overwritten.
    auto fill = [&](InstalledPluginRow& r, const MapInfo& base) {
        r.id = ref.id;
        r.packageRoot = ref.packageRoot;
        r.legacy = false;
        r.retained = false;
        r.type = glim_settings_plugin::installed_rows::kCanonical;
        if (record) {
            r.map = canonicalRowMap(*record);
        } else {
            r.map = base;
            r.map.insert("name", shown);
            r.map.insert("extension_id", ref.id);
            r.map.insert("package_root", ref.packageRoot);
            r.map.insert("type", glim_settings_plugin::installed_rows::kCanonical);
        }
    };
    if (row != m_rows.end()) {
        // A re-import keeps the user's switch.
        const bool enabled = row->map.value("enabled", true).toBool();
        // The switch had to be read before this call, because a record replaces the whole map. The
        // row's own map is the base, so without a record its other keys survive.
        fill(*row, row->map);
        row->map.insert("enabled", enabled);
    } else {
        InstalledPluginRow added;
        fill(added, MapInfo{{"enabled", true}});
        m_rows.append(added);
    }
    rebuildLocalTable();
    refreshCatalog();
    locatePlugin(shown);
    qCDebug(lcSettingsDlg) << "[settings_dlg][plugin]"
                           << "Successfully prepared package:" << shown;
}

// Stages the removal of one plug-in: the id is marked in the draft, the folder is put forward for
// removal, the row disappears and a neighbour is selected. Canonical rows take the first branch,
// the older ones the rest of the method.
void SettingsWndPlugins::onDeleteRequested(const MapInfo& mi)
{
    if (mi.isEmpty())
        return;
    QString id = text(mi, "extension_id");
    const QString projection = text(mi, "_glim_projection_id");
    const QString root = text(mi, "package_root");
    auto found = m_rows.end();
    // The projection id is tried over all rows before anything else, since it equals the row's own
    // id. The weaker tests of the second loop run only when this finds nothing.
    for (auto it = m_rows.begin(); it != m_rows.end() && found == m_rows.end(); ++it) {
        if (!projection.isEmpty() && projection == it->id)
            found = it;
    }
    // When both sides name a folder, the folder alone decides, so two rows with one id in
    // different folders are told apart. Otherwise an equal id or an identical map is enough.
    for (auto it = m_rows.begin(); it != m_rows.end() && found == m_rows.end(); ++it) {
        if (root.isEmpty() || it->packageRoot.isEmpty()) {
            if ((!id.isEmpty() && id == it->id) || it->map == mi || it->baseline == mi)
                found = it;
        } else if (samePackage(root, it->packageRoot)) {
            found = it;
        }
    }
    const bool hasRow = found != m_rows.end();
    if (id.isEmpty() && hasRow) {
        id = text(found->map, "extension_id");
        if (id.isEmpty())
            id = found->id;
    }
    // Copied out now because removing rows below invalidates the iterator.
    const QString rowRoot = hasRow ? found->packageRoot : QString();
    const QString rowId = hasRow ? found->id : QString();
    // Taken before the rebuild; afterwards the table no longer knows where the deleted row stood.
    const int currentRow = ui->tableView->currentIndex().row();
    const QString dir = installDir();
    ExtensionSettingsDraft& d = draft();

    if (text(mi, "type") == glim_settings_plugin::installed_rows::kCanonical) {
        const QString folder = rowRoot.isEmpty() ? root : rowRoot;
        // Suppose the id is registered in folder A and the row being deleted lives in folder B.
        // Then registered is true and samePackageFolder false: the id is not marked for deletion
        // and only folder B is staged. If either folder is unknown, they count as the same.
        bool registered = false;
        bool samePackageFolder = false;
        if (ExtensionStateService* service = stateService(); service && !id.isEmpty()) {
            const QList<ExtensionRegistryReference> refs = service->references();
            for (const ExtensionRegistryReference& ref : refs) {
                if (ref.id.compare(id, Qt::CaseInsensitive) != 0)
                    continue;
                registered = true;
                samePackageFolder =
                    folder.isEmpty() || ref.packageRoot.isEmpty() || samePackage(ref.packageRoot, folder);
                break;
            }
        }
        // A candidate that would replace the installed plug-in of its id in another folder goes alone.
        if (!id.isEmpty() && (!registered || samePackageFolder))
            d.setPendingDeletion(id, true);
        stagePackageFolderRemoval(folder, dir);
        // One plug-in can be known by its row id, its folder or its extension id, and each test
        // drops matching rows. The last one applies only when the registered reference lives in
        // the deleted folder.
        m_rows.removeIf([&](const InstalledPluginRow& r) {
            return (!rowId.isEmpty() && rowId == r.id) ||
                   (!folder.isEmpty() && !r.packageRoot.isEmpty() && samePackage(folder, r.packageRoot)) ||
                   (registered && samePackageFolder && !id.isEmpty() && id == r.id);
        });
        rebuildLocalTable();
        selectNearestVisibleRow(currentRow);
        // The draft is asked rather than assumed, so the signal goes out only for an id it really
        // holds as pending.
        if (!id.isEmpty() && d.isPendingDeletion(id))
            emit sigReferenceDeleted(id);
        return;
    }

    // If no entry was removed, nothing may be staged either, so the draft and the folder stay
    // untouched.
    if (!removeInstalledRow(mi, m_legacyMaps, m_rows))
        return;
    if (stateService() && !id.isEmpty())
        d.setPendingDeletion(id, true);
    // The row's folder comes first, then the package root in the map, then the path an older
    // manifest gives. stagePackageFolderRemoval compares rows by a similar fallback.
    QString folder = rowRoot;
    if (folder.isEmpty())
        folder = text(mi, "package_root").trimmed();
    if (folder.isEmpty())
        folder = text(mi, "path").trimmed();
    stagePackageFolderRemoval(folder, dir);
    rebuildLocalTable();
    refreshCatalog();
    selectNearestVisibleRow(currentRow);
    if (!id.isEmpty() && d.isPendingDeletion(id))
        emit sigReferenceDeleted(id);
    qCDebug(lcSettingsDlg) << "[settings_dlg][plugin]"
                           << "deleted"
                           << "left" << m_legacyMaps.size();
}

// Only registers the removal. The directory is worked out inside the first callback, and both
// callbacks copy their strings so that they do not depend on this call's arguments.
void SettingsWndPlugins::stagePackageFolderRemoval(const QString& folder, const QString& installDir)
{
    if (folder.isEmpty())
        return;
    // Removed for good unless a row of the page lives in that folder again by the answer (imported once more).
    stageFolderRemoval(
        installDir, [folder, installDir] { return glim_plugin::packageDirectoryOfPath(folder, installDir); },
        [this, folder] {
            // Looks at m_rows at the moment of asking. If folder F was deleted and a row with root
            // F has been added since, the answer is false and the folder stays. Rows without a
            // package root are compared by their path.
            return std::none_of(m_rows.cbegin(), m_rows.cend(), [&folder](const InstalledPluginRow& r) {
                const QString root = r.packageRoot.isEmpty() ? text(r.map, "path") : r.packageRoot;
                return !root.isEmpty() && samePackage(root, folder);
            });
        });
}

// Stores the pane's edit of an older plug-in in the draft, the older entries, the rows and the
// table. The displayed copies keep the projection id, while the draft, the baseline and
// m_legacyMaps receive the map without it.
void SettingsWndPlugins::onLegacyDraftChanged(const MapInfo& mi)
{
    if (mi.isEmpty()) {
        qCWarning(lcSettingsDlg) << "ERROR"
                                 << "settingswndplugins" << __LINE__ << Q_FUNC_INFO;
        return;
    }
    MapInfo edited = mi;
    edited.remove(glim_settings_plugin::installed_rows::kProjectionId);
    const QString projection = text(mi, "_glim_projection_id");
    // The table still holds the map from before the edit, which is why it is read here and patched
    // only at the end.
    MapInfo old;
    if (!projection.isEmpty()) {
        for (int r = 0; r < m_localModel->rowCount(); ++r) {
            const MapInfo m = m_localModel->item(r, 0)->data(RowMapRole).toMap();
            if (m.value(glim_settings_plugin::installed_rows::kProjectionId).toString() == projection) {
                old = m;
                old.remove(glim_settings_plugin::installed_rows::kProjectionId);
                break;
            }
        }
    }
    const QString key = projection.isEmpty() ? text(edited, "extension_id") : projection;
    if (!key.isEmpty())
        draft().setLegacyDraft(key, edited);
    // The entries are searched with the old map where there is one, because the edit may have
    // changed what an entry is matched by.
    const MapInfo probe = old.isEmpty() ? edited : old;
    for (MapInfo& entry : m_legacyMaps)
        if (isSamePlugin(entry, probe))
            entry = edited;
    if (snapshot()) {
        const QString editedKey = projectionKey(edited);
        // Matches by projection id, by row id or by the key computed from the row's map. If none
        // fits, the edit becomes a new older-style row, so it is not lost.
        const auto row = std::find_if(m_rows.begin(), m_rows.end(), [&](const InstalledPluginRow& r) {
            return (!projection.isEmpty() && projection == r.id) || r.id == editedKey ||
                   projectionKey(r.map) == editedKey;
        });
        if (row != m_rows.end()) {
            row->map = mi;
            row->baseline = edited;
        } else {
            InstalledPluginRow added;
            added.id = editedKey;
            added.legacy = true;
            added.map = edited;
            added.baseline = edited;
            added.type = text(edited, "type");
            m_rows.append(added);
        }
    }
    bool patched = false;
    for (int r = 0; r < m_localModel->rowCount() && !patched; ++r) {
        QStandardItem* item = m_localModel->item(r, 0);
        const MapInfo m = item->data(RowMapRole).toMap();
        if (isSamePlugin(m, mi) ||
            (!projection.isEmpty() &&
             m.value(glim_settings_plugin::installed_rows::kProjectionId).toString() == projection)) {
            // Availability is worked out again along with the map, since the edit can change what
            // it depends on. A patch in place keeps the selection; only an edit that matches no
            // item leads to a rebuild.
            item->setData(mi, RowMapRole);
            item->setData(rowAvailable(mi), AvailableRole);
            patched = true;
        }
    }
    if (!patched) {
        rebuildLocalTable();
        locatePlugin(text(mi, "name"));
    }
    refreshCatalog();
}

// Writes the page's own draft to the service. True also covers the cases with nothing to do here:
// a bound page, whose draft is not written from this method, and a page without a service.
bool SettingsWndPlugins::writeExtensionState()
{
    if (isBound() || !stateService())
        return true;
    QString error;
    if (draft().applyTo(stateService(), &error))
        return true;
    qCDebug(lcSettingsDlg) << "[settings_dlg][plugin]"
                           << "Extension state write failed" << error;
    emit sigShowInfoText(error, 10000);
    return false;
}

// The base class writes first, and if it fails the extension state is not attempted.
bool SettingsWndPlugins::writeState()
{
    if (!SettingsPluginPage::writeState())
        return false;
    return writeExtensionState();
}

// A bound page's draft is left alone here; only the one this page keeps for itself is emptied.
void SettingsWndPlugins::clearFallbackDraft()
{
    if (!isBound())
        draft().clear();
}

// The draft is cleared only after a successful write, so a failure keeps the pending edits for
// another attempt.
bool SettingsWndPlugins::onSavingSettings()
{
    const bool written = writeExtensionState();
    if (written)
        clearFallbackDraft();
    return written;
}
