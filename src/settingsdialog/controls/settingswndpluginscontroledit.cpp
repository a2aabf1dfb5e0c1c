// The Controls page's edits: changes routed from the other plug-in pages, the footer and detail edits, adding and
// importing, deleting with the selection that follows, the custom actions' editors merged into the entries, and the
// order after a drag.
#include "settingsdialog/capability/capabilitydetailactionswgt.h"
#include "settingsdialog/capability/capabilityitemdelegate.h"
#include "settingsdialog/capability/capabilitylisthelper.h"
#include "settingsdialog/capability/capabilitypagehelper.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/controls/controlactioneditormanager.h"
#include "settingsdialog/controls/controlactionlistmodel.h"
#include "settingsdialog/controls/settingswndcontrolsdetail.h"
#include "settingsdialog/controls/settingswndpluginscontrol.h"
#include "settingsdialog/extensions/pluginformatvalidator.h"
#include "settingsdialog/extensions/pluginimportrunner.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/extensions/settingspluginimporthelper.h"
#include "ui_settingswndpluginscontrol.h"

#include "plugins/extensionstateservice.h"
#include "plugins/manifestrules.h"
#include "plugins/packagepaths.h"
#include "plugins/processrunner.h"
#include "settings/plugininstalldir.h"
#include "uikit/widgets/lastdirdialogs.h"
#include "utilities/utilitiesprj.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPointer>
#include <QUrl>

namespace {
// Row id of the action being composed. Its reference id is still empty, so this is what tells it
// apart from other rows.
const QString kNewRow = QStringLiteral("custom:new");

SettingsWndPluginsControl::OpenFileFunction& openFileFunction()
{
    static SettingsWndPluginsControl::OpenFileFunction function;
    return function;
}

QString installFolder()
{
    return pluginInstallDir();
}
} // namespace

// ---- Changes routed from the other pages ---------------------------------------------------------------------------

void SettingsWndPluginsControl::showEnabled(ControlActionEntry& e, bool value)
{
    // The flag is held in the entry, its state, its metadata and the model's row. They are set
    // together so that a later rebuild shows the same value as the row does now.
    e.enabled = value;
    e.state.insert(QStringLiteral("enabled"), value);
    e.metadata.insert(QStringLiteral("enabled"), value);
    if (m_listModel)
        m_listModel->setEnabledForKey(e.id, value);
}

// Takes over a change made elsewhere. It does not emit sigEnabledChanged itself, so the change is
// not sent back to where it came from.
void SettingsWndPluginsControl::applyEnabled(const QString& id, bool enabled)
{
    if (id.isEmpty())
        return;
    if (id.startsWith(glim_settings_plugin::control_entries::kBuiltinPrefix))
        setBuiltinSwitch(id, enabled);
    // Starts as the requested value, but for stored or canonical entries it is read back from the
    // draft, so what is shown is what the draft holds. Without an override there, the requested
    // value stands.
    bool value = enabled;
    if (ControlActionEntry* e = entryOf(id)) {
        if (e->registered || e->kind == ControlActionEntry::Canonical) {
            draft().setEnabled(id, enabled);
            value = draft().enabledOverride(id).value_or(enabled);
        }
        showEnabled(*e, value);
    }
    // Footer and panel show one row at a time, so they are touched only if the changed id is that
    // row's.
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.data(CapabilityItemRole::ReferenceIdRole).toString() == id) {
        if (m_footer)
            m_footer->setEnabledChecked(value);
        // The status in the panel is updated for plug-in rows only; custom actions have their own
        // editor there.
        if (m_detailPanel &&
            current.data(CapabilityItemRole::RowIdRole).toString().startsWith(QLatin1String("canonical:")))
            m_detailPanel->setStatusEnabled(value);
    }
}

void SettingsWndPluginsControl::applyExtensionsOverride(const QString& id, const QStringList& extensions)
{
    draft().setExtensionsOverride(id, extensions);
    // The metadata is what the page shows, so it has to follow the draft; the detail is drawn
    // again only if this entry is current.
    for (ControlActionEntry& e : m_entries)
        if (e.id == id)
            e.metadata.insert(QStringLiteral("extensions"), extensions);
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.data(CapabilityItemRole::ReferenceIdRole).toString() == id)
        refreshCurrentDetail();
}

