/*
 * Supplies the default plug-in folder and reads the configured one from a given store.
 */
#include "settings/plugininstalldir.h"

#include "utilities/utilitiesprj.h"

#include <QSettings>

QString defaultPluginInstallDir()
{
    return getPluginDirPath();
}

QString pluginInstallDir(const QSettings* store)
{
    return store ? store->value(kPluginInstallDirKey).toString().trimmed() : QString();
}
