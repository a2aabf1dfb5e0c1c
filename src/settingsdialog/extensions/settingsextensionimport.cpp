// The coordinator's candidates and its import route: where an added file goes, a manifest imported as a prepared
// candidate, and the candidate list itself (replacement, manifests, cancellation).
#include "settingsdialog/extensions/effectivepreviewrecords.h"
#include "settingsdialog/extensions/pluginimportrunner.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/extensions/settingspluginimporthelper.h"
#include "settingsdialog/extensions/settingspluginpage.h"
#include "settingsdialog/install/plugininstallertask.h"
#include "settingsdialog/settingsdlglog.h"

#include "plugins/extensionstateservice.h"
#include "settings/plugininstalldir.h"

#include <QFutureWatcher>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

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

namespace {

ReferencedManifest& manifestReader()
{
    static ReferencedManifest reader;
    return reader;
}

} // namespace

void SettingsExtensionCoordinator::setManifestReader(ReferencedManifest reader)
{
    manifestReader() = std::move(reader);
}

QString SettingsExtensionCoordinator::manifestKey(const ExtensionRegistryReference& ref)
{
    return ref.packageRoot + QLatin1Char('\n') + ref.manifestRelativePath;
}

std::optional<ExtensionRecord> SettingsExtensionCoordinator::preparedManifest(const QString& id) const
{
    if (id.isEmpty())
        return std::nullopt;
    for (const glim_plugin::PreparedPackage& candidate : m_candidates) {
        const ExtensionRegistryReference& ref = candidate.reference;
        if (ref.id.compare(id, Qt::CaseInsensitive) != 0)
            continue;
        if (const auto kept = m_candidateManifests.constFind(ref.id.toLower()); kept != m_candidateManifests.cend())
            return *kept;
        if (const auto loaded = m_loadedManifests.constFind(manifestKey(ref)); loaded != m_loadedManifests.cend())
            if (*loaded)
                return *loaded;
    }
    return std::nullopt;
}

std::optional<ExtensionRecord> SettingsExtensionCoordinator::manifestOf(const ExtensionRegistryReference& ref) const
{
    for (const glim_plugin::PreparedPackage& candidate : m_candidates)
        if (candidate.reference.id.compare(ref.id, Qt::CaseInsensitive) == 0 &&
            manifestKey(candidate.reference) == manifestKey(ref))
            return preparedManifest(ref.id);
    return m_loadedManifests.value(manifestKey(ref));
}

bool SettingsExtensionCoordinator::prepareCheck()
{
    QList<ExtensionRegistryReference> missing;
    for (const ExtensionRegistryReference& ref :
         referencesWithManifests(m_service, m_references, m_candidates, m_draft)) {
        const QString key = manifestKey(ref);
        const bool kept = std::any_of(m_candidates.cbegin(), m_candidates.cend(), [&](const auto& c) {
            return manifestKey(c.reference) == key && m_candidateManifests.contains(c.reference.id.toLower());
        });
        if (!kept && !m_loadedManifests.contains(key) && !m_manifestTickets.contains(key))
            missing << ref;
    }
    if (!missing.isEmpty())
        loadManifests(missing);
    return !isLoadingManifests();
}

void SettingsExtensionCoordinator::loadManifests(const QList<ExtensionRegistryReference>& refs)
{
    const quint64 ticket = ++m_lastTicket;
    QStringList keys;
    for (const ExtensionRegistryReference& ref : refs) {
        keys << manifestKey(ref);
        m_manifestTickets.insert(keys.last(), ticket);
    }
    if (m_manifestLoads++ == 0)
        emit sigManifestsLoading(true);
    using Loaded = QList<std::optional<ExtensionRecord>>;
    auto* watcher = new QFutureWatcher<Loaded>(this);
    connect(watcher, &QFutureWatcher<Loaded>::finished, this, [this, watcher, keys, ticket] {
        watcher->deleteLater();
        const Loaded loaded = watcher->result();
        bool candidates = false;
        for (qsizetype i = 0; i < keys.size() && i < loaded.size(); ++i) {
            // A newer request for the same manifest, or a cancel, has replaced this answer.
            if (m_manifestTickets.value(keys.at(i)) != ticket)
                continue;
            m_manifestTickets.remove(keys.at(i));
            m_loadedManifests.insert(keys.at(i), loaded.at(i));
            candidates = candidates || std::any_of(m_candidates.cbegin(), m_candidates.cend(), [&](const auto& c) {
                             return manifestKey(c.reference) == keys.at(i);
                         });
        }
        if (candidates)
            for (SettingsPluginPage* page : pages())
                page->refreshCandidates();
        if (--m_manifestLoads == 0)
            emit sigManifestsLoading(false);
    });
    const ReferencedManifest reader = manifestReader() ? manifestReader() : ReferencedManifest(loadReferencedManifest);
    watcher->setFuture(QtConcurrent::run([refs, reader] {
        Loaded loaded;
        for (const ExtensionRegistryReference& ref : refs)
            loaded << reader(ref);
        return loaded;
    }));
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
    if (manifest) {
        m_candidateManifests.insert(package.reference.id.toLower(), *manifest);
    } else if (adopted.reference.executionContract == ExecutionContract::CanonicalV1) {
        // Read again for this adoption: the package at that path may not be the one read before.
        m_loadedManifests.remove(manifestKey(adopted.reference));
        loadManifests({adopted.reference});
    }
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

bool SettingsExtensionCoordinator::stageCandidate(const glim_plugin::PreparedPackage& candidate, const QString& missing,
                                                  QString* error)
{
    const ExtensionRegistryReference& ref = candidate.reference;
    if (ref.executionContract == ExecutionContract::Legacy)
        return m_service->stageLegacyReference(ref, error);
    // The manifest kept with the candidate (read when it was imported, on a worker).
    const std::optional<ExtensionRecord> record = preparedManifest(ref.id);
    if (!record) {
        if (error)
            *error = missing;
        return false;
    }
    return m_service->stageCanonicalPackage(ref, *record, error);
}

bool SettingsExtensionCoordinator::stageCandidates(QString* error)
{
    if (!m_service)
        return m_candidates.isEmpty();
    m_service->beginStaging();
    for (const glim_plugin::PreparedPackage& candidate : std::as_const(m_candidates)) {
        if (!stageCandidate(candidate,
                            QStringLiteral("Prepared package is unavailable: %1").arg(candidate.reference.id), error))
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
    // Loads still running answer nobody now.
    m_manifestTickets.clear();
    m_loadedManifests.clear();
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
    // Folders this dialog deployed are cancelled in the journal now and removed on a worker through the journalled
    // clean-up of their candidate records, so that the dialog closes without waiting for the disk; folders taken
    // where they were need nothing. A removal that fails or is stopped stays journalled for the next start.
    for (const glim_plugin::PreparedPackage& candidate : std::as_const(m_candidates)) {
        if (!candidate.ownsDirectory)
            continue;
        PluginPackageStore store(settings);
        if (!PluginInstallerTask::cancelCandidateIn(store, candidate.packagePath.root, candidate.packagePath, error))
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
    const QString installDir = pluginInstallDir(settings);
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