// Removes the override and then works out which formats apply without it, since the metadata still
// holds the overridden ones.
void SettingsWndPluginsControl::applyExtensionsReset(const QString& id)
{
    draft().overrides().resetExtensions(id);
    if (ControlActionEntry* e = entryOf(id)) {
        QStringList extensions;
        // The manifest's defaults come before the record's list. If the record says "png" and the
        // defaults say "png" and "jpg", both are shown after the reset.
        if (const ExtensionRecord* record = glim_settings_plugin::control_entries::findRecord(records(), id)) {
            extensions = record->extensions;
            if (stateService())
                if (const std::optional<ManifestDefaults> defaults = stateService()->manifestDefaults(id))
                    extensions = defaults->extensions;
        } else {
            // Without a record, as for a stored reference whose package can't be used, the formats
            // kept in the stored state are used.
            extensions = e->state.value(QStringLiteral("extensions")).toStringList();
        }
        e->metadata.insert(QStringLiteral("extensions"), extensions);
    }
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.data(CapabilityItemRole::ReferenceIdRole).toString() == id)
        refreshCurrentDetail();
}

// The deletion was made on another page. It is staged here and the entry dropped, without sending
// sigReferenceDeleted again.
void SettingsWndPluginsControl::applyReferenceDeleted(const QString& id)
{
    if (id.isEmpty())
        return;
    draft().setPendingDeletion(id, true);
    draft().userControlActions().remove(id);
    m_entries.removeIf([&id](const ControlActionEntry& e) { return e.id == id; });
    rebuildItems();
}

// ---- Footer and detail edits ---------------------------------------------------------------------------------------

void SettingsWndPluginsControl::onEnabledToggled(bool checked)
{
    // Handles the three kinds of row in turn: the action being composed, a built-in, and an entry.
    // The footer is shared by them, so the current row decides where the value goes.
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    const QString rowId = current.data(CapabilityItemRole::RowIdRole).toString();
    const QString id = current.data(CapabilityItemRole::ReferenceIdRole).toString();
    // There is no id yet to store the value under, so it waits in the draft until onActionsChanged
    // turns the composed action into an entry.
    if (id.isEmpty() && rowId == kNewRow) {
        draft().newActionEnabled() = checked;
        return;
    }
    // A built-in has no entry; its switch is found by the row id.
    if (current.data(CapabilityItemRole::BuiltinRole).toBool()) {
        setBuiltinSwitch(rowId, checked);
        return;
    }
    ControlActionEntry* e = entryOf(id);
    if (!e)
        return;
    draft().setEnabled(id, checked);
    // Read back after setting, so that the row, the panel and the signal all carry the value the
    // draft ended up with.
    const bool value = draft().enabledOverride(id).value_or(checked);
    showEnabled(*e, value);
    const bool canonical = e->kind == ControlActionEntry::Canonical;
    if (canonical && m_detailPanel)
        m_detailPanel->setStatusEnabled(value);
    // An unsaved custom action exists only on this page, so its change is not announced.
    if (e->registered || canonical)
        emit sigEnabledChanged(id, value);
}

void SettingsWndPluginsControl::onCloseAfterSuccessToggled(bool checked)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    // The same cases as for the enabled flag, but a built-in is left alone, because there is no
    // program whose success could close anything.
    const QString rowId = current.data(CapabilityItemRole::RowIdRole).toString();
    const QString id = current.data(CapabilityItemRole::ReferenceIdRole).toString();
    if (id.isEmpty() && rowId == kNewRow) {
        draft().newActionCloseAfterSuccess() = checked;
        return;
    }
    if (current.data(CapabilityItemRole::BuiltinRole).toBool())
        return;
    if (ControlActionEntry* e = entryOf(id)) {
        // The entry is changed for display and the draft for saving; both are needed, as the
        // detail reads the entry.
        e->closeAfterSuccess = checked;
        if (!id.isEmpty())
            draft().setControlBehaviourOverride(id, checked);
    }
}

