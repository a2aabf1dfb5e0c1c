#include "settingsdialog/controls/controlactiondetailview.h"
#include "settingsdialog/capability/capabilitydetailactionswgt.h"
#include "settingsdialog/capability/capabilityitemrole.h"
#include "settingsdialog/capability/capabilitypagehelper.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/controls/controlactioneditormanager.h"
#include "settingsdialog/controls/controlactionentry.h"
#include "settingsdialog/controls/controlbuiltinswitches.h"
#include "settingsdialog/controls/settingswndcontrolsdetail.h"
#include "settingsdialog/extensions/pluginformatvalidator.h"
#include "settingsdialog/extensions/settingspluginpage.h"
#include "settingsdialog/settingsstyle.h"

#include "plugins/manifestrules.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/zerowidthspaces.h"

#include <QCheckBox>
#include <QStackedWidget>

namespace {
QString firstLine(const QString& text)
{
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}
} // namespace

ControlActionDetailView::ControlActionDetailView(SettingsPluginPage& page, const ControlBuiltinSwitches& switches,
                                                 QStackedWidget* stack, QWidget* detailPage, const int& theme)
    : m_page(page), m_switches(switches), m_stack(stack), m_detailPage(detailPage), m_theme(theme)
{
}

void ControlActionDetailView::setParts(SettingsWndPluginsDetail* detailPanel, CapabilityDetailActionsWgt* footer,
                                       ControlActionEditorManager* editorManager)
{
    m_detailPanel = detailPanel;
    m_footer = footer;
    m_editorManager = editorManager;
}

void ControlActionDetailView::showEmpty(int listState)
{
    if (m_detailPanel) {
        releaseEditor();
        m_detailPanel->showEmptyDetail();
        m_detailPanel->showListState(listState, listState == 1 ? pluginTr("Add") : QString());
    }
    m_stack->setCurrentWidget(m_detailPage);
    if (m_footer) {
        m_footer->setCheckEnabled(false);
        m_footer->setEnabledChecked(false);
        if (m_detailPanel) {
            m_detailPanel->setCloseAfterSuccessVisible(false);
            m_detailPanel->setCloseAfterSuccessEnabled(false);
            m_detailPanel->setCloseAfterSuccessChecked(false);
        }
        m_footer->setRemoveToolTip(pluginTr("Delete"));
        m_footer->setRemoveVisible(false);
        m_footer->setRemoveEnabled(false);
    }
}

void ControlActionDetailView::showDetailPage()
{
    m_stack->setCurrentWidget(m_detailPage);
}

void ControlActionDetailView::showBuiltin(const QModelIndex& current)
{
    const bool on = m_switches.value(current.data(CapabilityItemRole::RowIdRole).toString());
    if (m_detailPanel) {
        m_detailPanel->setTrailingWidget(nullptr);
        m_detailPanel->setFormatValidator({});
        m_detailPanel->setArgumentVariables({});
        CapabilityDetailData data;
        data.title = current.data(Qt::DisplayRole).toString();
        data.stateText = pluginTr("Built-in");
        data.stateColor = app_theme::getColorForTheme(1, m_theme);
        data.description = current.data(CapabilityItemRole::DescriptionRole).toString();
        data.formats = {QStringLiteral("${type_all}")};
        m_detailPanel->setDetail(data);
    }
    setFooterState(true, on, QStringLiteral("checkBox_enabled"), false, false, false, true, QString(), false);
}

void ControlActionDetailView::showNewAction()
{
    ExtensionSettingsDraft& d = m_page.draft();
    QString exe = d.newActionSourcePath();
    const QString id = d.promotedNewActionId();
    QStringList arguments{QStringLiteral("${input_file}")};
    QString note;
    if (exe.isEmpty() && !id.isEmpty()) {
        for (const auto& p : d.newUserControlActions()) {
            if (p.first != id)
                continue;
            exe = p.second.executable;
            if (!p.second.arguments.isEmpty())
                arguments = p.second.arguments;
            note = p.second.note;
            break;
        }
    }
    if (m_detailPanel) {
        CapabilityDetailData data;
        data.title = glim_settings_plugin::control_entries::newActionDisplayName(exe);
        data.stateText = pluginTr("Custom");
        data.stateColor = app_theme::getColorForTheme(1, m_theme);
        data.formatsVisible = false;
        m_detailPanel->setDetail(data);
        m_detailPanel->setArgumentVariables(controlArgumentVariables());
    }
    if (m_editorManager) {
        SettingsWndControlsDetail* editor = m_editorManager->showNewEditor(editorHost());
        if (editor && m_detailPanel) {
            attachEditor(editor);
            if (editor->executable().isEmpty() && !exe.isEmpty()) {
                const QSignalBlocker block(m_editorManager);
                editor->setData(exe, {}, arguments, note);
            }
        }
    }
    const bool enabled = d.newActionEnabled().value_or(id.isEmpty() ? true : d.enabledOverride(id).value_or(true));
    const bool close =
        d.newActionCloseAfterSuccess().value_or(id.isEmpty() ? true : d.controlBehaviourOverride(id).value_or(true));
    setFooterState(true, enabled, QStringLiteral("action_enabled_"), true, true, close, true,
                   pluginTr("Delete draft control"), true);
}

