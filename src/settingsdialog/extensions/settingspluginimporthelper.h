#pragma once
// Prepares the import of a "plugin.json": checks the manifest, copies the package into the install folder as a
// journalled candidate, and stages its registry reference. Every refusal is returned in the outcome.

#include "settingsdialog/extensions/settingspluginimportoutcome.h"

#include <QString>

#include <functional>
#include <optional>

class ExtensionStateService;
class QSettings;

class SettingsPluginImportHelper {
public:
    // installDir is the trimmed "Plugins/install_dir"; an empty one is refused at once (the package would stay
    // where it is and no commit could take it). cancelRequested is asked while the package is copied. settings is
    // the store the package store journals in; without one, the settings service's main store.
    static SettingsPluginImportOutcome
    prepareImport(const QString& manifestPath, std::optional<ExtensionCapability> required,
                  ExtensionStateService* stateService, const QString& installDir, const QString& capabilityLabel,
                  const std::function<bool()>& cancelRequested, QSettings* settings = nullptr);
};
