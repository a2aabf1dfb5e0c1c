#include "settingsdialog/install/plugininstallartifacts.h"

#include "plugins/packageremovalworker.h"
#include "plugins/pluginpackagestore.h"
#include "settings/settingshelper.h"
#include "utilities/ownedremoval.h"
#include "utilities/utilitiesprj.h"

#include <QFileInfo>

void PluginInstallArtifacts::cleanup()
{
    // The folders go to a worker: a large package on a slow disk must not hold the dialog.
    if (deployed && !deployedDir.isEmpty() && QFileInfo::exists(deployedDir)) {
        SettingsHelper* helper = SettingsHelper::instance();
        bool journalled = false;
        if (helper->mainStore()) {
            PluginPackageStore store(helper->mainStore());
            journalled =
                cancelCandidate(store, glim_plugin::PackagePath::withFields(m_installDir, deployedDir), nullptr);
        }
        if (!journalled)
            PackageRemovalWorker::removeDirLater(deployedDir, m_installDir);
        deployedDir.clear();
        deployed = false;
    }
    if (!stagingDir.isEmpty() && QFileInfo::exists(stagingDir)) {
        PackageRemovalWorker::removeDirLater(stagingDir, getAutoDelDirPath());
        stagingDir.clear();
    }
    if (isRemote && !packagePath.isEmpty()) {
        removeOwnedFile(packagePath, getAutoDelDirPath());
        packagePath.clear();
    }
}

bool PluginInstallArtifacts::cancelCandidate(PluginPackageStore& store, const glim_plugin::PackagePath& path,
                                             QString* error) const
{
    return cancelCandidateIn(store, m_installDir, path, error);
}

bool PluginInstallArtifacts::cancelCandidateIn(PluginPackageStore& store, const QString& installDir,
                                               const glim_plugin::PackagePath& path, QString* error)
{
    if (!store.cancelCandidate(path, error))
        return false;
    // The folder is brand new and referenced by nothing: its journalled removal starts at once, on a worker.
    PackageRemovalWorker::removeCandidate(store, installDir, path);
    return true;
}
