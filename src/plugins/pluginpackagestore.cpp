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
const QStringList PluginPackageStore::kJournalKeys = {
    QStringLiteral("Plugins/registry"), PluginPackageStore::kCandidatesKey, PluginPackageStore::kDeletionsKey};

namespace {

const QString kCorrupt = QStringLiteral("The plugin package transaction journal is corrupt.");
const QString kPersistFailed = QStringLiteral("Failed to persist plugin package state.");

std::function<void(int)>& flushHook()
{
    static std::function<void(int)> hook;
    return hook;
}

PackagePersistFn& persistFn()
{
    static PackagePersistFn fn;
    return fn;
}

void flushed(int step)
{
    if (flushHook())
        flushHook()(step);
}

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

QUuid uuidOf(const QVariant& v)
{
    return QUuid::fromString(v.toString());
}

bool isMap(const QVariant& v)
{
    return v.typeId() == QMetaType::QVariantMap;
}

// A snapshot of a transaction: a map whose keys are all the store's own.
bool isJournalSnapshot(const QVariant& v)
{
    if (!isMap(v))
        return false;
    const QVariantMap m = v.toMap();
    return std::all_of(m.keyBegin(), m.keyEnd(),
                       [](const QString& key) { return PluginPackageStore::kJournalKeys.contains(key); });
}

const QString kForeignKey = QStringLiteral("A plugin package transaction may only change the package lists and the "
                                           "extension registry.");
const QString kTooMany = QStringLiteral("Too many plugin package records.");

} // namespace

namespace glim_plugin {

bool PackagePath::operator==(const PackagePath& other) const
{
    return glim_plugin::samePackagePath(root, other.root) && glim_plugin::samePackagePath(directory, other.directory);
}

} // namespace glim_plugin

QString candidateStageName(CandidateStage stage)
{
    switch (stage) {
    case CandidateStage::Preparing:
        return QStringLiteral("preparing");
    case CandidateStage::Complete:
        return QStringLiteral("complete");
    case CandidateStage::CancelledPendingCleanup:
        return QStringLiteral("cancelled_pending_cleanup");
    }
    return {};
}

std::optional<CandidateStage> parseCandidateStage(const QString& name)
{
    for (CandidateStage s :
         {CandidateStage::Preparing, CandidateStage::Complete, CandidateStage::CancelledPendingCleanup})
        if (name == candidateStageName(s))
            return s;
    return std::nullopt;
}

QString cleanupStageName(CleanupStage stage)
{
    switch (stage) {
    case CleanupStage::Original:
        return QStringLiteral("original");
    case CleanupStage::MovePrepared:
        return QStringLiteral("move_prepared");
    case CleanupStage::Isolated:
        return QStringLiteral("isolated");
    case CleanupStage::EmptyTask:
        return QStringLiteral("empty_task");
    }
    return {};
}

std::optional<CleanupStage> parseCleanupStage(const QString& name)
{
    for (CleanupStage s :
         {CleanupStage::Original, CleanupStage::MovePrepared, CleanupStage::Isolated, CleanupStage::EmptyTask})
        if (name == cleanupStageName(s))
            return s;
    return std::nullopt;
}

QString cleanupMethodName(CleanupMethod method)
{
    return method == CleanupMethod::Trash ? QStringLiteral("trash") : QStringLiteral("permanent");
}

std::optional<CleanupMethod> parseCleanupMethod(const QString& name)
{
    if (name == QLatin1String("trash"))
        return CleanupMethod::Trash;
    if (name == QLatin1String("permanent"))
        return CleanupMethod::Permanent;
    return std::nullopt;
}

QVariantMap packagePathToVariant(const PackagePath& path)
{
    return {{QStringLiteral("root"), path.root}, {QStringLiteral("directory"), path.directory}};
}

std::optional<PackagePath> packagePathFromVariant(const QVariant& value)
{
    if (!isMap(value))
        return std::nullopt;
    const QVariantMap m = value.toMap();
    PackagePath p{m.value(QStringLiteral("root")).toString(), m.value(QStringLiteral("directory")).toString()};
    if (p.root.isEmpty() || p.directory.isEmpty())
        return std::nullopt;
    return p;
}

