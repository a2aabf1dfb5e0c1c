/*
 * Assembles the page that shows controls in a list beside a detail panel, and hands most of the
 * work to helper objects for the entries, the list, the detail, the edits and the built-in
 * switches. The constructor builds those helpers; init() then creates the editor manager, panel,
 * footer and model they work on, so methods that can run earlier test these pointers for null. A
 * change of the current row goes through onCurrentActionChanged, which chooses what the detail
 * shows. Edits go into draft() and then back into the shown rows. On saving, the draft is applied
 * first and the built-in switches follow only if that succeeded.
 */
#include "settingsdialog/controls/settingswndpluginscontrol.h"
#include "settingsdialog/capability/capabilitydetailactionswgt.h"
#include "settingsdialog/capability/capabilityitemdelegate.h"
#include "settingsdialog/capability/capabilitylisthelper.h"
#include "settingsdialog/capability/capabilitypagehelper.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/controls/controlactiondetailview.h"
#include "settingsdialog/controls/controlactionedits.h"
#include "settingsdialog/controls/controlactioneditormanager.h"
#include "settingsdialog/controls/controlactionentries.h"
#include "settingsdialog/controls/controlactionlistmodel.h"
#include "settingsdialog/controls/controlactionlistview.h"
#include "settingsdialog/controls/controlbuiltinswitches.h"
#include "settingsdialog/controls/programicons.h"
#include "settingsdialog/extensions/pluginimportrunner.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/extensions/settingspluginimporthelper.h"
#include "settingsdialog/general/settingswndadvanced.h"
#include "settingsdialog/settingsstyle.h"
#include "ui_settingswndpluginscontrol.h"

#include "plugins/extensionstateservice.h"
#include "plugins/manifestrules.h"
#include "plugins/packagepaths.h"
#include "plugins/processrunner.h"
#include "settings/plugininstalldir.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/lastdirdialogs.h"
#include "utilities/utilitiesprj.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QPointer>
#include <QUrl>

namespace {

// Drops the fraction instead of rounding: 22 * 1.25 is 27.5 and gives 27.
int px(double v)
{
    return static_cast<int>(v);
}

// Holds one function shared by all instances of the page. It is empty until setOpenFileFunction
// stores something, and onAddActionClicked tests for that before it calls it.
SettingsWndPluginsControl::OpenFileFunction& openFileFunction()
{
    static SettingsWndPluginsControl::OpenFileFunction function;
    return function;
}

// Serves both as the target of an import and as the root below which onRemoveClicked may remove a
// package folder, so both uses must keep getting the same directory.
QString installFolder()
{
    return pluginInstallDir();
}
} // namespace

// Creates the helpers in the order of their dependencies: the list needs the entries, the detail
// needs the switches, and the edits need entries, list and switches. The model, panel and footer
// do not exist yet; init() passes them on through setParts and setModel.
SettingsWndPluginsControl::SettingsWndPluginsControl(QWidget* parent)
    : SettingsPluginPage(Controls, parent), ui(new Ui::SettingsWndPluginsControl)
{
    // The form's workspace is the page's own layout, not the base's column.
    delete layout();
    // Cleared together with the deleted layout, so that no stale pointer to the old column is
    // left. setupUi can only install the form's layout on a widget that has none.
    m_column = nullptr;
    // Without an application object there is no theme to ask for, so the page starts with 0.
    m_theme = qApp ? app_theme::currentTheme() : 0;
    ui->setupUi(this);
    m_switches = std::make_unique<ControlBuiltinSwitches>();
    m_actions = std::make_unique<ControlActionEntries>(*this);
    m_list = std::make_unique<ControlActionListView>(*this, *m_actions, ui->listView_actions,
                                                     ui->lineEdit_action_search, m_dpr, m_theme);
    m_detail = std::make_unique<ControlActionDetailView>(*this, *m_switches, ui->stackedWidget_detail,
                                                         ui->page_detail_canonical, m_theme);
    m_edits = std::make_unique<ControlActionEdits>(*this, *m_actions, *m_list, *m_switches);
    // The callback passes an empty previous index. For a section heading this means that there is
    // no row to go back to, and the empty state is shown.
    m_list->setDetailCallbacks([this](const QModelIndex& index) { onCurrentActionChanged(index, QModelIndex()); },
                               [this] { showControlEmptyState(); });
}

