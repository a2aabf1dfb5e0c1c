#include "settingsdialog/controls/controlactionedits.h"
#include "settingsdialog/capability/capabilitydetailactionswgt.h"
#include "settingsdialog/capability/capabilityitemrole.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/controls/controlactionentries.h"
#include "settingsdialog/controls/controlactionlistmodel.h"
#include "settingsdialog/controls/controlactionlistview.h"
#include "settingsdialog/controls/controlbuiltinswitches.h"
#include "settingsdialog/controls/settingswndpluginscontrol.h"

#include "plugins/extensionstateservice.h"

ControlActionEdits::ControlActionEdits(SettingsWndPluginsControl& page, ControlActionEntries& entries,
                                       const ControlActionListView& list, ControlBuiltinSwitches& switches)
    : m_page(page), m_entries(entries), m_list(list), m_switches(switches)
{
}

void ControlActionEdits::setParts(ControlActionListModel* listModel, SettingsWndPluginsDetail* detailPanel,
                                  CapabilityDetailActionsWgt* footer)
{
    m_listModel = listModel;
    m_detailPanel = detailPanel;
    m_footer = footer;
}

// ---- Changes routed from the other pages ---------------------------------------------------------------------------

void ControlActionEdits::showEnabled(ControlActionEntry& e, bool value)
{
    e.enabled = value;
    e.state.insert(QStringLiteral("enabled"), value);
    e.metadata.insert(QStringLiteral("enabled"), value);
    if (m_listModel)
        m_listModel->setEnabledForKey(e.id, value);
}

void ControlActionEdits::applyEnabled(const QString& id, bool enabled)
{
    if (id.isEmpty())
        return;
    if (id.startsWith(glim_settings_plugin::control_entries::kBuiltinPrefix))
        m_switches.setValue(id, enabled);
    bool value = enabled;
    if (ControlActionEntry* e = m_entries.entryOf(id)) {
        if (e->registered || e->kind == ControlActionEntry::Canonical) {
            m_page.draft().setEnabled(id, enabled);
            value = m_page.draft().enabledOverride(id).value_or(enabled);
        }
        showEnabled(*e, value);
    }
    const QModelIndex current = m_list.currentIndex();
    if (current.isValid() && current.data(CapabilityItemRole::ReferenceIdRole).toString() == id) {
        if (m_footer)
            m_footer->setEnabledChecked(value);
        if (m_detailPanel &&
            current.data(CapabilityItemRole::RowIdRole).toString().startsWith(QLatin1String("canonical:")))
            m_detailPanel->setStatusEnabled(value);
    }
}

void ControlActionEdits::applyExtensionsOverride(const QString& id, const QStringList& extensions)
{
    m_page.draft().setExtensionsOverride(id, extensions);
    m_entries.setMetadata(id, QStringLiteral("extensions"), extensions);
    const QModelIndex current = m_list.currentIndex();
    if (current.isValid() && current.data(CapabilityItemRole::ReferenceIdRole).toString() == id)
        m_page.refreshCurrentDetail();
}

void ControlActionEdits::applyExtensionsReset(const QString& id)
{
    m_page.draft().overrides().resetExtensions(id);
    if (ControlActionEntry* e = m_entries.entryOf(id)) {
        QStringList extensions;
        if (const ExtensionRecord* record = glim_settings_plugin::control_entries::findRecord(m_page.records(), id)) {
            extensions = record->extensions;
            if (m_page.stateService())
                if (const std::optional<ManifestDefaults> defaults = m_page.stateService()->manifestDefaults(id))
                    extensions = defaults->extensions;
        } else {
            extensions = e->state.value(QStringLiteral("extensions")).toStringList();
        }
        e->metadata.insert(QStringLiteral("extensions"), extensions);
    }
    const QModelIndex current = m_list.currentIndex();
    if (current.isValid() && current.data(CapabilityItemRole::ReferenceIdRole).toString() == id)
        m_page.refreshCurrentDetail();
}