std::pair<bool, QVariant> parseSnapshotEntry(const QVariant& entry)
{
    if (!isMap(entry))
        return {entry.isValid(), entry};
    const QVariantMap m = entry.toMap();
    if (!m.contains(QStringLiteral("present")))
        return {true, entry};
    return {m.value(QStringLiteral("present")).toBool(), m.value(QStringLiteral("value"))};
}

PluginPackageStore::PluginPackageStore(QSettings* settings)
    : m_settings(settings), m_writable(settings && !settings->contains(kTransactionKey))
{
}

void PluginPackageStore::setFlushHook(std::function<void(int)> hook)
{
    flushHook() = std::move(hook);
}

PackagePersistFn setPackagePersistFn(PackagePersistFn fn)
{
    PackagePersistFn previous = std::move(persistFn());
    persistFn() = std::move(fn);
    return previous;
}

bool PluginPackageStore::canWrite() const
{
    return m_writable && m_settings && !m_settings->contains(kTransactionKey);
}

bool PluginPackageStore::persist(QString* error)
{
    QSettings::Status status = QSettings::NoError;
    if (persistFn()) {
        status = persistFn()(*m_settings);
    } else {
        m_settings->sync();
        status = m_settings->status();
    }
    if (status != QSettings::NoError) {
        setError(error, kPersistFailed);
        return false;
    }
    return true;
}

bool PluginPackageStore::clearTransaction(const QVariantMap& journal, QString* error)
{
    m_settings->remove(kTransactionKey);
    if (persist(error))
        return true;
    // The file still holds the journal: so does the settings object, so every store over it stays blocked until
    // a recovery removes it.
    if (!journal.isEmpty())
        m_settings->setValue(kTransactionKey, journal);
    return false;
}

void PluginPackageStore::applySnapshotEntry(const QString& key, const QVariant& entry)
{
    const auto [present, value] = parseSnapshotEntry(entry);
    if (present)
        m_settings->setValue(key, value);
    else
        m_settings->remove(key);
}

bool PluginPackageStore::applySnapshot(const QVariantMap& snapshot, QString* error)
{
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it)
        applySnapshotEntry(it.key(), it.value());
    return persist(error);
}

QVariantMap PluginPackageStore::readTransaction(QString* error) const
{
    if (!m_settings->contains(kTransactionKey))
        return {};
    const QVariant raw = m_settings->value(kTransactionKey);
    const QVariantMap journal = raw.toMap();
    bool versionOk = false;
    const int version = journal.value(QStringLiteral("version")).toInt(&versionOk);
    const QVariant id = journal.value(QStringLiteral("transaction_id"));
    const QString phase = journal.value(QStringLiteral("phase")).toString();
    const bool valid = isMap(raw) && versionOk && version == 1 && id.typeId() == QMetaType::QString &&
                       !id.toString().isEmpty() &&
                       (phase == QLatin1String("prepared") || phase == QLatin1String("committed")) &&
                       isJournalSnapshot(journal.value(QStringLiteral("before"))) &&
                       isJournalSnapshot(journal.value(QStringLiteral("after")));
    if (!valid) {
        setError(error, kCorrupt);
        return {};
    }
    return journal;
}

PackageTransactionResult PluginPackageStore::applyTransaction(const QVariantMap& before, const QVariantMap& after)
{
    if (!canWrite())
        return {PackageTransactionOutcome::Failed, kBlockedMessage};
    if (before.isEmpty() && after.isEmpty())
        return {PackageTransactionOutcome::Committed, {}};
    if (!isJournalSnapshot(before) || !isJournalSnapshot(after))
        return {PackageTransactionOutcome::Failed, kForeignKey};
    for (const QString& key : {kCandidatesKey, kDeletionsKey}) {
        const auto [present, value] = parseSnapshotEntry(after.value(key));
        if (present && value.toList().size() > kMaxRecords)
            return {PackageTransactionOutcome::Failed, kTooMany};
    }
    // The settings file is replaced whole on every flush (a synced temporary renamed over it), so the journal and
    // the new values land together or not at all: one flush makes the transaction durable as committed, a second
    // one ends it. A stop in between leaves the committed journal, from which recovery writes the new values again.
    const QVariantMap journal{{QStringLiteral("version"), 1},
                              {QStringLiteral("transaction_id"), uuidText(QUuid::createUuid())},
                              {QStringLiteral("phase"), QStringLiteral("committed")},
                              {QStringLiteral("before"), before},
                              {QStringLiteral("after"), after}};
    QString message;
    m_writable = false;
    m_settings->setAtomicSyncRequired(true);
    m_settings->setValue(kTransactionKey, journal);
    if (!applySnapshot(after, &message)) {
        // The file was not replaced: it holds the old values and no journal. Put the settings object's view back
        // to match, and flush that.
        for (auto it = before.constBegin(); it != before.constEnd(); ++it)
            applySnapshotEntry(it.key(), it.value());
        QString restoreMessage;
        if (clearTransaction({}, &restoreMessage)) {
            m_writable = true;
            return {PackageTransactionOutcome::RolledBack, message};
        }
        return {PackageTransactionOutcome::Failed, message};
    }
    flushed(1);
    if (!clearTransaction(journal, &message))
        return {PackageTransactionOutcome::RecoveryPending, message};
    flushed(2);
    m_writable = true;
    return {PackageTransactionOutcome::Committed, {}};
}

