#pragma once
// The bookkeeping of plug-in package installation in the main settings store: the install journal
// "Plugins/package_transaction", the package candidates "Plugins/package_candidates" and the pending deletions
// "Plugins/pending_deletions". Every write of these keys is one journalled transaction of two flushes: the committed
// journal (before and after snapshots) together with the new values, then the journal's removal. Each flush replaces
// the settings file whole (a synced temporary file renamed over it), so a run that stops at any point leaves the old
// values, or the new ones with the journal, from which the next start writes them again. While a journal exists
// every package write is refused; a journal whose removal could not be flushed stays in the settings object too.

#include "plugins/packageinstallroots.h"
#include "plugins/packagejournal.h"
#include "plugins/packagerecordformat.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

#include <QSettings>

#include <functional>
#include <optional>

class PluginPackageStore {
public:
    static const QString kTransactionKey;
    static const QString kCandidatesKey;
    static const QString kDeletionsKey;
    static const QString kBlockedMessage;
    // The most candidates or cleanup records a list holds: more are never written, and a longer stored list is read
    // only that far.
    static constexpr qsizetype kMaxRecords = PackageRecordFormat::kMaxRecords;
    // The keys a transaction may carry: its own lists and the extension registry. A journal naming any other key is
    // corrupt; recovery never writes it.
    static const QStringList kJournalKeys;

    explicit PluginPackageStore(QSettings* settings);

    bool canWrite() const;
    // Why package writes (and with them the plug-in runtime's start) are blocked, for the user: empty while they are
    // not. A journal that recovery can't read (corrupt, or naming keys not its own) stays until removed by hand.
    QString blockedReason() const;
    PackageTransactionResult recoverTransaction();
    PackageTransactionResult applyTransaction(const QVariantMap& before, const QVariantMap& after);
    QVariantMap captureSnapshot(const QStringList& keys) const;
    static QVariantMap presentEntry(const QVariant& value);
    // A record list as a snapshot entry: absent when empty.
    static QVariantMap recordsEntry(const QVariantList& records);
    // The records' stored form (PackageRecordFormat).
    static QVariantMap candidateToVariant(const PackageCandidate& candidate);
    static QVariantList candidatesToVariant(const QList<PackageCandidate>& candidates);
    static QVariantList pendingDeletionsToVariant(const QList<PendingDeletion>& deletions);

    QList<PackageCandidate> readCandidates(QStringList* errors = nullptr) const;
    QList<PendingDeletion> readPendingDeletions(QStringList* errors = nullptr) const;
    bool writeCandidates(const QList<PackageCandidate>& candidates, QString* error = nullptr);
    bool addCandidate(const PackageCandidate& candidate, QString* error = nullptr);
    bool updateCandidate(const PackageCandidate& candidate, QString* error = nullptr);
    bool cancelCandidate(const glim_plugin::PackagePath& path, QString* error = nullptr);
    bool addPendingDeletion(const PendingDeletion& deletion, QString* error = nullptr);
    bool removeCleanupTask(const QUuid& taskId, QString* error = nullptr);

    // The install folder the settings name (pluginInstallDir), normalised; empty when none. The roots that
    // records carry are never used: a copied or hand-edited settings file could name any folder.
    QStringList installRoots() const;
    // Whether removals below `root` are allowed: it is the folder the settings name (any folder when they name none).
    bool isInstallRoot(const QString& root) const;
    // Whether a record's package belongs to `installRoot`: its root is that folder and its directory a managed child.
    static bool belongsTo(const glim_plugin::PackagePath& path, const QString& installRoot);
    // Removes, with a log line each, the candidates and cleanup records that don't belong to `installRoot`
    // (foreign, or left from an earlier install folder): they are never acted on.
    bool dropRecordsOutside(const QString& installRoot, QStringList* errors = nullptr);
    bool cancelUnreferencedCandidates(const QString& installRoot, QStringList* errors = nullptr);

    QSettings* settings() const { return m_settings; }

    // Called after each flush of a transaction (1 journal with the new values, 2 its removal); a test seam for
    // stopping the process between two flushes. Empty: nothing.
    static void setFlushHook(std::function<void(int)> hook);

private:
    // One journalled write of the lists given (a list left out stays as stored).
    PackageTransactionResult writeRecords(const std::optional<QList<PackageCandidate>>& candidates,
                                          const std::optional<QList<PendingDeletion>>& deletions);
    static bool committed(const PackageTransactionResult& result, QString* error);

    QSettings* m_settings;
    PackageJournal m_journal;
    PackageInstallRoots m_roots;
};