// Deleting ui frees only the struct of pointers. The widgets themselves are children of the page
// and go later, in the QWidget destructor, after the helpers held by unique_ptr have been
// destroyed in reverse order of declaration.
SettingsWndPluginsControl::~SettingsWndPluginsControl()
{
    // The draft is the coordinator's.
    CapabilityPageHelper::unbindTagEditors(this);
    // The shown editor is not reparented here (its window may be going too): the manager guards its editors and
    // deletes only those that are left.
    delete ui;
}

// Has to run before the page can show or edit anything. The order matters: parts are created,
// handed to the helpers, connected, and only then filled by reloadActions.
void SettingsWndPluginsControl::init(double dpr)
{
    m_dpr = dpr;
    // Created with the page as its parent, so the page never deletes it explicitly.
    m_editorManager = new ControlActionEditorManager(this);
    m_editorManager->init(dpr);
    m_editorManager->updateTheme(m_theme);
    // The switches need the manager before the reload at the end of init(), which loads them.
    m_switches->setEditorManager(m_editorManager);
    connect(m_editorManager, &ControlActionEditorManager::sigActionsChanged, this,
            &SettingsWndPluginsControl::onActionsChanged);

    const CapabilityPageHelper::DetailPane detail =
        CapabilityPageHelper::addDetailPane(ui->page_detail_canonical, ui->layout_detail_canonical, dpr, m_theme);
    m_detailPanel = detail.panel;
    m_footer = detail.footer;
    m_detail->setParts(m_detailPanel, m_footer, m_editorManager);

    // Staging takes formats and arguments together. The edited list comes with the signal and the
    // other one is read from the panel, so that changing one does not lose the other.
    connect(m_detailPanel, &SettingsWndPluginsDetail::sigFormatsEdited, this, [this](const QStringList& formats) {
        const QModelIndex current = m_list->currentIndex();
        if (current.isValid())
            stageOverrides(current.data(CapabilityItemRole::ReferenceIdRole).toString(), ExtensionCapability::Control,
                           formats, m_detailPanel->arguments());
    });
    connect(m_detailPanel, &SettingsWndPluginsDetail::sigArgumentsEdited, this, [this](const QStringList& arguments) {
        const QModelIndex current = m_list->currentIndex();
        if (current.isValid())
            stageOverrides(current.data(CapabilityItemRole::ReferenceIdRole).toString(), ExtensionCapability::Control,
                           m_detailPanel->formats(), arguments);
    });
    // The id is read before the reset, because the reset may refresh the detail. The signal
    // afterwards lets listeners follow; applyExtensionsReset emits nothing of its own here, so it
    // can also be called for a reset that came from elsewhere.
    connect(m_detailPanel, &SettingsWndPluginsDetail::sigFormatsReset, this, [this] {
        const QModelIndex current = m_list->currentIndex();
        if (!current.isValid())
            return;
        const QString id = current.data(CapabilityItemRole::ReferenceIdRole).toString();
        applyExtensionsReset(id);
        emit sigExtensionsOverrideReset(id);
    });
    // Unlike a reset of the formats, this one is not announced by a signal of the page.
    connect(m_detailPanel, &SettingsWndPluginsDetail::sigArgumentsReset, this, [this] {
        const QModelIndex current = m_list->currentIndex();
        if (current.isValid())
            m_edits->resetArguments(current.data(CapabilityItemRole::ReferenceIdRole).toString());
    });
    // The button in the empty state does the same as the Add button.
    connect(m_detailPanel, &SettingsWndPluginsDetail::sigEmptyStatePrimaryActionRequested, this,
            &SettingsWndPluginsControl::onAddActionClicked);

    m_listModel = new ControlActionListModel(this);
    m_listModel->setDevicePixelRatio(dpr);
    m_list->setModel(m_listModel, m_editorManager);
    m_edits->setParts(m_listModel, m_detailPanel, m_footer);
    connect(m_listModel, &ControlActionListModel::sigActionsReordered, this,
            &SettingsWndPluginsControl::syncOrderFromModel);
    // Icons can arrive after the rows were built; the model then updates the rows of that program.
    // With the model as receiver, the connection ends when the model is destroyed.
    connect(ProgramIcons::shared(), &ProgramIcons::iconReady, m_listModel, &ControlActionListModel::setIconForProgram);
    m_itemDelegate = CapabilityPageHelper::setUpReorderableList(ui->listView_actions, m_listModel, dpr, m_theme);

    connect(ui->lineEdit_action_search, &QLineEdit::textChanged, this, &SettingsWndPluginsControl::applySearchFilter);
    // The view must have its model by now. A view gets a new selection model whenever a model is
    // set, so a connection made earlier would stay with the old one.
    connect(ui->listView_actions->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &SettingsWndPluginsControl::onCurrentActionChanged);
    connect(ui->pushButton_add_action, &QPushButton::clicked, this, &SettingsWndPluginsControl::onAddActionClicked);
    // Off while a chosen manifest or package is read and prepared on a worker.
    connect(this, &SettingsPluginPage::sigImportingChanged, ui->pushButton_add_action,
            [button = ui->pushButton_add_action](bool busy) { button->setEnabled(!busy); });

    // The button's text is a private-use character that shows as an icon only in the icon font, so
    // font and text belong together.
    ui->pushButton_browse_controls->setFont(app_theme::iconFont(px(22 * dpr)));
    ui->pushButton_browse_controls->setText(QString(QChar(0xE917)));
    // The tooltip is more than a hint: onBrowseControlsClicked opens its text as the address, so
    // it must hold the bare address and nothing else.
    ui->pushButton_browse_controls->setToolTip(browseAddress());
    connect(ui->pushButton_browse_controls, &QPushButton::clicked, this,
            &SettingsWndPluginsControl::onBrowseControlsClicked);

    connect(m_footer, &CapabilityDetailActionsWgt::sigRemoveClicked, this, &SettingsWndPluginsControl::onRemoveClicked);
    connect(m_footer, &CapabilityDetailActionsWgt::sigEnabledToggled, this,
            &SettingsWndPluginsControl::onEnabledToggled);
    connect(m_detailPanel, &SettingsWndPluginsDetail::sigCloseAfterSuccessToggled, this,
            &SettingsWndPluginsControl::onCloseAfterSuccessToggled);

    // Fills the page now that all signals and parts are in place. The theme and the sizes follow,
    // because updateTheme and updateDPR skip any part that does not exist yet.
    reloadActions(false);
    if (qApp)
        updateTheme(app_theme::currentTheme());
    updateDPR(dpr);
}

