#pragma once
// What one installation made on disk: the archive it unpacks (a download is ours to remove, a local archive never
// is), the staging folder it unpacked into and a candidate folder it deployed. Removing them hands the folders to a
// worker; a deployed candidate is cancelled in the package journal first when the store is there.

#include "plugins/packagerecordformat.h"

#include <QString>

class PluginPackageStore;

class PluginInstallArtifacts {
public:
    explicit PluginInstallArtifacts(const QString& installDir) : m_installDir(installDir) {}

    void cleanup();
    bool cancelCandidate(PluginPackageStore& store, const glim_plugin::PackagePath& path, QString* error) const;
    // Cancels a candidate this dialog deployed and starts the journalled removal of its folder on a worker (a removal
    // that fails or is stopped stays journalled for the next start).
    static bool cancelCandidateIn(PluginPackageStore& store, const QString& installDir,
                                  const glim_plugin::PackagePath& path, QString* error);

    QString packagePath;
    bool isRemote = false; // packagePath was downloaded
    QString stagingDir;
    QString deployedDir;
    bool deployed = false;

private:
    QString m_installDir;
};
