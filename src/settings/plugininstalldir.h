#pragma once
// Where plug-in packages are installed: the setting "Plugins/install_dir". Its default is the data folder's plug-in
// folder; Glim's first load of the settings writes it when the setting is empty (migratePluginInstallDir). Readers
// take the value with surrounding blanks removed; empty means there is no install folder (imports are refused).

#include <QLatin1String>
#include <QString>

class QSettings;

inline constexpr QLatin1String kPluginInstallDirKey("Plugins/install_dir");

QString defaultPluginInstallDir();
// Through the settings object (the user store first); empty without one. Defined with the settings object, which
// fills the setting in from here.
QString pluginInstallDir();
// From one store; empty for a null one.
QString pluginInstallDir(const QSettings* store);
