#pragma once
// The plug-in side of the settings dialog: binds the three plug-in pages to one shared draft, checks their entries
// before a commit, and commits the draft and the prepared package candidates in four stages (stage the candidates,
// the page writes, formulate the registry, one journalled store write of "Plugins/registry",
// "Plugins/package_candidates" and "Plugins/pending_deletions"). A failure at any stage restores the staging and
// leaves the three keys, the draft and the candidates as they were.

#include "settingsdialog/extensions/extensionsettingsdraft.h"
#include "settingsdialog/extensions/extensionstagingtarget.h"
#include "settingsdialog/settingsvalidationissue.h"

#include "plugins/pluginpackagedeployer.h"
#include "plugins/pluginpackagestore.h"

#include <memory>

#include <QList>
#include <QObject>
#include <QPointer>

class ExtensionStateService;
class QSettings;
class SettingsPluginPage;
class SettingsWndPlugins;
class SettingsWndPluginsControl;
class SettingsWndPluginsProperty;
struct ExtensionRegistryReference;
struct ExtensionSourceRefreshResult;

class SettingsExtensionCoordinator : public QObject {
    Q_OBJECT
public:
    explicit SettingsExtensionCoordinator(QObject* parent = nullptr);
    ~SettingsExtensionCoordinator() override;

    void setServices(const ExtensionSourceRefreshResult* snapshot, ExtensionStateService* service,
                     const QList<ExtensionRegistryReference>* retained);
    ExtensionStateService* service() const { return m_service; }
    const ExtensionSourceRefreshResult* snapshot() const { return m_snapshot; }

    bool isInstallBusy() const;
    void cancelInstallTasks();
    bool cancelPreparedPackages(QString* error);
    QList<glim_plugin::PackagePath> cancelledPackagePaths() const { return m_cancelled; }
    bool checkConflicts(SettingsValidationIssue& issue);
    bool commit();
    bool hasPageChanges() const;
    bool needsRuntimeReload() const { return m_runtimeReload; }
    // Puts the staging back to its state before the commit and stages the candidates again.
    void restoreSession();
    // Why the last commit failed (empty after a success), for the dialog to show.
    QString lastCommitError() const { return m_lastError; }
    QString lastCommitStage() const { return m_lastStage; }

    // Imports a "plugin.json" as a prepared candidate; a refusal is sent as an import message.
    bool importPlugin(const QString& manifestPath, PluginSettingsPage page);

    ExtensionSettingsDraft& draft() { return m_draft; }
    const QList<glim_plugin::PreparedPackage>& candidates() const { return m_candidates; }
    // Replaces a candidate with the same id, else appends; staged at once when staging is open.
    void addCandidate(const glim_plugin::PreparedPackage& package);
    // The staging the commit goes through; without one set, staging over the main store's registry.
    void setStagingTarget(ExtensionStagingTarget* target) { m_externalStaging = target; }
    // The settings store the commit writes; without one set, the settings service's main store.
    void setSettingsStore(QSettings* settings) { m_settings = settings; }
    bool pagesDirty() const { return m_pagesDirty; }

    void bindViewersPage(SettingsWndPlugins* page);
    void bindControlsPage(SettingsWndPluginsControl* page);
    void bindPropertiesPage(SettingsWndPluginsProperty* page);

signals:
    void sigShowInfoText(const QString& message, ushort durationMs);
    void sigImportMessage(const QString& text, ushort durationMs);
    void sigImportRequested(const QString& path, PluginSettingsPage page, bool& accepted);
    void sigArchiveImportRequested(const QString& path, PluginSettingsPage source, bool& accepted);
    void sigShowImportedPackage(PluginSettingsPage page, const QString& id);

private:
    QList<SettingsPluginPage*> pages() const;
    void bind(SettingsPluginPage* page);
    QSettings* settingsStore() const;
    ExtensionStagingTarget* staging();
    bool stageCandidates(QString* error);
    bool rollBack(const char* stage, const QString& error);
    void setPagesDirty(bool dirty) { m_pagesDirty = dirty; }

    const ExtensionSourceRefreshResult* m_snapshot = nullptr;
    ExtensionStateService* m_service = nullptr;
    const QList<ExtensionRegistryReference>* m_retained = nullptr;
    QPointer<SettingsWndPlugins> m_viewers;
    QPointer<SettingsWndPluginsControl> m_controls;
    QPointer<SettingsWndPluginsProperty> m_properties;
    QList<glim_plugin::PackagePath> m_cancelled;
    bool m_runtimeReload = true;
    bool m_pagesDirty = false;
    ExtensionSettingsDraft m_draft;
    QList<glim_plugin::PreparedPackage> m_candidates;
    ExtensionStagingTarget* m_externalStaging = nullptr;
    std::unique_ptr<ExtensionStagingTarget> m_ownStaging;
    QSettings* m_settings = nullptr;
    QString m_lastError;
    QString m_lastStage;
};
