#pragma once
// The records of plug-in package installation and their stored form: the package candidates and the pending
// deletions as the settings hold them, read back with every malformed record reported and left out.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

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

QString candidateStageName(CandidateStage stage);
std::optional<CandidateStage> parseCandidateStage(const QString& name);
QString cleanupStageName(CleanupStage stage);
std::optional<CleanupStage> parseCleanupStage(const QString& name);
QString cleanupMethodName(CleanupMethod method);
std::optional<CleanupMethod> parseCleanupMethod(const QString& name);
QVariantMap packagePathToVariant(const glim_plugin::PackagePath& path);
std::optional<glim_plugin::PackagePath> packagePathFromVariant(const QVariant& value);

class PackageRecordFormat {
public:
    // The most candidates or cleanup records a list holds: more are never written, and a longer stored list is read
    // only that far.
    static constexpr qsizetype kMaxRecords = 256;
    static const QString kTooMany;

    static QVariantMap candidateToVariant(const PackageCandidate& candidate);
    static QVariantMap pendingDeletionToVariant(const PendingDeletion& deletion);
    static QVariantList candidatesToVariant(const QList<PackageCandidate>& candidates);
    static QVariantList pendingDeletionsToVariant(const QList<PendingDeletion>& deletions);

    // The lists from their stored values (invalid for a missing key).
    static QList<PackageCandidate> readCandidates(const QVariant& stored, QStringList* errors);
    static QList<PendingDeletion> readPendingDeletions(const QVariant& stored, QStringList* errors);
};