void ControlActionDetailView::showEntry(const ControlActionEntry& entry)
{
    const QString name = entry.metadata.value(QStringLiteral("name")).toString();
    auto deleteTip = [&entry](const QString& title) {
        return pluginTr("Delete control \"%1\"").arg(title.isEmpty() ? entry.id : title);
    };
    if (entry.retained) {
        if (m_detailPanel) {
            m_detailPanel->setTrailingWidget(nullptr);
            m_detailPanel->setFormatValidator({});
            m_detailPanel->setArgumentVariables({});
            const QString description = entry.metadata.value(QStringLiteral("description")).toString();
            const QString path = entry.metadata.value(QStringLiteral("path")).toString();
            CapabilityDetailData data;
            data.title = name;
            data.subtitle = firstLine(description).isEmpty() ? pluginTr("Unavailable") : firstLine(description);
            data.stateText = pluginTr("Unavailable");
            data.stateColor = warningTextColor(m_theme);
            // Nothing of the plug-in can be read: no formats to show.
            data.formatsVisible = false;
            data.infoRows = {{pluginTr("Plugin ID"), insertZeroWidthSpaces(entry.id)},
                             {pluginTr("Diagnostics"), description}};
            if (!path.isEmpty()) {
                data.infoRows.append({pluginTr("Path"), insertZeroWidthSpaces(path)});
                // A retained entry's path is its package folder: nothing to stat here.
                data.packageDir = path;
            }
            m_detailPanel->setDetail(data);
        }
        setFooterState(false, false, QStringLiteral("checkBox_enabled"), true, false, entry.closeAfterSuccess, false,
                       deleteTip(name), true);
        return;
    }
    const bool close = m_page.draft().controlBehaviourOverride(entry.id).value_or(entry.closeAfterSuccess);
    if (entry.kind == ControlActionEntry::Canonical) {
        QString title = name;
        if (m_detailPanel) {
            m_detailPanel->setTrailingWidget(nullptr);
            m_detailPanel->setFormatValidator({});
            m_detailPanel->setArgumentVariables({});
            const ExtensionRecord* record =
                glim_settings_plugin::control_entries::findRecord(m_page.records(), entry.id);
            CapabilityPageHelper::DetailOptions options;
            options.showInfoRows = true;
            options.showOutputHint = false;
            const CapabilityDetailData data = CapabilityPageHelper::buildCapabilityDetail(
                m_page.records(), m_page.stateService(), &m_page.draft().overrides(), entry.id,
                ExtensionCapability::Control, entry.metadata, m_theme, &options);
            CapabilityPageHelper::configureDetailEditors(m_detailPanel, ExtensionCapability::Control, record);
            m_detailPanel->setDetail(data);
            title = data.title;
        }
        setFooterState(true, entry.enabled, QStringLiteral("checkBox_enabled"), true, true, close, false,
                       deleteTip(title), true);
        return;
    }
    if (m_detailPanel) {
        CapabilityDetailData data;
        data.title = name;
        data.stateText = pluginTr("Custom");
        data.stateColor = app_theme::getColorForTheme(1, m_theme);
        data.formatsVisible = false;
        m_detailPanel->setDetail(data);
        m_detailPanel->setArgumentVariables(controlArgumentVariables());
        SettingsWndControlsDetail* editor =
            m_editorManager ? m_editorManager->showEditor(entry.id, editorHost()) : nullptr;
        if (editor)
            attachEditor(editor);
        else
            m_detailPanel->setTrailingWidget(nullptr);
    }
    const QString checkName = (!entry.registered || entry.id.isEmpty())
                                  ? QStringLiteral("action_enabled_|") + entry.action.executable
                                  : QStringLiteral("action_enabled_") + entry.id;
    setFooterState(true, entry.enabled, checkName, true, true, close, true, deleteTip(name), true);
}

void ControlActionDetailView::showNewEditor(const QString& path)
{
    SettingsWndControlsDetail* editor = m_editorManager->showNewEditor(editorHost());
    if (editor && m_detailPanel) {
        attachEditor(editor);
        const QSignalBlocker block(m_editorManager);
        editor->setData(path, {}, {QStringLiteral("${input_file}")}, QString());
    }
}

void ControlActionDetailView::setFooterState(bool checkEnabled, bool checked, const QString& checkName,
                                             bool closeVisible, bool closeEnabled, bool closeChecked, bool launch,
                                             const QString& removeTip, bool removable)
{
    if (!m_footer)
        return;
    m_footer->setCheckEnabled(checkEnabled);
    m_footer->setEnabledChecked(checked);
    if (QCheckBox* box = m_footer->enabledCheckBox())
        box->setObjectName(checkName);
    if (m_detailPanel) {
        if (closeVisible)
            m_detailPanel->setCloseAfterSuccessText(launch);
        m_detailPanel->setCloseAfterSuccessVisible(closeVisible);
        m_detailPanel->setCloseAfterSuccessEnabled(closeEnabled);
        m_detailPanel->setCloseAfterSuccessChecked(closeVisible && closeChecked);
    }
    if (removable)
        m_footer->setRemoveToolTip(removeTip);
    m_footer->setRemoveVisible(removable);
    m_footer->setRemoveEnabled(removable);
}

QWidget* ControlActionDetailView::editorHost() const
{
    if (!m_detailPanel)
        return nullptr;
    QWidget* trailing = m_detailPanel->findChild<QWidget*>(QStringLiteral("widget_trailing"));
    return trailing ? trailing : m_detailPanel;
}

void ControlActionDetailView::attachEditor(SettingsWndControlsDetail* editor)
{
    editor->setHeroHidden(true);
    editor->setVariables(controlArgumentVariables());
    editor->setFormatValidator(glim_settings_plugin::makePluginFormatValidator({ExtensionCapability::Control}));
    m_detailPanel->attachEditors(editor, editor->formatsEditor(), editor->argumentsEditor());
}

void ControlActionDetailView::releaseEditor()
{
    // The panel lets go of the editor first, so that parking it leaves it with the manager.
    if (m_detailPanel)
        m_detailPanel->setTrailingWidget(nullptr);
    if (m_editorManager)
        m_editorManager->hideEditor();
}
