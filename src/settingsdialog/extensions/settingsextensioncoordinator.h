#pragma once
// The plug-in side of the settings dialog: binds the three plug-in pages, checks their entries before a commit,
// runs the commit (the pages write their extension state) and knows whether an installation is running. Staging in
// the extension state service comes with the plug-in draft's own work; until then a commit writes through the pages.

#include "settingsdialog/settingsvalidationissue.h"

#include "plugins/pluginpackagestore.h"

#include <QList>
#include <QObject>
#include <QPointer>

class ExtensionStateService;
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
    bool checkConflicts(SettingsValidationIssue& issue) const;
    bool commit();
    bool hasPageChanges() const;
    bool needsRuntimeReload() const { return m_runtimeReload; }
    void restoreSession() {}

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

    const ExtensionSourceRefreshResult* m_snapshot = nullptr;
    ExtensionStateService* m_service = nullptr;
    const QList<ExtensionRegistryReference>* m_retained = nullptr;
    QPointer<SettingsWndPlugins> m_viewers;
    QPointer<SettingsWndPluginsControl> m_controls;
    QPointer<SettingsWndPluginsProperty> m_properties;
    QList<glim_plugin::PackagePath> m_cancelled;
    bool m_runtimeReload = true;
};
