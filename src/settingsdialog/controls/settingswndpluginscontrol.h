#pragma once
// The Controls page: control plug-ins and their details.

#include "settingsdialog/extensions/settingspluginpage.h"

class SettingsWndPluginsControl : public SettingsPluginPage {
    Q_OBJECT
public:
    explicit SettingsWndPluginsControl(QWidget* parent = nullptr);
    void locateAction(const QString& id) { locate(id); }
    // Writes the built-in control switches.
    void saveBuiltinControls();
    void saveSettings() override;

protected:
    void fill() override;
};
