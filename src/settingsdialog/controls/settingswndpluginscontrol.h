#pragma once
// The Controls page: what the control bar of a preview window offers (the three built-in switches, custom actions
// that start a program of the user's choice, plug-in controls and stored references whose package can't be used),
// in one searchable, reorderable list beside the shared capability detail panel. Every edit is staged in the draft
// (the coordinator's while bound, else the page's own); only the built-in switches are written by the page itself,
// when the dialog saves. The page owns its list, detail, entries, edits and switches, and wires them together.

#include "settingsdialog/controls/controlactionentry.h"
#include "settingsdialog/extensions/settingspluginpage.h"

#include <QList>
#include <QModelIndex>
#include <QSet>

#include <functional>
#include <memory>

class CapabilityDetailActionsWgt;
class CapabilityItemDelegate;
class ControlActionDetailView;
class ControlActionEdits;
class ControlActionEditorManager;
class ControlActionEntries;
class ControlActionListModel;
class ControlActionListView;
class ControlBuiltinSwitches;
class SettingsWndPluginsDetail;

namespace Ui {
class SettingsWndPluginsControl;
}

class SettingsWndPluginsControl : public SettingsPluginPage {
    Q_OBJECT
public:
    // (parent, title, filter) -> the chosen path; replaces the Add button's file dialog.
    using OpenFileFunction = std::function<QString(QWidget*, const QString&, const QString&)>;

    explicit SettingsWndPluginsControl(QWidget* parent = nullptr);
    ~SettingsWndPluginsControl() override;

    void init(double dpr) override;
    void updateDPR(double dpr) override;
    void updateTheme(int theme) override;

    // The page protocol of the plug-in pages.
    void setServices(const QList<ExtensionRecord>* records, ExtensionStateService* service,
                     const QList<ExtensionRegistryReference>* references) override;
    void refreshCandidates() override;
    void applyEnabled(const QString& id, bool enabled) override;
    void applyExtensionsOverride(const QString& id, const QStringList& extensions) override;
    void applyExtensionsReset(const QString& id) override;
    void applyReferenceDeleted(const QString& id) override;
    bool validate(SettingsValidationIssue* issue) override;
    bool writeState() override;
    void commitSucceeded() override;
    // The own draft could not be applied, or the coordinator's commit was rolled back.
    bool hasPendingChanges() const override { return m_draftApplyFailed || SettingsPluginPage::hasPendingChanges(); }
    void focusIssue(const SettingsValidationIssue& issue) override;
    bool importFile(const QString& path) override { return addFromFile(path); }
    void saveSettings() override;

    // Writes the three built-in switches; nothing without a settings store.
    void saveBuiltinControls();
    void reloadActions(bool keepEdits);
    void rebuildEntries();
    void rebuildItems();

    // An executable starts a new custom action at once; a ".zip" goes to the coordinator and a ".json" is imported,
    // both read on a worker (true: started, see importFile).
    bool addFromFile(const QString& path);
    bool importManifest(const QString& path);
    static void setOpenFileFunction(OpenFileFunction function);

    // A row by row id or reference id ("custom:new" for the action being composed); clears the search first.
    void selectRow(const QString& key);
    void locateAction(const QString& id) { selectRow(id); }
    QString displayName(const QString& id) const;
    bool moveAction(int from, int to);
    QSet<QString> pendingDeletions();

    const QList<ControlActionEntry>& entries() const;
    const QList<ControlActionPair>& userActions() const;
    ControlActionEditorManager* editorManager() const { return m_editorManager; }
    ControlActionListModel* listModel() const { return m_listModel; }
    SettingsWndPluginsDetail* detailPanel() const { return m_detailPanel; }
    CapabilityDetailActionsWgt* footer() const { return m_footer; }
    QString browseAddress() const;

    void onCurrentActionChanged(const QModelIndex& current, const QModelIndex& previous);
    void refreshCurrentDetail();
    void applySearchFilter(const QString& text);
    void showControlEmptyState();
    void onAddActionClicked();
    void onRemoveClicked();
    void onEnabledToggled(bool checked);
    void onCloseAfterSuccessToggled(bool checked);
    void onActionsChanged();
    void syncOrderFromModel();
    void onBrowseControlsClicked();

protected:
    void importProbed(const PluginFileProbe& probe) override;
    void showPrepared(const QString& id) override;
    QString importInstallDir() const override;

private:
    void stageOverrides(const QString& id, ExtensionCapability capability, const QStringList& extensions,
                        const QStringList& arguments);
    void selectActionAfterRemoval(int row);

    Ui::SettingsWndPluginsControl* ui;
    bool m_draftApplyFailed = false;
    ControlActionEditorManager* m_editorManager = nullptr;
    SettingsWndPluginsDetail* m_detailPanel = nullptr;
    CapabilityDetailActionsWgt* m_footer = nullptr;
    CapabilityItemDelegate* m_itemDelegate = nullptr;
    ControlActionListModel* m_listModel = nullptr;
    QList<ExtensionRecord> m_stagedRecords; // the records shown after the candidates changed
    // The list and the detail read the switches and the entries: they go first.
    std::unique_ptr<ControlBuiltinSwitches> m_switches;
    std::unique_ptr<ControlActionEntries> m_actions;
    std::unique_ptr<ControlActionListView> m_list;
    std::unique_ptr<ControlActionDetailView> m_detail;
    std::unique_ptr<ControlActionEdits> m_edits;
};
