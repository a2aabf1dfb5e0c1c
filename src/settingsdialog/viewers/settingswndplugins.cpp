#include "settingsdialog/viewers/settingswndplugins.h"
#include "settingsdialog/install/settingsinstalltask.h"
#include "settingsdialog/install/settingswndpluginsinstall.h"

#include <QLabel>
#include <QVBoxLayout>

SettingsWndPlugins::SettingsWndPlugins(QWidget* parent)
    : SettingsPluginPage(Viewers, parent), m_task(new SettingsInstallTask(this))
{
    connect(m_task, &SettingsInstallTask::sigActiveChanged, this, &SettingsWndPlugins::sigTaskActiveChanged);
}

void SettingsWndPlugins::fill()
{
    addGroup(QStringLiteral("viewers"), tr("Viewer plug-ins"))
        ->addWidget(new QLabel(tr("Plug-ins that preview files Glim does not know."), this));
}

bool SettingsWndPlugins::installArchive(const QString& path, PluginSettingsPage source)
{
    if (path.isEmpty() || m_task->isBusy())
        return false;
    m_archiveSource = source;
    return m_task->begin(path);
}

void SettingsWndPlugins::selectPluginRow(const QString& id, const QString& name)
{
    locate(id.isEmpty() ? name : id);
}

bool SettingsWndPlugins::isInstallBusy() const
{
    return m_task->isBusy() || (m_installTasks && m_installTasks->isBusy());
}

void SettingsWndPlugins::cancelInstallTasks()
{
    m_task->requestCancel();
    if (m_installTasks)
        m_installTasks->cancelTask();
}

SettingsWndPluginsInstall* SettingsWndPlugins::installTasks()
{
    if (m_installTasks)
        return m_installTasks;
    m_installTasks = new SettingsWndPluginsInstall(this);
    m_installTasks->hide();
    m_installTasks->init();
    m_installTasks->updateDPR(ratio());
    m_installTasks->updateTheme(m_theme);
    connect(m_installTasks, &SettingsWndPluginsInstall::sigFailed, this,
            [this](const QString& message) { emit sigShowInfoText(message, 10000); });
    connect(m_installTasks, &SettingsWndPluginsInstall::sigInstallProgress, this,
            [this](int) { emit sigTaskActiveChanged(isInstallBusy()); });
    // Synchronous: the answer must reach the task within its emission.
    connect(
        m_installTasks, &SettingsWndPluginsInstall::sigPrepared, this,
        [this](glim_plugin::PreparedPackage& package, bool& accepted) {
            m_prepared << package;
            accepted = true;
        },
        Qt::DirectConnection);
    return m_installTasks;
}

bool SettingsWndPlugins::installCatalogEntry(const PluginInstallRequest& request)
{
    if (isInstallBusy())
        return false;
    SettingsWndPluginsInstall* tasks = installTasks();
    tasks->startInstall(request);
    return tasks->updateTaskView();
}
