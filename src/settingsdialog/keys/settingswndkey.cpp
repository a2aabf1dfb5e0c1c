#include "settingsdialog/keys/settingswndkey.h"

#include <QLabel>
#include <QVBoxLayout>

SettingsWndKey::SettingsWndKey(QWidget* parent) : SettingsPage(parent) {}

void SettingsWndKey::fill()
{
    addGroup(QStringLiteral("trigger"), tr("Trigger"))
        ->addWidget(new QLabel(tr("Which keys, held with Space, open a preview."), this));
}
