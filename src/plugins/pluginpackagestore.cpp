#include "plugins/pluginpackagestore.h"

#include "plugins/extensionregistry.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

const QLatin1String kJournalKey("Plugins/package_transaction");
const QLatin1String kCandidatesKey("Plugins/package_candidates");
const QLatin1String kDeletionsKey("Plugins/pending_deletions");
const QLatin1String kBlocked("Plugin package writes are blocked pending recovery.");
const QLatin1String kCorrupt("The plugin package transaction journal is corrupt.");

void setErrors(QStringList* errors, const QString& text)
{
    if (errors)
        errors->append(text);
}

QUuid uuidOf(const QVariant& v)
{
    return QUuid::fromString(v.toString());
}

std::optional<CandidateStage> candidateStageFromName(const QString& name)
{
    if (name == QLatin1String("preparing"))
        return CandidateStage::Preparing;
    if (name == QLatin1String("complete"))
        return CandidateStage::Complete;
    if (name == QLatin1String("cancelled_pending_cleanup"))
        return CandidateStage::CancelledPendingCleanup;
    return std::nullopt;
}

std::optional<CleanupStage> cleanupStageFromName(const QString& name)
{
    const QStringList names{QStringLiteral("original"), QStringLiteral("move_prepared"), QStringLiteral("isolated"),
                            QStringLiteral("empty_task")};
    const qsizetype i = names.indexOf(name);
    return i < 0 ? std::nullopt : std::optional<CleanupStage>(CleanupStage(i));
}

// (present, value) of one snapshot entry; never fails.
std::pair<bool, QVariant> parseSnapshotEntry(const QVariant& entry)
{
    if (entry.typeId() != QMetaType::QVariantMap)
        return {entry.isValid(), entry};
    const QVariantMap m = entry.toMap();
    if (!m.contains(QStringLiteral("present")))
        return {true, entry};
    return {m.value(QStringLiteral("present")).toBool(), m.value(QStringLiteral("value"))};
}

} // namespace

PluginPackageStore::PluginPackageStore(QSettings* settings)
    : m_settings(settings), m_writable(settings && !settings->contains(kJournalKey))
{
}

bool PluginPackageStore::canWrite() const
{
    return m_writable && m_settings && !m_settings->contains(kJournalKey);
}

PackageTransactionResult PluginPackageStore::recoverTransaction()
{
    if (!m_settings || !m_settings->contains(kJournalKey)) {
        m_writable = m_settings != nullptr;
        return {PackageTransactionOutcome::Committed, {}};
    }
    const QVariant raw = m_settings->value(kJournalKey);
    const QVariantMap journal = raw.toMap();
    bool versionOk = false;
    const int version = journal.value(QStringLiteral("version")).toInt(&versionOk);
    const QString phase = journal.value(QStringLiteral("phase")).toString();
    const bool valid = raw.typeId() == QMetaType::QVariantMap && versionOk && version == 1 &&
                       journal.value(QStringLiteral("transaction_id")).typeId() == QMetaType::QString &&
                       !journal.value(QStringLiteral("transaction_id")).toString().isEmpty() &&
                       (phase == QLatin1String("prepared") || phase == QLatin1String("committed")) &&
                       journal.value(QStringLiteral("before")).typeId() == QMetaType::QVariantMap &&
                       journal.value(QStringLiteral("after")).typeId() == QMetaType::QVariantMap;
    if (!valid) {
        m_writable = false;
        return {PackageTransactionOutcome::Failed, kCorrupt};
    }
    const bool committed = phase == QLatin1String("committed");
    const QVariantMap snapshot = journal.value(committed ? QStringLiteral("after") : QStringLiteral("before")).toMap();
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it) {
        const auto [present, value] = parseSnapshotEntry(it.value());
        if (present)
            m_settings->setValue(it.key(), value);
        else
            m_settings->remove(it.key());
    }
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError) {
        m_writable = false;
        return {PackageTransactionOutcome::Failed, QStringLiteral("Failed to persist plugin package state.")};
    }
    m_settings->remove(kJournalKey);
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError) {
        m_writable = false;
        return {committed ? PackageTransactionOutcome::RecoveryPending : PackageTransactionOutcome::Failed,
                QStringLiteral("Failed to persist plugin package state.")};
    }
    m_writable = true;
    return {committed ? PackageTransactionOutcome::Committed : PackageTransactionOutcome::RolledBack, {}};
}

