#pragma once
// Removes what is no longer needed of a package candidate: a folder under its install root that no stored
// reference points to and that the running plug-in runtime does not retain. The file operations are replaceable.

#include "plugins/extensionregistryreference.h"
#include "plugins/pluginpackagestore.h"

#include <functional>

namespace glim_plugin {

class PluginPackageCleaner {
public:
    struct Operations {
        std::function<bool(const QString&)> exists;
        std::function<bool(const QString&)> removeRecursively;
        std::function<bool(const QString&)> moveToTrash;
        std::function<bool(const QString&, const QString&)> rename;
    };

    explicit PluginPackageCleaner(Operations operations = {});

    bool cleanCandidate(const QString& candidateDirectory, const QList<ExtensionRegistryReference>& references,
                        const QStringList& retainedPackages, PluginPackageStore& store, QStringList* errors);

private:
    Operations m_ops;
};

} // namespace glim_plugin
