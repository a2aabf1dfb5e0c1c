/*
 * Keeps the list of prepared packages and the manifests that belong to them, and moves them in and
 * out of the state service's staging. Adopting a package first removes the entries it replaces,
 * then keeps the given manifest or asks the loader for one. Staging takes manifests from there and
 * reads no file itself, so a canonical package can be staged only once its manifest has arrived.
 * Cancelling rolls the service back before it deals with the folders.
 */
#include "settingsdialog/extensions/preparedpackagecandidates.h"
#include "settingsdialog/extensions/extensionmanifestloader.h"
#include "settingsdialog/install/plugininstallertask.h"
#include "settingsdialog/settingsdlglog.h"

#include "plugins/extensionstateservice.h"

#include <QSettings>

#include <algorithm>

PreparedPackageCandidates::PreparedPackageCandidates(ExtensionManifestLoader& loader, std::function<QSettings*()> store)
    : m_loader(loader), m_store(std::move(store))
{
}

std::optional<ExtensionRecord> PreparedPackageCandidates::preparedManifest(const QString& id) const
{
    if (id.isEmpty())
        return std::nullopt;
    for (const glim_plugin::PreparedPackage& candidate : m_candidates) {
        const ExtensionRegistryReference& ref = candidate.reference;
        if (ref.id.compare(id, Qt::CaseInsensitive) != 0)
            continue;
        // The manifest kept at adoption wins over the loader's; the loader is asked only when none
        // was kept.
        if (const auto kept = m_manifests.constFind(ref.id.toLower()); kept != m_manifests.cend())
            return *kept;
        if (std::optional<ExtensionRecord> loaded = m_loader.value(ExtensionManifestLoader::key(ref)))
            return loaded;
    }
    return std::nullopt;
}

std::optional<ExtensionRecord> PreparedPackageCandidates::manifestOf(const ExtensionRegistryReference& ref) const
{
    // Both the id and the key must match. A stored reference with a candidate's id but another key
    // gets the loader's result for its own key, not the candidate's manifest.
    for (const glim_plugin::PreparedPackage& candidate : m_candidates)
        if (candidate.reference.id.compare(ref.id, Qt::CaseInsensitive) == 0 &&
            ExtensionManifestLoader::key(candidate.reference) == ExtensionManifestLoader::key(ref))
            return preparedManifest(ref.id);
    return m_loader.value(ExtensionManifestLoader::key(ref));
}

bool PreparedPackageCandidates::keepsManifest(const QString& key) const
{
    return std::any_of(m_candidates.cbegin(), m_candidates.cend(), [&](const auto& c) {
        return ExtensionManifestLoader::key(c.reference) == key && m_manifests.contains(c.reference.id.toLower());
    });
}

bool PreparedPackageCandidates::hasCandidateAt(const QString& key) const
{
    return std::any_of(m_candidates.cbegin(), m_candidates.cend(),
                       [&](const auto& c) { return ExtensionManifestLoader::key(c.reference) == key; });
}

void PreparedPackageCandidates::adopt(const glim_plugin::PreparedPackage& package,
                                      const std::optional<ExtensionRecord>& manifest)
{
    // A copy, because ownership from a replaced entry may be merged into it.
    glim_plugin::PreparedPackage adopted = package;
    QSettings* settings = m_store();
    // The index moves on only past entries that stay. After a removal at 1, the entry that was at
    // 2 is now at 1 and is looked at next.
    for (qsizetype i = 0; i < m_candidates.size();) {
        const glim_plugin::PreparedPackage& match = m_candidates.at(i);
        const bool samePath = match.packagePath == package.packagePath;
        if (!samePath && match.reference.id.compare(package.reference.id, Qt::CaseInsensitive) != 0) {
            ++i;
            continue;
        }
        if (samePath) {
            // The new candidate uses the same folder, so the folder is not cancelled. Ownership
            // carries over: if the old entry owned it and the new one does not, the result still
            // does, and a later cancel cleans it up.
            adopted.ownsDirectory = adopted.ownsDirectory || match.ownsDirectory;
        } else if (match.ownsDirectory && settings) {
            // A failed clean-up is only logged; the old candidate is replaced all the same.
            QString error;
            if (!PluginPackageStore(settings).cancelCandidate(match.packagePath, &error))
                qCWarning(lcSettingsDlg) << "[SettingsExtensionCoordinator] replaced candidate cleanup deferred:"
                                         << match.packagePath.directory << error;
        }
        // Must come before the removal below, since match refers to the list element being
        // removed.
        m_manifests.remove(match.reference.id.toLower());
        m_candidates.removeAt(i);
    }
    m_candidates.append(adopted);
    if (manifest) {
        // Stored under the lower-case id, the form the lookups use, so "Foo" and "foo" share one
        // entry.
        m_manifests.insert(package.reference.id.toLower(), *manifest);
    } else if (adopted.reference.executionContract == ExecutionContract::CanonicalV1) {
        // Read again for this adoption: the package at that path may not be the one read before.
        m_loader.forget(ExtensionManifestLoader::key(adopted.reference));
        m_loader.load({adopted.reference});
    }
}

