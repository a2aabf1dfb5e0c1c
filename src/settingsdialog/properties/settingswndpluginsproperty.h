#pragma once
// The Properties page: property plug-ins and their details.

#include "settingsdialog/extensions/settingspluginpage.h"

class SettingsWndPluginsProperty : public SettingsPluginPage {
    Q_OBJECT
public:
    explicit SettingsWndPluginsProperty(QWidget* parent = nullptr);
    void locateProperty(const QString& id) { locate(id); }

protected:
    void fill() override;
};
