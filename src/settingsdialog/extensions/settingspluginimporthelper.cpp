#include "settingsdialog/extensions/settingspluginimporthelper.h"
#include "services/buildinfo.h"
#include "settings/settingshelper.h"
#include "settingsdialog/settingsdlglog.h"

#include "plugins/extensionstateservice.h"

#include "plugins/manifestloader.h"
#include "plugins/packagepaths.h"
#include "plugins/pluginpackagedeployer.h"
#include "plugins/pluginpackagestore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QVersionNumber>

namespace {

QString pluginTr(const char* text)
{
    return QCoreApplication::translate("Plugin", text);
}

std::optional<ExtensionRecord> loadManifest(const QString& manifestPath, const QString& packageRoot,
                                            QStringList* errors)
{
    ManifestLoadContext context;
    context.manifestPath = manifestPath;
    context.packageRoot = packageRoot;
    context.environment = QProcessEnvironment::systemEnvironment();
    ManifestLoadResult loaded = loadCanonicalManifest(context);
    if (errors)
        *errors = loaded.errors;
    return loaded.record;
}

} // namespace

QSettings* SettingsPluginImportHelper::storeFor(QSettings* settings)
{
    if (!settings)
        settings = SettingsHelper::instance()->mainStore();
    return settings;
}

SettingsPluginImportInputs SettingsPluginImportHelper::inputsFor(const QString& manifestPath,
                                                                 std::optional<ExtensionCapability> required,
                                                                 const ExtensionStateService* stateService,
                                                                 const QString& installDir,
                                                                 const QString& capabilityLabel, QSettings* settings)
{
    SettingsPluginImportInputs inputs;
    inputs.manifestPath = manifestPath;
    inputs.required = required;
    inputs.capabilityLabel = capabilityLabel;
    inputs.installDir = installDir;
    inputs.hasService = stateService;
    if (stateService)
        inputs.references = stateService->references();
    inputs.hasSettings = storeFor(settings);
    return inputs;
}

SettingsPluginImportOutcome
SettingsPluginImportHelper::prepareImport(const QString& manifestPath, std::optional<ExtensionCapability> required,
                                          ExtensionStateService* stateService, const QString& installDir,
                                          const QString& capabilityLabel, const std::function<bool()>& cancelRequested,
                                          QSettings* settings)
{
    settings = storeFor(settings);
    const SettingsPluginImportInputs inputs =
        inputsFor(manifestPath, required, stateService, installDir, capabilityLabel, settings);
    if (!settings) {
        PluginPackageDeployer none(nullptr);
        return stagePrepared(preparePackage(inputs, none, cancelRequested), stateService, settings);
    }
    PluginPackageStore store(settings);
    PluginPackageDeployer deployer(&store);
    return stagePrepared(preparePackage(inputs, deployer, cancelRequested), stateService, settings);
}

