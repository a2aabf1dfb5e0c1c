/*
 * Changes several settings keys as one unit, with a journal stored in the same QSettings under its
 * own key. applyTransaction writes the journal and the new values in one flush and removes the
 * journal in a second. While the journal key exists, canWrite is false, and recoverTransaction
 * must finish or undo the change before another can start. Snapshots map each key to an entry that
 * says whether the key existed and with what value, so a restore can also remove keys.
 */
#include "plugins/packagejournal.h"

#include "plugins/packagerecordformat.h"
#include "plugins/pluginpackagestore.h"

#include <QUuid>

#include <algorithm>

namespace {

const QString kCorrupt = QStringLiteral("The plugin package transaction journal is corrupt.");
const QString kPersistFailed = QStringLiteral("Failed to persist plugin package state.");

std::function<void(int)>& flushHook()
{
    // A function-local static, so one hook serves the whole process and not a single journal.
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

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

bool isMap(const QVariant& v)
{
    // toMap turns any other type into an empty map, so the stored type is checked to tell a wrong
    // value from a map that is really empty.
    return v.typeId() == QMetaType::QVariantMap;
}

// A snapshot of a transaction: a map whose keys are all the store's own.
bool isJournalSnapshot(const QVariant& v)
{
    if (!isMap(v))
        return false;
    // The copy needs a name because both key iterators must come from the same map. An empty map
    // passes.
    const QVariantMap m = v.toMap();
    return std::all_of(m.keyBegin(), m.keyEnd(),
                       [](const QString& key) { return PluginPackageStore::kJournalKeys.contains(key); });
}

const QString kForeignKey = QStringLiteral("A plugin package transaction may only change the package lists and the "
                                           "extension registry.");

} // namespace

std::pair<bool, QVariant> parseSnapshotEntry(const QVariant& entry)
{
    // Values without a wrapper are accepted too: an invalid variant means absent, a plain list
    // means present with that list.
    if (!isMap(entry))
        return {entry.isValid(), entry};
    const QVariantMap m = entry.toMap();
    // A map without "present" is itself the value. A stored map that has such a key of its own
    // must therefore be wrapped by presentEntry, or it would be read as an entry.
    if (!m.contains(QStringLiteral("present")))
        return {true, entry};
    return {m.value(QStringLiteral("present")).toBool(), m.value(QStringLiteral("value"))};
}

// A journal found at construction blocks writing until recoverTransaction succeeds; null settings
// block it too.
PackageJournal::PackageJournal(QSettings* settings)
    : m_settings(settings), m_writable(settings && !settings->contains(PluginPackageStore::kTransactionKey))
{
}

void PackageJournal::setFlushHook(std::function<void(int)> hook)
{
    flushHook() = std::move(hook);
}

PackagePersistFn setPackagePersistFn(PackagePersistFn fn)
{
    PackagePersistFn previous = std::move(persistFn());
    persistFn() = std::move(fn);
    return previous;
}

bool PackageJournal::canWrite() const
{
    // The key is looked up again because another PackageJournal over the same settings may have
    // written a journal since this one was built.
    return m_writable && m_settings && !m_settings->contains(PluginPackageStore::kTransactionKey);
}

QString PackageJournal::blockedReason() const
{
    if (!m_settings)
        return kPersistFailed;
    if (canWrite())
        return {};
    // No journal is stored, but m_writable is still false, for instance after a restore whose
    // flush failed.
    if (!m_settings->contains(PluginPackageStore::kTransactionKey))
        return PluginPackageStore::kBlockedMessage;
    QString corrupt;
    // Only an unreadable journal gets the long text, since recoverTransaction can't clear that
    // one; a readable one gets the general message.
    readTransaction(&corrupt);
    if (!corrupt.isEmpty())
        return QStringLiteral("%1 Plugins can't be installed, changed or removed, and installed plugins are not "
                              "loaded, until the key \"%2\" is removed from %3.")
            .arg(corrupt, PluginPackageStore::kTransactionKey, m_settings->fileName());
    return PluginPackageStore::kBlockedMessage;
}

bool PackageJournal::persist(QString* error)
{
    QSettings::Status status = QSettings::NoError;
    if (persistFn()) {
        // The replacement takes over both the flush and its status, so sync isn't called here when
        // one is set.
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

bool PackageJournal::clearTransaction(const QVariantMap& journal, QString* error)
{
    m_settings->remove(PluginPackageStore::kTransactionKey);
    if (persist(error))
        return true;
    // The file still holds the journal: so does the settings object, so every store over it stays blocked until
    // a recovery removes it.
    if (!journal.isEmpty())
        m_settings->setValue(PluginPackageStore::kTransactionKey, journal);
    return false;
}

void PackageJournal::applySnapshotEntry(const QString& key, const QVariant& entry)
{
    const auto [present, value] = parseSnapshotEntry(entry);
    if (present)
        m_settings->setValue(key, value);
    else
        m_settings->remove(key);
}

bool PackageJournal::applySnapshot(const QVariantMap& snapshot, QString* error)
{
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it)
        applySnapshotEntry(it.key(), it.value());
    return persist(error);
}

// An empty map means either no journal or a corrupt one, and only the latter sets `error`.
// recoverTransaction checks for the key first, so there an empty result means corrupt.
QVariantMap PackageJournal::readTransaction(QString* error) const
{
    if (!m_settings->contains(PluginPackageStore::kTransactionKey))
        return {};
    const QVariant raw = m_settings->value(PluginPackageStore::kTransactionKey);
    const QVariantMap journal = raw.toMap();
    bool versionOk = false;
    const int version = journal.value(QStringLiteral("version")).toInt(&versionOk);
    const QVariant id = journal.value(QStringLiteral("transaction_id"));
    const QString phase = journal.value(QStringLiteral("phase")).toString();
    // Both phases are accepted, although applyTransaction writes only "committed"; a "prepared"
    // journal is rolled back by recovery.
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

PackageTransactionResult PackageJournal::applyTransaction(const QVariantMap& before, const QVariantMap& after)
{
    if (!canWrite())
        return {PackageTransactionOutcome::Failed, PluginPackageStore::kBlockedMessage};
    if (before.isEmpty() && after.isEmpty())
        return {PackageTransactionOutcome::Committed, {}};
    if (!isJournalSnapshot(before) || !isJournalSnapshot(after))
        return {PackageTransactionOutcome::Failed, kForeignKey};
    for (const QString& key : {PluginPackageStore::kCandidatesKey, PluginPackageStore::kDeletionsKey}) {
        // A key missing from `after` parses as absent and skips the limit. A list of exactly
        // kMaxRecords entries still passes.
        const auto [present, value] = parseSnapshotEntry(after.value(key));
        if (present && value.toList().size() > PackageRecordFormat::kMaxRecords)
            return {PackageTransactionOutcome::Failed, PackageRecordFormat::kTooMany};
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
    // Stays false on each exit that may leave a journal or unrestored values behind, so this
    // object refuses further transactions until recovery.
    m_writable = false;
    // Makes sync fail when the file can't be replaced atomically, instead of writing into it
    // directly; the single flush below relies on that.
    m_settings->setAtomicSyncRequired(true);
    // Only set in memory here; the flush at the end of applySnapshot carries it to the file with
    // the new values.
    m_settings->setValue(PluginPackageStore::kTransactionKey, journal);
    if (!applySnapshot(after, &message)) {
        // The file was not replaced: it holds the old values and no journal. Put the settings object's view back
        // to match, and flush that.
        for (auto it = before.constBegin(); it != before.constEnd(); ++it)
            applySnapshotEntry(it.key(), it.value());
        // Kept apart so that the caller gets the reason of the first failure, not that of the
        // restore.
        QString restoreMessage;
        // The empty map keeps clearTransaction from putting a journal back if this flush fails as
        // well.
        if (clearTransaction({}, &restoreMessage)) {
            m_writable = true;
            return {PackageTransactionOutcome::RolledBack, message};
        }
        return {PackageTransactionOutcome::Failed, message};
    }
    flushed(1);
    // The new values are already in the file at this point, so a failure here is reported as
    // pending, not as rolled back.
    if (!clearTransaction(journal, &message))
        return {PackageTransactionOutcome::RecoveryPending, message};
    flushed(2);
    m_writable = true;
    return {PackageTransactionOutcome::Committed, {}};
}

PackageTransactionResult PackageJournal::recoverTransaction()
{
    if (!m_settings)
        return {PackageTransactionOutcome::Failed, kPersistFailed};
    if (!m_settings->contains(PluginPackageStore::kTransactionKey)) {
        // With no journal left there is nothing to redo, so this also lifts a block that an
        // earlier failure left.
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
    // Moves forward or back by phase: "committed" writes the `after` values again, "prepared"
    // restores `before`, where an entry with present = false removes its key. Repeating this gives
    // the same result, so recovery can itself be interrupted.
    const QVariantMap snapshot = journal.value(committed ? QStringLiteral("after") : QStringLiteral("before")).toMap();
    if (!applySnapshot(snapshot, &message)) {
        // The journal key hasn't been touched yet, so a later recovery can try again.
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

QVariantMap PackageJournal::captureSnapshot(const QStringList& keys) const
{
    QVariantMap snapshot;
    // Absent keys are recorded as well; without their entries a rollback would not know to remove
    // keys that the transaction added. With null settings every key counts as absent.
    for (const QString& key : keys)
        snapshot.insert(key, m_settings && m_settings->contains(key) ? presentEntry(m_settings->value(key))
                                                                     : QVariantMap{{QStringLiteral("present"), false}});
    return snapshot;
}

QVariantMap PackageJournal::presentEntry(const QVariant& value)
{
    return {{QStringLiteral("present"), true}, {QStringLiteral("value"), value}};
}
