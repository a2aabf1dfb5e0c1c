/*
 * Puts a check box and a delete button in one row and passes their Qt signals on as the widget's
 * own two. State comes in through the setters, which act on the child widgets at once, so no copy
 * of it is kept here. The button starts hidden and needs setRemoveVisible(true) to show. updateDPR
 * gives the button its size and icon font.
 */
#include "settingsdialog/capability/capabilitydetailactionswgt.h"

#include "plugins/manifestrules.h"
#include "uikit/themes/apptheme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>

CapabilityDetailActionsWgt::CapabilityDetailActionsWgt(QWidget* parent)
    : QWidget(parent), m_check(new QCheckBox(pluginTr("Enabled"), this)),
      m_remove(new QPushButton(QString(QChar(char16_t(0xE910))), this))
{
    setObjectName(QStringLiteral("widget_detail_footer"));
    m_check->setObjectName(QStringLiteral("checkBox_enabled"));
    m_remove->setObjectName(QStringLiteral("pushButton_remove"));
    m_remove->setToolTip(pluginTr("Delete"));
    m_remove->hide();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_check);
    row->addStretch(1);
    row->addWidget(m_remove);
    connect(m_check, &QCheckBox::toggled, this, &CapabilityDetailActionsWgt::sigEnabledToggled);
    connect(m_remove, &QPushButton::clicked, this, [this] { emit sigRemoveClicked(); });
}

CapabilityDetailActionsWgt::~CapabilityDetailActionsWgt() = default;

void CapabilityDetailActionsWgt::setEnabledChecked(bool checked)
{
    // toggled also fires for changes made in code, so it is blocked here; putting back the former
    // state keeps a caller's own block in force.
    const bool blocked = m_check->blockSignals(true);
    m_check->setChecked(checked);
    m_check->blockSignals(blocked);
}

bool CapabilityDetailActionsWgt::isEnabledChecked() const
{
    return m_check->isChecked();
}

void CapabilityDetailActionsWgt::setCheckEnabled(bool enabled)
{
    m_check->setEnabled(enabled);
}

void CapabilityDetailActionsWgt::setRemoveVisible(bool visible)
{
    m_remove->setVisible(visible);
}

void CapabilityDetailActionsWgt::setRemoveEnabled(bool enabled)
{
    m_remove->setEnabled(enabled);
}

void CapabilityDetailActionsWgt::setRemoveToolTip(const QString& text)
{
    m_remove->setToolTip(text);
}

void CapabilityDetailActionsWgt::updateDPR(double ratio)
{
    // Both products are cut to whole pixels: at ratio 1.25 the side is 37 and the glyph 27.
    m_remove->setFixedSize(int(30 * ratio), int(30 * ratio));
    m_remove->setFont(app_theme::iconFont(int(22 * ratio)));
}
