#pragma once
// Prepares the import of a "plugin.json": checks the manifest, copies the package into the install folder as a
// journalled candidate, and stages its registry reference. Every refusal is returned in the outcome.

#include "settingsdialog/extensions/settingspluginimportoutcome.h"

#include <QString>

#include <functional>
#include <optional>

class ExtensionStagingTarget;
class QSettings;

class SettingsPluginImportHelper {
public:
    // installDir is the trimmed "Plugins/install_dir"; an empty one is refused at once (the package would stay
    // where it is and no commit could take it). settings is the main store the package store journals in.
    static SettingsPluginImportOutcome prepareImport(const QString& manifestPath,
                                                     std::optional<ExtensionCapability> required,
                                                     ExtensionStagingTarget* staging, const QString& installDir,
                                                     const QString& capabilityLabel, QSettings* settings);
};
