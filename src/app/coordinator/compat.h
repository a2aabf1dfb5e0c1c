#pragma once
// Settings migration by version: steps that rename, convert or retire keys of older releases, each run only when the
// stored version is older than the release that changed them. Works on the two stores directly (no defaults).

#include "settings/settingshelper.h"

#include <QSettings>
#include <QString>
#include <QVersionNumber>

#include <optional>

// The pair every step works on: the user store and the main store; either may be null.
struct SettingsBackends {
    QSettings* user = nullptr;
    QSettings* main = nullptr;
};

// Where the steps that already succeeded in an unfinished migration are recorded, so that a step that keeps failing
// does not make the others run again (and overwrite newer values) at every start.
inline constexpr const char* kCompatDoneKey = "Others/compat_steps_done";

bool migrateSettings(const QVersionNumber& previous);
bool runCompatSteps(const QVersionNumber& previous, QSettings* userStore, QSettings* mainStore);

QVariant readBackendValue(const SettingsBackends& b, const QString& key);
void writeBackendValue(const SettingsBackends& b, const QString& key, const QVariant& value);
// label "migrated" cleans the user store, "migrated config key" the main store.
void moveLegacyKey(const SettingsBackends& b, const QString& oldKey, const QString& newKey, const char* label);
void moveUserKeyToConfig(const SettingsBackends& b, const QString& key);
bool hasUnifiedRegistrySchema(const SettingsBackends& b);
std::optional<MapInfoList> parseMapInfoList(const QVariant& value);
void migratePluginsInstallDir(QSettings* store);

bool updateSettings4Version4_3_10(const SettingsBackends& b);
bool updateTitleCtrlVisibility4Version4_4_10(const SettingsBackends& b);
bool updateSettings4Version4_5_10(const SettingsBackends& b);
bool updateMarkdownTheme4Version4_5_13(const SettingsBackends& b);
bool updatePluginRegistry4Version4_5_10(const SettingsBackends& b);
bool removeRetiredKeys4Version4_6_1(const SettingsBackends& b);
bool updateUserControls4Version4_5_10(const SettingsBackends& b);
bool updateFolderViewMode4Version4_8_0(const SettingsBackends& b);

// The version check of the coordinator's start: migrates from an older "Others/version" and stores the running
// version unless the migration failed.
void checkStoredVersion(const QString& runningVersion);