PackageTransactionResult PluginPackageStore::recoverTransaction()
{
    if (!m_settings)
        return {PackageTransactionOutcome::Failed, kPersistFailed};
    if (!m_settings->contains(kTransactionKey)) {
        m_writable = true;
        return {PackageTransactionOutcome::Committed, {}};
    }
    QString message;
    const QVariantMap journal = readTransaction(&message);
    if (journal.isEmpty()) {
        m_writable = false;
        return {PackageTransactionOutcome::Failed, kCorrupt};
    }
    const bool committed = journal.value(QStringLiteral("phase")).toString() == QLatin1String("committed");
    const QVariantMap snapshot = journal.value(committed ? QStringLiteral("after") : QStringLiteral("before")).toMap();
    if (!applySnapshot(snapshot, &message)) {
        m_writable = false;
        return {PackageTransactionOutcome::Failed, message};
    }
    if (!clearTransaction(journal, &message)) {
        m_writable = false;
        return {committed ? PackageTransactionOutcome::RecoveryPending : PackageTransactionOutcome::Failed, message};
    }
    m_writable = true;
    return {committed ? PackageTransactionOutcome::Committed : PackageTransactionOutcome::RolledBack, {}};
}

QVariantMap PluginPackageStore::captureSnapshot(const QStringList& keys) const
{
    QVariantMap snapshot;
    for (const QString& key : keys)
        snapshot.insert(key, m_settings && m_settings->contains(key) ? presentEntry(m_settings->value(key))
                                                                     : QVariantMap{{QStringLiteral("present"), false}});
    return snapshot;
}

QVariantMap PluginPackageStore::presentEntry(const QVariant& value)
{
    return {{QStringLiteral("present"), true}, {QStringLiteral("value"), value}};
}

QVariantMap PluginPackageStore::candidateToVariant(const PackageCandidate& c)
{
    return {{QStringLiteral("session_id"), uuidText(c.sessionId)},
            {QStringLiteral("root"), c.path.root},
            {QStringLiteral("directory"), c.path.directory},
            {QStringLiteral("stage"), candidateStageName(c.stage)},
            {QStringLiteral("cleanup_task_id"), uuidText(c.cleanupTaskId)}};
}

QVariantMap PluginPackageStore::pendingDeletionToVariant(const PendingDeletion& d)
{
    return {{QStringLiteral("task_id"), uuidText(d.taskId)},
            {QStringLiteral("original"), packagePathToVariant(d.original)},
            {QStringLiteral("isolation_path"), d.isolationPath},
            {QStringLiteral("method"), cleanupMethodName(d.method)},
            {QStringLiteral("stage"), cleanupStageName(d.stage)}};
}

QVariantList PluginPackageStore::candidatesToVariant(const QList<PackageCandidate>& candidates)
{
    QVariantList out;
    for (const PackageCandidate& c : candidates)
        out << candidateToVariant(c);
    return out;
}

QVariantList PluginPackageStore::pendingDeletionsToVariant(const QList<PendingDeletion>& deletions)
{
    QVariantList out;
    for (const PendingDeletion& d : deletions)
        out << pendingDeletionToVariant(d);
    return out;
}

