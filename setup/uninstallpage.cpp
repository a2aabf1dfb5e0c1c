#include "uninstallpage.h"

#include "pagestyle.h"

#include "widgets/custombutton.h"
#include "widgets/customcheckbox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using glim_setup::style::setRole;
using glim_setup::style::setSegoeFont;

UninstallPage::UninstallPage(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_titleLabel);
    layout->addSpacing(16);
    m_removeSettingsBox = new CustomCheckBox(QStringLiteral("Remove settings"), this);
    m_removeSettingsBox->setObjectName(QStringLiteral("removeSettingsBox"));
    m_checkRow = new QHBoxLayout;
    m_checkRow->addStretch();
    m_checkRow->addWidget(m_removeSettingsBox);
    m_checkRow->addStretch();
    layout->addLayout(m_checkRow);
    layout->addSpacing(24);
    m_uninstallButton = new CustomButton(QStringLiteral("Uninstall"), this);
    m_uninstallButton->setObjectName(QStringLiteral("uninstallButton"));
    m_buttonRow = new QHBoxLayout;
    m_buttonRow->addStretch();
    m_buttonRow->addWidget(m_uninstallButton);
    m_buttonRow->addStretch();
    layout->addLayout(m_buttonRow);
    layout->addStretch();
    connect(m_uninstallButton, &QPushButton::clicked, this, &UninstallPage::uninstallClicked);
    applyStyle();
}

UninstallPage::~UninstallPage() = default;

void UninstallPage::setInstallPath(const QString& path)
{
    m_installPath = path;
    updateTitle();
}

bool UninstallPage::removeSettingsChecked() const
{
    return m_removeSettingsBox->isChecked();
}

void UninstallPage::updateTitle()
{
    if (m_installPath.isEmpty()) {
        m_titleLabel->setText(QString());
        m_titleLabel->setToolTip(QString());
        return;
    }
    // 320 pixels for the folder, less when the prefix would push the line past the page's 340.
    const QFontMetrics fm(m_titleLabel->font());
    const QString prefix = QStringLiteral("Uninstall from: ");
    const int width = std::min(320, 340 - fm.horizontalAdvance(prefix));
    m_titleLabel->setText(prefix + fm.elidedText(m_installPath, Qt::ElideMiddle, width));
    m_titleLabel->setToolTip(m_installPath);
}

void UninstallPage::applyStyle()
{
    layout()->setContentsMargins(30, 16, 30, 12);
    layout()->setSpacing(0);
    setSegoeFont(m_titleLabel, 9.5);
    setRole(m_titleLabel, QPalette::WindowText, QColor(95, 99, 104));
    glim_setup::style::styleMainButton(m_uninstallButton);
    setSegoeFont(m_removeSettingsBox, 9.5);
    setRole(m_removeSettingsBox, QPalette::WindowText, QColor(60, 64, 67));
    updateTitle();
}
