#pragma once
// Carries out the pending deletions of package folders. A package is removed in place when that works; otherwise it
// is first moved aside into <install root>/.deleted/<task> and removed there by a later run. Each step is recorded
// before or after it happens (intent to move, move done, task emptied), so a run stopped between any two steps is
// taken up by the next one without losing or deleting anything twice. Packages that the runtime or the registry
// still uses are left alone. Only the install folder the settings name is cleaned; a record of any other folder is
// dropped unread, and every removal passes the owned-root guard against that folder. A folder another removal of this
// process has claimed (packageremoval.h) is left to it.

#include "plugins/extensionregistryreference.h"
#include "plugins/pluginpackagestore.h"

#include <functional>
#include <optional>

namespace glim_plugin {

class PluginPackageCleaner {
public:
    struct Operations {
        std::function<bool(const QString&)> moveToTrash;
        std::function<bool(const QString&, const QString&)> rename;
        std::function<bool(const QString&)> removeRecursively;
        std::function<bool(const QString&)> removeEmptyDirectory;
        // True once the program quits: the run acts on no further record and isolates nothing after a removal that
        // stopped, so what is left stays journalled for the next run.
        std::function<bool()> stopRequested;
    };
    // The journal writes of a run, for one whose file work runs away from the store's thread.
    struct JournalWrites {
        std::function<bool(const PendingDeletion&, QString*)> addPendingDeletion;
        std::function<bool(const QUuid&, QString*)> removeCleanupTask;
    };

    explicit PluginPackageCleaner(Operations operations = {});

    bool processPendingDeletions(const QString& installRoot, const QList<ExtensionRegistryReference>& references,
                                 const std::optional<QList<PackagePath>>& activePackages, PluginPackageStore& store,
                                 QStringList* errors, const QList<PackagePath>& onlyPackages = {});

    // The runtime or the registry still uses the package folder (without a list of active packages every one counts
    // as used): a run leaves its record alone.
    static bool isInUse(const QString& directory, const QList<ExtensionRegistryReference>& references,
                        const std::optional<QList<PackagePath>>& activePackages);

    // processPendingDeletions in two halves. The checks and reads, on the store's thread: the records a run would act
    // on, or none when it may not run (the reasons appended to errors).
    static std::optional<QList<PendingDeletion>> selectPendingDeletions(const QString& installRoot,
                                                                        PluginPackageStore& store, QStringList* errors,
                                                                        const QList<PackagePath>& onlyPackages = {});
    // The file work over selected records, on any thread, each record's advance written through `journal`. The
    // folders named in `claimed` (claimRemoval) are held by the caller for this run.
    bool carryOut(const QString& installRoot, const QList<PendingDeletion>& records,
                  const QList<ExtensionRegistryReference>& references,
                  const std::optional<QList<PackagePath>>& activePackages, const JournalWrites& journal,
                  QStringList* errors, const QStringList& claimed = {});

private:
    struct Run;
    void handle(Run& run, const PendingDeletion& record);
    bool removeByMethod(const PendingDeletion& record, const QString& path) const;

    Operations m_ops;
};

} // namespace glim_plugin