void SettingsWndPluginsControl::stageOverrides(const QString& id, ExtensionCapability capability,
                                               const QStringList& extensions, const QStringList& arguments)
{
    const OverrideStageResult result = draft().stageOverrides(records(), stateService(), id, capability, extensions,
                                                              arguments, false, nullptr, preparedLookup());
    // A rejected result leaves entries and listeners untouched.
    if (!result.accepted)
        return;
    announceExtensionsStaged(id, result);
    // The entry script is shown as the first argument: with the entry "main.py" and the argument
    // "-v", the list becomes "main.py", "-v". resetArguments builds the same form, so both ways
    // lead to the same display.
    QStringList shownArguments = result.arguments;
    if (!result.entry.isEmpty())
        shownArguments.prepend(result.entry);
    for (ControlActionEntry& e : m_entries) {
        if (e.id != id)
            continue;
        e.metadata.insert(QStringLiteral("extensions"), result.extensions);
        e.metadata.insert(QStringLiteral("arguments"), shownArguments);
    }
}

// Drops the override for the control capability and restores the arguments that hold without it.
// Without records or a matching invocation the metadata stays as it is, and the detail is still
// refreshed.
void SettingsWndPluginsControl::resetArguments(const QString& id)
{
    draft().overrides().resetCapabilityOverride(id, ExtensionCapability::Control);
    const std::optional<ManifestDefaults> defaults =
        stateService() ? stateService()->manifestDefaults(id) : std::nullopt;
    if (records()) {
        ControlActionEntry* e = entryOf(id);
        const ExtensionRecord* record = glim_settings_plugin::control_entries::findRecord(records(), id);
        // Without a record this is only an empty iterator. It must not be compared or read, which
        // is why the condition below tests record first.
        const auto invocation = record ? record->invocations.constFind(ExtensionCapability::Control)
                                       : ExtensionInvocationMap::const_iterator();
        if (e && record && invocation != record->invocations.cend()) {
            // The manifest's own arguments are preferred, since the invocation in the record may
            // be the one with an override applied.
            QStringList arguments =
                defaults ? defaults->arguments.value(ExtensionCapability::Control) : invocation->arguments;
            // The entry script goes first, as the plug-in runs it.
            if (!invocation->entry.isEmpty())
                arguments.prepend(invocation->entry);
            e->metadata.insert(QStringLiteral("arguments"), arguments);
        }
    }
    refreshCurrentDetail();
}

// ---- Adding and importing ------------------------------------------------------------------------------------------

void SettingsWndPluginsControl::setOpenFileFunction(OpenFileFunction function)
{
    openFileFunction() = std::move(function);
}

void SettingsWndPluginsControl::onAddActionClicked()
{
    // One import at a time; this also covers calls that do not come from the button, such as the
    // one from the empty state.
    if (isImporting())
        return;
    const QString title = pluginTr("Choose Control Program or Plugin");
    // Programs here carry no suffix, and "*.*" would hide every name without a dot.
    const QString filter = pluginTr("Programs and Glim plugins (*);;Glim plugin (*.json *.zip)");
    // A function set through setOpenFileFunction replaces the dialog. An empty path means that
    // nothing was chosen.
    const QString path =
        openFileFunction() ? openFileFunction()(this, title, filter) : getOpenFileNameInLastDir(this, title, filter);
    if (!path.isEmpty())
        addFromFile(path);
}

