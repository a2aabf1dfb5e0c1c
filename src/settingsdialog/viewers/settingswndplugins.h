#pragma once
// The Viewers page: preview plug-ins and the installation of plug-in archives, which may run while the user moves
// to other pages.

#include "settingsdialog/extensions/settingspluginpage.h"

class SettingsInstallTask;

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
    SettingsInstallTask* installTask() const { return m_task; }
    PluginSettingsPage lastArchiveSource() const { return m_archiveSource; }

signals:
    void sigTaskActiveChanged(bool active);

protected:
    void fill() override;

private:
    SettingsInstallTask* m_task = nullptr;
    PluginSettingsPage m_archiveSource = Viewers;
};
