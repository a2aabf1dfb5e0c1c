#pragma once
// The Viewers page: preview plug-ins and the installation of plug-in archives, which may run while the user moves
// to other pages.

#include "settingsdialog/extensions/settingspluginpage.h"
#include "settingsdialog/install/plugininstalltypes.h"

#include "plugins/pluginpackagedeployer.h"

#include <QList>

class SettingsInstallTask;
class SettingsWndPluginsInstall;

class SettingsWndPlugins : public SettingsPluginPage {
    Q_OBJECT
public:
    explicit SettingsWndPlugins(QWidget* parent = nullptr);

    bool importLocalFile(const QString& path) { return importFile(path); }
    // Starts installing an archive for the page that asked; false for an empty path or while one runs.
    bool installArchive(const QString& path, PluginSettingsPage source);
    void selectPluginRow(const QString& id, const QString& name);
    bool isInstallBusy() const;
    void cancelInstallTasks();
    // The installation tasks page, made on first need; a catalog download goes through it (refused while busy).
    SettingsWndPluginsInstall* installTasks();
    bool installCatalogEntry(const PluginInstallRequest& request);
    // Packages the tasks page prepared and this page took over for the settings commit.
    QList<glim_plugin::PreparedPackage> preparedPackages() const { return m_prepared; }
    SettingsInstallTask* installTask() const { return m_task; }
    PluginSettingsPage lastArchiveSource() const { return m_archiveSource; }

signals:
    void sigTaskActiveChanged(bool active);

protected:
    void fill() override;

private:
    SettingsInstallTask* m_task = nullptr;
    SettingsWndPluginsInstall* m_installTasks = nullptr;
    QList<glim_plugin::PreparedPackage> m_prepared;
    PluginSettingsPage m_archiveSource = Viewers;
};
