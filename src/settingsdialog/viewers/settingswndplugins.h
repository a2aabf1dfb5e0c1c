#pragma once
// The Viewers page of the settings dialog. Local lists the installed viewer plug-ins (resolved records, references
// that could not be resolved, and what the dialog has added) and edits the selected one in a detail pane; Available
// lists the built-in catalog and installs an entry through the installation tasks page. Every edit goes into the
// draft (the coordinator's while bound, else the page's own) and is reported to the coordinator, which hands it to
// the other plug-in pages; nothing here writes the settings or deletes a file.

#include "settingsdialog/extensions/settingspluginpage.h"
#include "settingsdialog/install/plugininstalltypes.h"
#include "settingsdialog/viewers/installedpluginrows.h"

#include "plugins/pluginpackagedeployer.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QVersionNumber>

#include <optional>

namespace Ui {
class SettingsWndPlugins;
}
class QButtonGroup;
class QStackedWidget;
class QStandardItemModel;
class SettingsWndPluginsAvailable;
class SettingsWndPluginsInstall;
class SettingsWndPluginsLocal;
class TabIndicator;

class SettingsWndPlugins : public SettingsPluginPage {
    Q_OBJECT
public:
    explicit SettingsWndPlugins(QWidget* parent = nullptr);
    ~SettingsWndPlugins() override;

    void init(double ratio) override;
    void updateDPR(double ratio) override;
    void updateTheme(int theme) override;
    void saveSettings() override { onSavingSettings(); }

    // What the coordinator asks of the page.
    void setServices(const QList<ExtensionRecord>* records, ExtensionStateService* service,
                     const QList<ExtensionRegistryReference>* references) override;
    void applyEnabled(const QString& id, bool enabled) override;
    void applyExtensionsOverride(const QString& id, const QStringList& extensions) override;
    void applyExtensionsReset(const QString& id) override;
    void applyReferenceDeleted(const QString& id) override;
    bool validate(SettingsValidationIssue* issue) override;
    bool writeState() override;
    void commitSucceeded() override { clearFallbackDraft(); }
    void refreshCandidates() override { reloadFromState(); }
    void focusIssue(const SettingsValidationIssue& issue) override;
    bool importFile(const QString& path) override { return importPluginFile(path); }

    // Adding and removing. A file is read on a worker: true when the import started (see importFile).
    bool importPluginFile(const QString& path);
    bool importArchive(const QString& path, int sourcePage);
    bool addLegacyManifest(const plugin_install::JsonParseRet& manifest);
    bool importLegacyManifest(const plugin_install::JsonParseRet& manifest);
    bool addLegacyPackage(glim_plugin::PreparedPackage package);
    bool onSavingSettings();
    bool writeExtensionState();
    void clearFallbackDraft();

    // Rows and the table.
    void reloadFromState();
    void rebuildInstalledRows(bool reload);
    void rebuildLocalTable();
    void selectPlugin(const QString& id, const QString& name);
    void locatePlugin(const QString& name);
    QString pluginDisplayName(const QString& id) const;
    void selectFirstRow();
    void selectNearestVisibleRow(int from);

    // The catalog and the installation.
    void initAvailable();
    void loadCatalog();
    void loadCatalogVersions();
    void updateCatalogStates();
    void filterAvailable(const QString& text);
    void showCatalogDetail();
    void onInstallRequested(const QString& name, const QString& ext, const QString& url_dl);
    void acceptInstalledPackage(glim_plugin::PreparedPackage& package, bool& accepted);
    bool isInstallBusy() const;
    void cancelInstallTasks();
    void initInstallTasks();
    void onInstallProgress(int percent);

    // The frame.
    void fadeToPage(QStackedWidget* stack, QWidget* target);
    void updateTabIndicator(bool animated);
    void updateRightTitle();

