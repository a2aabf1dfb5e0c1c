#pragma once
// The Viewers page of the settings dialog. Local lists the installed viewer plug-ins (resolved records, references
// that could not be resolved, and what the dialog has added) and edits the selected one in a detail pane; Available
// lists the built-in catalog and installs an entry through the installation tasks page. Every edit goes into the
// draft (the coordinator's while bound, else the page's own) and is reported to the coordinator, which hands it to
// the other plug-in pages; nothing here writes the settings or deletes a file.
//
// The page is the frame (tabs, navigation, title, scaling and colours) and owns the pieces that do the work: the
// Local list, the catalog, the installations, the package import and the pending edits.

#include "settingsdialog/extensions/settingspluginpage.h"
#include "settingsdialog/install/plugininstalltypes.h"
#include "settingsdialog/viewers/installedpluginrows.h"

#include "plugins/pluginpackagedeployer.h"

#include <QMap>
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
class ViewersCatalogList;
class ViewersInstallRequests;
class ViewersLocalList;
class ViewersPackageImport;
class ViewersPendingEdits;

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
    const QList<InstalledPluginRow>& installedRows() const;
    const MapInfoList& legacyMaps() const;
    QStandardItemModel* localModel() const { return m_localModel; }
    QStandardItemModel* availableModel() const { return m_availableModel; }
    SettingsWndPluginsLocal* localPanel() const { return m_localPanel; }
    SettingsWndPluginsAvailable* availablePanel() const;
    SettingsWndPluginsInstall* installTasks() const;
    TabIndicator* tabIndicator() const { return m_tabIndicator; }
    std::optional<int> archiveImportSource() const;
    const QMap<QString, QVersionNumber>& catalogVersions() const;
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
    void on_lineEdit_search_textChanged(const QString& arg1);
    void onGroupLocalClicked();
    void onAddLocalClicked();
    void onLegacyDraftChanged(const MapInfo& mi);
    void onGroupAvailClicked();
    void onNavDiscoverClicked();
    void onNavTasksClicked();

private:
    // The pieces answer to the frame's navigation and reach the base's import and removal hooks.
    friend class ViewersCatalogList;
    friend class ViewersInstallRequests;
    friend class ViewersLocalList;
    friend class ViewersPackageImport;
    friend class ViewersPendingEdits;

    void initLocalLeft();
    void initLocalRight();
    void chooseFirstTab();
    QString installDir() const;
    // Calls `f` with each panel made so far: the Local and the Available panes, the install tasks.
    template <class F> void forEachPanel(F&& f)
    {
        if (m_localPanel)
            f(m_localPanel);
        if (SettingsWndPluginsAvailable* available = availablePanel())
            f(available);
        if (SettingsWndPluginsInstall* tasks = installTasks())
            f(tasks);
    }

    Ui::SettingsWndPlugins* ui = nullptr;
    QButtonGroup* m_tabGroup = nullptr;
    TabIndicator* m_tabIndicator = nullptr;
    QStandardItemModel* m_localModel = nullptr;
    QStandardItemModel* m_availableModel = nullptr;
    SettingsWndPluginsLocal* m_localPanel = nullptr;
    ViewersLocalList* m_list = nullptr;
    ViewersCatalogList* m_catalog = nullptr;
    ViewersInstallRequests* m_install = nullptr;
    ViewersPackageImport* m_import = nullptr;
    ViewersPendingEdits* m_edits = nullptr;
};
