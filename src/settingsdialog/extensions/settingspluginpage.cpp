#include "settingsdialog/extensions/settingspluginpage.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"

#include <QFileInfo>

SettingsPluginPage::SettingsPluginPage(PluginSettingsPage kind, QWidget* parent) : SettingsPage(parent), m_kind(kind) {}

SettingsPluginPage::~SettingsPluginPage() = default;

ExtensionCapability SettingsPluginPage::capability() const
{
    switch (m_kind) {
    case Controls:
        return ExtensionCapability::Control;
    case Properties:
        return ExtensionCapability::Property;
    default:
        return ExtensionCapability::Preview;
    }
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
    if (!m_problem)
        return true;
    if (issue) {
        *issue = *m_problem;
        issue->page = m_kind;
    }
    return false;
}

bool SettingsPluginPage::writeState()
{
    setPendingChanges(false);
    if (!m_writeError.isEmpty()) {
        setPendingChanges(true);
        emit sigShowInfoText(m_writeError, 10000);
        return false;
    }
    return true;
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
    if (path.isEmpty())
        return false;
    if (m_coordinator)
        return m_coordinator->importPlugin(path, m_kind);
    emit sigImportMessage(tr("Importing %1 is not available yet.").arg(QFileInfo(path).fileName()), 5000);
    return false;
}