// Packages and manifests go to the importer, and any other file is taken as the program of a new
// custom action. That last case needs the editor manager and so fails before init().
bool SettingsWndPluginsControl::addFromFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        return coordinator() && beginImport(path);
    if (path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        return importManifest(path);
    if (!m_editorManager)
        return false;
    // A Windows script is refused with a message, before anything in the draft is changed.
    if (isWindowsScript(path)) {
        emit sigImportMessage(windowsScriptNotice(path), 0);
        return false;
    }
    // From here on the new action exists in the draft only. It becomes an entry when the manager
    // reports it to onActionsChanged.
    ExtensionSettingsDraft& d = draft();
    d.newActionEnabled() = true;
    d.newActionCloseAfterSuccess() = true;
    d.newActionSourcePath() = path;
    // The filter goes before the rows are rebuilt; otherwise the new row might be hidden.
    ui->lineEdit_action_search->clear();
    rebuildItems();
    // The editor of the row shown so far has to leave the host before the new one takes its place.
    releaseEditor();
    SettingsWndControlsDetail* editor = m_editorManager->showNewEditor(editorHost());
    if (editor && m_detailPanel) {
        attachEditor(editor);
        // Filling the editor with its starting values is not an edit by the user, so
        // onActionsChanged must not run for it and turn the action into an entry already.
        const QSignalBlocker block(m_editorManager);
        editor->setData(path, {}, {QStringLiteral("${input_file}")}, QString());
    }
    ui->stackedWidget_detail->setCurrentWidget(ui->page_detail_canonical);
    if (m_listModel) {
        const QList<ControlActionListItem>& items = m_listModel->items();
        for (int i = 0; i < items.size(); ++i) {
            // Searched by row id, as the key of this row is empty.
            if (items.at(i).rowId != kNewRow)
                continue;
            QItemSelectionModel* selection = ui->listView_actions->selectionModel();
            // With signals on, the change would run onCurrentActionChanged while the editor is
            // still being set up. The detail is shown explicitly afterwards instead.
            const bool blocked = selection->blockSignals(true);
            ui->listView_actions->setCurrentIndex(m_listModel->index(i));
            selection->blockSignals(blocked);
            break;
        }
    }
    // The detail names the new action and its footer offers to drop it (the row was made current silently).
    showNewActionDetail();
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
        // Ends the import that was begun, so that the page does not stay in its importing state
        // with Add switched off.
        endImport(false);
        return;
    }
    SettingsPluginPage::importProbed(probe);
}

void SettingsWndPluginsControl::showPrepared(const QString& id)
{
    // Has to come before selectRow, because the refresh is what brings the new candidate's row
    // into the list.
    refreshCandidates();
    selectRow(id);
}

// ---- Deleting ------------------------------------------------------------------------------------------------------

