#pragma once
// Prepares the import of a "plugin.json": checks the manifest, copies the package into the install folder as a
// journalled candidate, and stages its registry reference. Every refusal is returned in the outcome.

#include "settingsdialog/extensions/settingspluginimportoutcome.h"

#include "plugins/extensionregistryreference.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class ExtensionStateService;
class PluginPackageDeployer;
class QSettings;

// What the checks and the copy need of the service and the store, taken on the thread that owns them.
struct SettingsPluginImportInputs {
    QString manifestPath;
    std::optional<ExtensionCapability> required;
    QString capabilityLabel;
    QString installDir;
    bool hasService = false;
    QList<ExtensionRegistryReference> references;
    bool hasSettings = false;
};

// The package placed and its manifest loaded through the reference to stage; a refusal when !toStage.
struct SettingsPluginImportPrepared {
    SettingsPluginImportOutcome outcome;
    bool toStage = false;
    ExtensionRegistryReference reference;
    std::optional<ExtensionRecord> record;
    QString loadError;
    std::optional<ExtensionCapability> required;
};

class SettingsPluginImportHelper {
public:
    // installDir is pluginInstallDir(); an empty one is refused at once (the package would stay
    // where it is and no commit could take it). cancelRequested is asked while the package is copied. settings is
    // the store the package store journals in; without one, the settings service's main store.
    static SettingsPluginImportOutcome
    prepareImport(const QString& manifestPath, std::optional<ExtensionCapability> required,
                  ExtensionStateService* stateService, const QString& installDir, const QString& capabilityLabel,
                  const std::function<bool()>& cancelRequested, QSettings* settings = nullptr);

    // The inputs of a preparation: the service's references and whether a store exists (settings null: the
    // settings service's main store).
    static SettingsPluginImportInputs inputsFor(const QString& manifestPath,
                                                std::optional<ExtensionCapability> required,
                                                const ExtensionStateService* stateService, const QString& installDir,
                                                const QString& capabilityLabel, QSettings* settings);
    // Every check, the placement through the deployer and the manifest loads; touches no service or store itself
    // (the deployer's journal does), so it may run on a worker.
    static SettingsPluginImportPrepared preparePackage(const SettingsPluginImportInputs& inputs,
                                                       PluginPackageDeployer& deployer,
                                                       const std::function<bool()>& cancelRequested);
    // Stages the prepared reference in the service; on a refusal the copied package is cancelled in the store.
    static SettingsPluginImportOutcome stagePrepared(const SettingsPluginImportPrepared& prepared,
                                                     ExtensionStateService* stateService, QSettings* settings);
    // The store a preparation journals in: the given one, else the settings service's main store.
    static QSettings* storeFor(QSettings* settings);
};
