#include "settings/plugininstalldir.h"

#include "settings/settingshelper.h"
#include "utilities/utilitiesprj.h"

#include <QSettings>

QString defaultPluginInstallDir()
{
    return getPluginDirPath();
}

QString pluginInstallDir()
{
    const SettingsHelper* settings = SettingsHelper::instance();
    return settings ? settings->getIni(kPluginInstallDirKey).toString().trimmed() : QString();
}

QString pluginInstallDir(const QSettings* store)
{
    return store ? store->value(kPluginInstallDirKey).toString().trimmed() : QString();
}