SettingsPluginImportPrepared SettingsPluginImportHelper::preparePackage(const SettingsPluginImportInputs& inputs,
                                                                        PluginPackageDeployer& deployer,
                                                                        const std::function<bool()>& cancelRequested)
{
    using S = SettingsPluginImportStatus;
    const QString& manifestPath = inputs.manifestPath;
    const std::optional<ExtensionCapability>& required = inputs.required;
    SettingsPluginImportPrepared result;
    auto refuse = [&result](const SettingsPluginImportOutcome& outcome) {
        result.outcome = outcome;
        return result;
    };
    qCDebug(lcSettingsDlg) << "[SettingsPluginImportHelper] import preparation started: manifest=" << manifestPath;
    const QFileInfo file(manifestPath);
    if (file.fileName() != QLatin1String("plugin.json")) {
        qCWarning(lcSettingsDlg) << "[SettingsPluginImportHelper] import preparation failed: invalid manifest filename="
                                 << file.fileName();
        return refuse(SettingsPluginImportOutcome::failure(
            S::InvalidManifestName, pluginTr("Invalid plugin manifest file: expected plugin.json")));
    }
    QStringList errors;
    const std::optional<ExtensionRecord> record = loadManifest(file.absoluteFilePath(), file.absolutePath(), &errors);
    if (!record) {
        const QString joined = errors.join(QLatin1Char('\n'));
        qCWarning(lcSettingsDlg) << "[SettingsPluginImportHelper] import preparation failed: parse error in manifest="
                                 << manifestPath << "detail=" << joined;
        return refuse(SettingsPluginImportOutcome::failure(
            S::ManifestParseFailed, joined.isEmpty() ? pluginTr("Failed to parse plugin manifest") : joined, joined));
    }
    const QString label = !inputs.capabilityLabel.isEmpty()
                              ? inputs.capabilityLabel
                              : extensionCapabilityName(required.value_or(ExtensionCapability::Preview));
    if (required && !record->capabilities.contains(*required))
        return refuse(SettingsPluginImportOutcome::failure(
            S::CapabilityMissing, pluginTr("This plugin does not provide %1 capability.").arg(label)));
    if (!record->appMinVersion.trimmed().isEmpty() &&
        QVersionNumber::compare(QVersionNumber::fromString(record->appMinVersion.trimmed()),
                                QVersionNumber::fromString(glim_core::buildinfo::version())) > 0)
        return refuse(SettingsPluginImportOutcome::failure(
            S::AppVersionTooOld, pluginTr("This plugin requires Glim %1 or higher.").arg(record->appMinVersion),
            record->appMinVersion));
    if (glim_plugin::isReservedPackageDirName(record->name) || glim_plugin::isReservedPackageDirName(record->id))
        return refuse(SettingsPluginImportOutcome::failure(
            S::ReservedName,
            pluginTr("Plugin name or ID '%1' conflicts with a reserved folder name.")
                .arg(glim_plugin::isReservedPackageDirName(record->name) ? record->name : record->id)));
    if (!inputs.hasService)
        return refuse(
            SettingsPluginImportOutcome::failure(S::ServiceUnavailable, pluginTr("Extension service is unavailable")));

    std::optional<ExtensionRegistryReference> existing;
    for (const ExtensionRegistryReference& ref : inputs.references) {
        if (ref.id.compare(record->id, Qt::CaseInsensitive) == 0) {
            existing = ref;
            break;
        }
    }
    if (existing && existing->executionContract != ExecutionContract::CanonicalV1)
        return refuse(SettingsPluginImportOutcome::failure(
            S::IdConflict,
            pluginTr("%1 plugin ID conflicts with existing non-canonical action: %2").arg(label, record->id),
            record->id));

    SettingsPluginImportOutcome& outcome = result.outcome;
    outcome.newVersion = record->version;
    if (existing) {
        const std::optional<ExtensionRecord> previous = loadManifest(
            QDir(existing->packageRoot).filePath(existing->manifestRelativePath), existing->packageRoot, nullptr);
        outcome.previousVersion = previous ? previous->version : QString();
        outcome.replacement = previous ? classifyReplacement(previous->version, record->version)
                                       : SettingsPluginImportOutcome::Replacement::VersionUnknown;
    }

    if (existing)
        qCDebug(lcSettingsDlg) << "[SettingsPluginImportHelper] package replacement: id=" << record->id
                               << "outcome=" << int(outcome.replacement) << "prevVersion=" << outcome.previousVersion
                               << "newVersion=" << outcome.newVersion << "prevDir=" << existing->packageRoot
                               << "newDir=" << file.absolutePath();
    // A refusal from here on keeps the replacement and versions found above.
    auto fail = [&result](S status, const QString& message, const QString& detail = {}) {
        result.outcome.status = status;
        result.outcome.message = message;
        result.outcome.detail = detail;
        return result;
    };
    auto warn = [&record](const char* what, const QString& text) {
        qCWarning(lcSettingsDlg).noquote()
            << "[SettingsPluginImportHelper] import preparation failed: id=" << record->id << what << text;
    };

    // Without an install folder the package would stay where it is, and the commit (which takes only packages of
    // the install folder) would refuse it later without a word.
    const QString root = inputs.installDir.trimmed();
    if (root.isEmpty()) {
        const QString message = pluginTr("No plugin install directory is set; choose one before adding plugins.");
        warn("error=", message);
        return fail(S::InstallFailed, message);
    }
    if (!QDir().mkpath(root) || !QFileInfo(root).isDir()) {
        const QString message = pluginTr("Install directory is unavailable: %1").arg(root);
        warn("error=", message);
        return fail(S::InstallFailed, message);
    }
    if (!inputs.hasSettings) {
        const QString message = pluginTr("Extension service is unavailable");
        warn("error=", message);
        return fail(S::ServiceUnavailable, message);
    }
    glim_plugin::PreparedPackage prepared;
    QString error;
    if (!deployer.prepare(file.absoluteFilePath(), root, cancelRequested, &prepared, &error)) {
        warn("deployError=", error);
        return fail(S::InstallFailed, pluginTr("Failed to deploy package: %1").arg(error), error);
    }

    ExtensionRegistryReference reference = prepared.reference;
    if (existing) {
        reference = *existing;
        reference.legacyPayload.reset();
        reference.userControlAction.reset();
        reference.packageRoot = prepared.reference.packageRoot;
        reference.manifestRelativePath = prepared.reference.manifestRelativePath;
        reference.displayName = record->name;
        reference.capabilityHints = record->capabilities;
    }
    QStringList stageErrors;
    result.record = loadManifest(QDir(reference.packageRoot).filePath(reference.manifestRelativePath),
                                 reference.packageRoot, &stageErrors);
    if (result.record)
        result.record->id = reference.id;
    result.loadError = stageErrors.join(QLatin1Char('\n'));
    result.reference = reference;
    result.required = required;
    outcome.package = prepared;
    result.toStage = true;
    return result;
}