// The language picks between two pages under the same help site; every language other than zh-CN
// gets the second one.
QString SettingsWndPluginsControl::browseAddress() const
{
    const SettingsHelper* s = SettingsHelper::instance();
    const bool zhCN = s->isLanguageZhCN();
    return SettingsWndAdvanced::helpSite() +
           (zhCN ? QStringLiteral("/glim/fwd_cn/control-bar.html") : QStringLiteral("/glim/fwd/control-bar.html"));
}

// Can be called before init(): each part created there is skipped while its pointer is null, and
// init() calls this method again at its end.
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
    // Compared before m_theme is overwritten; afterwards the two would always be equal and the
    // rows would keep glyphs in the old colours.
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
    // Item views paint on their viewport, so that is the widget to repaint, also when the rows
    // were not rebuilt.
    ui->listView_actions->viewport()->update();
}

// New services mean a fresh start: while the page is not bound, the reload without keepEdits also
// discards what was staged in its own draft.
void SettingsWndPluginsControl::setServices(const QList<ExtensionRecord>* records, ExtensionStateService* service,
                                            const QList<ExtensionRegistryReference>* references)
{
    SettingsPluginPage::setServices(records, service, references);
    reloadActions(false);
}

// Shows changed candidates without losing edits, hence the reload with keepEdits set.
void SettingsWndPluginsControl::refreshCandidates()
{
    if (ExtensionStateService* service = stateService()) {
        // The service's settings view holds the staged candidates too (its last reload's list does not).
        m_stagedRecords = service->currentSnapshot()->records();
        // The base receives a pointer to the list, so the list is a member that outlives this
        // call. The base version is called directly because the override here would reload without
        // keeping the edits and clear an own draft.
        SettingsPluginPage::setServices(&m_stagedRecords, service, references());
    }
    reloadActions(true);
}

