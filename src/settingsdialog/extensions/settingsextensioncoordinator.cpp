#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/controls/settingswndpluginscontrol.h"
#include "settingsdialog/properties/settingswndpluginsproperty.h"
#include "settingsdialog/viewers/settingswndplugins.h"

#include <QSettings>

SettingsExtensionCoordinator::SettingsExtensionCoordinator(QObject* parent) : QObject(parent) {}

SettingsExtensionCoordinator::~SettingsExtensionCoordinator() = default;

void SettingsExtensionCoordinator::setServices(const ExtensionSourceRefreshResult* snapshot,
                                               ExtensionStateService* service,
                                               const QList<ExtensionRegistryReference>* retained)
{
    m_snapshot = snapshot;
    m_service = service;
    m_retained = retained;
}

QList<SettingsPluginPage*> SettingsExtensionCoordinator::pages() const
{
    QList<SettingsPluginPage*> list;
    for (SettingsPluginPage* p : std::initializer_list<SettingsPluginPage*>{m_viewers, m_controls, m_properties})
        if (p)
            list << p;
    return list;
}

bool SettingsExtensionCoordinator::isInstallBusy() const
{
    return m_viewers && m_viewers->isInstallBusy();
}

void SettingsExtensionCoordinator::cancelInstallTasks()
{
    if (m_viewers)
        m_viewers->cancelInstallTasks();
}

bool SettingsExtensionCoordinator::cancelPreparedPackages(QString* error)
{
    if (error)
        error->clear();
    if (ExtensionStagingTarget* target = staging())
        target->discardStaging();
    QSettings* settings = settingsStore();
    if (!settings)
        return m_candidates.isEmpty();
    // Folders this dialog deployed go with their candidate records; folders taken where they were stay.
    PluginPackageStore store(settings);
    QStringList failures;
    for (const glim_plugin::PreparedPackage& candidate : std::as_const(m_candidates)) {
        if (!candidate.ownsDirectory)
            continue;
        QString message;
        if (store.cancelCandidate(candidate.packagePath, &message))
            m_cancelled.append(candidate.packagePath);
        else
            failures << message;
    }
    m_candidates.clear();
    if (error)
        *error = failures.join(QLatin1Char('\n'));
    return failures.isEmpty();
}

bool SettingsExtensionCoordinator::checkConflicts(SettingsValidationIssue& issue)
{
    for (SettingsPluginPage* p : pages())
        if (!p->checkEntries(issue))
            return false;
    // Formats typed for a stored custom action but not confirmed are checked together with that action.
    if (ExtensionStagingTarget* target = staging()) {
        for (const ExtensionRegistryReference& ref : target->stagedRegistryItems()) {
            if (ref.userControlAction &&
                !m_draft.overrides().pendingInput(ref.id, ExtensionCapability::Control).trimmed().isEmpty() &&
                !m_draft.userControlActions().contains(ref.id))
                m_draft.userControlActions().insert(ref.id, *ref.userControlAction);
        }
    }
    return m_draft.validateCustomActions(&issue);
}

bool SettingsExtensionCoordinator::hasPageChanges() const
{
    if (m_pagesDirty)
        return true;
    for (SettingsPluginPage* p : pages())
        if (p->lastWriteFailed())
            return true;
    return false;
}

void SettingsExtensionCoordinator::bind(SettingsPluginPage* page)
{
    page->setCoordinator(this);
}

void SettingsExtensionCoordinator::bindViewersPage(SettingsWndPlugins* page)
{
    if (!page || page == m_viewers)
        return;
    m_viewers = page;
    bind(page);
}

void SettingsExtensionCoordinator::bindControlsPage(SettingsWndPluginsControl* page)
{
    if (!page || page == m_controls)
        return;
    m_controls = page;
    bind(page);
}

void SettingsExtensionCoordinator::bindPropertiesPage(SettingsWndPluginsProperty* page)
{
    if (!page || page == m_properties)
        return;
    m_properties = page;
    bind(page);
}
