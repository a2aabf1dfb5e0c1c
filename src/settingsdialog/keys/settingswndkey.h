#pragma once
// The Keyboard page: trigger keys and shortcuts (its editors come with the keyboard page's work).

#include "settingsdialog/settingspage.h"

class SettingsWndKey : public SettingsPage {
    Q_OBJECT
public:
    explicit SettingsWndKey(QWidget* parent = nullptr);

protected:
    void fill() override;
};
