#pragma once
// Migrations of older plug-in and control settings into the unified extension registry ("Plugins/registry",
// schema marker "Plugins/schema"). Used by the settings migration by version.
//
// Until the registry itself is built, the steps that need it report that they cannot run: nothing is written and the
// legacy data stays where it is.

#include "settings/settingshelper.h"

#include <QString>
#include <QStringList>

class QSettings;

// Status of the registry migrations.
enum RegistryMigrationStatus {
    RegistryMigrationNothingToDo = 0,
    RegistryMigrationDone = 1,
    RegistryMigrationFailed = 2
};

// Gives every record an "extension_id"; empty result on success, else the error texts (nothing changed).
QStringList migrateLegacyPluginItems(MapInfoList& plugins, MapInfoList& controls);

int migrateToUnifiedRegistry(QSettings* mainStore, QSettings* userStore, QStringList& warnings, QString& error);
int migrateControlsToRegistry(QSettings* mainStore, QSettings* userStore, QStringList& warnings, QString& error);
