#pragma once
// The General page: for now the autostart switch, kept in step with the System page's.

#include "settingsdialog/settingspage.h"

class QCheckBox;

class SettingsWndGeneral : public SettingsPage {
    Q_OBJECT
public:
    explicit SettingsWndGeneral(QWidget* parent = nullptr);
    bool isAutostartChecked() const;

public slots:
    void setAutostartChecked(bool checked);

signals:
    void sigAutostartToggled(bool checked);

protected:
    void fill() override;

private:
    QCheckBox* m_autostart = nullptr;
};
