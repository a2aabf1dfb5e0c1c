/*
 * Keeps the package journal in the application's settings: install candidates, and folders waiting
 * for deletion. A change reads a whole list, edits it in memory and writes it back through
 * writeRecords(), which hands the journal a before and an after state as one transaction. A
 * cancelled candidate and its deletion record share a task id and are saved and removed together.
 * Public writers first ask canWrite() and refuse while the journal is blocked. Record format,
 * journal and install roots are handled by helper classes, to which many methods here just
 * forward.
 */
#include "plugins/pluginpackagestore.h"
#include "plugins/pluginslog.h"

#include "plugins/extensionregistry.h"
#include "plugins/packagepaths.h"

#include <QDebug>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

using glim_plugin::PackagePath;

const QString PluginPackageStore::kTransactionKey = QStringLiteral("Plugins/package_transaction");
const QString PluginPackageStore::kCandidatesKey = QStringLiteral("Plugins/package_candidates");
const QString PluginPackageStore::kDeletionsKey = QStringLiteral("Plugins/pending_deletions");
const QString PluginPackageStore::kBlockedMessage =
    QStringLiteral("Plugin package writes are blocked pending recovery.");
// Must stay below the two keys it uses: static objects of one source file are initialised in the
// order of their definitions, and copying a key before that would read an unconstructed string.
const QStringList PluginPackageStore::kJournalKeys = {
    QStringLiteral("Plugins/registry"), PluginPackageStore::kCandidatesKey, PluginPackageStore::kDeletionsKey};

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

void addError(QStringList* errors, const QString& text)
{
    if (errors)
        errors->append(text);
}

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

const QString kNotInstallRoot = QStringLiteral("%1 is not the plugin install folder the settings name.");

} // namespace

// The store, the journal and the root list all work on the same settings object, so a change made
// through one is seen by the others.
PluginPackageStore::PluginPackageStore(QSettings* settings)
    : m_settings(settings), m_journal(settings), m_roots(settings)
{
}

// The hook is held by the journal class and not by this object, so it applies to all stores of the
// process.
void PluginPackageStore::setFlushHook(std::function<void(int)> hook)
{
    PackageJournal::setFlushHook(std::move(hook));
}

bool PluginPackageStore::canWrite() const
{
    return m_journal.canWrite();
}

QString PluginPackageStore::blockedReason() const
{
    return m_journal.blockedReason();
}

PackageTransactionResult PluginPackageStore::applyTransaction(const QVariantMap& before, const QVariantMap& after)
{
    return m_journal.applyTransaction(before, after);
}

PackageTransactionResult PluginPackageStore::recoverTransaction()
{
    return m_journal.recoverTransaction();
}

QVariantMap PluginPackageStore::captureSnapshot(const QStringList& keys) const
{
    return m_journal.captureSnapshot(keys);
}

QVariantMap PluginPackageStore::presentEntry(const QVariant& value)
{
    return PackageJournal::presentEntry(value);
}

QVariantMap PluginPackageStore::recordsEntry(const QVariantList& records)
{
    // No records reads the same as an absent key, and the INI file has no form for an empty list (Qt writes
    // "@Invalid()"): an empty list is not written at all.
    return records.isEmpty() ? QVariantMap{{QStringLiteral("present"), false}} : presentEntry(records);
}

QVariantMap PluginPackageStore::candidateToVariant(const PackageCandidate& c)
{
    return PackageRecordFormat::candidateToVariant(c);
}

QVariantList PluginPackageStore::candidatesToVariant(const QList<PackageCandidate>& candidates)
{
    return PackageRecordFormat::candidatesToVariant(candidates);
}

QVariantList PluginPackageStore::pendingDeletionsToVariant(const QList<PendingDeletion>& deletions)
{
    return PackageRecordFormat::pendingDeletionsToVariant(deletions);
}

