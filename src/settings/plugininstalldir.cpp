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
    return SettingsHelper::instance()->getIni(kPluginInstallDirKey).toString().trimmed();
}

QString pluginInstallDir(const QSettings* store)
{
    return store ? store->value(kPluginInstallDirKey).toString().trimmed() : QString();
}