SettingsPluginImportOutcome SettingsPluginImportHelper::stagePrepared(const SettingsPluginImportPrepared& prepared,
                                                                      ExtensionStateService* stateService,
                                                                      QSettings* settings)
{
    if (!prepared.toStage)
        return prepared.outcome;
    using S = SettingsPluginImportStatus;
    SettingsPluginImportOutcome outcome = prepared.outcome;
    const ExtensionRegistryReference& reference = prepared.reference;
    QString stageError = prepared.loadError;
    if (prepared.record && stateService &&
        stateService->stageCanonicalPackage(reference, *prepared.record, &stageError)) {
        outcome.package.reference = reference;
        outcome.ok = true;
        outcome.extensionId = reference.id;
        outcome.record = prepared.record;
        qCDebug(lcSettingsDlg) << "[SettingsPluginImportHelper] import preparation finished: id=" << reference.id
                               << "version=" << outcome.newVersion
                               << "candidate=" << outcome.package.packagePath.directory
                               << "outcome=" << int(outcome.replacement);
        return outcome;
    }
    settings = storeFor(settings);
    if (outcome.package.ownsDirectory && settings) {
        QString cancelError;
        if (!PluginPackageStore(settings).cancelCandidate(outcome.package.packagePath, &cancelError) &&
            !cancelError.isEmpty())
            stageError += QStringLiteral(" %1").arg(cancelError);
    }
    const QString kind = prepared.required == ExtensionCapability::Control    ? QStringLiteral("control")
                         : prepared.required == ExtensionCapability::Property ? QStringLiteral("property")
                                                                              : QStringLiteral("preview");
    qCWarning(lcSettingsDlg) << "[SettingsPluginImportHelper] import preparation failed: id=" << reference.id
                             << "stageError=" << stageError;
    outcome.package = glim_plugin::PreparedPackage();
    outcome.status = S::StageFailed;
    outcome.message = pluginTr("Failed to stage %1 plugin: %2").arg(kind, stageError);
    outcome.detail = stageError;
    return outcome;
}
