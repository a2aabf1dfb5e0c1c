#include "settingsdialog/filetypes/settingswndfiletype.h"

#include <QLabel>
#include <QVBoxLayout>

SettingsWndFileType::SettingsWndFileType(QWidget* parent) : SettingsPage(parent) {}

void SettingsWndFileType::fill()
{
    addGroup(QStringLiteral("types"), tr("File types"))
        ->addWidget(new QLabel(tr("Options for each kind of file."), this));
}
