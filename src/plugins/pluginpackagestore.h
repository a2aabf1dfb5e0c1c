#pragma once
// The bookkeeping of plug-in package installation in the main settings store: the install journal
// "Plugins/package_transaction", the package candidates "Plugins/package_candidates" and the pending deletions
// "Plugins/pending_deletions". Every write of these keys is one journalled transaction of two flushes: the committed
// journal (before and after snapshots) together with the new values, then the journal's removal. Each flush replaces
// the settings file whole (a synced temporary file renamed over it), so a run that stops at any point leaves the old
// values, or the new ones with the journal, from which the next start writes them again. While a journal exists
// every package write is refused; a journal whose removal could not be flushed stays in the settings object too.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

#include <QSettings>

#include <functional>
#include <optional>

// How the package store flushes the settings and learns whether that worked. Replaceable so that a failing flush
// can be shown where file modes can't stop a write (a process running as root).
using PackagePersistFn = std::function<QSettings::Status(QSettings&)>;
// Installs a replacement (an empty function puts the plain sync back); returns the previous one.
PackagePersistFn setPackagePersistFn(PackagePersistFn fn);

namespace glim_plugin {

// A package folder and the install root that holds it. Equal when both fields name the same package path.
struct PackagePath {
    QString root;
    QString directory;

    PackagePath() = default;
    // `root` is managedInstallRoot of the two (the directory's parent when the install root doesn't manage it),
    // `directory` the directory made absolute. Explicit, so that a braced pair of paths is never taken for
    // (directory, root) by mistake.
    explicit PackagePath(const QString& directory, const QString& installRoot);
    // The two fields as given, as the scan, the deployer and the records fill them.
    static PackagePath withFields(const QString& root, const QString& directory);
    bool operator==(const PackagePath& other) const;
};

} // namespace glim_plugin

Q_DECLARE_METATYPE(glim_plugin::PackagePath)

enum class CandidateStage { Preparing = 0, Complete = 1, CancelledPendingCleanup = 2 };
enum class CleanupMethod { Trash = 0, Permanent = 1 };
enum class CleanupStage { Original = 0, MovePrepared = 1, Isolated = 2, EmptyTask = 3 };

struct PackageCandidate {
    QUuid sessionId;
    glim_plugin::PackagePath path;
    CandidateStage stage = CandidateStage::Preparing;
    QUuid cleanupTaskId;
};

struct PendingDeletion {
    QUuid taskId;
    glim_plugin::PackagePath original;
    QString isolationPath;
    CleanupMethod method = CleanupMethod::Permanent;
    CleanupStage stage = CleanupStage::Original;
};

enum class PackageTransactionOutcome { RolledBack = 0, Committed = 1, RecoveryPending = 2, Failed = 3 };

struct PackageTransactionResult {
    PackageTransactionOutcome outcome = PackageTransactionOutcome::Committed;
    QString message;
    // The numeric outcome, as the start-up reads it (3: recovery blocked).
    int status() const { return int(outcome); }
};

QString candidateStageName(CandidateStage stage);
std::optional<CandidateStage> parseCandidateStage(const QString& name);
QString cleanupStageName(CleanupStage stage);
std::optional<CleanupStage> parseCleanupStage(const QString& name);
QString cleanupMethodName(CleanupMethod method);
std::optional<CleanupMethod> parseCleanupMethod(const QString& name);
QVariantMap packagePathToVariant(const glim_plugin::PackagePath& path);
std::optional<glim_plugin::PackagePath> packagePathFromVariant(const QVariant& value);
// (present, value) of one snapshot entry; never fails.
std::pair<bool, QVariant> parseSnapshotEntry(const QVariant& entry);

class PluginPackageStore {
public:
    static const QString kTransactionKey;
    static const QString kCandidatesKey;
    static const QString kDeletionsKey;
    static const QString kBlockedMessage;
    // The most candidates or cleanup records a list holds: more are never written, and a longer stored list is read
    // only that far.
    static constexpr qsizetype kMaxRecords = 256;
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
    static QVariantMap candidateToVariant(const PackageCandidate& candidate);
    static QVariantMap pendingDeletionToVariant(const PendingDeletion& deletion);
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
    QString configuredInstallRoot() const;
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
    bool persist(QString* error);
    // One journalled write of the lists given (a list left out stays as stored).
    PackageTransactionResult writeRecords(const std::optional<QList<PackageCandidate>>& candidates,
                                          const std::optional<QList<PendingDeletion>>& deletions);
    static bool committed(const PackageTransactionResult& result, QString* error);
    bool clearTransaction(const QVariantMap& journal, QString* error);
    QVariantMap readTransaction(QString* error) const;
    bool applySnapshot(const QVariantMap& snapshot, QString* error);
    void applySnapshotEntry(const QString& key, const QVariant& entry);

    QSettings* m_settings;
    bool m_writable;
    int m_flushes = 0;
};
