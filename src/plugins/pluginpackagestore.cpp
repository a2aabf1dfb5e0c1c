#include "plugins/pluginpackagestore.h"
#include "plugins/pluginslog.h"

#include "plugins/extensionregistry.h"
#include "plugins/packagepaths.h"
#include "settings/plugininstalldir.h"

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
const QString kNotInstallRoot = QStringLiteral("%1 is not the plugin install folder the settings name.");

} // namespace

namespace glim_plugin {

PackagePath::PackagePath(const QString& directory, const QString& installRoot)
    : root(glim_plugin::managedInstallRoot(directory, installRoot)), directory(QFileInfo(directory).absoluteFilePath())
{
}

PackagePath PackagePath::withFields(const QString& root, const QString& directory)
{
    PackagePath p;
    p.root = root;
    p.directory = directory;
    return p;
}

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
    const PackagePath p = PackagePath::withFields(m.value(QStringLiteral("root")).toString(),
                                                  m.value(QStringLiteral("directory")).toString());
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

QString PluginPackageStore::blockedReason() const
{
    if (!m_settings)
        return kPersistFailed;
    if (canWrite())
        return {};
    if (!m_settings->contains(kTransactionKey))
        return kBlockedMessage;
    QString corrupt;
    readTransaction(&corrupt);
    if (!corrupt.isEmpty())
        return QStringLiteral("%1 Plugins can't be installed, changed or removed, and installed plugins are not "
                              "loaded, until the key \"%2\" is removed from %3.")
            .arg(corrupt, kTransactionKey, m_settings->fileName());
    return kBlockedMessage;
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

QVariantMap PluginPackageStore::recordsEntry(const QVariantList& records)
{
    // No records reads the same as an absent key, and the INI file has no form for an empty list (Qt writes
    // "@Invalid()"): an empty list is not written at all.
    return records.isEmpty() ? QVariantMap{{QStringLiteral("present"), false}} : presentEntry(records);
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

namespace {

// Reads one stored record list: a missing key is an empty list; anything but a list, each element `parse` refuses
// and any element past the bound is reported in `errors` and left out.
template <typename Record, typename Parse>
QList<Record> readRecordList(const QSettings* settings, const QString& key, const QString& listError,
                             const QString& recordError, QStringList* errors, Parse parse)
{
    if (errors)
        errors->clear();
    QList<Record> out;
    const QVariant v = settings ? settings->value(key) : QVariant();
    if (!v.isValid())
        return out;
    if (v.typeId() != QMetaType::QVariantList) {
        addError(errors, listError);
        return out;
    }
    const QVariantList list = v.toList();
    if (list.size() > PluginPackageStore::kMaxRecords)
        addError(errors, kTooMany);
    for (const QVariant& e : list.mid(0, PluginPackageStore::kMaxRecords)) {
        std::optional<Record> record = isMap(e) ? parse(e.toMap()) : std::nullopt;
        if (record)
            out << *record;
        else
            addError(errors, recordError);
    }
    return out;
}

} // namespace

QList<PackageCandidate> PluginPackageStore::readCandidates(QStringList* errors) const
{
    return readRecordList<PackageCandidate>(
        m_settings, kCandidatesKey, QStringLiteral("Malformed plugin package candidates."),
        QStringLiteral("Malformed plugin package candidate."), errors,
        [](const QVariantMap& m) -> std::optional<PackageCandidate> {
            PackageCandidate c;
            c.sessionId = uuidOf(m.value(QStringLiteral("session_id")));
            c.path = PackagePath::withFields(m.value(QStringLiteral("root")).toString(),
                                             m.value(QStringLiteral("directory")).toString());
            c.cleanupTaskId = uuidOf(m.value(QStringLiteral("cleanup_task_id")));
            const auto stage = parseCandidateStage(m.value(QStringLiteral("stage")).toString());
            if (c.sessionId.isNull() || c.path.root.isEmpty() || c.path.directory.isEmpty() || !stage)
                return std::nullopt;
            c.stage = *stage;
            return c;
        });
}

QList<PendingDeletion> PluginPackageStore::readPendingDeletions(QStringList* errors) const
{
    return readRecordList<PendingDeletion>(
        m_settings, kDeletionsKey, QStringLiteral("Malformed plugin cleanup records."),
        QStringLiteral("Malformed plugin cleanup record."), errors,
        [](const QVariantMap& m) -> std::optional<PendingDeletion> {
            PendingDeletion d;
            d.taskId = uuidOf(m.value(QStringLiteral("task_id")));
            const auto original = packagePathFromVariant(m.value(QStringLiteral("original")));
            d.isolationPath = m.value(QStringLiteral("isolation_path")).toString();
            const auto method = parseCleanupMethod(m.value(QStringLiteral("method")).toString());
            const auto stage = parseCleanupStage(m.value(QStringLiteral("stage")).toString());
            if (d.taskId.isNull() || !original || !method || !stage)
                return std::nullopt;
            d.original = *original;
            d.method = *method;
            d.stage = *stage;
            return d;
        });
}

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
    return applyTransaction(captureSnapshot(keys), after);
}

bool PluginPackageStore::committed(const PackageTransactionResult& result, QString* error)
{
    if (result.outcome == PackageTransactionOutcome::Committed)
        return true;
    setError(error, result.message);
    return false;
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
    return committed(writeRecords(candidates, std::nullopt), error);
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
    return committed(writeRecords(candidates, deletions), error);
}

QString PluginPackageStore::configuredInstallRoot() const
{
    const QString configured = pluginInstallDir(m_settings);
    if (configured.isEmpty())
        return {};
    const QString canonical = QFileInfo(configured).canonicalFilePath();
    return glim_plugin::normalizePackagePath(canonical.isEmpty() ? configured : canonical);
}

QStringList PluginPackageStore::installRoots() const
{
    const QString root = configuredInstallRoot();
    return root.isEmpty() ? QStringList() : QStringList{root};
}

namespace {

// The same folder as written, or once links are resolved.
bool sameRoot(const QString& a, const QString& b)
{
    if (glim_plugin::samePackagePath(a, b))
        return true;
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && glim_plugin::samePackagePath(ca, QFileInfo(b).canonicalFilePath());
}

} // namespace

bool PluginPackageStore::isInstallRoot(const QString& root) const
{
    const QString configured = configuredInstallRoot();
    return configured.isEmpty() ? !glim_plugin::normalizePackagePath(root).isEmpty() : sameRoot(root, configured);
}

bool PluginPackageStore::belongsTo(const PackagePath& path, const QString& installRoot)
{
    return sameRoot(path.root, installRoot) && glim_plugin::validateManagedPluginDirectory(path.directory, installRoot);
}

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
    if (candidates.size() + deletions.size() == before)
        return true;
    QString error;
    if (committed(writeRecords(candidates, deletions), &error))
        return true;
    addError(errors, error);
    return false;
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
    if (!isInstallRoot(installRoot)) {
        addError(errors, kNotInstallRoot.arg(installRoot));
        return false;
    }
    const QString rootPath = QFileInfo(installRoot).absoluteFilePath();
    QStringList readErrors;
    readCandidates(&readErrors);
    if (errors)
        *errors << readErrors;
    if (!dropRecordsOutside(rootPath, errors))
        return false;
    const QList<PackageCandidate> candidates = readCandidates();
    const QList<ExtensionRegistryReference> references = ExtensionRegistry(m_settings, 0).loadReferences();
    for (const PackageCandidate& c : candidates) {
        if (c.stage == CandidateStage::CancelledPendingCleanup || !belongsTo(c.path, rootPath))
            continue;
        const QString dir = glim_plugin::normalizePackagePath(c.path.directory);
        const bool referenced = std::any_of(references.cbegin(), references.cend(), [&](const auto& ref) {
            const QString r = glim_plugin::normalizePackagePath(glim_plugin::referencePackageRoot(ref));
            return !r.isEmpty() && (r == dir || r.startsWith(dir + QLatin1Char('/')));
        });
        if (referenced)
            continue;
        QString error;
        if (!cancelCandidate(c.path, &error)) {
            addError(errors, error);
            return false;
        }
    }
    return true;
}
