/*
 * Builds a row with OK and Cancel pushed to the right and turns their clicks into closing the
 * surrounding frame. The frame is looked up in the dynamic property "BaseDlg" each time instead of
 * being kept as a member, so that property must be set before a button can close it; without it,
 * closeFrame and retranslateNav do nothing.
 */
#include "settings/dialog/settingsdlg.h"

#include "ui/widgets/basedlg.h"

#include <QHBoxLayout>
#include <QPushButton>

SettingsDlg::SettingsDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SettingsDlg"));
    auto* layout = new QHBoxLayout(this);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    layout->addStretch();
    layout->addWidget(ok);
    layout->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, &SettingsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &SettingsDlg::reject);
}

void SettingsDlg::setExtensionServices(const void*, QObject*, const void*) {}

void SettingsDlg::retranslateNav()
{
    if (auto* frame = property("BaseDlg").value<BaseDlg*>())
        frame->setAttribute(Qt::WA_DeleteOnClose, true);
}

void SettingsDlg::updateTheme(int theme)
{
    setProperty("theme", theme);
}

void SettingsDlg::accept()
{
    // Emitted first, so directly connected receivers run before the frame starts to close.
    emit sigAccepted();
    closeFrame();
}

void SettingsDlg::reject()
{
    closeFrame();
}

void SettingsDlg::closeFrame()
{
    if (auto* frame = property("BaseDlg").value<BaseDlg*>())
        frame->close();
}