// With keepEdits false, the page's own draft and unsaved switch changes are discarded; with true,
// only the entries and rows are read again.
void SettingsWndPluginsControl::reloadActions(bool keepEdits)
{
    // The current row is cleared with signals blocked, so that onCurrentActionChanged does not
    // release the editor and switch the detail in the middle of the reload. The earlier blocking
    // state is put back rather than simply switched off.
    if (QItemSelectionModel* selection = ui->listView_actions->selectionModel()) {
        const bool blocked = selection->blockSignals(true);
        ui->listView_actions->setCurrentIndex(QModelIndex());
        selection->blockSignals(blocked);
    }
    // A bound page works on the coordinator's draft, which is not this page's to clear.
    if (!keepEdits && !isBound())
        draft().clear();
    // A failed save from before the reload no longer makes hasPendingChanges report true.
    m_draftApplyFailed = false;
    // Loading the switches again would overwrite changes not saved yet, so it is left out when
    // edits are kept.
    if (m_editorManager && !keepEdits)
        m_switches->load();
    m_actions->reload(m_editorManager);
    rebuildItems();
}

// Computes the entries again and then the rows. When only the look of the rows has changed,
// rebuildItems is enough.
void SettingsWndPluginsControl::rebuildEntries()
{
    m_actions->rebuild();
    rebuildItems();
}

void SettingsWndPluginsControl::saveSettings()
{
    // If the draft could not be applied, neither the entries are marked as committed nor the
    // switches written, so the page stays as it was and can be saved again.
    if (!writeState())
        return;
    commitSucceeded();
    saveBuiltinControls();
}

// Returns true when there is nothing for the page to write: while bound, or without a service.
// False means that applying the own draft failed and the error was shown.
bool SettingsWndPluginsControl::writeState()
{
    m_draftApplyFailed = false;
    if (isBound() || !stateService())
        return true;
    QString error;
    if (!draft().applyTo(stateService(), &error)) {
        // Stays set until the next save or reload, and keeps hasPendingChanges true in the
        // meantime.
        m_draftApplyFailed = true;
        emit sigShowInfoText(error, 10000);
        return false;
    }
    return true;
}

void SettingsWndPluginsControl::commitSucceeded()
{
    m_actions->commitSucceeded();
}

void SettingsWndPluginsControl::saveBuiltinControls()
{
    m_switches->save();
}

QSet<QString> SettingsWndPluginsControl::pendingDeletions()
{
    return draft().pendingDeletions();
}

// Returns false before init(), when there is no model, and otherwise what the model says about the
// move.
bool SettingsWndPluginsControl::moveAction(int from, int to)
{
    return m_listModel && m_listModel->moveRowTo(from, to);
}

const QList<ControlActionEntry>& SettingsWndPluginsControl::entries() const
{
    return m_actions->entries();
}

const QList<ControlActionPair>& SettingsWndPluginsControl::userActions() const
{
    return m_actions->userActions();
}

// ---- The list and the detail ---------------------------------------------------------------------------------------

void SettingsWndPluginsControl::rebuildItems()
{
    m_list->rebuildItems();
}

void SettingsWndPluginsControl::applySearchFilter(const QString& text)
{
    m_list->applySearchFilter(text);
}

void SettingsWndPluginsControl::showControlEmptyState()
{
    // Before init() there is no panel, and the state passed is plain 0.
    m_detail->showEmpty(m_detailPanel ? m_list->emptyState() : 0);
}

// A current row that the search has hidden, or that is a section heading, is treated like no
// current row at all.
void SettingsWndPluginsControl::refreshCurrentDetail()
{
    const QModelIndex current = m_list->currentIndex();
    if (current.isValid() && !m_list->isRowHidden(current.row()) &&
        !current.data(CapabilityItemRole::SectionRole).toBool())
        onCurrentActionChanged(current, QModelIndex());
    else
        showControlEmptyState();
}