QList<PackageCandidate> PluginPackageStore::readCandidates(QStringList* errors) const
{
    if (errors)
        errors->clear();
    QList<PackageCandidate> out;
    const QVariant v = m_settings ? m_settings->value(kCandidatesKey) : QVariant();
    if (!v.isValid())
        return out;
    if (v.typeId() != QMetaType::QVariantList) {
        addError(errors, QStringLiteral("Malformed plugin package candidates."));
        return out;
    }
    const QVariantList list = v.toList();
    if (list.size() > kMaxRecords)
        addError(errors, kTooMany);
    for (const QVariant& e : list.mid(0, kMaxRecords)) {
        const QVariantMap m = e.toMap();
        PackageCandidate c;
        c.sessionId = uuidOf(m.value(QStringLiteral("session_id")));
        c.path.root = m.value(QStringLiteral("root")).toString();
        c.path.directory = m.value(QStringLiteral("directory")).toString();
        c.cleanupTaskId = uuidOf(m.value(QStringLiteral("cleanup_task_id")));
        const auto stage = parseCandidateStage(m.value(QStringLiteral("stage")).toString());
        if (!isMap(e) || c.sessionId.isNull() || c.path.root.isEmpty() || c.path.directory.isEmpty() || !stage) {
            addError(errors, QStringLiteral("Malformed plugin package candidate."));
            continue;
        }
        c.stage = *stage;
        out << c;
    }
    return out;
}

QList<PendingDeletion> PluginPackageStore::readPendingDeletions(QStringList* errors) const
{
    if (errors)
        errors->clear();
    QList<PendingDeletion> out;
    const QVariant v = m_settings ? m_settings->value(kDeletionsKey) : QVariant();
    if (!v.isValid())
        return out;
    if (v.typeId() != QMetaType::QVariantList) {
        addError(errors, QStringLiteral("Malformed plugin cleanup records."));
        return out;
    }
    const QVariantList list = v.toList();
    if (list.size() > kMaxRecords)
        addError(errors, kTooMany);
    for (const QVariant& e : list.mid(0, kMaxRecords)) {
        const QVariantMap m = e.toMap();
        PendingDeletion d;
        d.taskId = uuidOf(m.value(QStringLiteral("task_id")));
        const auto original = packagePathFromVariant(m.value(QStringLiteral("original")));
        d.isolationPath = m.value(QStringLiteral("isolation_path")).toString();
        const auto method = parseCleanupMethod(m.value(QStringLiteral("method")).toString());
        const auto stage = parseCleanupStage(m.value(QStringLiteral("stage")).toString());
        if (!isMap(e) || d.taskId.isNull() || !original || !method || !stage) {
            addError(errors, QStringLiteral("Malformed plugin cleanup record."));
            continue;
        }
        d.original = *original;
        d.method = *method;
        d.stage = *stage;
        out << d;
    }
    return out;
}

bool PluginPackageStore::writeCandidates(const QList<PackageCandidate>& candidates, QString* error)
{
    if (!canWrite()) {
        setError(error, kBlockedMessage);
        return false;
    }
    if (candidates.size() > kMaxRecords) {
        setError(error, kTooMany);
        return false;
    }
    for (const PackageCandidate& c : candidates)
        if (c.sessionId.isNull() || c.path.root.isEmpty() || c.path.directory.isEmpty()) {
            setError(error, QStringLiteral("Candidate records require a session and package path."));
            return false;
        }
    const PackageTransactionResult r = applyTransaction(
        captureSnapshot({kCandidatesKey}), {{kCandidatesKey, presentEntry(candidatesToVariant(candidates))}});
    if (r.outcome != PackageTransactionOutcome::Committed) {
        setError(error, r.message);
        return false;
    }
    return true;
}

bool PluginPackageStore::addCandidate(const PackageCandidate& candidate, QString* error)
{
    QList<PackageCandidate> list = readCandidates();
    list.removeIf(
        [&](const PackageCandidate& c) { return c.path == candidate.path || c.sessionId == candidate.sessionId; });
    list << candidate;
    return writeCandidates(list, error);
}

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

