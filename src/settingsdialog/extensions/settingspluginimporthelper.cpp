#include "settingsdialog/extensions/settingspluginimporthelper.h"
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

SettingsPluginImportOutcome
SettingsPluginImportHelper::prepareImport(const QString& manifestPath, std::optional<ExtensionCapability> required,
                                          ExtensionStateService* stateService, const QString& installDir,
                                          const QString& capabilityLabel, const std::function<bool()>& cancelRequested,
                                          QSettings* settings)
{
    if (!settings && SettingsHelper::instance())
        settings = SettingsHelper::instance()->mainStore();
    using S = SettingsPluginImportStatus;
    qCDebug(lcSettingsDlg) << "[SettingsPluginImportHelper] import preparation started: manifest=" << manifestPath;
    const QFileInfo file(manifestPath);
    if (file.fileName() != QLatin1String("plugin.json")) {
        qCWarning(lcSettingsDlg) << "[SettingsPluginImportHelper] import preparation failed: invalid manifest filename="
                                 << file.fileName();
        return SettingsPluginImportOutcome::failure(S::InvalidManifestName,
                                                    pluginTr("Invalid plugin manifest file: expected plugin.json"));
    }
    QStringList errors;
    const std::optional<ExtensionRecord> record = loadManifest(file.absoluteFilePath(), file.absolutePath(), &errors);
    if (!record) {
        const QString joined = errors.join(QLatin1Char('\n'));
        qCWarning(lcSettingsDlg) << "[SettingsPluginImportHelper] import preparation failed: parse error in manifest="
                                 << manifestPath << "detail=" << joined;
        return SettingsPluginImportOutcome::failure(
            S::ManifestParseFailed, joined.isEmpty() ? pluginTr("Failed to parse plugin manifest") : joined, joined);
    }
    const QString label = !capabilityLabel.isEmpty()
                              ? capabilityLabel
                              : extensionCapabilityName(required.value_or(ExtensionCapability::Preview));
    if (required && !record->capabilities.contains(*required))
        return SettingsPluginImportOutcome::failure(S::CapabilityMissing,
                                                    pluginTr("This plugin does not provide %1 capability.").arg(label));
    if (!record->appMinVersion.trimmed().isEmpty() &&
        QVersionNumber::compare(QVersionNumber::fromString(record->appMinVersion.trimmed()),
                                QVersionNumber::fromString(QStringLiteral("4.8.0"))) > 0)
        return SettingsPluginImportOutcome::failure(
            S::AppVersionTooOld, pluginTr("This plugin requires Glim %1 or higher.").arg(record->appMinVersion),
            record->appMinVersion);
    if (glim_plugin::isReservedPackageDirName(record->name) || glim_plugin::isReservedPackageDirName(record->id))
        return SettingsPluginImportOutcome::failure(
            S::ReservedName, pluginTr("Plugin name or ID '%1' conflicts with a reserved folder name.")
                                 .arg(glim_plugin::isReservedPackageDirName(record->name) ? record->name : record->id));
    if (!stateService)
        return SettingsPluginImportOutcome::failure(S::ServiceUnavailable,
                                                    pluginTr("Extension service is unavailable"));

    std::optional<ExtensionRegistryReference> existing;
    for (const ExtensionRegistryReference& ref : stateService->references()) {
        if (ref.id.compare(record->id, Qt::CaseInsensitive) == 0) {
            existing = ref;
            break;
        }
    }
    if (existing && existing->executionContract != ExecutionContract::CanonicalV1)
        return SettingsPluginImportOutcome::failure(
            S::IdConflict,
            pluginTr("%1 plugin ID conflicts with existing non-canonical action: %2").arg(label, record->id),
            record->id);

    SettingsPluginImportOutcome outcome;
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
    auto fail = [&outcome](S status, const QString& message, const QString& detail = {}) {
        outcome.status = status;
        outcome.message = message;
        outcome.detail = detail;
        return outcome;
    };
    auto warn = [&record](const char* what, const QString& text) {
        qCWarning(lcSettingsDlg).noquote()
            << "[SettingsPluginImportHelper] import preparation failed: id=" << record->id << what << text;
    };

    // Without an install folder the package would stay where it is, and the commit (which takes only packages of
    // the install folder) would refuse it later without a word.
    const QString root = installDir.trimmed();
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
    if (!settings) {
        const QString message = pluginTr("Extension service is unavailable");
        warn("error=", message);
        return fail(S::ServiceUnavailable, message);
    }
    PluginPackageStore store(settings);
    PluginPackageDeployer deployer(&store);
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
    std::optional<ExtensionRecord> staged = loadManifest(
        QDir(reference.packageRoot).filePath(reference.manifestRelativePath), reference.packageRoot, &stageErrors);
    QString stageError = stageErrors.join(QLatin1Char('\n'));
    if (staged) {
        staged->id = reference.id;
        if (stateService->stageCanonicalPackage(reference, *staged, &stageError)) {
            prepared.reference = reference;
            outcome.ok = true;
            outcome.extensionId = reference.id;
            outcome.package = prepared;
            qCDebug(lcSettingsDlg) << "[SettingsPluginImportHelper] import preparation finished: id=" << reference.id
                                   << "version=" << outcome.newVersion << "candidate=" << prepared.packagePath.directory
                                   << "outcome=" << int(outcome.replacement);
            return outcome;
        }
    }
    if (prepared.ownsDirectory) {
        QString cancelError;
        if (!store.cancelCandidate(prepared.packagePath, &cancelError) && !cancelError.isEmpty())
            stageError += QStringLiteral(" %1").arg(cancelError);
    }
    const QString kind = required == ExtensionCapability::Control    ? QStringLiteral("control")
                         : required == ExtensionCapability::Property ? QStringLiteral("property")
                                                                     : QStringLiteral("preview");
    qCWarning(lcSettingsDlg) << "[SettingsPluginImportHelper] import preparation failed: id=" << reference.id
                             << "stageError=" << stageError;
    return fail(S::StageFailed, pluginTr("Failed to stage %1 plugin: %2").arg(kind, stageError), stageError);
}
