#pragma once
// Start-up migrations of older plug-in and control settings into the unified extension registry
// ("Plugins/registry") with its marker "Plugins/schema": 2 once the registry is built, 3 once the older control
// actions are typed user control actions. Run by the settings migration by version; only Failed is a failure.

#include "settings/settingshelper.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

class QSettings;

enum class RegistryMigrationResult { NotNeeded = 0, Migrated = 1, Failed = 2 };

// Gives every older item its "extension_id"; empty result on success, else the errors (the lists untouched).
QStringList migrateLegacyPluginItems(MapInfoList& plugins, MapInfoList& controls);

RegistryMigrationResult migrateToUnifiedRegistry(QSettings* mainStore, QSettings* userStore,
                                                 QStringList* warnings = nullptr, QString* error = nullptr);
RegistryMigrationResult migrateControlsToRegistry(QSettings* mainStore, QStringList* warnings = nullptr,
                                                  QString* error = nullptr);

bool isWellFormedRegistryItem(const QVariantMap& item);
bool isLegacyControlsItem(const QVariantMap& item);
QVariantMap convertLegacyControlsItem(const QVariantMap& item);
QVariantMap makeControlsRecoveryItem(const QVariantMap& item, int position, QStringList* warnings = nullptr);