// Without settings an empty value is parsed. Complaints about stored records go to errors; a
// caller that passes none does not learn of them.
QList<PackageCandidate> PluginPackageStore::readCandidates(QStringList* errors) const
{
    return PackageRecordFormat::readCandidates(m_settings ? m_settings->value(kCandidatesKey) : QVariant(), errors);
}

QList<PendingDeletion> PluginPackageStore::readPendingDeletions(QStringList* errors) const
{
    return PackageRecordFormat::readPendingDeletions(m_settings ? m_settings->value(kDeletionsKey) : QVariant(),
                                                     errors);
}

// Single way to the journal for both lists. A list that is not given leaves its key out of the
// transaction and so untouched, while an empty list clears the key: writeRecords(list,
// std::nullopt) cannot alter the pending deletions.
PackageTransactionResult PluginPackageStore::writeRecords(const std::optional<QList<PackageCandidate>>& candidates,
                                                          const std::optional<QList<PendingDeletion>>& deletions)
{
    QStringList keys;
    QVariantMap after;
    if (candidates) {
        keys << kCandidatesKey;
        after.insert(kCandidatesKey, recordsEntry(candidatesToVariant(*candidates)));
    }
    if (deletions) {
        keys << kDeletionsKey;
        after.insert(kDeletionsKey, recordsEntry(pendingDeletionsToVariant(*deletions)));
    }
    // The snapshot covers exactly the keys about to change and is taken right before the write, so
    // it holds the state this change replaces.
    return applyTransaction(captureSnapshot(keys), after);
}

// Turns a transaction result into the bool and message form of the public methods. An outcome
// other than Committed counts as failure.
bool PluginPackageStore::committed(const PackageTransactionResult& result, QString* error)
{
    if (result.outcome == PackageTransactionOutcome::Committed)
        return true;
    setError(error, result.message);
    return false;
}

// Checks the complete list before anything is written, so one bad record refuses the whole change
// and leaves the stored list as it was. Exactly kMaxRecords records are still accepted.
bool PluginPackageStore::writeCandidates(const QList<PackageCandidate>& candidates, QString* error)
{
    if (!canWrite()) {
        setError(error, kBlockedMessage);
        return false;
    }
    if (candidates.size() > kMaxRecords) {
        setError(error, PackageRecordFormat::kTooMany);
        return false;
    }
    for (const PackageCandidate& c : candidates)
        if (c.sessionId.isNull() || c.path.root.isEmpty() || c.path.directory.isEmpty()) {
            setError(error, QStringLiteral("Candidate records require a session and package path."));
            return false;
        }
    return committed(writeRecords(candidates, std::nullopt), error);
}

// Older records with the same folder or the same session are replaced, so a folder has at most one
// candidate afterwards. That matters to cancelCandidate(), which takes the first match by path.
bool PluginPackageStore::addCandidate(const PackageCandidate& candidate, QString* error)
{
    QList<PackageCandidate> list = readCandidates();
    list.removeIf(
        [&](const PackageCandidate& c) { return c.path == candidate.path || c.sessionId == candidate.sessionId; });
    list << candidate;
    return writeCandidates(list, error);
}

// Finds the record by session and overwrites it in its place; the deployer moves a candidate from
// Preparing to Complete this way. If the session is unknown, the candidate is appended instead,
// after removing others for the same folder.
bool PluginPackageStore::updateCandidate(const PackageCandidate& candidate, QString* error)
{
    QList<PackageCandidate> list = readCandidates();
    bool replaced = false;
    for (PackageCandidate& c : list)
        if (c.sessionId == candidate.sessionId) {
            c = candidate;
            replaced = true;
            break;
        }
    if (!replaced) {
        list.removeIf([&](const PackageCandidate& c) { return c.path == candidate.path; });
        list << candidate;
    }
    return writeCandidates(list, error);
}