// Decides what the detail shows, in this order: no row, heading, built-in, the action being
// composed, and finally a known entry. The key is empty for the row being composed, so that case
// must be settled before the entry lookup, which would find nothing.
void SettingsWndPluginsControl::onCurrentActionChanged(const QModelIndex& current, const QModelIndex& previous)
{
    const QString rowId = current.data(CapabilityItemRole::RowIdRole).toString();
    const QString key = current.data(CapabilityItemRole::ReferenceIdRole).toString();
    const bool section = current.data(CapabilityItemRole::SectionRole).toBool();
    const bool builtin = current.data(CapabilityItemRole::BuiltinRole).toBool();
    const bool custom = current.isValid() && !section && !builtin && rowId.startsWith(QLatin1String("custom:"));
    if (m_editorManager) {
        const QString shown = m_editorManager->currentActionId();
        // The open editor is kept only if it already belongs to this row. Composing a new action,
        // shown and key are both empty and the editor stays, with what was typed; going from
        // action "a" to "b", the key "b" differs from the shown "a" and the editor is released.
        const bool keep = custom && ((rowId == kNewControlRow && shown.isEmpty() && key.isEmpty()) ||
                                     (!key.isEmpty() && key == shown));
        if (!keep)
            m_detail->releaseEditor();
    }
    if (!current.isValid()) {
        showControlEmptyState();
        return;
    }
    // A heading has no detail of its own. The row before it becomes current again, silently, so
    // that this method is not entered a second time; without such a row the empty state is shown.
    if (section) {
        if (previous.isValid() && !previous.data(CapabilityItemRole::SectionRole).toBool())
            m_list->setCurrentSilently(previous);
        else
            showControlEmptyState();
        return;
    }
    m_detail->showDetailPage();
    if (builtin) {
        m_detail->showBuiltin(current);
        return;
    }
    if (rowId == kNewControlRow && key.isEmpty()) {
        m_detail->showNewAction();
        return;
    }
    // The row can name an id that has no entry any more, and then there is nothing to show.
    const ControlActionEntry* entry = m_actions->entryOf(key);
    if (!entry) {
        showControlEmptyState();
        return;
    }
    m_detail->showEntry(*entry);
}

void SettingsWndPluginsControl::selectRow(const QString& key)
{
    m_list->selectRow(key);
}

// Tries the entry's name, then a name made from its program, then an action that is only in the
// draft, and falls back to the id, so an unknown id still gives a readable text.
QString SettingsWndPluginsControl::displayName(const QString& id) const
{
    // draft() is not const, hence the cast; this method only reads from it.
    auto* self = const_cast<SettingsWndPluginsControl*>(this);
    if (id.isEmpty() || id == kNewControlRow)
        return glim_settings_plugin::control_entries::newActionDisplayName(self->draft().newActionSourcePath());
    if (const ControlActionEntry* e = m_actions->entryOf(id)) {
        const QString name = e->metadata.value(QStringLiteral("name")).toString();
        return name.isEmpty() ? glim_settings_plugin::control_entries::newActionDisplayName(e->action.executable)
                              : name;
    }
    for (const auto& p : self->draft().newUserControlActions())
        if (p.first == id)
            return glim_settings_plugin::control_entries::newActionDisplayName(p.second.executable);
    return id;
}

void SettingsWndPluginsControl::focusIssue(const SettingsValidationIssue& issue)
{
    SettingsPluginPage::focusIssue(issue);
    selectRow(issue.extensionId);
    if (m_detailPanel)
        m_detailPanel->focusIssue(issue);
}

// Stops at the first failure, which leaves its details in issue: first the custom actions'
// editors, then the panel, then the page's own draft. While bound, the draft is not checked here.
bool SettingsWndPluginsControl::validate(SettingsValidationIssue* issue)
{
    if (m_editorManager && !m_editorManager->validate(issue))
        return false;
    const QModelIndex current = m_list->currentIndex();
    const QString id = current.isValid() ? current.data(CapabilityItemRole::ReferenceIdRole).toString() : QString();
    if (m_detailPanel) {
        // Gives the panel the page and id of the current row to put into an issue; focusIssue
        // later uses such an id to select the row again.
        SettingsValidationIssue context;
        context.page = Controls;
        context.extensionId = id;
        context.field = 0;
        context.displayName = displayName(id);
        if (!m_detailPanel->validate(context, issue))
            return false;
    }
    if (!isBound())
        return draft().validateCustomActions(issue);
    return true;
}

// ---- Edits, made here or routed from the other pages ---------------------------------------------------------------

void SettingsWndPluginsControl::applyEnabled(const QString& id, bool enabled)
{
    m_edits->applyEnabled(id, enabled);
}

void SettingsWndPluginsControl::applyExtensionsOverride(const QString& id, const QStringList& extensions)
{
    m_edits->applyExtensionsOverride(id, extensions);
}

void SettingsWndPluginsControl::applyExtensionsReset(const QString& id)
{
    m_edits->applyExtensionsReset(id);
}

void SettingsWndPluginsControl::applyReferenceDeleted(const QString& id)
{
    m_edits->applyReferenceDeleted(id);
}

void SettingsWndPluginsControl::onEnabledToggled(bool checked)
{
    // An empty result means that there is no change to announce, so no signal is sent.
    if (const std::optional<ControlActionEdits::EnabledChange> change = m_edits->toggleEnabled(checked))
        emit sigEnabledChanged(change->id, change->enabled);
}

