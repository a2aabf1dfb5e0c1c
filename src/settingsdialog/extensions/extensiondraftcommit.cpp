/*
 * Writes the draft and the prepared candidates to the settings as one transaction. commit first
 * refuses conflicts and a blocked store, then stages the candidates and edits in the service, and
 * from the result builds the new registry, candidate list and deletion queue. Folders no longer
 * needed are not deleted here but queued as PendingDeletion records in the same write. Once
 * staging has begun, a failing step leaves through rollBack; the staging is accepted and the draft
 * cleared only after the store has taken the write.
 */
#include "settingsdialog/extensions/extensiondraftcommit.h"
#include "settingsdialog/extensions/extensiondraftcheck.h"
#include "settingsdialog/extensions/preparedpackagecandidates.h"
#include "settingsdialog/extensions/settingspluginimporthelper.h"
#include "settingsdialog/extensions/settingspluginpage.h"
#include "settingsdialog/settingsdlglog.h"

#include "plugins/extensionrecordhelpers.h"
#include "plugins/extensionregistry.h"
#include "plugins/extensionstateservice.h"
#include "plugins/packagepaths.h"
#include "settings/plugininstalldir.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QSettings>
#include <QUuid>

namespace {

// Used for the snapshot and for the new values alike; both sides of the transaction must name the
// same key.
const QString kRegistryKey = QStringLiteral("Plugins/registry");

// Describes a folder still to be deleted: it is at its original place and goes for good, not to a
// trash folder.
PendingDeletion cleanupRecord(const QUuid& taskId, const glim_plugin::PackagePath& path)
{
    PendingDeletion record;
    record.taskId = taskId;
    record.original = path;
    record.method = CleanupMethod::Permanent;
    record.stage = CleanupStage::Original;
    return record;
}

// Keeps a folder from being queued twice, since several steps of commit can come upon the same
// path.
bool hasCleanupFor(const QList<PendingDeletion>& list, const glim_plugin::PackagePath& path)
{
    return std::any_of(list.cbegin(), list.cend(), [&path](const PendingDeletion& d) { return d.original == path; });
}

} // namespace

ExtensionDraftCommit::ExtensionDraftCommit(ExtensionSettingsDraft& draft, PreparedPackageCandidates& candidates,
                                           const ExtensionDraftCheck& check, std::function<QSettings*()> store)
    : m_draft(draft), m_candidates(candidates), m_check(check), m_store(std::move(store))
{
}

QString ExtensionDraftCommit::packageWritesBlockedReason() const
{
    // With no store there is no blocked reason to give; commit reports the missing store itself.
    QSettings* settings = m_store();
    if (!settings || PluginPackageStore(settings).canWrite())
        return {};
    // The coordinator's context: these texts were translated under it.
    return QCoreApplication::translate(
        "SettingsExtensionCoordinator",
        "Plug-ins can't be added, updated or removed: an unfinished plug-in package change in the settings "
        "could not be completed at start (its journal is damaged or was written by another version). It is "
        "kept as it is; glim.log has the details.");
}

void ExtensionDraftCommit::setPagesDirty(const QList<SettingsPluginPage*>& pages, bool dirty)
{
    for (SettingsPluginPage* page : pages)
        page->setPendingChanges(dirty);
}

// Undoes the staging and marks the pages dirty again, so that the user's edits still count as
// unsaved. It returns false so that a failing step can return it directly. It doesn't touch the
// store, so it fits only failures that left the store unchanged.
bool ExtensionDraftCommit::rollBack(const QList<SettingsPluginPage*>& pages, const char* stage, const QString& error)
{
    m_candidates.restoreSession();
    setPagesDirty(pages, true);
    m_lastStage = QString::fromLatin1(stage);
    m_lastError = error;
    qCWarning(lcSettingsDlg).nospace() << "[SettingsExtensionCoordinator] settings commit failed at stage=" << stage
                                       << ": " << error << " - rolling back transaction";
    return false;
}