void SettingsWndPluginsControl::onRemoveClicked()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    // The position is remembered because the rebuild makes the index invalid.
    const int row = current.row();
    const QString id = current.data(CapabilityItemRole::ReferenceIdRole).toString();
    ExtensionSettingsDraft& d = draft();
    // Without an id this is the composed action: editor, draft values and waiting input are
    // dropped, and no stored reference is involved.
    if (id.isEmpty()) {
        releaseEditor();
        d.discardNewAction();
        d.overrides().setPendingInput(kNewRow, ExtensionCapability::Control, QString());
        if (m_editorManager) {
            // setActions would otherwise signal a change and start onActionsChanged before the
            // rows are rebuilt here.
            const QSignalBlocker block(m_editorManager);
            m_editorManager->setActions(m_userActions);
        }
        rebuildItems();
        selectActionAfterRemoval(row);
        return;
    }
    const ControlActionEntry* found = entryOf(id);
    if (!found)
        return;
    // Copied, because removing the entry would leave found pointing at freed or moved data.
    const ControlActionEntry entry = *found;
    // Only what the store knows has to be marked for deletion there. Without a service nothing can
    // be marked.
    if (stateService() && (entry.retained || entry.registered || entry.kind == ControlActionEntry::Canonical))
        d.setPendingDeletion(id, true);
    // An action that was only staged disappears from the draft altogether, so that a later save
    // does not create it.
    if (!entry.registered && !entry.retained) {
        d.dropPendingEdits(id);
        d.newUserControlActions().removeIf([&id](const auto& p) { return p.first == id; });
        d.userControlActions().remove(id);
    }
    QString packageRoot;
    // The record gives the package folder directly. The references are searched only if there is
    // none, and the first id that matches, ignoring case, is used.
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
                // Runs on a worker, so it works on copies of the two paths and does not touch the
                // page.
                return glim_plugin::validateManagedPluginDirectory(packageRoot, install) ? packageRoot : QString();
            },
            [this, id] { return !entryOf(id); });
    // Set when the manager has removed the action itself. The entry is then dropped by
    // onActionsChanged, as the manager no longer lists the id.
    bool removedByManager = false;
    if (entry.kind == ControlActionEntry::UserAction && m_editorManager) {
        releaseEditor();
        // An older control action has no editor: it is removed like a plug-in control.
        removedByManager = m_editorManager->removeAction(id);
    }
    if (!removedByManager) {
        m_entries.removeIf([&id](const ControlActionEntry& e) { return e.id == id; });
        // The positions are written again after the gap has closed. Retained entries are counted
        // but get no order of their own: for A, a retained R and B, the draft stores 0 for A and 2
        // for B.
        for (int i = 0; i < m_entries.size(); ++i)
            if (!m_entries.at(i).id.isEmpty() && !m_entries.at(i).retained)
                d.setOrdering(m_entries.at(i).id, ExtensionCapability::Control, i);
        rebuildItems();
    }
    selectActionAfterRemoval(row);
    // Tested in the draft rather than assumed, since only stored controls were marked above.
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
    // Merges the editors' actions into the entries in two passes: the first removes or updates
    // known entries, the second adds new ones. After that the rows are rebuilt only if something
    // visible in them has changed.
    ExtensionSettingsDraft& d = draft();
    // Only actions the manager held can have been removed there; older control actions have no editor.
    QSet<QString> managedBefore;
    // Must be collected before m_userActions is replaced below, or a removed action could not be
    // told from one the manager never had.
    for (const ControlActionPair& p : std::as_const(m_userActions))
        managedBefore.insert(p.first);
    m_userActions = m_editorManager->actions();
    const qsizetype entryCount = m_entries.size();
    const QSet<QString> registeredIds = knownReferenceIds();
    QSet<QString> managerIds;
    for (const ControlActionPair& p : std::as_const(m_userActions))
        if (!p.first.isEmpty())
            managerIds.insert(p.first);
    // The pointer leads into m_userActions and is valid only as long as that list is not changed,
    // which holds for this pass.
    auto pairOf = [this](const QString& id) -> const UserControlAction* {
        for (const ControlActionPair& p : std::as_const(m_userActions))
            if (p.first == id)
                return &p.second;
        return nullptr;
    };

    bool rebuild = false;
    // The index moves on only when the entry stays. After removeAt the next entry sits at the same
    // index, and counting on would skip it.
    for (qsizetype i = 0; i < m_entries.size();) {
        ControlActionEntry& e = m_entries[i];
        if (e.kind != ControlActionEntry::UserAction) {
            ++i;
            continue;
        }
        // Held by the manager before and gone now means that it was removed in its editor. A
        // stored one is also marked for deletion; an unsaved one just leaves the draft.
        if (managedBefore.contains(e.id) && !managerIds.contains(e.id)) {
            if ((e.registered || e.retained) && stateService() && !e.id.isEmpty())
                d.setPendingDeletion(e.id, true);
            d.userControlActions().remove(e.id);
            // The lambda and the calls above use e, which refers into m_entries, so they must be
            // done before removeAt.
            d.newUserControlActions().removeIf([&e](const auto& p) { return p.first == e.id; });
            m_entries.removeAt(i);
            continue;
        }
        const UserControlAction* action = pairOf(e.id);
        if (action && *action != e.action) {
            // Old program and name are saved first, because the action and its metadata are about
            // to be overwritten.
            const QString oldExecutable = e.action.executable;
            const QString oldName = e.metadata.value(QStringLiteral("name")).toString();
            e.action = *action;
            e.enabled = d.enabledOverride(e.id).value_or(e.enabled);
            if (m_listModel)
                m_listModel->setEnabledForKey(e.id, e.enabled);
            // Built anew from the action, which loses the shown name and the enabled flag; both
            // are put back below. If the program changes from "a/tool.sh" to "b/tool.py", the base
            // name is "tool" both times and a stored action keeps its name.
            e.metadata = glim_settings_plugin::control_entries::userActionMetadata(e.id, e.action);
            // A stored action keeps its shown name while its program keeps its base name.
            if (!oldName.isEmpty() && e.registered &&
                QFileInfo(oldExecutable).completeBaseName() == QFileInfo(e.action.executable).completeBaseName())
                e.metadata.insert(QStringLiteral("name"), oldName);
            e.metadata.insert(QStringLiteral("enabled"), e.enabled);
            // Stored actions and new ones are kept apart in the draft, and the edit has to reach
            // the list that holds this action.
            if (e.registered) {
                d.userControlActions().insert(e.id, e.action);
            } else {
                for (auto& p : d.newUserControlActions())
                    if (p.first == e.id) {
                        p.second = e.action;
                        break;
                    }
            }
            // Other edits do not need new rows, so typing arguments does not rebuild the list each
            // time.
            if (oldExecutable != e.action.executable)
                rebuild = true;
        }
        ++i;
    }

    QString newest;
    // An action with neither program nor formats is still blank and does not become an entry yet.
    // One that has an entry was dealt with in the first pass.
    for (const ControlActionPair& p : std::as_const(m_userActions)) {
        if (p.second.executable.trimmed().isEmpty() && p.second.extensions.isEmpty())
            continue;
        if (entryOf(p.first))
            continue;
        // An override under the id comes first, then the value chosen while composing, then true.
        const bool enabled = d.enabledOverride(p.first).value_or(d.newActionEnabled().value_or(true));
        const bool close = d.controlBehaviourOverride(p.first).value_or(d.newActionCloseAfterSuccess().value_or(true));
        // The composing values are used up by this action. Left in place, they would also apply to
        // the next new action, and the draft would still hold a composed one.
        d.newActionEnabled().reset();
        d.newActionCloseAfterSuccess().reset();
        d.newActionSourcePath().clear();
        ControlActionEntry e;
        e.kind = ControlActionEntry::UserAction;
        e.id = p.first;
        e.action = p.second;
        e.registered = !p.first.isEmpty() && registeredIds.contains(p.first);
        e.enabled = enabled;
        e.closeAfterSuccess = close;
        e.metadata = glim_settings_plugin::control_entries::userActionMetadata(p.first, p.second);
        e.metadata.insert(QStringLiteral("enabled"), enabled);
        // Stored under the id now that there is one, so that the choice made while composing is
        // saved with the action.
        d.setEnabled(p.first, enabled);
        d.setControlBehaviourOverride(p.first, close);
        m_entries.append(e);
        // A registered id is in the store already, so only an unknown one is staged as new.
        if (!e.registered)
            d.newUserControlActions().append({p.first, p.second});
        newest = p.first;
    }

    // The size alone is not enough: with three entries, one removed and one added, it is three
    // again, and newest shows the change.
    if (m_entries.size() != entryCount || !newest.isEmpty()) {
        QPointer<QWidget> focus = QApplication::focusWidget();
        rebuildItems();
        if (!newest.isEmpty() && m_listModel) {
            const QList<ControlActionListItem>& items = m_listModel->items();
            for (int i = 0; i < items.size(); ++i)
                if (items.at(i).key == newest) {
                    // Done with signals on, so the detail changes over to the new entry through
                    // onCurrentActionChanged.
                    ui->listView_actions->setCurrentIndex(m_listModel->index(i));
                    break;
                }
        }
        // Null if the rebuild deleted the widget that had the focus.
        if (focus)
            focus->setFocus();
    } else if (rebuild) {
        rebuildItems();
    }
}

