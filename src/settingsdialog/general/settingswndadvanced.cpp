#include "settingsdialog/general/settingswndadvanced.h"

#include "settings/settingshelper.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SettingsWndAdvanced::SettingsWndAdvanced(QWidget* parent) : SettingsPage(parent) {}

void SettingsWndAdvanced::fill()
{
    QVBoxLayout* reset = addGroup(QStringLiteral("reset"), tr("Reset"));
    reset->addWidget(new QLabel(tr("Restore every setting to its default; Glim starts again at once."), this));
    auto* button = new QPushButton(tr("Reset to defaults"), this);
    button->setObjectName(QStringLiteral("pushButton_reset"));
    connect(button, &QPushButton::clicked, this, [this] {
        SettingsHelper* s = SettingsHelper::instance();
        if (!s)
            return;
        const auto defaults = SettingsHelper::defaultValues();
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
            s->setIni(it.key(), it.value());
        emit sigRestartImmediately();
    });
    reset->addWidget(button, 0, Qt::AlignLeft);
}