bool PluginPackageStore::cancelCandidate(const PackagePath& path, QString* error)
{
    if (!canWrite()) {
        setError(error, kBlockedMessage);
        return false;
    }
    QList<PackageCandidate> candidates = readCandidates();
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
    if (found->cleanupTaskId.isNull())
        found->cleanupTaskId = QUuid::createUuid();
    found->stage = CandidateStage::CancelledPendingCleanup;
    const QUuid task = found->cleanupTaskId;
    QList<PendingDeletion> deletions = readPendingDeletions();
    const bool known =
        std::any_of(deletions.cbegin(), deletions.cend(), [&](const PendingDeletion& d) { return d.taskId == task; });
    if (!known) {
        PendingDeletion d;
        d.taskId = task;
        d.original = found->path;
        deletions << d;
    }
    const PackageTransactionResult r =
        applyTransaction(captureSnapshot({kCandidatesKey, kDeletionsKey}),
                         {{kCandidatesKey, presentEntry(candidatesToVariant(candidates))},
                          {kDeletionsKey, presentEntry(pendingDeletionsToVariant(deletions))}});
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
    const PackageTransactionResult r = applyTransaction(
        captureSnapshot({kDeletionsKey}), {{kDeletionsKey, presentEntry(pendingDeletionsToVariant(list))}});
    if (r.outcome != PackageTransactionOutcome::Committed) {
        setError(error, r.message);
        return false;
    }
    return true;
}

bool PluginPackageStore::removeCleanupTask(const QUuid& taskId, QString* error)
{
    if (!canWrite()) {
        setError(error, kBlockedMessage);
        return false;
    }
    if (taskId.isNull()) {
        setError(error, QStringLiteral("Cleanup records require a task id."));
        return false;
    }
    QList<PendingDeletion> deletions = readPendingDeletions();
    deletions.removeIf([&](const PendingDeletion& d) { return d.taskId == taskId; });
    QList<PackageCandidate> candidates = readCandidates();
    candidates.removeIf([&](const PackageCandidate& c) { return c.cleanupTaskId == taskId; });
    const PackageTransactionResult r =
        applyTransaction(captureSnapshot({kDeletionsKey, kCandidatesKey}),
                         {{kDeletionsKey, presentEntry(pendingDeletionsToVariant(deletions))},
                          {kCandidatesKey, presentEntry(candidatesToVariant(candidates))}});
    if (r.outcome != PackageTransactionOutcome::Committed) {
        setError(error, r.message);
        return false;
    }
    return true;
}

QStringList PluginPackageStore::installRoots() const
{
    QStringList roots;
    auto add = [&roots](const QString& root) {
        const QString n = glim_plugin::normalizePackagePath(root);
        if (!n.isEmpty() && !roots.contains(n))
            roots << n;
    };
    for (const PackageCandidate& c : readCandidates())
        add(c.path.root);
    for (const PendingDeletion& d : readPendingDeletions())
        add(d.original.root);
    return roots;
}

bool PluginPackageStore::cancelUnreferencedCandidates(const QString& installRoot, QStringList* errors)
{
    if (errors)
        errors->clear();
    if (!canWrite()) {
        addError(errors, kBlockedMessage);
        return false;
    }
    if (!QFileInfo(installRoot).isDir())
        return true;
    const QString rootPath = QFileInfo(installRoot).absoluteFilePath();
    const QString normalizedRoot = glim_plugin::normalizePackagePath(rootPath);
    QStringList readErrors;
    const QList<PackageCandidate> candidates = readCandidates(&readErrors);
    if (errors)
        *errors << readErrors;
    const QList<ExtensionRegistryReference> references = ExtensionRegistry(m_settings, 0).loadReferences();
    for (const PackageCandidate& c : candidates) {
        if (c.stage == CandidateStage::CancelledPendingCleanup ||
            glim_plugin::normalizePackagePath(c.path.root) != normalizedRoot)
            continue;
        const QString dir = glim_plugin::normalizePackagePath(c.path.directory);
        const bool referenced = std::any_of(references.cbegin(), references.cend(), [&](const auto& ref) {
            const QString r = glim_plugin::normalizePackagePath(glim_plugin::referencePackageRoot(ref));
            return !r.isEmpty() && (r == dir || r.startsWith(dir + QLatin1Char('/')));
        });
        if (referenced)
            continue;
        QString error;
        if (!glim_plugin::validateManagedPluginDirectory(c.path.directory, rootPath, &error) ||
            !cancelCandidate(c.path, &error)) {
            addError(errors, error);
            return false;
        }
    }
    return true;
}