void SettingsWndPluginsControl::onCloseAfterSuccessToggled(bool checked)
{
    m_edits->toggleCloseAfterSuccess(checked);
}

void SettingsWndPluginsControl::stageOverrides(const QString& id, ExtensionCapability capability,
                                               const QStringList& extensions, const QStringList& arguments)
{
    const OverrideStageResult result = draft().stageOverrides(records(), stateService(), id, capability, extensions,
                                                              arguments, false, nullptr, preparedLookup());
    // A rejected edit changes nothing further: it is neither announced nor shown in the entries.
    if (!result.accepted)
        return;
    announceExtensionsStaged(id, result);
    m_edits->showStaged(id, result);
}

// ---- Adding and importing ------------------------------------------------------------------------------------------

void SettingsWndPluginsControl::setOpenFileFunction(OpenFileFunction function)
{
    // Storing an empty function brings the normal file dialog back.
    openFileFunction() = std::move(function);
}

void SettingsWndPluginsControl::onAddActionClicked()
{
    if (isImporting())
        return;
    const QString title = pluginTr("Choose Control Program or Plugin");
    // Programs here carry no suffix, and "*.*" would hide every name without a dot.
    const QString filter = pluginTr("Programs and Glim plugins (*);;Glim plugin (*.json *.zip)");
    const QString path =
        openFileFunction() ? openFileFunction()(this, title, filter) : getOpenFileNameInLastDir(this, title, filter);
    if (!path.isEmpty())
        addFromFile(path);
}

// Sorts by suffix, ignoring case, so "Tool.ZIP" counts as a package. True means that an import was
// started or a new action opened, not that an import has finished.
bool SettingsWndPluginsControl::addFromFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    // Without a coordinator this gives false and beginImport is not called at all.
    if (path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        return coordinator() && beginImport(path);
    if (path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        return importManifest(path);
    if (!m_editorManager)
        return false;
    if (isWindowsScript(path)) {
        emit sigImportMessage(windowsScriptNotice(path), 0);
        return false;
    }
    ExtensionSettingsDraft& d = draft();
    // Goes into the draft before the rows are rebuilt, so that the rebuild already sees the new
    // action. Enabled and close-after-success both start as true.
    d.newActionEnabled() = true;
    d.newActionCloseAfterSuccess() = true;
    d.newActionSourcePath() = path;
    // An old search text could hide the new row.
    ui->lineEdit_action_search->clear();
    rebuildItems();
    m_detail->releaseEditor();
    m_detail->showNewEditor(path);
    m_detail->showDetailPage();
    m_list->setCurrentRowIdSilently(kNewControlRow);
    // The detail names the new action and its footer offers to drop it (the row was made current silently).
    m_detail->showNewAction();
    return true;
}

bool SettingsWndPluginsControl::importManifest(const QString& path)
{
    return beginImport(path);
}

QString SettingsWndPluginsControl::importInstallDir() const
{
    return installFolder();
}

void SettingsWndPluginsControl::importProbed(const PluginFileProbe& probe)
{
    // Without a coordinator a package has nowhere to go.
    if (!coordinator() && probe.archive) {
        endImport(false);
        return;
    }
    SettingsPluginPage::importProbed(probe);
}

void SettingsWndPluginsControl::showPrepared(const QString& id)
{
    // The staged records must be read first; until then there may be no row with this id to
    // select.
    refreshCandidates();
    selectRow(id);
}

// ---- Deleting ------------------------------------------------------------------------------------------------------

void SettingsWndPluginsControl::onRemoveClicked()
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid())
        return;
    // Kept as a number, because the index does not survive the rebuild and the selection
    // afterwards depends on the position.
    const int row = current.row();
    const QString id = current.data(CapabilityItemRole::ReferenceIdRole).toString();
    ExtensionSettingsDraft& d = draft();
    // An empty id is the action still being composed. Nothing of it is stored, so discarding it
    // from the draft, with any input waiting under its row id, is enough.
    if (id.isEmpty()) {
        m_detail->releaseEditor();
        d.discardNewAction();
        d.overrides().setPendingInput(kNewControlRow, ExtensionCapability::Control, QString());
        if (m_editorManager) {
            // The manager is given the remaining actions back without its signal, which would
            // otherwise run onActionsChanged in the middle of the removal.
            const QSignalBlocker block(m_editorManager);
            m_editorManager->setActions(m_actions->userActions());
        }
        rebuildItems();
        selectActionAfterRemoval(row);
        return;
    }
    const ControlActionEntry* found = m_actions->entryOf(id);
    if (!found)
        return;
    // A copy, since the removal below changes the list that found points into.
    const ControlActionEntry entry = *found;
    if (stateService() && (entry.retained || entry.registered || entry.kind == ControlActionEntry::Canonical))
        d.setPendingDeletion(id, true);
    // A custom action that was never saved is neither registered nor retained, so it simply leaves
    // the draft. A registered one keeps its draft data and is marked for deletion above.
    if (!entry.registered && !entry.retained) {
        d.dropPendingEdits(id);
        d.newUserControlActions().removeIf([&id](const auto& p) { return p.first == id; });
        d.userControlActions().remove(id);
    }
    QString packageRoot;
    // A retained reference may have no record; its package folder is then derived from the stored
    // reference, whose id is compared without regard to case.
    if (const ExtensionRecord* record = glim_settings_plugin::control_entries::findRecord(records(), id)) {
        packageRoot = record->state.packageRoot;
    } else if (stateService()) {
        for (const ExtensionRegistryReference& ref : stateService()->references())
            if (ref.id.compare(id, Qt::CaseInsensitive) == 0) {
                packageRoot = glim_plugin::referencePackageRoot(ref);
                break;
            }
    }
    const QString install = installFolder();
    // Only a folder under the install folder is the plug-in's own; anything else stays on disk. Checked on a worker
    // (a stat can hang on a dead mount); still removed at the answer unless the control came back meanwhile.
    if (!packageRoot.isEmpty() && !install.isEmpty())
        stageFolderRemoval(
            install,
            [packageRoot, install] {
                // An empty result stands for a folder that is not a managed one.
                return glim_plugin::validateManagedPluginDirectory(packageRoot, install) ? packageRoot : QString();
            },
            [this, id] { return !m_actions->entryOf(id); });
    // When the manager removes the action, its change signal leads to onActionsChanged, which
    // updates entries and rows. In the other cases that has to be done here.
    bool removedByManager = false;
    if (entry.kind == ControlActionEntry::UserAction && m_editorManager) {
        m_detail->releaseEditor();
        // An older control action has no editor: it is removed like a plug-in control.
        removedByManager = m_editorManager->removeAction(id);
    }
    if (!removedByManager) {
        m_actions->removeAndReorder(id);
        rebuildItems();
    }
    selectActionAfterRemoval(row);
    // Sent last, when list and selection are settled, and only for a staged deletion; an action
    // that was never saved has nothing to delete elsewhere.
    if (d.isPendingDeletion(id))
        emit sigReferenceDeleted(id);
}

