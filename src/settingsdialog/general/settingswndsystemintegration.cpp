#include "settingsdialog/general/settingswndsystemintegration.h"

#include "settings/settingshelper.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

SettingsWndSystemIntegration::SettingsWndSystemIntegration(QWidget* parent) : SettingsPage(parent) {}

void SettingsWndSystemIntegration::fill()
{
    QVBoxLayout* startup = addGroup(QStringLiteral("startup"), tr("Start-up"));
    m_autostart = new QCheckBox(tr("Start Glim with the desktop session"), this);
    m_autostart->setObjectName(QStringLiteral("checkBox_autostart"));
    const SettingsHelper* s = SettingsHelper::instance();
    m_loaded = s && s->isAutorunEnabled();
    m_autostart->setChecked(m_loaded);
    connect(m_autostart, &QCheckBox::toggled, this, &SettingsWndSystemIntegration::sigAutostartToggled);
    startup->addWidget(m_autostart);
}

bool SettingsWndSystemIntegration::isAutostartChecked() const
{
    return m_autostart && m_autostart->isChecked();
}

void SettingsWndSystemIntegration::setAutostartChecked(bool checked)
{
    if (!m_autostart || m_autostart->isChecked() == checked)
        return;
    const QSignalBlocker block(m_autostart);
    m_autostart->setChecked(checked);
}

void SettingsWndSystemIntegration::saveSettings()
{
    SettingsHelper* s = SettingsHelper::instance();
    if (!s || !m_autostart || m_autostart->isChecked() == m_loaded)
        return;
    s->setAutorun(m_autostart->isChecked());
    m_loaded = m_autostart->isChecked();
}