// Rebuilds the entries from the rows, so the model's order is the one that counts. Built-ins,
// headings and the composed action have no entry and are passed over; an entry without a row would
// be lost, so rows and entries must match when this runs.
void SettingsWndPluginsControl::syncOrderFromModel()
{
    QList<ControlActionEntry> ordered;
    for (const ControlActionListItem& r : m_listModel->items()) {
        if (r.builtin || r.section || r.rowId == kNewRow)
            continue;
        if (const ControlActionEntry* e = entryOf(r.key))
            ordered.append(*e);
    }
    m_entries = ordered;
    // Filled again in the new order, since onActionsChanged and onRemoveClicked rely on this list
    // of custom actions.
    m_userActions.clear();
    ExtensionSettingsDraft& d = draft();
    for (int i = 0; i < m_entries.size(); ++i) {
        const ControlActionEntry& e = m_entries.at(i);
        // Retained entries take up a position but none is stored for them, as in onRemoveClicked.
        if (!e.id.isEmpty() && !e.retained)
            d.setOrdering(e.id, ExtensionCapability::Control, i);
        if (e.kind == ControlActionEntry::UserAction)
            m_userActions.append({e.id, e.action});
    }
}

void SettingsWndPluginsControl::onBrowseControlsClicked()
{
    // The address is taken from the tooltip, which init() sets; TolerantMode lets Qt correct small
    // encoding errors in it.
    openUrlWithDefaultApp(QUrl(ui->pushButton_browse_controls->toolTip(), QUrl::TolerantMode));
}
