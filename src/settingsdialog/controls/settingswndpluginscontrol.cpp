#include "settingsdialog/controls/settingswndpluginscontrol.h"

#include <QLabel>
#include <QVBoxLayout>

SettingsWndPluginsControl::SettingsWndPluginsControl(QWidget* parent) : SettingsPluginPage(Controls, parent) {}

void SettingsWndPluginsControl::fill()
{
    addGroup(QStringLiteral("control"), tr("Control plug-ins"))
        ->addWidget(new QLabel(tr("Buttons that run a plug-in on the previewed file."), this));
}

void SettingsWndPluginsControl::saveBuiltinControls()
{
    // The built-in rows keep their stored values until the control list lets the user change them.
}

void SettingsWndPluginsControl::saveSettings()
{
    saveBuiltinControls();
}
