#pragma once
// Carries out the pending deletions of package folders. A package is removed in place when that works; otherwise it
// is first moved aside into <install root>/.deleted/<task> and removed there by a later run. Each step is recorded
// before or after it happens (intent to move, move done, task emptied), so a run stopped between any two steps is
// taken up by the next one without losing or deleting anything twice. Packages that the runtime or the registry
// still uses are left alone. Only the install folder the settings name is cleaned; a record of any other folder is
// dropped unread, and every removal passes the owned-root guard against that folder.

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
    };

    explicit PluginPackageCleaner(Operations operations = {});

    bool processPendingDeletions(const QString& installRoot, const QList<ExtensionRegistryReference>& references,
                                 const std::optional<QList<PackagePath>>& activePackages, PluginPackageStore& store,
                                 QStringList* errors, const QList<PackagePath>& onlyPackages = {});

private:
    struct Run;
    void handle(Run& run, const PendingDeletion& record);
    bool removeByMethod(const PendingDeletion& record, const QString& path) const;

    Operations m_ops;
};

} // namespace glim_plugin
