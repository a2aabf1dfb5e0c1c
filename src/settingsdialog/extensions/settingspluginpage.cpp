#include "settingsdialog/extensions/settingspluginpage.h"
#include "settingsdialog/extensions/pluginpagestatecheck.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"

#include "settingsdialog/extensions/pluginimportrunner.h"
#include "settingsdialog/extensions/settingspluginimporthelper.h"

#include "settings/plugininstalldir.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

SettingsPluginPage::SettingsPluginPage(PluginSettingsPage kind, QWidget* parent) : SettingsPage(parent), m_kind(kind) {}

SettingsPluginPage::~SettingsPluginPage() = default;

ExtensionCapability SettingsPluginPage::capability() const
{
    return SettingsExtensionCoordinator::capabilityOf(m_kind);
}

void SettingsPluginPage::setCoordinator(SettingsExtensionCoordinator* coordinator)
{
    m_coordinator = coordinator;
}

ExtensionSettingsDraft& SettingsPluginPage::draft()
{
    return m_coordinator ? m_coordinator->draft() : m_ownDraft;
}

void SettingsPluginPage::setServices(const QList<ExtensionRecord>* records, ExtensionStateService* service,
                                     const QList<ExtensionRegistryReference>* references)
{
    m_records = records;
    m_service = service;
    m_references = references;
}

void SettingsPluginPage::applyEnabled(const QString&, bool) {}

void SettingsPluginPage::applyExtensionsOverride(const QString&, const QStringList&) {}

void SettingsPluginPage::applyExtensionsReset(const QString&) {}

void SettingsPluginPage::applyReferenceDeleted(const QString&) {}

bool SettingsPluginPage::validate(SettingsValidationIssue* issue)
{
    const PluginPageStateCheck* check = PluginPageStateCheck::installed();
    const std::optional<SettingsValidationIssue> problem = check ? check->problem(*this) : std::nullopt;
    if (!problem)
        return true;
    if (issue) {
        *issue = *problem;
        issue->page = m_kind;
    }
    return false;
}

bool SettingsPluginPage::writeState()
{
    setPendingChanges(false);
    const PluginPageStateCheck* check = PluginPageStateCheck::installed();
    if (const QString refused = check ? check->writeError(*this) : QString(); !refused.isEmpty()) {
        setPendingChanges(true);
        emit sigShowInfoText(refused, 10000);
        return false;
    }
    if (m_coordinator || !m_service)
        return true;
    QString error;
    if (m_ownDraft.applyTo(m_service, &error))
        return true;
    setPendingChanges(true);
    emit sigShowInfoText(error, 10000);
    return false;
}

void SettingsPluginPage::commitSucceeded()
{
    if (!m_coordinator)
        m_ownDraft.clear();
}

void SettingsPluginPage::refreshCandidates() {}

void SettingsPluginPage::focusIssue(const SettingsValidationIssue& issue)
{
    m_focusedId = issue.extensionId;
}

bool SettingsPluginPage::importFile(const QString& path)
{
    return beginImport(path);
}

QString SettingsPluginPage::importInstallDir() const
{
    return pluginInstallDir();
}

bool SettingsPluginPage::beginImport(const QString& path)
{
    if (path.isEmpty() || m_importing)
        return false;
    if (!m_importRunner)
        m_importRunner = new PluginImportRunner(this);
    m_importing = true;
    emit sigImportingChanged(true);
    m_importRunner->probe(path, [this](const PluginFileProbe& probe) { importProbed(probe); });
    return true;
}

void SettingsPluginPage::endImport(bool ok)
{
    if (!m_importing)
        return;
    m_importing = false;
    emit sigImportingChanged(isImporting());
    emit sigImportFinished(ok);
}

void SettingsPluginPage::stageFolderRemoval(const QString& installDir, std::function<QString()> findFolder,
                                            std::function<bool()> stillRemoved)
{
    if (installDir.isEmpty() || !findFolder)
        return;
    ++m_folderChecks;
    emit sigImportingChanged(true);
    auto* watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, installDir, stillRemoved] {
        watcher->deleteLater();
        --m_folderChecks;
        const QString folder = watcher->result();
        if (!folder.isEmpty() && (!stillRemoved || stillRemoved()))
            draft().addPackageDeletion(glim_plugin::PackagePath::withFields(installDir, folder));
        emit sigImportingChanged(isImporting());
    });
    watcher->setFuture(QtConcurrent::run(std::move(findFolder)));
}

void SettingsPluginPage::importProbed(const PluginFileProbe& probe)
{
    if (m_coordinator)
        if (const std::optional<bool> routed = m_coordinator->prepareImport(probe, m_kind)) {
            endImport(*routed);
            return;
        }
    importCanonical(probe);
}

void SettingsPluginPage::importCanonical(const PluginFileProbe& probe)
{
    if (m_coordinator) {
        const QPointer<SettingsPluginPage> self(this);
        if (!m_coordinator->importProbed(probe, m_kind, [self](bool ok) {
                if (self)
                    self->endImport(ok);
            }))
            endImport(false);
        return;
    }
    // Unbound: the page prepares the candidate itself and announces it.
    m_importRunner->prepare(probe.path, capability(), m_service, importInstallDir(),
                            extensionCapabilityName(capability()), importSettings(),
                            [this](const SettingsPluginImportOutcome& outcome) {
                                if (!outcome.ok) {
                                    if (!outcome.message.isEmpty())
                                        emit sigImportMessage(outcome.message, 10000);
                                    endImport(false);
                                    return;
                                }
                                importPrepared(outcome);
                                endImport(true);
                            });
}

ExtensionRecordLookup SettingsPluginPage::preparedLookup() const
{
    QPointer<SettingsExtensionCoordinator> coordinator = m_coordinator;
    return [coordinator](const QString& key) -> std::optional<ExtensionRecord> {
        if (!coordinator || key.isEmpty())
            return std::nullopt;
        return coordinator->preparedManifest(key);
    };
}

void SettingsPluginPage::announceExtensionsStaged(const QString& id, const OverrideStageResult& result)
{
    if (result.extensionsChanged)
        emit sigExtensionsOverrideChanged(id, result.extensions);
    else if (result.extensionsReset)
        emit sigExtensionsOverrideReset(id);
}

void SettingsPluginPage::importPrepared(const SettingsPluginImportOutcome& outcome)
{
    // The new plug-in's folder must survive the commit: take it out of the folders to delete, should an earlier
    // deletion have put it there.
    draft().clearPendingDeletion(outcome.extensionId);
    draft().removePackageDeletion(outcome.package.packagePath);
    emit sigPrepared(outcome.package);
    showPrepared(outcome.extensionId);
    emit sigImportMessage(QString(), 0);
}

void SettingsPluginPage::showPrepared(const QString& id)
{
    refreshCandidates();
    locate(id);
}
