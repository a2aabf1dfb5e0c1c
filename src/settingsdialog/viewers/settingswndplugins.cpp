#include "settingsdialog/viewers/settingswndplugins.h"
#include "settingsdialog/install/settingsinstalltask.h"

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
    return m_task->isBusy();
}

void SettingsWndPlugins::cancelInstallTasks()
{
    m_task->requestCancel();
}
