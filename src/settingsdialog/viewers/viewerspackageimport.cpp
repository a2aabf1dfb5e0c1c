/*
 * Turns the result of reading an import file into rows of the Local list. probed picks the route
 * by kind; older manifests end in addLegacyManifest, which registers the entry with the state
 * service when there is one and otherwise merges it into the list's maps. Prepared packages come
 * in through prepared and onPackagePrepared, which makes the matching row canonical or appends one
 * if the package is a viewer. The rows belong to ViewersLocalList and are edited in place, so the
 * table has to be rebuilt before a plug-in can be located in it.
 */
#include "settingsdialog/viewers/viewerspackageimport.h"
#include "settingsdialog/extensions/pluginimportrunner.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/extensions/settingspluginimporthelper.h"
#include "settingsdialog/install/pluginlegacymanifest.h"
#include "settingsdialog/settingsdlglog.h"
#include "settingsdialog/viewers/settingswndplugins.h"
#include "settingsdialog/viewers/viewerscataloglist.h"
#include "settingsdialog/viewers/viewersinstallrequests.h"
#include "settingsdialog/viewers/viewerslocallist.h"

#include "plugins/extensionstateservice.h"
#include "plugins/manifestrules.h"
#include "plugins/packagepaths.h"
#include "plugins/presentationdefaults.h"

#include <QDir>
#include <QVersionNumber>

ViewersPackageImport::ViewersPackageImport(SettingsWndPlugins& page) : QObject(&page), m_page(page) {}

// The order of the tests matters. The coordinator comes first, and an empty optional means it left
// the file to this page; an engaged false is an answer too and ends the import with false.
// Archives go before the manifest tests, which would judge them as JSON.
void ViewersPackageImport::probed(const PluginFileProbe& probe)
{
    if (SettingsExtensionCoordinator* c = m_page.coordinator())
        if (const std::optional<bool> routed = c->prepareImport(probe, Viewers)) {
            m_page.endImport(*routed);
            return;
        }
    if (probe.archive) {
        m_page.endImport(m_page.m_install->importArchive(probe.path, Viewers));
        return;
    }
    // A folder exists without being a regular file and gets the manifest message here, ahead of
    // the openError branch. A missing path that could not be opened falls through to that branch.
    if ((probe.exists && !probe.regular) || (probe.opened && !probe.jsonObject)) {
        emit m_page.sigImportMessage(pluginTr("Invalid plugin manifest."), 10000);
        m_page.endImport(false);
        return;
    }
    if (!probe.opened) {
        emit m_page.sigImportMessage(probe.openError, 10000);
        m_page.endImport(false);
        return;
    }
    // importCanonical takes over from here, so this is the one branch that leaves without calling
    // endImport itself.
    if (probe.schemaVersion) {
        m_page.importCanonical(probe);
        return;
    }
    m_page.endImport(importLegacyManifest(probe.legacy));
}

void ViewersPackageImport::prepared(const SettingsPluginImportOutcome& outcome)
{
    // The rows are updated and pending deletions lifted before the listeners of sigPrepared and
    // the reload see the package.
    onPackagePrepared(outcome.package, outcome.record);
    emit m_page.sigPrepared(outcome.package);
    m_page.reloadFromState();
    m_page.selectPlugin(outcome.extensionId, QString());
    emit m_page.sigImportMessage(QString(), 0);
}

bool ViewersPackageImport::importLegacyManifest(const plugin_install::JsonParseRet& legacy)
{
    // A manifest with an error goes there to have the error shown; without a service there is no
    // reference to stage, and the entry is merged into the maps.
    if (!legacy.error.isEmpty() || !m_page.stateService())
        return addLegacyManifest(legacy);
    if (SettingsExtensionCoordinator* c = m_page.coordinator()) {
        QString error;
        if (!c->stageCandidates(&error)) {
            emit m_page.sigImportMessage(error, 10000);
            return false;
        }
    }
    glim_plugin::PreparedPackage package;
    package.packagePath = glim_plugin::PackagePath::withFields(
        m_page.installDir(), QDir(m_page.installDir()).filePath(legacy.data.value("path").toString()));
    package.reference.executionContract = ExecutionContract::Legacy;
    package.reference.legacyPayload = LegacyPayload{LegacySource::PluginsLocal, -1, legacy.data};
    return addLegacyPackage(package);
}