// Stage StagePreparedPackages: every candidate not taken back must lie in the current install folder.
bool ExtensionDraftCommit::stageForCommit(const QString& installRoot, QString* error)
{
    // Without a service there is nothing to stage into.
    if (!m_service)
        return true;
    for (const glim_plugin::PreparedPackage& candidate : m_candidates.list()) {
        const ExtensionRegistryReference& ref = candidate.reference;
        if (m_draft.isPendingDeletion(ref.id))
            continue;
        // A legacy candidate that doesn't own its directory may lie anywhere, so the folder tests
        // are skipped for it.
        if (candidate.ownsDirectory || ref.executionContract == ExecutionContract::CanonicalV1) {
            QString managedError;
            // Both roots are normalized, so two spellings of one folder compare equal. An empty
            // install root never matches. This catches an install folder that was changed after
            // the package was prepared.
            const bool sameRoot =
                !installRoot.isEmpty() && glim_plugin::normalizePackagePath(candidate.packagePath.root) ==
                                              glim_plugin::normalizePackagePath(installRoot);
            if (!sameRoot || !glim_plugin::validateManagedPluginDirectory(candidate.packagePath.directory, installRoot,
                                                                          &managedError)) {
                // The validator's message is used only when the roots agree; otherwise the
                // mismatch itself is the reason. An error already set is kept.
                if (error->isEmpty())
                    *error = sameRoot && !managedError.isEmpty()
                                 ? managedError
                                 : QStringLiteral("Prepared package does not match the current install root.");
                return false;
            }
        }
        if (!m_candidates.stage(
                candidate,
                QStringLiteral("Failed to load manifest for prepared package: %1").arg(candidate.packagePath.directory),
                error))
            return false;
    }
    return true;
}

