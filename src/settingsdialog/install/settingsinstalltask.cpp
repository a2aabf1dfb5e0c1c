/*
 * Keeps one installation busy between begin() and finish(), ignoring calls that do not fit the
 * current state.
 */
#include "settingsdialog/install/settingsinstalltask.h"

bool SettingsInstallTask::begin(const QString& path)
{
    if (m_busy || path.isEmpty())
        return false;
    m_busy = true;
    m_cancelRequested = false;
    m_path = path;
    emit sigActiveChanged(true);
    return true;
}

void SettingsInstallTask::requestCancel()
{
    if (!m_busy || m_cancelRequested)
        return;
    m_cancelRequested = true;
    emit sigCancelRequested();
}

void SettingsInstallTask::finish(bool ok)
{
    if (!m_busy)
        return;
    // Reset before the signals, so their receivers already see an idle task.
    m_busy = false;
    m_cancelRequested = false;
    emit sigActiveChanged(false);
    emit sigFinished(ok);
}