QList<PackageCandidate> PluginPackageStore::readCandidates(QStringList* errors) const
{
    if (errors)
        errors->clear();
    QList<PackageCandidate> out;
    if (!m_settings || !m_settings->contains(kCandidatesKey))
        return out;
    const QVariant v = m_settings->value(kCandidatesKey);
    if (v.typeId() != QMetaType::QVariantList) {
        setErrors(errors, QStringLiteral("Malformed plugin package candidates."));
        return out;
    }
    for (const QVariant& e : v.toList()) {
        const QVariantMap m = e.toMap();
        PackageCandidate c;
        c.sessionId = uuidOf(m.value(QStringLiteral("session_id")));
        c.path.root = m.value(QStringLiteral("root")).toString();
        c.path.directory = m.value(QStringLiteral("directory")).toString();
        c.cleanupTaskId = uuidOf(m.value(QStringLiteral("cleanup_task_id")));
        const auto stage = candidateStageFromName(m.value(QStringLiteral("stage")).toString());
        if (e.typeId() != QMetaType::QVariantMap || c.sessionId.isNull() || c.path.root.isEmpty() ||
            c.path.directory.isEmpty() || !stage) {
            setErrors(errors, QStringLiteral("Malformed plugin package candidate."));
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
    if (!m_settings || !m_settings->contains(kDeletionsKey))
        return out;
    const QVariant v = m_settings->value(kDeletionsKey);
    if (v.typeId() != QMetaType::QVariantList) {
        setErrors(errors, QStringLiteral("Malformed plugin cleanup records."));
        return out;
    }
    for (const QVariant& e : v.toList()) {
        const QVariantMap m = e.toMap();
        const QVariant original = m.value(QStringLiteral("original"));
        PendingDeletion d;
        d.taskId = uuidOf(m.value(QStringLiteral("task_id")));
        d.original.root = original.toMap().value(QStringLiteral("root")).toString();
        d.original.directory = original.toMap().value(QStringLiteral("directory")).toString();
        d.isolationPath = m.value(QStringLiteral("isolation_path")).toString();
        const QString method = m.value(QStringLiteral("method")).toString();
        const auto stage = cleanupStageFromName(m.value(QStringLiteral("stage")).toString());
        if (e.typeId() != QMetaType::QVariantMap || d.taskId.isNull() || original.typeId() != QMetaType::QVariantMap ||
            d.original.root.isEmpty() || d.original.directory.isEmpty() || !stage ||
            (method != QLatin1String("trash") && method != QLatin1String("permanent"))) {
            setErrors(errors, QStringLiteral("Malformed plugin cleanup record."));
            continue;
        }
        d.method = method == QLatin1String("trash") ? CleanupMethod::Trash : CleanupMethod::Permanent;
        d.stage = *stage;
        out << d;
    }
    return out;
}

QStringList PluginPackageStore::candidateDirectories() const
{
    QStringList out;
    for (const PackageCandidate& c : readCandidates())
        if (!out.contains(c.path.directory))
            out << c.path.directory;
    return out;
}

bool PluginPackageStore::recoverCandidate(const QString& directory, QStringList* errors)
{
    if (errors)
        errors->clear();
    if (!canWrite()) {
        setErrors(errors, kBlocked);
        return false;
    }
    // A folder that is gone leaves nothing to reconcile; one that exists stays where it is until the cleaner,
    // which knows what the runtime still uses, decides about it.
    Q_UNUSED(directory);
    return true;
}
