// The coordinator's staged commit: the candidates, the page writes, the registry, then one journalled write of the
// three plug-in keys; any failure restores the staging and leaves the keys, the draft and the candidates as they were.
#include "settingsdialog/extensions/effectivepreviewrecords.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/extensions/settingspluginimporthelper.h"
#include "settingsdialog/extensions/settingspluginpage.h"
#include "settingsdialog/settingsdlglog.h"

#include "plugins/extensionrecordhelpers.h"
#include "plugins/extensionregistry.h"
#include "plugins/extensionstateservice.h"
#include "plugins/packagepaths.h"
#include "settings/plugininstalldir.h"
#include "settings/settingshelper.h"

#include <QDebug>
#include <QFileInfo>
#include <QSettings>
#include <QUuid>

namespace {

const QString kRegistryKey = QStringLiteral("Plugins/registry");

// Describes a folder still at its original path that is to be deleted for good. The code here only
// puts such records in the deletions list; it removes no files itself.
PendingDeletion cleanupRecord(const QUuid& taskId, const glim_plugin::PackagePath& path)
{
    PendingDeletion record;
    record.taskId = taskId;
    record.original = path;
    record.method = CleanupMethod::Permanent;
    record.stage = CleanupStage::Original;
    return record;
}

// Compares by path and not by task id, so a folder already queued under another task isn't queued
// twice.
bool hasCleanupFor(const QList<PendingDeletion>& list, const glim_plugin::PackagePath& path)
{
    return std::any_of(list.cbegin(), list.cend(), [&path](const PendingDeletion& d) { return d.original == path; });
}

} // namespace

QSettings* SettingsExtensionCoordinator::settingsStore() const
{
    if (m_settings)
        return m_settings;
    SettingsHelper* helper = SettingsHelper::instance();
    return helper->mainStore();
}

QString SettingsExtensionCoordinator::packageWritesBlockedReason() const
{
    // With no store at all the reason is empty too; commit() reports that case with its own
    // message.
    QSettings* settings = settingsStore();
    if (!settings || PluginPackageStore(settings).canWrite())
        return {};
    return tr("Plug-ins can't be added, updated or removed: an unfinished plug-in package change in the settings "
              "could not be completed at start (its journal is damaged or was written by another version). It is "
              "kept as it is; glim.log has the details.");
}

// Common way out for failures after staging has begun. It puts the session back, marks the pages
// dirty again because commit() cleared that at its start, and keeps the stage and error for the
// dialog. It returns false so that a caller can return its result directly.
bool SettingsExtensionCoordinator::rollBack(const char* stage, const QString& error)
{
    restoreSession();
    setPagesDirty(true);
    m_lastStage = QString::fromLatin1(stage);
    m_lastError = error;
    qCWarning(lcSettingsDlg).nospace() << "[SettingsExtensionCoordinator] settings commit failed at stage=" << stage
                                       << ": " << error << " - rolling back transaction";
    return false;
}

// Stage StagePreparedPackages: every candidate not taken back must lie in the current install folder.
bool SettingsExtensionCoordinator::stageForCommit(const QString& installRoot, QString* error)
{
    // Without a state service there is nothing to stage into, which counts as success.
    if (!m_service)
        return true;
    for (const glim_plugin::PreparedPackage& candidate : std::as_const(m_candidates)) {
        const ExtensionRegistryReference& ref = candidate.reference;
        // A candidate the user has deleted again must not reach the registry; commit() turns its
        // stored record into a cleanup later.
        if (m_draft.isPendingDeletion(ref.id))
            continue;
        // Only folders this dialog deployed and canonical packages must lie under the install
        // folder. A legacy package used where it stands skips this check.
        if (candidate.ownsDirectory || ref.executionContract == ExecutionContract::CanonicalV1) {
            QString managedError;
            // The install folder setting may have changed since the package was prepared: one
            // prepared under folder A is refused once the setting names folder B. An empty install
            // root never matches.
            const bool sameRoot =
                !installRoot.isEmpty() && glim_plugin::normalizePackagePath(candidate.packagePath.root) ==
                                              glim_plugin::normalizePackagePath(installRoot);
            if (!sameRoot || !glim_plugin::validateManagedPluginDirectory(candidate.packagePath.directory, installRoot,
                                                                          &managedError)) {
                // An error already present is kept, so the first cause is the one shown.
                if (error->isEmpty())
                    *error = sameRoot && !managedError.isEmpty()
                                 ? managedError
                                 : QStringLiteral("Prepared package does not match the current install root.");
                return false;
            }
        }
        if (!stageCandidate(
                candidate,
                QStringLiteral("Failed to load manifest for prepared package: %1").arg(candidate.packagePath.directory),
                error))
            return false;
    }
    return true;
}

