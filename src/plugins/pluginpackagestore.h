#pragma once
// The bookkeeping of plug-in package installation in the main settings store: the install journal
// "Plugins/package_transaction", the package candidates "Plugins/package_candidates" and the pending deletions
// "Plugins/pending_deletions". Start-up recovers an interrupted transaction and the candidates it left.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

class QSettings;

namespace glim_plugin {

// A package folder and the install root that holds it.
struct PackagePath {
    QString root;
    QString directory;
    bool operator==(const PackagePath& other) const = default;
};

} // namespace glim_plugin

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

class PluginPackageStore {
public:
    explicit PluginPackageStore(QSettings* settings);

    bool canWrite() const;
    PackageTransactionResult recoverTransaction();
    QList<PackageCandidate> readCandidates(QStringList* errors = nullptr) const;
    QList<PendingDeletion> readPendingDeletions(QStringList* errors = nullptr) const;
    QStringList candidateDirectories() const;
    // Reconciles one candidate folder after an interrupted installation; true for a folder that does not exist.
    bool recoverCandidate(const QString& directory, QStringList* errors);

    QSettings* settings() const { return m_settings; }

private:
    QSettings* m_settings;
    bool m_writable;
};
