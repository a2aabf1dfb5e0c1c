#include "settingsdialog/extensions/settingspluginpage.h"

#include <QFileInfo>

SettingsPluginPage::SettingsPluginPage(PluginSettingsPage kind, QWidget* parent) : SettingsPage(parent), m_kind(kind) {}

bool SettingsPluginPage::importFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    emit sigImportMessage(tr("Importing %1 is not available yet.").arg(QFileInfo(path).fileName()), 5000);
    return false;
}

bool SettingsPluginPage::checkEntries(SettingsValidationIssue& issue) const
{
    if (!m_problem)
        return true;
    issue = *m_problem;
    issue.page = m_kind;
    return false;
}

bool SettingsPluginPage::writeExtensionState()
{
    m_writeFailed = !m_writeError.isEmpty();
    if (m_writeFailed)
        emit sigShowInfoText(m_writeError, 10000);
    return !m_writeFailed;
}

void SettingsPluginPage::focusIssue(const SettingsValidationIssue& issue)
{
    m_focusedId = issue.extensionId;
}
