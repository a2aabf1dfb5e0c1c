#include "settingsdialog/general/settingswndgeneral.h"

#include "settings/settingshelper.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

SettingsWndGeneral::SettingsWndGeneral(QWidget* parent) : SettingsPage(parent) {}

void SettingsWndGeneral::fill()
{
    QVBoxLayout* startup = addGroup(QStringLiteral("startup"), tr("Start-up"));
    m_autostart = new QCheckBox(tr("Start Glim with the desktop session"), this);
    m_autostart->setObjectName(QStringLiteral("checkBox_autostart"));
    const SettingsHelper* s = SettingsHelper::instance();
    m_autostart->setChecked(s && s->isAutorunEnabled());
    connect(m_autostart, &QCheckBox::toggled, this, &SettingsWndGeneral::sigAutostartToggled);
    startup->addWidget(m_autostart);
    QVBoxLayout* look = addGroup(QStringLiteral("look"), tr("Look"));
    look->addWidget(new QLabel(tr("Theme, language and tray icon options."), this));
}

bool SettingsWndGeneral::isAutostartChecked() const
{
    return m_autostart && m_autostart->isChecked();
}

void SettingsWndGeneral::setAutostartChecked(bool checked)
{
    if (!m_autostart || m_autostart->isChecked() == checked)
        return;
    const QSignalBlocker block(m_autostart);
    m_autostart->setChecked(checked);
}
