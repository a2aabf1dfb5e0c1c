#pragma once
// The Types page: per-type options (its tabs come with the file types page's work).

#include "settingsdialog/settingspage.h"

class SettingsWndFileType : public SettingsPage {
    Q_OBJECT
public:
    explicit SettingsWndFileType(QWidget* parent = nullptr);

protected:
    void fill() override;
};
