/*
 * Carries out journalled removals of package folders in stages, so that a run cut short can be
 * taken up by a later one. Records are first selected from the store, then each is handled on its
 * own: its folder is removed in place or, if that fails, renamed into a folder of its task below
 * the install root and removed from there. Stage changes go through the journal callbacks, which
 * lets the same steps run on the store's thread or on a worker. One run shares its root, its
 * in-use lists and its error state between the steps, and the disk operations can be replaced by
 * the caller.
 */
#include "plugins/pluginpackagecleaner.h"
#include "plugins/pluginslog.h"

#include "platform/core/windowregistry.h"
#include "plugins/packagepaths.h"
#include "plugins/packageremoval.h"
#include "utilities/ownedremoval.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace glim_plugin {

namespace {
// The normalised `path` lies strictly below the normalised `root`.
bool isBelowPackagePath(const QString& path, const QString& root)
{
    const QString p = normalizePackagePath(path);
    const QString r = normalizePackagePath(root);
    if (p.isEmpty() || r.isEmpty())
        return false;
    // The slash keeps siblings apart: with root /a/foo, /a/foo/x is below it but /a/foo-2 is not.
    // A root that already ends in a slash gets no second one, which no path would match.
    return p != r && p.startsWith(r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/'));
}
} // namespace

namespace {

// The result is also the name of the task's folder under .deleted, so another format would make
// recorded isolation paths differ from the recomputed ones, and handle would reject them.
QString taskText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

QString stageLogName(CleanupStage stage)
{
    switch (stage) {
    case CleanupStage::Original:
        return QStringLiteral("Original");
    case CleanupStage::MovePrepared:
        return QStringLiteral("MovePrepared");
    case CleanupStage::Isolated:
        return QStringLiteral("Isolated");
    case CleanupStage::EmptyTask:
        return QStringLiteral("EmptyTask");
    }
    return QStringLiteral("Unknown");
}

// Exists without following a final link: a dangling link still counts.
bool exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The window lookup is done after the failure and only adds a hint to the text; it does not decide
// what happens to the record.
QString failedRemovalMessage(const QString& path)
{
    QString m = QStringLiteral("Failed to remove isolated package: %1").arg(path);
    if (glim::platform::findWindow("GlimViewerWindowClass"))
        m += QStringLiteral(" (another process may still hold files in this package open; a standalone viewer "
                            "window is currently running)");
    return m;
}

} // namespace

// State of one carryOut call. The reference members borrow that call's arguments, so a Run must
// not outlive it.
struct PluginPackageCleaner::Run {
    QString root;
    const QList<ExtensionRegistryReference>& references;
    const std::optional<QList<PackagePath>>& active;
    const JournalWrites& journal;
    QStringList* errors;
    const QStringList& claimed;
    // Turns false on the first error and is not set back, so one failed record makes the whole run
    // report failure while the others are still handled. Kept apart from the error list because
    // that pointer may be null.
    bool ok = true;