bool SettingsExtensionCoordinator::commit()
{
    // Assumed true for a normal commit; only the outcome with recovery pending turns it off.
    m_runtimeReload = true;
    setPagesDirty(false);
    m_lastError.clear();
    m_lastStage.clear();

    // Runs before staging is touched, so a conflict can return directly without a rollback. It
    // looks at the combined picture of records, references, candidates and draft, not only at what
    // is stored.
    if (const std::optional<ViewerNameConflict> conflict = firstViewerNameConflict(
            effectivePreviewRecords(m_service, m_records, m_references, m_candidates, m_draft,
                                    [this](const ExtensionRegistryReference& ref) { return manifestOf(ref); }))) {
        qCWarning(lcSettingsDlg)
            << "[SettingsExtensionCoordinator] commit rejected: conflicting preview runtime viewers "
               "detected";
        m_lastError = viewerConflictMessage(*conflict);
        return false;
    }
    QSettings* settings = settingsStore();
    if (!settings) {
        m_lastError = tr("The settings store is unavailable.");
        return false;
    }
    PluginPackageStore store(settings);
    if (!store.canWrite()) {
        setPagesDirty(true);
        m_lastError = PluginPackageStore::kBlockedMessage;
        return false;
    }
    // Taken before any page writes its state, so it holds the three keys as they were at the
    // start. applyTransaction() gets it together with the new values.
    const QVariantMap before =
        store.captureSnapshot({kRegistryKey, PluginPackageStore::kCandidatesKey, PluginPackageStore::kDeletionsKey});
    const QString installRoot = pluginInstallDir(settings);
    // The references as stored now, needed further down to find folders that this commit leaves
    // without a user.
    const QList<ExtensionRegistryReference> storedRefs = ExtensionRegistry(settings, 0).loadReferences();
    qCDebug(lcSettingsDlg) << "[SettingsExtensionCoordinator] settings commit started: preparedCandidates="
                           << m_candidates.size();

    if (m_service)
        m_service->beginStaging();

    QString error;
    // Candidates are staged before the draft is applied, so that edits to a newly added plug-in
    // find its reference in the staging.
    if (!stageForCommit(installRoot, &error))
        return rollBack("StagePreparedPackages", error);

    if (m_service && !m_draft.applyTo(m_service, &error))
        return rollBack("PageWrites", error);
    for (SettingsPluginPage* page : pages()) {
        // A page gives no reason for its refusal, so the stage name is the only detail recorded.
        if (!page->writeState())
            return rollBack("PageWrites", QString());
    }

    QVariantMap after;
    if (m_service) {
        // Formulated only after the candidates, the draft and the pages have been written, so that
        // the value includes all of them. An empty result is a failure and not an empty registry.
        const std::optional<QVariant> registry = m_service->formulateRegistry(&error);
        if (!registry)
            return rollBack("FormulateRegistry", error);
        after.insert(kRegistryKey, PluginPackageStore::presentEntry(*registry));
    } else {
        // Without a service the captured entry is passed through, leaving the registry the same
        // before and after.
        after.insert(kRegistryKey, before.value(kRegistryKey));
    }

    QList<PendingDeletion> pending = store.readPendingDeletions();
    QList<PackageCandidate> records = store.readCandidates();
    // The index advances only when a record stays. With records A, B, C and B removed at index 1,
    // C moves to index 1 and is looked at next; stepping on would skip it.
    for (qsizetype i = 0; i < records.size();) {
        PackageCandidate& record = records[i];
        const auto candidate =
            std::find_if(m_candidates.cbegin(), m_candidates.cend(),
                         [&record](const glim_plugin::PreparedPackage& c) { return c.packagePath == record.path; });
        // A record that matches no candidate of this session is left untouched, since this commit
        // has no say over it.
        if (candidate == m_candidates.cend()) {
            ++i;
            continue;
        }
        // A candidate that was kept is now an ordinary registry entry, so its candidate record
        // goes.
        if (!m_draft.isPendingDeletion(candidate->reference.id)) {
            records.removeAt(i);
            continue;
        }
        record.stage = CandidateStage::CancelledPendingCleanup;
        // A task id given earlier is reused; it ties the candidate record to its deletion, and a
        // fresh one would queue the same folder under a second task.
        if (record.cleanupTaskId.isNull())
            record.cleanupTaskId = QUuid::createUuid();
        const QUuid task = record.cleanupTaskId;
        if (std::none_of(pending.cbegin(), pending.cend(),
                         [&task](const PendingDeletion& d) { return d.taskId == task; }))
            pending.append(cleanupRecord(task, record.path));
        ++i;
    }
    after.insert(PluginPackageStore::kCandidatesKey,
                 PluginPackageStore::recordsEntry(PluginPackageStore::candidatesToVariant(records)));

    // Read after staging, so these are the references as they will be once committed. Without a
    // service nothing changes and the stored list stands for both.
    const QList<ExtensionRegistryReference> refsAfter = m_service ? m_service->references() : storedRefs;
    // Gives the package folder of a reference only when it is a managed folder inside the install
    // root. Anything else comes back empty and so can't be queued for deletion.
    auto managedPath =
        [&installRoot](const ExtensionRegistryReference& ref) -> std::optional<glim_plugin::PackagePath> {
        const QString root = glim_plugin::packageRootForSettings(ref, installRoot);
        if (installRoot.isEmpty() || root.isEmpty() || !glim_plugin::validateManagedPluginDirectory(root, installRoot))
            return std::nullopt;
        return glim_plugin::PackagePath(root, installRoot);
    };
    // Each path is resolved once: a path checks every folder up to the root, so comparing afresh per pair made a
    // commit with 50 plug-ins wait on thousands of file-system calls.
    QList<glim_plugin::PackagePath> usedAfter;
    usedAfter.reserve(refsAfter.size());
    for (const ExtensionRegistryReference& r : refsAfter)
        usedAfter.append(glim_plugin::PackagePath(glim_plugin::packageRootForSettings(r, installRoot), installRoot));
    // Queues folders that were referenced before and no longer are. If a plug-in moves from folder
    // A to folder B, A is queued; if another remaining reference still uses A, it stays.
    for (const ExtensionRegistryReference& ref : storedRefs) {
        const auto path = managedPath(ref);
        if (!path)
            continue;
        const bool stillUsed = usedAfter.contains(*path);
        if (!stillUsed && !hasCleanupFor(pending, *path))
            pending.append(cleanupRecord(QUuid::createUuid(), *path));
    }
    // A folder the package store did not deploy (one left where it was, outside the install folder) is never queued:
    // deleting it would remove the user's own files.
    for (const glim_plugin::PackagePath& path : std::as_const(m_draft.pendingPackageDeletions())) {
        // All four must hold: an install root is set, the path was made for that same root, the
        // folder exists, and it passes the managed-folder check. A refused path is logged and
        // skipped without failing the commit.
        const bool managed =
            !installRoot.isEmpty() &&
            glim_plugin::normalizePackagePath(path.root) == glim_plugin::normalizePackagePath(installRoot) &&
            QFileInfo(path.directory).isDir() &&
            glim_plugin::validateManagedPluginDirectory(path.directory, installRoot);
        if (!managed) {
            qCWarning(lcSettingsDlg)
                << "[SettingsExtensionCoordinator] package folder not deleted (not a managed package):"
                << path.directory;
            continue;
        }
        // The same folder may already be queued, as a cancelled candidate or as a stored package
        // no longer used.
        if (!hasCleanupFor(pending, path))
            pending.append(cleanupRecord(QUuid::createUuid(), path));
    }
    after.insert(PluginPackageStore::kDeletionsKey,
                 PluginPackageStore::recordsEntry(PluginPackageStore::pendingDeletionsToVariant(pending)));

    // All three keys go in one call, so the registry can't name a package while the candidate and
    // deletion lists still describe the earlier state.
    const PackageTransactionResult written = store.applyTransaction(before, after);
    switch (written.outcome) {
    case PackageTransactionOutcome::Committed:
        qCDebug(lcSettingsDlg) << "[SettingsExtensionCoordinator] settings commit succeeded: candidatesCommitted="
                               << m_candidates.size();
        break;
    // Counts as a success, and the session is closed as usual, but the runtime is not asked to
    // reload.
    case PackageTransactionOutcome::RecoveryPending:
        m_runtimeReload = false;
        qCWarning(lcSettingsDlg) << "[SettingsExtensionCoordinator] settings commit succeeded with recovery pending:"
                                 << written.message;
        break;
    // Any other outcome is a failure; the candidates and the draft are still intact here because
    // they are cleared only at the very end.
    default:
        return rollBack("StoreCommit", written.message);
    }
    // Staging is accepted only after the store has taken the values, because from here on there is
    // no rollback.
    if (m_service)
        m_service->acceptStaging();
    for (SettingsPluginPage* page : pages())
        page->commitSucceeded();
    // The stored lists now carry this information. Left in place, the candidates and edits would
    // be applied again by the next commit from the same dialog.
    m_candidates.clear();
    m_cancelled.clear();
    m_draft.clear();
    return true;
}
