#pragma once
// Load-time migrations of older settings; both do nothing when there is nothing to migrate.

#include <QString>

class QSettings;

// Fills "Plugins/install_dir" from the older "Others/plugins_install_dir", else with the default folder.
void migratePluginInstallDir(QSettings* store, const QString& defaultDir);
// Rewrites an older Run value of this very program into the current command line.
void migrateAutorunEntry(bool storeEdition, const QString& valueName, const QString& programPath);