void ControlActionEdits::applyReferenceDeleted(const QString& id)
{
    if (id.isEmpty())
        return;
    m_page.draft().setPendingDeletion(id, true);
    m_page.draft().userControlActions().remove(id);
    m_entries.remove(id);
    m_page.rebuildItems();
}

// ---- Footer and detail edits ---------------------------------------------------------------------------------------

std::optional<ControlActionEdits::EnabledChange> ControlActionEdits::toggleEnabled(bool checked)
{
    const QModelIndex current = m_list.currentIndex();
    if (!current.isValid())
        return std::nullopt;
    const QString rowId = current.data(CapabilityItemRole::RowIdRole).toString();
    const QString id = current.data(CapabilityItemRole::ReferenceIdRole).toString();
    if (id.isEmpty() && rowId == kNewControlRow) {
        m_page.draft().newActionEnabled() = checked;
        return std::nullopt;
    }
    if (current.data(CapabilityItemRole::BuiltinRole).toBool()) {
        m_switches.setValue(rowId, checked);
        return std::nullopt;
    }
    ControlActionEntry* e = m_entries.entryOf(id);
    if (!e)
        return std::nullopt;
    m_page.draft().setEnabled(id, checked);
    const bool value = m_page.draft().enabledOverride(id).value_or(checked);
    showEnabled(*e, value);
    const bool canonical = e->kind == ControlActionEntry::Canonical;
    if (canonical && m_detailPanel)
        m_detailPanel->setStatusEnabled(value);
    if (e->registered || canonical)
        return EnabledChange{id, value};
    return std::nullopt;
}

void ControlActionEdits::toggleCloseAfterSuccess(bool checked)
{
    const QModelIndex current = m_list.currentIndex();
    if (!current.isValid())
        return;
    const QString rowId = current.data(CapabilityItemRole::RowIdRole).toString();
    const QString id = current.data(CapabilityItemRole::ReferenceIdRole).toString();
    if (id.isEmpty() && rowId == kNewControlRow) {
        m_page.draft().newActionCloseAfterSuccess() = checked;
        return;
    }
    if (current.data(CapabilityItemRole::BuiltinRole).toBool())
        return;
    if (ControlActionEntry* e = m_entries.entryOf(id)) {
        e->closeAfterSuccess = checked;
        if (!id.isEmpty())
            m_page.draft().setControlBehaviourOverride(id, checked);
    }
}

void ControlActionEdits::showStaged(const QString& id, const OverrideStageResult& result)
{
    QStringList shownArguments = result.arguments;
    if (!result.entry.isEmpty())
        shownArguments.prepend(result.entry);
    m_entries.setMetadata(id, QStringLiteral("extensions"), result.extensions);
    m_entries.setMetadata(id, QStringLiteral("arguments"), shownArguments);
}

void ControlActionEdits::resetArguments(const QString& id)
{
    m_page.draft().overrides().resetCapabilityOverride(id, ExtensionCapability::Control);
    const std::optional<ManifestDefaults> defaults =
        m_page.stateService() ? m_page.stateService()->manifestDefaults(id) : std::nullopt;
    if (m_page.records()) {
        ControlActionEntry* e = m_entries.entryOf(id);
        const ExtensionRecord* record = glim_settings_plugin::control_entries::findRecord(m_page.records(), id);
        const auto invocation = record ? record->invocations.constFind(ExtensionCapability::Control)
                                       : ExtensionInvocationMap::const_iterator();
        if (e && record && invocation != record->invocations.cend()) {
            QStringList arguments =
                defaults ? defaults->arguments.value(ExtensionCapability::Control) : invocation->arguments;
            // The entry script goes first, as the plug-in runs it.
            if (!invocation->entry.isEmpty())
                arguments.prepend(invocation->entry);
            e->metadata.insert(QStringLiteral("arguments"), arguments);
        }
    }
    m_page.refreshCurrentDetail();
}
