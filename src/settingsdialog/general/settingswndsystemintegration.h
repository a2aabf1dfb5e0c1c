#pragma once
// The System page: the autostart switch (applied when the dialog saves) and the desktop integration to come.

#include "settingsdialog/settingspage.h"

class QCheckBox;

class SettingsWndSystemIntegration : public SettingsPage {
    Q_OBJECT
public:
    explicit SettingsWndSystemIntegration(QWidget* parent = nullptr);
    void saveSettings() override;
    bool isAutostartChecked() const;

public slots:
    void setAutostartChecked(bool checked);

signals:
    void sigAutostartToggled(bool checked);

protected:
    void fill() override;

private:
    QCheckBox* m_autostart = nullptr;
    bool m_loaded = false;
};