// Marks the candidate as cancelled and makes sure a deletion record for its folder exists. It
// deletes no files. Calling it again for the same path is harmless, because the task id and the
// deletion record are reused.
bool PluginPackageStore::cancelCandidate(const PackagePath& path, QString* error)
{
    if (!canWrite()) {
        setError(error, kBlockedMessage);
        return false;
    }
    QList<PackageCandidate> candidates = readCandidates();
    // Points into the list, so candidates must not be added to, removed from or copied while the
    // pointer is in use.
    PackageCandidate* found = nullptr;
    for (PackageCandidate& c : candidates)
        if (c.path == path) {
            found = &c;
            break;
        }
    if (!found) {
        setError(error, QStringLiteral("Candidate package was not found."));
        return false;
    }
    // A task id from an earlier cancellation is kept; a new one would leave the first deletion
    // record without its candidate and add a second for the same folder.
    if (found->cleanupTaskId.isNull())
        found->cleanupTaskId = QUuid::createUuid();
    found->stage = CandidateStage::CancelledPendingCleanup;
    const QUuid task = found->cleanupTaskId;
    QList<PendingDeletion> deletions = readPendingDeletions();
    // An existing deletion record is left as it is, since it may already hold the progress of a
    // cleanup run that a fresh record would wipe out.
    const bool known =
        std::any_of(deletions.cbegin(), deletions.cend(), [&](const PendingDeletion& d) { return d.taskId == task; });
    if (!known) {
        PendingDeletion d;
        d.taskId = task;
        d.original = found->path;
        deletions << d;
    }
    // Both lists go into one transaction, so neither a cancelled candidate without its deletion
    // record nor the reverse is committed.
    const PackageTransactionResult r = writeRecords(candidates, deletions);
    if (r.outcome == PackageTransactionOutcome::Committed) {
        qCDebug(lcPlugin) << "[PluginPackageStore] candidate cancelled: path=" << path.directory
                          << "cleanupTask=" << uuidText(task) << "journal=committed";
        return true;
    }
    qCWarning(lcPlugin) << "[PluginPackageStore] candidate cancellation failed: path=" << path.directory
                        << "cleanupTask=" << uuidText(task) << "journal=failed reason=" << r.message;
    setError(error, r.message);
    return false;
}

// Adds a task or replaces the record with the same task id. Advancing a task therefore updates its
// one record instead of piling up copies.
bool PluginPackageStore::addPendingDeletion(const PendingDeletion& deletion, QString* error)
{
    if (!canWrite()) {
        setError(error, kBlockedMessage);
        return false;
    }
    if (deletion.taskId.isNull()) {
        setError(error, QStringLiteral("Cleanup records require a task id."));
        return false;
    }
    QList<PendingDeletion> list = readPendingDeletions();
    bool replaced = false;
    for (PendingDeletion& d : list)
        if (d.taskId == deletion.taskId) {
            d = deletion;
            replaced = true;
            break;
        }
    if (!replaced)
        list << deletion;
    return committed(writeRecords(std::nullopt, list), error);
}

// Ends a cleanup task by removing its deletion record and the candidate tied to it in one
// transaction. An id that matches nothing is no error: the lists are written back unchanged.
bool PluginPackageStore::removeCleanupTask(const QUuid& taskId, QString* error)
{
    if (!canWrite()) {
        setError(error, kBlockedMessage);
        return false;
    }
    // A candidate that was not cancelled has a null cleanup id. Letting a null id through would
    // match those and delete the records of installs still in progress.
    if (taskId.isNull()) {
        setError(error, QStringLiteral("Cleanup records require a task id."));
        return false;
    }
    QList<PendingDeletion> deletions = readPendingDeletions();
    deletions.removeIf([&](const PendingDeletion& d) { return d.taskId == taskId; });
    QList<PackageCandidate> candidates = readCandidates();
    candidates.removeIf([&](const PackageCandidate& c) { return c.cleanupTaskId == taskId; });
    return committed(writeRecords(candidates, deletions), error);
}

QStringList PluginPackageStore::installRoots() const
{
    return m_roots.installRoots();
}

bool PluginPackageStore::isInstallRoot(const QString& root) const
{
    return m_roots.isInstallRoot(root);
}

