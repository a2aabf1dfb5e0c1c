#include "settingsdialog/controls/settingswndpluginscontrol.h"
#include "settingsdialog/capability/capabilitydetailactionswgt.h"
#include "settingsdialog/capability/capabilityitemdelegate.h"
#include "settingsdialog/capability/capabilitypagehelper.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/controls/controlactioneditormanager.h"
#include "settingsdialog/controls/controlactionlistmodel.h"
#include "settingsdialog/controls/programicons.h"
#include "settingsdialog/general/settingswndadvanced.h"
#include "settingsdialog/settingsstyle.h"
#include "ui_settingswndpluginscontrol.h"

#include "plugins/extensionregistry.h"
#include "plugins/extensionstateservice.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"

#include <QApplication>
#include <QItemSelectionModel>

#include <algorithm>

namespace {
// The built-in switches: settings key and value without a store.
struct BuiltinSwitchKey {
    const char* key;
    bool fallback;
};
constexpr BuiltinSwitchKey kSwitchKeys[] = {{"Controls/open_with_default_btn", true},
                                            {"Controls/reveal_in_explorer_btn", true},
                                            {"Controls/same_type_nav_btn", false}};

int px(double v)
{
    return static_cast<int>(v);
}

template <class T> void stableSortByOrdering(QList<T>& list, const std::function<std::optional<int>(const T&)>& order)
{
    QList<std::pair<int, T>> keyed;
    keyed.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i)
        keyed.append({order(list.at(i)).value_or(int(i)), list.at(i)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    list.clear();
    for (const auto& k : keyed)
        list.append(k.second);
}
} // namespace

SettingsWndPluginsControl::SettingsWndPluginsControl(QWidget* parent)
    : SettingsPluginPage(Controls, parent), ui(new Ui::SettingsWndPluginsControl)
{
    // The form's workspace is the page's own layout, not the base's column.
    delete layout();
    m_column = nullptr;
    m_theme = qApp ? app_theme::currentTheme() : 0;
    ui->setupUi(this);
}

SettingsWndPluginsControl::~SettingsWndPluginsControl()
{
    // The draft is the coordinator's.
    CapabilityPageHelper::unbindTagEditors(this);
    // The shown editor is not reparented here (its window may be going too): the manager guards its editors and
    // deletes only those that are left.
    delete ui;
}

void SettingsWndPluginsControl::init(double dpr)
{
    m_dpr = dpr;
    m_editorManager = new ControlActionEditorManager(this);
    m_editorManager->init(dpr);
    m_editorManager->updateTheme(m_theme);
    connect(m_editorManager, &ControlActionEditorManager::sigActionsChanged, this,
            &SettingsWndPluginsControl::onActionsChanged);

    const CapabilityPageHelper::DetailPane detail =
        CapabilityPageHelper::addDetailPane(ui->page_detail_canonical, ui->layout_detail_canonical, dpr, m_theme);
    m_detailPanel = detail.panel;
    m_footer = detail.footer;

    connect(m_detailPanel, &SettingsWndPluginsDetail::sigFormatsEdited, this, [this](const QStringList& formats) {
        const QModelIndex current = currentIndex();
        if (current.isValid())
            stageOverrides(current.data(CapabilityItemRole::ReferenceIdRole).toString(), ExtensionCapability::Control,
                           formats, m_detailPanel->arguments());
    });
    connect(m_detailPanel, &SettingsWndPluginsDetail::sigArgumentsEdited, this, [this](const QStringList& arguments) {
        const QModelIndex current = currentIndex();
        if (current.isValid())
            stageOverrides(current.data(CapabilityItemRole::ReferenceIdRole).toString(), ExtensionCapability::Control,
                           m_detailPanel->formats(), arguments);
    });
    connect(m_detailPanel, &SettingsWndPluginsDetail::sigFormatsReset, this, [this] {
        const QModelIndex current = currentIndex();
        if (!current.isValid())
            return;
        const QString id = current.data(CapabilityItemRole::ReferenceIdRole).toString();
        applyExtensionsReset(id);
        emit sigExtensionsOverrideReset(id);
    });
    connect(m_detailPanel, &SettingsWndPluginsDetail::sigArgumentsReset, this, [this] {
        const QModelIndex current = currentIndex();
        if (current.isValid())
            resetArguments(current.data(CapabilityItemRole::ReferenceIdRole).toString());
    });
    connect(m_detailPanel, &SettingsWndPluginsDetail::sigEmptyStatePrimaryActionRequested, this,
            &SettingsWndPluginsControl::onAddActionClicked);

    m_listModel = new ControlActionListModel(this);
    m_listModel->setDevicePixelRatio(dpr);
    connect(m_listModel, &ControlActionListModel::sigActionsReordered, this,
            &SettingsWndPluginsControl::syncOrderFromModel);
    connect(ProgramIcons::shared(), &ProgramIcons::iconReady, m_listModel, &ControlActionListModel::setIconForProgram);
    m_itemDelegate = CapabilityPageHelper::setUpReorderableList(ui->listView_actions, m_listModel, dpr, m_theme);

    connect(ui->lineEdit_action_search, &QLineEdit::textChanged, this, &SettingsWndPluginsControl::applySearchFilter);
    connect(ui->listView_actions->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &SettingsWndPluginsControl::onCurrentActionChanged);
    connect(ui->pushButton_add_action, &QPushButton::clicked, this, &SettingsWndPluginsControl::onAddActionClicked);
    // Off while a chosen manifest or package is read and prepared on a worker.
    connect(this, &SettingsPluginPage::sigImportingChanged, ui->pushButton_add_action,
            [button = ui->pushButton_add_action](bool busy) { button->setEnabled(!busy); });

    ui->pushButton_browse_controls->setFont(app_theme::iconFont(px(22 * dpr)));
    ui->pushButton_browse_controls->setText(QString(QChar(0xE917)));
    ui->pushButton_browse_controls->setToolTip(browseAddress());
    connect(ui->pushButton_browse_controls, &QPushButton::clicked, this,
            &SettingsWndPluginsControl::onBrowseControlsClicked);

    connect(m_footer, &CapabilityDetailActionsWgt::sigRemoveClicked, this, &SettingsWndPluginsControl::onRemoveClicked);
    connect(m_footer, &CapabilityDetailActionsWgt::sigEnabledToggled, this,
            &SettingsWndPluginsControl::onEnabledToggled);
    connect(m_detailPanel, &SettingsWndPluginsDetail::sigCloseAfterSuccessToggled, this,
            &SettingsWndPluginsControl::onCloseAfterSuccessToggled);

    reloadActions(false);
    if (qApp)
        updateTheme(app_theme::currentTheme());
    updateDPR(dpr);
}

QString SettingsWndPluginsControl::browseAddress() const
{
    const SettingsHelper* s = SettingsHelper::instance();
    const bool zhCN = s->isLanguageZhCN();
    return SettingsWndAdvanced::helpSite() +
           (zhCN ? QStringLiteral("/glim/fwd_cn/control-bar.html") : QStringLiteral("/glim/fwd/control-bar.html"));
}

void SettingsWndPluginsControl::updateDPR(double dpr)
{
    m_dpr = dpr;
    applySettingsPageStyle(this, dpr, true, true);
    CapabilityPageHelper::applySplitLayout(ui->widget_left_panel, ui->frame_right, ui->horizontalLayout_workspace, 4, 6,
                                           dpr);
    if (m_editorManager)
        m_editorManager->updateDPR(dpr);
    if (m_detailPanel)
        m_detailPanel->updateDPR(dpr);
    CapabilityPageHelper::applyHeaderSizes(ui->lineEdit_action_search, ui->pushButton_add_action,
                                           {ui->pushButton_browse_controls}, dpr);
    if (m_footer)
        m_footer->updateDPR(dpr);
    if (m_itemDelegate)
        m_itemDelegate->setDPR(dpr);
    if (m_listModel)
        m_listModel->setDevicePixelRatio(dpr);
}

void SettingsWndPluginsControl::updateTheme(int theme)
{
    const bool changed = theme != m_theme;
    m_theme = theme;
    if (m_editorManager)
        m_editorManager->updateTheme(theme);
    if (m_detailPanel)
        m_detailPanel->updateTheme(theme);
    if (m_itemDelegate)
        m_itemDelegate->setTheme(theme);
    // The glyphs of the built-in and retained rows are painted in the theme's colours.
    if (changed && m_listModel)
        rebuildItems();
    ui->listView_actions->viewport()->update();
}

void SettingsWndPluginsControl::setServices(const QList<ExtensionRecord>* records, ExtensionStateService* service,
                                            const QList<ExtensionRegistryReference>* references)
{
    SettingsPluginPage::setServices(records, service, references);
    reloadActions(false);
}

void SettingsWndPluginsControl::refreshCandidates()
{
    if (ExtensionStateService* service = stateService()) {
        // The service's settings view holds the staged candidates too (its last reload's list does not).
        m_stagedRecords = service->currentSnapshot()->records();
        SettingsPluginPage::setServices(&m_stagedRecords, service, references());
    }
    reloadActions(true);
}

void SettingsWndPluginsControl::reloadActions(bool keepEdits)
{
    if (QItemSelectionModel* selection = ui->listView_actions->selectionModel()) {
        const bool blocked = selection->blockSignals(true);
        ui->listView_actions->setCurrentIndex(QModelIndex());
        selection->blockSignals(blocked);
    }
    if (!keepEdits && !isBound())
        draft().clear();
    m_draftApplyFailed = false;
    if (m_editorManager && !keepEdits) {
        m_editorManager->setOpenWithDefaultEnabled(
            SettingsHelper::instance()->getIni(kSwitchKeys[0].key, kSwitchKeys[0].fallback).toBool());
        m_editorManager->setRevealInExplorerEnabled(
            SettingsHelper::instance()->getIni(kSwitchKeys[1].key, kSwitchKeys[1].fallback).toBool());
        m_editorManager->setSameTypeNavigationEnabled(
            SettingsHelper::instance()->getIni(kSwitchKeys[2].key, kSwitchKeys[2].fallback).toBool());
    }
    if (m_editorManager) {
        ExtensionSettingsDraft& d = draft();
        QList<ControlActionPair> pairs = glim_settings_plugin::control_entries::recordUserActions(records());
        pairs.removeIf([&d](const ControlActionPair& p) { return d.isPendingDeletion(p.first); });
        for (ControlActionPair& p : pairs) {
            const auto edited = d.userControlActions().constFind(p.first);
            if (edited != d.userControlActions().cend())
                p.second = *edited;
        }
        pairs.append(d.newUserControlActions());
        stableSortByOrdering<ControlActionPair>(pairs, [&d](const ControlActionPair& p) {
            return d.orderingOverride(p.first, ExtensionCapability::Control);
        });
        m_editorManager->setDraft(&d);
        m_editorManager->setActions(pairs);
        m_userActions = m_editorManager->actions();
    } else {
        m_userActions = glim_settings_plugin::control_entries::recordUserActions(records());
    }
    m_knownIds = knownReferenceIds();
    rebuildEntries();
}

void SettingsWndPluginsControl::rebuildEntries()
{
    m_knownIds = knownReferenceIds();
    m_entries = glim_settings_plugin::control_entries::buildControlEntries(records(), m_userActions, m_knownIds);
    QList<ExtensionRegistryReference> retained;
    if (stateService())
        retained = stateService()->retainedReferencesWithCapability(ExtensionCapability::Control);
    if (retained.isEmpty() && references()) {
        for (const ExtensionRegistryReference& ref : *references())
            if (ref.capabilityHints.contains(ExtensionCapability::Control))
                retained << ref;
    }
    for (const ExtensionRegistryReference& ref : std::as_const(retained))
        if (!entryOf(ref.id))
            m_entries.append(glim_settings_plugin::control_entries::retainedEntry(ref));

    ExtensionSettingsDraft& d = draft();
    m_entries.removeIf([&d](const ControlActionEntry& e) { return d.isPendingDeletion(e.id); });
    for (ControlActionEntry& e : m_entries) {
        d.overlayPresentation(e.id, ExtensionCapability::Control, e.metadata, records(), stateService());
        e.enabled = e.metadata.value(QStringLiteral("enabled"), e.enabled).toBool();
        e.state.insert(QStringLiteral("enabled"), e.enabled);
        e.state.insert(QStringLiteral("extensions"), e.metadata.value(QStringLiteral("extensions")));
        e.closeAfterSuccess = d.controlBehaviourOverride(e.id).value_or(e.closeAfterSuccess);
    }
    stableSortByOrdering<ControlActionEntry>(m_entries, [&d](const ControlActionEntry& e) {
        return d.orderingOverride(e.id, ExtensionCapability::Control);
    });
    rebuildItems();
}

void SettingsWndPluginsControl::saveSettings()
{
    if (!writeState())
        return;
    commitSucceeded();
    saveBuiltinControls();
}

bool SettingsWndPluginsControl::writeState()
{
    m_draftApplyFailed = false;
    if (isBound() || !stateService())
        return true;
    QString error;
    if (!draft().applyTo(stateService(), &error)) {
        m_draftApplyFailed = true;
        emit sigShowInfoText(error, 10000);
        return false;
    }
    return true;
}

void SettingsWndPluginsControl::commitSucceeded()
{
    const QHash<QString, QString> created = draft().createdActionIds();
    for (auto it = created.cbegin(); it != created.cend(); ++it) {
        if (ControlActionEntry* e = entryOf(it.key())) {
            e->id = it.value();
            e->registered = true;
            e->metadata.insert(QStringLiteral("extension_id"), it.value());
        }
    }
    if (!isBound())
        draft().clear();
    m_knownIds = knownReferenceIds();
}

void SettingsWndPluginsControl::saveBuiltinControls()
{
    SettingsHelper* s = SettingsHelper::instance();
    if (!m_editorManager || !s->mainStore())
        return;
    s->setIni(QLatin1String(kSwitchKeys[0].key), m_editorManager->openWithDefaultEnabled());
    s->setIni(QLatin1String(kSwitchKeys[1].key), m_editorManager->revealInExplorerEnabled());
    s->setIni(QLatin1String(kSwitchKeys[2].key), m_editorManager->sameTypeNavigationEnabled());
}

QSet<QString> SettingsWndPluginsControl::knownReferenceIds() const
{
    if (stateService())
        return stateService()->referenceIds();
    if (!m_knownIds.isEmpty())
        return m_knownIds;
    QSet<QString> ids;
    const SettingsHelper* s = SettingsHelper::instance();
    if (s->mainStore()) {
        for (const ExtensionRegistryReference& ref : ExtensionRegistry(s->mainStore(), 1).loadReferences())
            ids.insert(ref.id);
    }
    return ids;
}

QSet<QString> SettingsWndPluginsControl::pendingDeletions()
{
    return draft().pendingDeletions();
}

bool SettingsWndPluginsControl::moveAction(int from, int to)
{
    return m_listModel && m_listModel->moveRowTo(from, to);
}

const ControlActionEntry* SettingsWndPluginsControl::entryOf(const QString& id) const
{
    for (const ControlActionEntry& e : m_entries)
        if (e.id == id)
            return &e;
    return nullptr;
}

ControlActionEntry* SettingsWndPluginsControl::entryOf(const QString& id)
{
    for (ControlActionEntry& e : m_entries)
        if (e.id == id)
            return &e;
    return nullptr;
}

QModelIndex SettingsWndPluginsControl::currentIndex() const
{
    return ui->listView_actions->currentIndex();
}

bool SettingsWndPluginsControl::isRowHidden(int row) const
{
    return ui->listView_actions->isRowHidden(row);
}

QString SettingsWndPluginsControl::newActionExecutable()
{
    return draft().newActionSourcePath();
}

QString SettingsWndPluginsControl::newActionId()
{
    return draft().promotedNewActionId();
}
