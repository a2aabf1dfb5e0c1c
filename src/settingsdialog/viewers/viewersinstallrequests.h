#pragma once
// The Viewers page's installations: the installation tasks page made at first use, a catalog entry's install
// request and a ZIP package's import handed to it, its progress on the Tasks button, and the package it prepares
// taken into the draft.

#include "plugins/pluginpackagedeployer.h"

#include <QObject>
#include <QString>

#include <optional>

namespace Ui {
class SettingsWndPlugins;
}
class SettingsWndPlugins;
class SettingsWndPluginsInstall;

class ViewersInstallRequests : public QObject {
    Q_OBJECT
public:
    ViewersInstallRequests(SettingsWndPlugins& page, Ui::SettingsWndPlugins* ui);

    SettingsWndPluginsInstall* tasks() const { return m_tasks; }
    // The page an imported ZIP package came from; none while a catalog entry installs.
    std::optional<int> archiveSource() const { return m_archiveSource; }

    void initTasks();
    void request(const QString& name, const QString& ext, const QString& url_dl);
    bool importArchive(const QString& path, int sourcePage);
    void acceptPackage(glim_plugin::PreparedPackage& package, bool& accepted);
    bool isBusy() const;
    void cancel();
    void onProgress(int percent);

private:
    SettingsWndPlugins& m_page;
    Ui::SettingsWndPlugins* ui;
    SettingsWndPluginsInstall* m_tasks = nullptr;
    std::optional<int> m_archiveSource;
};
