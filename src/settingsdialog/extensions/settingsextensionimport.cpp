// The coordinator's candidates and its import route: where an added file goes, a manifest imported as a prepared
// candidate, and the candidate list itself (replacement, manifests, cancellation).
#include "settingsdialog/extensions/pluginimportrunner.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/extensions/settingspluginimporthelper.h"
#include "settingsdialog/extensions/settingspluginpage.h"
#include "settingsdialog/settingsdlglog.h"

#include "plugins/extensionstateservice.h"
#include "plugins/manifestloader.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSettings>

namespace {

std::optional<ExtensionRecord> loadManifestAt(const QString& manifestPath, const QString& packageRoot)
{
    ManifestLoadContext context;
    context.manifestPath = manifestPath;
    context.packageRoot = packageRoot;
    context.environment = QProcessEnvironment::systemEnvironment();
    return loadCanonicalManifest(context).record;
}

} // namespace

ExtensionCapability SettingsExtensionCoordinator::capabilityOf(PluginSettingsPage page)
{
    switch (page) {
    case Controls:
        return ExtensionCapability::Control;
    case Properties:
        return ExtensionCapability::Property;
    default:
        return ExtensionCapability::Preview;
    }
}

PluginSettingsPage SettingsExtensionCoordinator::pageForCapabilities(const QSet<ExtensionCapability>& capabilities,
                                                                     PluginSettingsPage page)
{
    if (capabilities.contains(capabilityOf(page)))
        return page;
    for (PluginSettingsPage p : {Viewers, Controls, Properties})
        if (capabilities.contains(capabilityOf(p)))
            return p;
    return page;
}

std::optional<ExtensionRecord> SettingsExtensionCoordinator::preparedManifest(const QString& id) const
{
    if (id.isEmpty())
        return std::nullopt;
    for (const glim_plugin::PreparedPackage& candidate : m_candidates) {
        const ExtensionRegistryReference& ref = candidate.reference;
        if (ref.id.compare(id, Qt::CaseInsensitive) != 0)
            continue;
        if (const auto cached = m_candidateManifests.constFind(ref.id.toLower()); cached != m_candidateManifests.cend())
            return *cached;
        if (std::optional<ExtensionRecord> record =
                loadManifestAt(QDir(ref.packageRoot).filePath(ref.manifestRelativePath), ref.packageRoot))
            return record;
    }
    return std::nullopt;
}

std::optional<ExtensionRecord> SettingsExtensionCoordinator::recordFor(const QString& id) const
{
    if (std::optional<ExtensionRecord> prepared = preparedManifest(id))
        return prepared;
    if (m_records)
        return findRecordIn(m_records, id);
    return m_service ? m_service->currentSnapshot()->findExtensionRecord(id) : std::nullopt;
}

void SettingsExtensionCoordinator::adoptPreparedPackage(const glim_plugin::PreparedPackage& package,
                                                        const std::optional<ExtensionRecord>& manifest)
{
    m_draft.clearPendingDeletion(package.reference.id);
    m_draft.removePackageDeletion(package.packagePath);
    glim_plugin::PreparedPackage adopted = package;
    QSettings* settings = settingsStore();
    for (qsizetype i = 0; i < m_candidates.size();) {
        const glim_plugin::PreparedPackage& match = m_candidates.at(i);
        const bool samePath = match.packagePath == package.packagePath;
        if (!samePath && match.reference.id.compare(package.reference.id, Qt::CaseInsensitive) != 0) {
            ++i;
            continue;
        }
        if (samePath) {
            adopted.ownsDirectory = adopted.ownsDirectory || match.ownsDirectory;
        } else if (match.ownsDirectory && settings) {
            QString error;
            if (!PluginPackageStore(settings).cancelCandidate(match.packagePath, &error))
                qCWarning(lcSettingsDlg) << "[SettingsExtensionCoordinator] replaced candidate cleanup deferred:"
                                         << match.packagePath.directory << error;
        }
        m_candidateManifests.remove(match.reference.id.toLower());
        m_candidates.removeAt(i);
    }
    m_candidates.append(adopted);
    if (manifest)
        m_candidateManifests.insert(package.reference.id.toLower(), *manifest);
    for (SettingsPluginPage* page : pages())
        page->refreshCandidates();
}

std::optional<bool> SettingsExtensionCoordinator::prepareImport(const PluginFileProbe& probe, PluginSettingsPage page)
{
    if (probe.archive) {
        bool accepted = false;
        emit sigArchiveImportRequested(probe.path, page, accepted);
        return accepted;
    }
    PluginSettingsPage target = page;
    if (probe.canonical)
        target = pageForCapabilities(probe.canonical->capabilities, page);
    else if (probe.jsonObject && !probe.schemaVersion)
        target = Viewers; // a manifest of the older form (no "schema_version") belongs to the Viewers page
    if (target == page)
        return std::nullopt;
    bool accepted = false;
    emit sigImportRequested(probe.path, target, accepted);
    return accepted;
}

