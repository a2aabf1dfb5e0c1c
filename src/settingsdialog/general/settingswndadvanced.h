#pragma once
// The Advanced page: resetting the settings to their defaults, which needs a restart at once.

#include "settingsdialog/settingspage.h"

class SettingsWndAdvanced : public SettingsPage {
    Q_OBJECT
public:
    explicit SettingsWndAdvanced(QWidget* parent = nullptr);

signals:
    void sigRestartImmediately();

protected:
    void fill() override;
};