void SettingsWndPluginsControl::selectActionAfterRemoval(int row)
{
    CapabilityListHelper::selectAfterRemoval(
        ui->listView_actions, m_listModel, row,
        [this](const QModelIndex& index) { onCurrentActionChanged(index, QModelIndex()); },
        [this] { showControlEmptyState(); });
}

// ---- Custom actions and order --------------------------------------------------------------------------------------

void SettingsWndPluginsControl::onActionsChanged()
{
    if (!m_editorManager)
        return;
    const ControlActionEntries::Merge merge = m_actions->mergeEditorActions(m_editorManager, m_listModel);
    if (merge.countChanged || !merge.newest.isEmpty()) {
        // The rebuild and the new selection can move the focus or even delete the focused widget.
        // The QPointer becomes null in the latter case, and otherwise typing can go on where it
        // was.
        QPointer<QWidget> focus = QApplication::focusWidget();
        rebuildItems();
        if (!merge.newest.isEmpty())
            m_list->setCurrentKey(merge.newest);
        if (focus)
            focus->setFocus();
    } else if (merge.programChanged) {
        // Nothing was added or removed, so new rows are enough and neither selection nor focus is
        // set.
        rebuildItems();
    }
}

void SettingsWndPluginsControl::syncOrderFromModel()
{
    // The model already has the new order after a drag; the entries follow it here.
    m_actions->syncOrder(m_listModel->items());
}

void SettingsWndPluginsControl::onBrowseControlsClicked()
{
    openUrlWithDefaultApp(QUrl(ui->pushButton_browse_controls->toolTip(), QUrl::TolerantMode));
}