bool ViewersPackageImport::addLegacyManifest(const plugin_install::JsonParseRet& manifest)
{
    if (!manifest.error.isEmpty()) {
        emit m_page.sigImportMessage(manifest.error, 10000);
        return false;
    }
    QList<InstalledPluginRow>& rows = m_page.m_list->rows();
    const MapInfo data = manifest.data;
    const QString name = mapText(data, "name");
    const QVersionNumber newVersion = QVersionNumber::fromString(mapText(data, "version"));
    if (ExtensionStateService* service = m_page.stateService()) {
        // The name is matched among legacy rows alone; a canonical row of the same name does not
        // count as installed here.
        const auto row = std::find_if(rows.begin(), rows.end(), [&name](const InstalledPluginRow& r) {
            return r.legacy && mapText(r.map, "name").compare(name, Qt::CaseInsensitive) == 0;
        });
        QString error;
        if (row != rows.end()) {
            // Equal versions are refused as well: over an installed 1.9, another 1.9 is turned
            // down and 1.10 accepted. Two entries without a version both parse to null, compare
            // equal and are refused too.
            if (newVersion <= QVersionNumber::fromString(mapText(row->map, "version"))) {
                emit m_page.sigImportMessage(pluginTr("Plugin is already installed."), 10000);
                return false;
            }
            MapInfo merged = legacyPresentationRecord(row->baseline, data);
            const std::optional<QVariantMap> edited = m_page.draft().legacyDraft(row->id);
            // Arguments edited while the dialog is open survive the upgrade.
            if (edited && edited->contains(QLatin1String("args")))
                merged.insert("args", edited->value("args"));
            // The service goes first: if it refuses, neither the draft nor the row has changed.
            if (!service->replaceLegacyPayload(row->id, merged, &error)) {
                emit m_page.sigImportMessage(error, 10000);
                return false;
            }
            if (edited)
                m_page.draft().setLegacyDraft(row->id, merged);
            row->map = merged;
            row->baseline = merged;
        } else {
            QString id;
            if (!service->addLegacyReference(LegacySource::PluginsLocal, data, &id, &error)) {
                emit m_page.sigImportMessage(error, 10000);
                return false;
            }
            InstalledPluginRow added;
            added.id = id;
            added.legacy = true;
            added.type = mapText(data, "type");
            added.map = data;
            added.map.insert("extension_id", id);
            added.baseline = data;
            rows.append(added);
        }
    } else {
        // The rows are passed along when a snapshot is bound, since the table is then built from
        // them; unbound, it is built from legacyMaps alone.
        const QString error =
            mergeLegacyPluginMap(data, m_page.m_list->legacyMaps(), m_page.m_list->snapshot() ? &rows : nullptr);
        if (!error.isEmpty()) {
            emit m_page.sigImportMessage(error, 10000);
            return false;
        }
    }
    m_page.rebuildLocalTable();
    m_page.m_catalog->refresh();
    m_page.locatePlugin(name);
    qCDebug(lcSettingsDlg) << "[settings_dlg][plugin]"
                           << "Successfully added plugin:" << name;
    emit m_page.sigImportMessage(QString(), 0);
    return true;
}

// Takes the package by value because its reference is replaced on the way. addLegacyManifest
// reports success but not the id, so the registered reference is searched for by the manifest's
// path, and that one is staged and announced.
bool ViewersPackageImport::addLegacyPackage(glim_plugin::PreparedPackage package)
{
    ExtensionStateService* service = m_page.stateService();
    if (!service || !package.reference.legacyPayload)
        return false;
    plugin_install::JsonParseRet manifest;
    manifest.data = package.reference.legacyPayload->data;
    if (!addLegacyManifest(manifest))
        return false;
    const QVariant wantedPath = package.reference.legacyPayload->data.value("path");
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
        emit m_page.sigImportMessage(error, 10000);
        return false;
    }
    if (SettingsExtensionCoordinator* c = m_page.coordinator()) {
        c->finishImport(package, PluginSettingsPage(m_page.m_install->archiveSource().value_or(Viewers)));
    } else {
        emit m_page.sigPrepared(package);
        m_page.reloadFromState();
        m_page.selectPlugin(package.reference.id, QString());
        emit m_page.sigImportMessage(QString(), 0);
    }
    return true;
}

void ViewersPackageImport::onPackagePrepared(const glim_plugin::PreparedPackage& package,
                                             const std::optional<ExtensionRecord>& record)
{
    QList<InstalledPluginRow>& rows = m_page.m_list->rows();
    const ExtensionRegistryReference& ref = package.reference;
    ExtensionSettingsDraft& d = m_page.draft();
    // A package marked for deletion earlier in the dialog and now imported again must lose both
    // marks, by id and by folder, or the draft would still ask for its removal.
    d.clearPendingDeletion(ref.id);
    d.removePackageDeletion(package.packagePath);
    // The folder test finds the row of a package whose id has changed. Empty roots are left out of
    // it, so two entries without a folder do not count as the same package.
    const auto row = std::find_if(rows.begin(), rows.end(), [&ref](const InstalledPluginRow& r) {
        return r.id == ref.id || (!r.packageRoot.isEmpty() && !ref.packageRoot.isEmpty() &&
                                  isSamePackageFolder(r.packageRoot, ref.packageRoot));
    });
    const bool viewer = (record && record->capabilities.contains(ExtensionCapability::Preview)) ||
                        ref.capabilityHints.contains(ExtensionCapability::Preview);
    if (!viewer) {
        if (row != rows.end()) {
            rows.erase(row);
            m_page.rebuildLocalTable();
        }
        m_page.m_catalog->refresh();
        return;
    }
    QString shown = ref.displayName.isEmpty() ? ref.id : ref.displayName;
    if (record && !record->name.isEmpty())
        shown = record->name;
    // On a re-import base refers to r.map itself, so nothing may be read from base once r.map has
    // changed. With a record, base is not used at all.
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
    if (row != rows.end()) {
        // A re-import keeps the user's switch.
        const bool enabled = row->map.value("enabled", true).toBool();
        fill(*row, row->map);
        row->map.insert("enabled", enabled);
    } else {
        InstalledPluginRow added;
        fill(added, MapInfo{{"enabled", true}});
        rows.append(added);
    }
    m_page.rebuildLocalTable();
    m_page.m_catalog->refresh();
    m_page.locatePlugin(shown);
    qCDebug(lcSettingsDlg) << "[settings_dlg][plugin]"
                           << "Successfully prepared package:" << shown;
}