    // Returns nothing, so that handle can record an error and leave in one return statement.
    void error(const QString& text)
    {
        ok = false;
        if (errors)
            errors->append(text);
    }
    // Asks whether the path may be removed under the root. A refusal is already recorded as an
    // error here, so a caller only has to leave.
    bool verify(const QString& path)
    {
        QString message;
        if (checkRemovalTarget(path, root, &message))
            return true;
        error(message);
        return false;
    }
    // Puts the record's new stage in the journal. On false the old stage still counts, so a step
    // that relies on the new one must not follow.
    bool write(const PendingDeletion& record)
    {
        QString message;
        if (journal.addPendingDeletion(record, &message))
            return true;
        error(message);
        return false;
    }
};

// Fills in the Qt operations the caller left empty. stopRequested gets no default, so each use has
// to test that it is set before calling it.
PluginPackageCleaner::PluginPackageCleaner(Operations operations) : m_ops(std::move(operations))
{
    if (!m_ops.moveToTrash)
        m_ops.moveToTrash = [](const QString& p) { return QFile::moveToTrash(p); };
    if (!m_ops.rename)
        m_ops.rename = [](const QString& a, const QString& b) { return QDir().rename(a, b); };
    if (!m_ops.removeRecursively)
        m_ops.removeRecursively = [](const QString& p) { return QDir(p).removeRecursively(); };
    if (!m_ops.removeEmptyDirectory)
        m_ops.removeEmptyDirectory = [](const QString& p) { return QDir().rmdir(p); };
}

bool PluginPackageCleaner::removeByMethod(const PendingDeletion& record, const QString& path) const
{
    return record.method == CleanupMethod::Trash ? m_ops.moveToTrash(path) : m_ops.removeRecursively(path);
}

bool PluginPackageCleaner::isInUse(const QString& directory, const QList<ExtensionRegistryReference>& references,
                                   const std::optional<QList<PackagePath>>& activePackages)
{
    // An unknown set of active packages counts as everything in use, so nothing is removed. An
    // empty list is different: it says that no package is active.
    if (!activePackages)
        return true;
    for (const PackagePath& a : *activePackages)
        if (samePackagePath(directory, a.directory))
            return true;
    for (const ExtensionRegistryReference& ref : references) {
        const QString r = referencePackageRoot(ref);
        // A reference protects the folder also when its package root lies deeper: a reference into
        // /p/foo/bar keeps /p/foo, because removing the parent would take it along.
        if (samePackagePath(directory, r) || isBelowPackagePath(r, directory))
            return true;
    }
    return false;
}

bool PluginPackageCleaner::processPendingDeletions(const QString& installRoot,
                                                   const QList<ExtensionRegistryReference>& references,
                                                   const std::optional<QList<PackagePath>>& activePackages,
                                                   PluginPackageStore& store, QStringList* errors,
                                                   const QList<PackagePath>& onlyPackages)
{
    // Cleared only here, since selecting and carrying out both append to the same list.
    if (errors)
        errors->clear();
    const std::optional<QList<PendingDeletion>> records =
        selectPendingDeletions(installRoot, store, errors, onlyPackages);
    if (!records)
        return false;
    const JournalWrites journal{
        [&store](const PendingDeletion& r, QString* e) { return store.addPendingDeletion(r, e); },
        [&store](const QUuid& task, QString* e) { return store.removeCleanupTask(task, e); }};
    return carryOut(installRoot, *records, references, activePackages, journal, errors);
}

std::optional<QList<PendingDeletion>>
PluginPackageCleaner::selectPendingDeletions(const QString& installRoot, PluginPackageStore& store, QStringList* errors,
                                             const QList<PackagePath>& onlyPackages)
{
    if (!store.canWrite()) {
        if (errors)
            errors->append(PluginPackageStore::kBlockedMessage);
        return std::nullopt;
    }
    // A missing install folder leaves nothing to do and gives an empty list, which callers treat
    // as success; nullopt is kept for a refused or failed selection.
    if (!QFileInfo(installRoot).isDir())
        return QList<PendingDeletion>{};
    // Only the install folder the settings name is ever cleaned, and only records of its own packages are acted on;
    // the others are dropped unread.
    if (!store.isInstallRoot(installRoot)) {
        if (errors)
            errors->append(QStringLiteral("%1 is not the plugin install folder the settings name.").arg(installRoot));
        return std::nullopt;
    }
    const QString root = QFileInfo(installRoot).absoluteFilePath();
    // This first read only collects the read errors, before records are dropped. The loop below
    // reads again to get what is left, without reporting the same errors twice.
    QStringList readErrors;
    store.readPendingDeletions(&readErrors);
    if (errors)
        *errors << readErrors;
    if (!store.dropRecordsOutside(root, errors))
        return std::nullopt;
    QList<PendingDeletion> selected;
    for (const PendingDeletion& record : store.readPendingDeletions()) {
        if (!PluginPackageStore::belongsTo(record.original, root))
            continue;
        if (!onlyPackages.isEmpty() && !onlyPackages.contains(record.original))
            continue;
        selected << record;
    }
    return selected;
}

bool PluginPackageCleaner::carryOut(const QString& installRoot, const QList<PendingDeletion>& records,
                                    const QList<ExtensionRegistryReference>& references,
                                    const std::optional<QList<PackagePath>>& activePackages,
                                    const JournalWrites& journal, QStringList* errors, const QStringList& claimed)
{
    Run run{QFileInfo(installRoot).absoluteFilePath(), references, activePackages, journal, errors, claimed};
    for (const PendingDeletion& record : records) {
        // Asked between records, so those not reached keep their journal entries for a later run.
        if (m_ops.stopRequested && m_ops.stopRequested())
            break;
        handle(run, record);
    }
    return run.ok;
}

void PluginPackageCleaner::handle(Run& run, const PendingDeletion& record)
{
    // The id names the isolation folder and is the key for removing the journal entry, so nothing
    // can be done without one.
    if (record.taskId.isNull())
        return run.error(QStringLiteral("Cleanup record has null task id."));
    const QString directory = record.original.directory;
    QString message;
    if (!validateManagedPluginDirectory(directory, run.root, &message))
        return run.error(message);
    const QString task = taskText(record.taskId);
    const QString d = QDir(run.root).filePath(QStringLiteral(".deleted/%1").arg(task));
    // The only place a package may be isolated: for task T, <root>/plugins/foo goes to
    // <root>/.deleted/T/foo. cleanPath drops a trailing slash, which would otherwise leave an
    // empty file name.
    const QString p = QDir(d).filePath(QFileInfo(QDir::cleanPath(directory)).fileName());
    const QString iso = record.isolationPath;
    if (!iso.isEmpty()) {
        // A recorded isolation path must equal the recomputed one, so a damaged record cannot
        // direct the removal at another folder.
        if (!samePackagePath(iso, p))
            return run.error(QStringLiteral("Cleanup isolation path is invalid: %1").arg(iso));
        if (!resolvePackagePath(iso, run.root, &message))
            return run.error(message);
        if (pathHasReparsePoint(iso))
            return run.error(QStringLiteral("Reparse points are not allowed in isolation path: %1").arg(iso));
    }
    const QString stageName = stageLogName(record.stage);
    // Not an error: the record stays as it is, and a later run tries again once the package is
    // unused.
    if (isInUse(directory, run.references, run.active)) {
        qCDebug(lcPlugin) << "[PluginPackageCleaner] package cleanup deferred: task=" << task << "stage=" << stageName
                          << "target=" << directory << "reason=protected by active runtime";
        return;
    }
    // Declared outside the condition so that a claim taken here lasts until handle returns,
    // journal writes included. Folders the caller claimed are looked up first, because claiming
    // them again would give null and they would be skipped.
    RemovalClaim claim;
    if (!run.claimed.contains(removalClaimKey(directory)) && !(claim = claimRemoval(directory))) {
        qCDebug(lcPlugin) << "[PluginPackageCleaner] package cleanup deferred: task=" << task << "stage=" << stageName
                          << "target=" << directory << "reason=removal already running";
        return;
    }
    const auto stopped = [this] { return m_ops.stopRequested && m_ops.stopRequested(); };

    // Last step of a removal: drops the journal entry. If that fails the entry remains, and the
    // next run finds no folder and comes back here through the EmptyTask stage.
    auto finish = [&](const PendingDeletion& r) {
        QString m;
        if (run.journal.removeCleanupTask(r.taskId, &m)) {
            qCDebug(lcPlugin) << "[PluginPackageCleaner] package cleanup recovered: task=" << task
                              << "stage=" << stageLogName(r.stage) << "target=" << directory;
            return;
        }
        qCWarning(lcPlugin) << "[PluginPackageCleaner] package cleanup deferred: task=" << task
                            << "stage=" << stageLogName(r.stage) << "target=" << directory << "reason=" << m;
        run.error(m);
    };
    auto removeIsolationDirectory = [&](const PendingDeletion& r) {
        if (exists(d)) {
            const bool guarded = run.verify(d);
            // The default operation is rmdir, which fails on a folder that still has content, so
            // leftovers are kept along with the record.
            if (!guarded || !m_ops.removeEmptyDirectory(d))
                return run.error(QStringLiteral("Unable to remove empty cleanup directory: %1").arg(d));
        }
        finish(r);
    };
    // Journals that the package is gone before the task folder is removed, so a later run has only
    // that folder and the entry left to clear. Takes a copy because the stage changes.
    auto markEmptyTask = [&](PendingDeletion r) {
        r.stage = CleanupStage::EmptyTask;
        if (run.write(r))
            removeIsolationDirectory(r);
    };
    // The stage passed in is the one the removal has reached, which can be ahead of record.stage.
    auto deferred = [&](const QString& stage, const QString& target, const QString& reason) {
        qCWarning(lcPlugin) << "[PluginPackageCleaner] package cleanup deferred: task=" << task << "stage=" << stage
                            << "target=" << target << "reason=" << reason;
        run.error(reason);
    };

    switch (record.stage) {
    case CleanupStage::EmptyTask:
        removeIsolationDirectory(record);
        return;
    case CleanupStage::Isolated:
        if (iso.isEmpty())
            return run.error(QStringLiteral("Isolated cleanup record missing isolation path."));
        // An isolated package that no longer exists was removed before its stage could be written,
        // so the record simply moves on.
        if (exists(iso)) {
            if (!run.verify(iso))
                return;
            if (!removeByMethod(record, iso))
                return deferred(QStringLiteral("Isolated"), iso, failedRemovalMessage(iso));
        }
        markEmptyTask(record);
        return;
    // The journal was written before the rename, so the package may be at either path; the
    // isolated one is looked at first.
    case CleanupStage::MovePrepared: {
        if (iso.isEmpty())
            return run.error(QStringLiteral("MovePrepared cleanup record missing isolation path."));
        if (exists(iso)) {
            if (!run.verify(iso))
                return;
            // Written before the removal: if the record stayed at MovePrepared once iso was gone,
            // the next run would take a folder newly placed at the original path for the one still
            // to be moved.
            PendingDeletion isolated = record;
            isolated.stage = CleanupStage::Isolated;
            if (!run.write(isolated))
                return;
            if (removeByMethod(record, iso))
                markEmptyTask(isolated);
            else
                deferred(QStringLiteral("Isolated"), iso, failedRemovalMessage(iso));
            return;
        }
        if (exists(directory)) {
            if (!QDir().mkpath(d))
                return run.error(QStringLiteral("Unable to create cleanup isolation directory."));
            if (!run.verify(d) || !run.verify(directory))
                return;
            if (!m_ops.rename(directory, iso))
                return deferred(QStringLiteral("MovePrepared"), iso,
                                QStringLiteral("Unable to isolate package for cleanup."));
            PendingDeletion isolated = record;
            isolated.stage = CleanupStage::Isolated;
            // If this write fails, the record stays at MovePrepared and the next run finds the
            // package at iso. Its removal is left to that run either way.
            run.write(isolated);
            return;
        }
        markEmptyTask(record);
        return;
    }
    case CleanupStage::Original:
        if (exists(directory)) {
            if (!run.verify(directory))
                return;
            if (removeByMethod(record, directory))
                return finish(record);
            // A stopped removal also answers false. Leaving here keeps the record at Original, so
            // the next run removes the rest in place instead of isolating a half-removed folder
            // now.
            if (stopped())
                return deferred(QStringLiteral("Original"), directory, QStringLiteral("Package removal was stopped."));
            if (record.method == CleanupMethod::Permanent)
                qCDebug(lcPlugin) << "[PluginPackageCleaner] permanent removal deferred, isolating: task=" << task
                                  << "target=" << directory;
            else
                qCDebug(lcPlugin) << "[PluginPackageCleaner] package trash deferred, isolating: task=" << task
                                  << "target=" << directory;
            if (exists(p))
                return run.error(QStringLiteral("Cleanup isolation target already exists: %1").arg(p));
            if (!QDir().mkpath(d))
                return run.error(QStringLiteral("Unable to create cleanup isolation directory."));
            if (!run.verify(d))
                return;
            PendingDeletion planned = record;
            planned.isolationPath = p;
            planned.stage = CleanupStage::MovePrepared;
            // The plan must be journalled before the rename; otherwise an interruption between the
            // two would leave a moved package whose record does not name its new place.
            if (!run.write(planned))
                return;
            if (!m_ops.rename(directory, p))
                return deferred(QStringLiteral("MovePrepared"), directory,
                                QStringLiteral("Unable to isolate package for cleanup."));
            planned.stage = CleanupStage::Isolated;
            run.write(planned);
            return;
        }
        // The original is gone but a folder sits at the isolation path, so it is recorded as
        // isolated first and then removed from there.
        if (exists(p)) {
            PendingDeletion isolated = record;
            isolated.isolationPath = p;
            isolated.stage = CleanupStage::Isolated;
            if (!run.write(isolated) || !run.verify(p))
                return;
            if (removeByMethod(record, p))
                markEmptyTask(isolated);
            else
                run.error(failedRemovalMessage(p));
            return;
        }
        // Neither path exists, so there is nothing left to remove but the task folder, if there is
        // one, and the journal entry.
        markEmptyTask(record);
        return;
    }
}

} // namespace glim_plugin