void SettingsExtensionCoordinator::finishImport(const glim_plugin::PreparedPackage& package, PluginSettingsPage page,
                                                const std::optional<ExtensionRecord>& manifest)
{
    adoptPreparedPackage(package, manifest);
    emit sigImportMessage(QString(), 0);
    emit sigShowImportedPackage(pageForCapabilities(package.reference.capabilityHints, page), package.reference.id);
}

bool SettingsExtensionCoordinator::stageCandidates(QString* error)
{
    if (!m_service)
        return m_candidates.isEmpty();
    m_service->beginStaging();
    for (const glim_plugin::PreparedPackage& candidate : std::as_const(m_candidates)) {
        const ExtensionRegistryReference& ref = candidate.reference;
        if (ref.executionContract == ExecutionContract::Legacy) {
            if (!m_service->stageLegacyReference(ref, error))
                return false;
            continue;
        }
        const std::optional<ExtensionRecord> record = preparedManifest(ref.id);
        if (!record) {
            if (error)
                *error = QStringLiteral("Prepared package is unavailable: %1").arg(ref.id);
            return false;
        }
        if (!m_service->stageCanonicalPackage(ref, *record, error))
            return false;
    }
    return true;
}

void SettingsExtensionCoordinator::restoreSession()
{
    if (!m_service)
        return;
    m_service->rollbackStaging();
    QString error;
    if (!stageCandidates(&error))
        qCWarning(lcSettingsDlg) << "[SettingsExtensionCoordinator] session restoration deferred:" << error;
}

bool SettingsExtensionCoordinator::cancelPreparedPackages(QString* error)
{
    if (m_service)
        m_service->rollbackStaging();
    if (error)
        error->clear();
    if (m_candidates.isEmpty())
        return true;
    qCDebug(lcSettingsDlg) << "[SettingsExtensionCoordinator] cancelling prepared packages: count="
                           << m_candidates.size();
    QSettings* settings = settingsStore();
    const bool owned = std::any_of(m_candidates.cbegin(), m_candidates.cend(),
                                   [](const glim_plugin::PreparedPackage& p) { return p.ownsDirectory; });
    // Only a deployed folder needs the package store; without one the candidates just go.
    if (!settings && owned) {
        if (error)
            *error = QStringLiteral("Plugin package settings are unavailable.");
        return false;
    }
    // Folders this dialog deployed go to the package cleaner with their candidate records; folders taken where
    // they were need nothing.
    for (const glim_plugin::PreparedPackage& candidate : std::as_const(m_candidates)) {
        if (!candidate.ownsDirectory)
            continue;
        if (!PluginPackageStore(settings).cancelCandidate(candidate.packagePath, error))
            return false;
        m_cancelled.append(candidate.packagePath);
    }
    m_candidates.clear();
    return true;
}

PluginImportRunner* SettingsExtensionCoordinator::importRunner(PluginSettingsPage page)
{
    const int slot = page == Controls ? 1 : page == Properties ? 2 : 0;
    if (!m_importRunners[slot])
        m_importRunners[slot] = new PluginImportRunner(this);
    return m_importRunners[slot];
}

bool SettingsExtensionCoordinator::isImporting(PluginSettingsPage page) const
{
    const int slot = page == Controls ? 1 : page == Properties ? 2 : 0;
    return m_importRunners[slot] && m_importRunners[slot]->isBusy();
}

bool SettingsExtensionCoordinator::importPlugin(const QString& manifestPath, PluginSettingsPage page)
{
    if (manifestPath.isEmpty() || isImporting(page))
        return false;
    importRunner(page)->probe(manifestPath, [this, page](const PluginFileProbe& probe) {
        if (!importProbed(probe, page))
            emit sigImportFinished(page, false);
    });
    return true;
}

bool SettingsExtensionCoordinator::importProbed(const PluginFileProbe& probe, PluginSettingsPage page,
                                                const std::function<void(bool)>& done)
{
    auto answer = [this, page, done](bool ok) {
        if (done)
            done(ok);
        emit sigImportFinished(page, ok);
    };
    if (isImporting(page))
        return false;
    if (const std::optional<bool> routed = prepareImport(probe, page)) {
        answer(*routed);
        return true;
    }
    QString error;
    if (!stageCandidates(&error)) {
        emit sigImportMessage(error, 10000);
        answer(false);
        return true;
    }
    QSettings* settings = settingsStore();
    const QString installDir =
        settings ? settings->value(QStringLiteral("Plugins/install_dir")).toString().trimmed() : QString();
    const ExtensionCapability required = capabilityOf(page);
    importRunner(page)->prepare(probe.path, required, m_service, installDir, extensionCapabilityName(required),
                                settings, [this, page, answer](const SettingsPluginImportOutcome& outcome) {
                                    if (outcome.ok) {
                                        finishImport(outcome.package, page, outcome.record);
                                        answer(true);
                                        return;
                                    }
                                    qCWarning(lcSettingsDlg)
                                        << "[SettingsExtensionCoordinator] import refused:" << int(outcome.status)
                                        << outcome.message;
                                    if (!outcome.message.isEmpty())
                                        emit sigImportMessage(outcome.message, 10000);
                                    answer(false);
                                });
    return true;
}