bool ExtensionDraftCommit::commit(const QList<SettingsPluginPage*>& pages)
{
    // Only a commit that ends with recovery pending turns this off, so it is set again at each
    // start.
    m_runtimeReload = true;
    setPagesDirty(pages, false);
    m_lastError.clear();
    m_lastStage.clear();

    // Tested again here, before anything is staged, so a commit called without a preceding check
    // can't store two viewers under one name.
    if (const std::optional<ViewerNameConflict> conflict = m_check.viewerNameConflict()) {
        qCWarning(lcSettingsDlg)
            << "[SettingsExtensionCoordinator] commit rejected: conflicting preview runtime viewers "
               "detected";
        m_lastError = ExtensionDraftCheck::viewerConflictMessage(*conflict);
        return false;
    }
    QSettings* settings = m_store();
    if (!settings) {
        m_lastError = QCoreApplication::translate("SettingsExtensionCoordinator", "The settings store is unavailable.");
        return false;
    }
    PluginPackageStore store(settings);
    if (!store.canWrite()) {
        setPagesDirty(pages, true);
        m_lastError = PluginPackageStore::kBlockedMessage;
        return false;
    }
    // Taken before any change, as the state the transaction starts from; applyTransaction gets it
    // together with the new values.
    const QVariantMap before =
        store.captureSnapshot({kRegistryKey, PluginPackageStore::kCandidatesKey, PluginPackageStore::kDeletionsKey});
    const QString installRoot = pluginInstallDir(settings);
    // Read from the store itself, not from the service, whose references are about to change.
    // Comparing them with the later ones shows which packages fell out of use.
    const QList<ExtensionRegistryReference> storedRefs = ExtensionRegistry(settings, 0).loadReferences();
    qCDebug(lcSettingsDlg) << "[SettingsExtensionCoordinator] settings commit started: preparedCandidates="
                           << m_candidates.list().size();

    // From here on a failure must go through rollBack, or the staged changes would stay in the
    // service.
    if (m_service)
        m_service->beginStaging();

    QString error;
    if (!stageForCommit(installRoot, &error))
        return rollBack(pages, "StagePreparedPackages", error);

    // The draft goes in before the pages write and before the registry is formulated, so the
    // registry includes both.
    if (m_service && !m_draft.applyTo(m_service, &error))
        return rollBack(pages, "PageWrites", error);
    for (SettingsPluginPage* page : pages) {
        if (!page->writeState())
            return rollBack(pages, "PageWrites", QString());
    }

    QVariantMap after;
    if (m_service) {
        const std::optional<QVariant> registry = m_service->formulateRegistry(&error);
        if (!registry)
            return rollBack(pages, "FormulateRegistry", error);
        after.insert(kRegistryKey, PluginPackageStore::presentEntry(*registry));
    } else {
        // Without a service the registry entry is carried over as it was.
        after.insert(kRegistryKey, before.value(kRegistryKey));
    }

    QList<PendingDeletion> pending = store.readPendingDeletions();
    QList<PackageCandidate> records = store.readCandidates();
    // The index moves on only when the entry stays. With A, B, C and A removed at 0, B moves to 0
    // and is looked at next; stepping on would skip it.
    for (qsizetype i = 0; i < records.size();) {
        PackageCandidate& record = records[i];
        const auto candidate =
            std::find_if(m_candidates.list().cbegin(), m_candidates.list().cend(),
                         [&record](const glim_plugin::PreparedPackage& c) { return c.packagePath == record.path; });
        if (candidate == m_candidates.list().cend()) {
            ++i;
            continue;
        }
        // A candidate that is kept is no longer pending, so its entry goes.
        if (!m_draft.isPendingDeletion(candidate->reference.id)) {
            records.removeAt(i);
            continue;
        }
        // The user took this candidate back: its entry stays, marked as cancelled, and is tied to
        // a deletion record by the task id. An id it already has is reused, so a deletion queued
        // earlier under that id isn't added again.
        record.stage = CandidateStage::CancelledPendingCleanup;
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

    const QList<ExtensionRegistryReference> refsAfter = m_service ? m_service->references() : storedRefs;
    auto managedPath =
        [&installRoot](const ExtensionRegistryReference& ref) -> std::optional<glim_plugin::PackagePath> {
        // Gives a path only for a package folder that passes as managed under the install root;
        // any other yields nothing and is never queued for deletion.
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
    // Queues the folders that were referenced before and aren't now. If references to folders A
    // and B were stored and only B remains, A is queued. A folder still shared by another
    // reference stays, and so does one queued above for a cancelled candidate.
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
        // A folder that no longer exists also fails this test, so nothing is queued for it.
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
        if (!hasCleanupFor(pending, path))
            pending.append(cleanupRecord(QUuid::createUuid(), path));
    }
    after.insert(PluginPackageStore::kDeletionsKey,
                 PluginPackageStore::recordsEntry(PluginPackageStore::pendingDeletionsToVariant(pending)));

    // All three keys go into one call, so the registry can't be stored without the matching
    // candidate and deletion lists.
    const PackageTransactionResult written = store.applyTransaction(before, after);
    switch (written.outcome) {
    case PackageTransactionOutcome::Committed:
        qCDebug(lcSettingsDlg) << "[SettingsExtensionCoordinator] settings commit succeeded: candidatesCommitted="
                               << m_candidates.list().size();
        break;
    // This still counts as success: the draft is cleared and commit returns true, but
    // needsRuntimeReload then tells the caller not to reload.
    case PackageTransactionOutcome::RecoveryPending:
        m_runtimeReload = false;
        qCWarning(lcSettingsDlg) << "[SettingsExtensionCoordinator] settings commit succeeded with recovery pending:"
                                 << written.message;
        break;
    default:
        return rollBack(pages, "StoreCommit", written.message);
    }
    // Must wait for the store's answer: until then rollBack may still have to restore the
    // service's earlier state.
    if (m_service)
        m_service->acceptStaging();
    for (SettingsPluginPage* page : pages)
        page->commitSucceeded();
    // Cleared last, after the pages have been told; a failed commit never gets here, so the user
    // can correct the draft and try again.
    m_candidates.clearCommitted();
    m_draft.clear();
    return true;
}
