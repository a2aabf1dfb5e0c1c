#include "settingsdialog/properties/settingswndpluginsproperty.h"

#include <QLabel>
#include <QVBoxLayout>

SettingsWndPluginsProperty::SettingsWndPluginsProperty(QWidget* parent) : SettingsPluginPage(Properties, parent) {}

void SettingsWndPluginsProperty::fill()
{
    addGroup(QStringLiteral("property"), tr("Property plug-ins"))
        ->addWidget(new QLabel(tr("Plug-ins that add properties to the inspector."), this));
}