bool PreparedPackageCandidates::stage(const glim_plugin::PreparedPackage& candidate, const QString& missing,
                                      QString* error)
{
    const ExtensionRegistryReference& ref = candidate.reference;
    // A legacy reference needs no manifest, so it can be staged while loads are still running.
    if (ref.executionContract == ExecutionContract::Legacy)
        return m_service->stageLegacyReference(ref, error);
    // The manifest kept with the candidate (read when it was imported, on a worker).
    const std::optional<ExtensionRecord> record = preparedManifest(ref.id);
    if (!record) {
        if (error)
            *error = missing;
        return false;
    }
    return m_service->stageCanonicalPackage(ref, *record, error);
}

bool PreparedPackageCandidates::stageAll(QString* error)
{
    // With no service, this succeeds only when there is nothing to stage.
    if (!m_service)
        return m_candidates.isEmpty();
    m_service->beginStaging();
    for (const glim_plugin::PreparedPackage& candidate : std::as_const(m_candidates)) {
        // Stops at the first failure. Candidates staged before it stay staged and staging stays
        // open, so undoing them is left to the caller.
        if (!stage(candidate, QStringLiteral("Prepared package is unavailable: %1").arg(candidate.reference.id), error))
            return false;
    }
    return true;
}

void PreparedPackageCandidates::restoreSession()
{
    if (!m_service)
        return;
    // Rolled back first, so that the candidates are staged on the saved state and not on top of
    // earlier edits.
    m_service->rollbackStaging();
    QString error;
    if (!stageAll(&error))
        qCWarning(lcSettingsDlg) << "[SettingsExtensionCoordinator] session restoration deferred:" << error;
}

bool PreparedPackageCandidates::cancel(QString* error)
{
    // The rollback and the clearing of the loader come before the steps that can fail, so they
    // hold even when this returns false.
    if (m_service)
        m_service->rollbackStaging();
    if (error)
        error->clear();
    // Loads still running answer nobody now.
    m_loader.clear();
    if (m_candidates.isEmpty())
        return true;
    qCDebug(lcSettingsDlg) << "[SettingsExtensionCoordinator] cancelling prepared packages: count="
                           << m_candidates.size();
    QSettings* settings = m_store();
    // Asked before any folder is touched, so a missing store refuses the cancel as a whole and
    // leaves the candidates listed.
    const bool owned = std::any_of(m_candidates.cbegin(), m_candidates.cend(),
                                   [](const glim_plugin::PreparedPackage& p) { return p.ownsDirectory; });
    // Only a deployed folder needs the package store; without one the candidates just go.
    if (!settings && owned) {
        if (error)
            *error = QStringLiteral("Plugin package settings are unavailable.");
        return false;
    }
    // Folders this dialog deployed are cancelled in the journal now and removed on a worker through the journalled
    // clean-up of their candidate records, so that the dialog closes without waiting for the disk; folders taken
    // where they were need nothing. A removal that fails or is stopped stays journalled for the next start.
    for (const glim_plugin::PreparedPackage& candidate : std::as_const(m_candidates)) {
        if (!candidate.ownsDirectory)
            continue;
        PluginPackageStore store(settings);
        // A failure keeps the whole candidate list. With two owned folders, if the second fails,
        // the first is already cancelled and recorded in m_cancelled, and both candidates are
        // still listed.
        if (!PluginInstallerTask::cancelCandidateIn(store, candidate.packagePath.root, candidate.packagePath, error))
            return false;
        // Recorded apart from the candidates, so the path can still be asked for after the list is
        // cleared.
        m_cancelled.append(candidate.packagePath);
    }
    m_candidates.clear();
    return true;
}

void PreparedPackageCandidates::clearCommitted()
{
    // Only the lists are emptied; no journal record is cancelled here, as the committed packages
    // stay in use.
    m_candidates.clear();
    m_cancelled.clear();
}