    Ui::SettingsWndPlugins* form() const { return ui; }
    const QList<InstalledPluginRow>& installedRows() const { return m_rows; }
    const MapInfoList& legacyMaps() const { return m_legacyMaps; }
    QStandardItemModel* localModel() const { return m_localModel; }
    QStandardItemModel* availableModel() const { return m_availableModel; }
    SettingsWndPluginsLocal* localPanel() const { return m_localPanel; }
    SettingsWndPluginsAvailable* availablePanel() const { return m_availablePanel; }
    SettingsWndPluginsInstall* installTasks() const { return m_installTasks; }
    TabIndicator* tabIndicator() const { return m_tabIndicator; }
    std::optional<int> archiveImportSource() const { return m_archiveImportSource; }
    const QMap<QString, QVersionNumber>& catalogVersions() const { return m_catalogVersions; }
    int theme() const { return m_theme; }

signals:
    void sigTaskActiveChanged(bool active);

protected:
    void importProbed(const PluginFileProbe& probe) override;
    void importPrepared(const SettingsPluginImportOutcome& outcome) override;
    QString importInstallDir() const override { return installDir(); }
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void onPackagePrepared(const glim_plugin::PreparedPackage& package, const std::optional<ExtensionRecord>& record);
    void on_lineEdit_search_textChanged(const QString& arg1);
    void onGroupLocalClicked();
    void onAddLocalClicked();
    void onRowMoved();
    void onDeleteRequested(const MapInfo& mi);
    void onLegacyDraftChanged(const MapInfo& mi);
    void onPluginPolicySubmitted(const MapInfo& mi);
    void onGroupAvailClicked();
    void onNavDiscoverClicked();
    void onNavTasksClicked();

private:
    void initLocalLeft();
    void initLocalRight();
    void chooseFirstTab();
    void syncDetailWithSelection();
    void showNoSelection();
    const QList<ExtensionRecord>* snapshot() const { return m_snapshotBound ? &m_snapshot : nullptr; }
    CapabilityOverrideDraft& overrides() { return draft().overrides(); }
    void onEnabledSubmitted(const QString& id, bool enabled);
    // Puts the switch into the draft and onto the installed rows; the value in effect.
    bool recordEnabled(const QString& id, bool enabled);
    void onCanonicalOverridesSubmitted(const QString& id, ExtensionCapability capability, const QStringList& extensions,
                                       const QStringList& arguments);
    void onCanonicalExtensionsReset(const QString& id);
    void onCanonicalArgumentsReset(const QString& id, ExtensionCapability capability);
    void refreshCatalog();
    QString installDir() const;
    void setLocalItemMap(int row, const MapInfo& map);
    // Hides the Local rows whose name, id and formats all lack the (trimmed) search text.
    void filterLocalRows(const QString& needle);
    // Availability as the table and the pane show it: an older entry's program is looked up on a worker, assumed
    // there until the answer, and the rows are brought up to date when it comes.
    bool rowAvailable(const MapInfo& map);
    void stagePackageFolderRemoval(const QString& folder, const QString& installDir);
    void checkProgramFile(const QString& file);
    // Calls `f` with each panel made so far: the Local and the Available panes, the install tasks.
    template <class F> void forEachPanel(F&& f)
    {
        if (m_localPanel)
            f(m_localPanel);
        if (m_availablePanel)
            f(m_availablePanel);
        if (m_installTasks)
            f(m_installTasks);
    }
    void applyProgramChecks();

    Ui::SettingsWndPlugins* ui = nullptr;
    QButtonGroup* m_tabGroup = nullptr;
    TabIndicator* m_tabIndicator = nullptr;
    QStandardItemModel* m_localModel = nullptr;
    QStandardItemModel* m_availableModel = nullptr;
    SettingsWndPluginsLocal* m_localPanel = nullptr;
    SettingsWndPluginsAvailable* m_availablePanel = nullptr;
    SettingsWndPluginsInstall* m_installTasks = nullptr;
    std::optional<int> m_archiveImportSource;

    // The records the rows come from: the service's current snapshot, copied at each binding and reload.
    QList<ExtensionRecord> m_snapshot;
    bool m_snapshotBound = false;
    QList<InstalledPluginRow> m_rows;
    MapInfoList m_legacyMaps;
    QMap<QString, QVersionNumber> m_catalogVersions;
    QHash<QString, bool> m_programExists;
    QSet<QString> m_programChecks;
};