bool PluginPackageStore::belongsTo(const PackagePath& path, const QString& installRoot)
{
    return PackageInstallRoots::belongsTo(path, installRoot);
}

// Removes the records of folders outside the install folder and logs each one. The folders
// themselves are not touched.
bool PluginPackageStore::dropRecordsOutside(const QString& installRoot, QStringList* errors)
{
    QList<PackageCandidate> candidates = readCandidates();
    QList<PendingDeletion> deletions = readPendingDeletions();
    const qsizetype before = candidates.size() + deletions.size();
    candidates.removeIf([&](const PackageCandidate& c) {
        if (belongsTo(c.path, installRoot))
            return false;
        qCWarning(lcPlugin) << "[PluginPackageStore] candidate dropped: path=" << c.path.directory
                            << "root=" << c.path.root << "reason=outside the install folder" << installRoot;
        return true;
    });
    deletions.removeIf([&](const PendingDeletion& d) {
        if (belongsTo(d.original, installRoot))
            return false;
        qCWarning(lcPlugin) << "[PluginPackageStore] cleanup record dropped: task=" << uuidText(d.taskId)
                            << "path=" << d.original.directory << "root=" << d.original.root
                            << "reason=outside the install folder" << installRoot;
        return true;
    });
    // The steps above can only remove, so an equal total means nothing changed and the write is
    // skipped. With 3 candidates and 2 deletions, a total of 4 means that one was dropped and the
    // lists must be saved.
    if (candidates.size() + deletions.size() == before)
        return true;
    QString error;
    if (committed(writeRecords(candidates, deletions), &error))
        return true;
    addError(errors, error);
    return false;
}

// Cancels the candidates that no registry reference points to, such as those of an interrupted
// install. It must not run while a preparation is under way, because a folder still being copied
// has no reference yet and would be cancelled too.
bool PluginPackageStore::cancelUnreferencedCandidates(const QString& installRoot, QStringList* errors)
{
    if (errors)
        errors->clear();
    if (!canWrite()) {
        addError(errors, kBlockedMessage);
        return false;
    }
    // A missing install folder counts as success with nothing done, and the records are kept for a
    // later call.
    if (!QFileInfo(installRoot).isDir())
        return true;
    if (!isInstallRoot(installRoot)) {
        addError(errors, kNotInstallRoot.arg(installRoot));
        return false;
    }
    const QString rootPath = QFileInfo(installRoot).absoluteFilePath();
    QStringList readErrors;
    // Read here for its messages alone; the later reads pass no list, so the same complaint is not
    // reported twice.
    readCandidates(&readErrors);
    if (errors)
        *errors << readErrors;
    if (!dropRecordsOutside(rootPath, errors))
        return false;
    // Read again, because the call above may have removed records.
    const QList<PackageCandidate> candidates = readCandidates();
    // Loaded once for the whole loop: cancelling writes the candidate and deletion keys and leaves
    // the registry key alone.
    const QList<ExtensionRegistryReference> references = ExtensionRegistry(m_settings, 0).loadReferences();
    for (const PackageCandidate& c : candidates) {
        if (c.stage == CandidateStage::CancelledPendingCleanup || !belongsTo(c.path, rootPath))
            continue;
        const QString dir = glim_plugin::normalizePackagePath(c.path.directory);
        const bool referenced = std::any_of(references.cbegin(), references.cend(), [&](const auto& ref) {
            const QString r = glim_plugin::normalizePackagePath(glim_plugin::referencePackageRoot(ref));
            // A reference to the folder itself or to something below it keeps the candidate. For
            // "/p/demo", the root "/p/demo/sub" counts and "/p/demo2" does not.
            return !r.isEmpty() && (r == dir || r.startsWith(dir + QLatin1Char('/')));
        });
        if (referenced)
            continue;
        QString error;
        // Each cancellation is its own transaction, so those made before a failure stay in effect
        // and the next call goes on with the rest.
        if (!cancelCandidate(c.path, &error)) {
            addError(errors, error);
            return false;
        }
    }
    return true;
}
