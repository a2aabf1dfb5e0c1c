// The Viewers page's Available tab: the built-in catalog in a list with install states, its filter, the selected
// entry's detail, the install request handed to the installation tasks page, and the package that comes back.
#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/install/settingswndpluginsinstall.h"
#include "settingsdialog/viewers/plugincatalog.h"
#include "settingsdialog/viewers/pluginlistdelegates.h"
#include "settingsdialog/viewers/settingswndplugins.h"
#include "settingsdialog/viewers/settingswndpluginsavailable.h"
#include "ui_settingswndplugins.h"

#include "plugins/extensionstateservice.h"
#include "plugins/manifestrules.h"

#include <QScrollBar>
#include <QStandardItemModel>

using namespace glim_settings_plugin::plugin_list;
using namespace glim_settings_plugin::catalog;

// Runs once: loadCatalog appends to the model without clearing it, so a second call would double
// the rows. The pane is scaled, themed and cleared before any entry can reach it.
void SettingsWndPlugins::initAvailable()
{
    m_availablePanel = new SettingsWndPluginsAvailable(ui->page_available_discover);
    m_availablePanel->init();
    ui->page_available_discover->layout()->addWidget(m_availablePanel);
    m_availablePanel->updateDPR(m_dpr);
    m_availablePanel->updateTheme(m_theme);
    m_availablePanel->clear();
    loadCatalog();
    QListView* list = ui->listView_available;
    // setModel gives the view a new selection model, so it has to come before the connection to
    // selectionModel() below.
    list->setModel(m_availableModel);
    updateCatalogStates();
    list->setItemDelegate(new Delegate4Tag(list));
    list->verticalScrollBar()->setProperty("is_readonly", true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setTextElideMode(Qt::ElideMiddle);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setAlternatingRowColors(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setFrameShape(QFrame::NoFrame);
    // Runs for clicks and also for selections made by filterAvailable. If another page of the
    // stack is in front, Discover is brought forward first, so the selected entry's detail is
    // visible.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (ui->stackedWidget->currentWidget() != ui->page_available_discover)
            onNavDiscoverClicked();
        showCatalogDetail();
        updateRightTitle();
    });
    connect(m_availablePanel, &SettingsWndPluginsAvailable::sigInstallRequested, this,
            &SettingsWndPlugins::onInstallRequested);
    // Done after the connection above, so that selecting the first row runs the handler and
    // replaces the placeholder with that entry.
    if (m_availableModel->rowCount() > 0)
        list->setCurrentIndex(m_availableModel->index(0, 0));
}

void SettingsWndPlugins::loadCatalog()
{
    // Each field becomes one column. The other methods rely on that order: 0 is the title, 1 the
    // extensions, 2 the description and 3 the download address.
    for (const CatalogEntry& entry : builtinCatalog()) {
        QList<QStandardItem*> row;
        for (const QString& field : entry.fields) {
            auto* item = new QStandardItem(field);
            item->setEditable(false);
            row << item;
        }
        // The raw title is kept under its own role because the visible text is replaced by
        // displayName. State lookup, filtering and title splitting read the role, never the text.
        // An entry needs at least one field, or first() has nothing to return.
        row.first()->setData(entry.title(), CatalogTitleRole);
        row.first()->setText(displayName(entry.title()));
        m_availableModel->appendRow(row);
    }
}

void SettingsWndPlugins::loadCatalogVersions()
{
    // The full qualification is needed: inside the class, the plain name would find the member
    // catalogVersions() instead of the namespace function.
    m_catalogVersions = glim_settings_plugin::catalog::catalogVersions(builtinCatalog());
}

// Compares every catalog title with m_rows and m_legacyMaps, so it has to run again after either
// changes for the list to stay current. An empty model returns at once.
void SettingsWndPlugins::updateCatalogStates()
{
    if (!m_availableModel || m_availableModel->rowCount() == 0)
        return;
    for (int r = 0; r < m_availableModel->rowCount(); ++r) {
        QStandardItem* item = m_availableModel->item(r, 0);
        item->setData(int(NotInstalled), InstallStateRole);
        // Stored as an int and later handed unchanged to the detail pane, so the enum's values
        // must agree with the pane's 0, 1 and 2.
        item->setData(int(installState(item->data(CatalogTitleRole).toString(), m_rows, m_legacyMaps)),
                      InstallStateRole);
    }
    // The entry shown says what the list says.
    showCatalogDetail();
}

void SettingsWndPlugins::filterAvailable(const QString& text)
{
    const QString key = text.trimmed();
    QListView* list = ui->listView_available;
    int first = -1;
    for (int r = 0; r < m_availableModel->rowCount(); ++r) {
        // A row stays visible if the key occurs in its raw title, extensions or description,
        // ignoring case. " PDF " is trimmed to "PDF" and matches a row whose extensions contain
        // "pdf". The address in column 3 is not searched.
        bool shown = key.isEmpty() ||
                     m_availableModel->item(r, 0)->data(CatalogTitleRole).toString().contains(key, Qt::CaseInsensitive);
        for (int column : {1, 2})
            if (QStandardItem* item = m_availableModel->item(r, column))
                shown = shown || item->text().contains(key, Qt::CaseInsensitive);
        list->setRowHidden(r, !shown);
        if (shown && first < 0)
            first = r;
    }
    // The first visible row becomes current even if the row selected before is still visible. The
    // selection handler then updates the detail.
    if (first >= 0) {
        list->setCurrentIndex(m_availableModel->index(first, 0));
        return;
    }
    // clearSelection leaves the current index in place, so that is dropped separately, with
    // NoUpdate to keep the selection untouched. The explicit call below covers the case where
    // nothing was selected and no selectionChanged arrives.
    list->selectionModel()->clearSelection();
    list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    showCatalogDetail();
}

void SettingsWndPlugins::showCatalogDetail()
{
    if (!m_availablePanel)
        return;
    // There is no selection model until initAvailable has set the view's model. That case and an
    // empty selection both give the placeholder.
    QItemSelectionModel* selection = ui->listView_available->selectionModel();
    if (!selection || !selection->hasSelection()) {
        m_availablePanel->clear();
        return;
    }
    const int row = selection->selectedIndexes().first().row();
    QStandardItem* item = m_availableModel->item(row, 0);
    if (!item) {
        m_availablePanel->clear();
        return;
    }
    // The split returns the version first and the name second; onInstallRequested relies on the
    // same order when it takes .second as the name.
    const auto [version, name] = splitCatalogTitle(item->data(CatalogTitleRole).toString().trimmed());
    auto column = [this, row](int c) {
        QStandardItem* it = m_availableModel->item(row, c);
        return it ? it->text() : QString();
    };
    // Filled by position, in the member order of AvailablePlugin. Column 1 goes in twice: split
    // into formats for display, and unsplit as the extension text that comes back in the install
    // request.
    m_availablePanel->setPluginInfo({name, version, item->data(InstallStateRole).toInt(), splitExtensions(column(1)),
                                     column(2), column(1), column(3)});
}

// Passes the request through three checks before starting: already installed, installable, and no
// other task running. The first two refuse with a message; a busy task only brings its page
// forward.
void SettingsWndPlugins::onInstallRequested(const QString& name, const QString& ext, const QString& url_dl)
{
    // Returns true once it has reported the refusal, so the caller just stops. The installed
    // version and the catalog's versions both go into the decision, not the name alone.
    auto refused = [&](const QString& candidateName, const QString& candidateVersion) {
        if (!isAlreadyInstalled(name, candidateName, candidateVersion, m_catalogVersions))
            return false;
        emit sigImportMessage(pluginTr("Plugin %1 is already installed.").arg(name), 10000);
        return true;
    };
    for (const InstalledPluginRow& row : std::as_const(m_rows)) {
        const QString version = row.map.value("version").toString();
        // The manifest's extension_id is preferred and the row's id stands in when it is empty.
        // Both the name and this id are checked, since either may match the catalog name.
        QString id = row.map.value("extension_id").toString();
        if (id.isEmpty())
            id = row.id;
        if (refused(row.map.value("name").toString(), version) || refused(id, version))
            return;
    }
    for (const MapInfo& legacy : std::as_const(m_legacyMaps))
        if (refused(legacy.value("name").toString(), legacy.value("version").toString()))
            return;
    // The catalog's digest and size go with the request: a download is held to them.
    PluginInstallRequest request{name, ext, url_dl, QString(), 0};
    for (const CatalogEntry& entry : builtinCatalog()) {
        // Address and name must both match, so one entry's digest is not attached to another's
        // download. With no match the digest stays empty and the size 0, and the check below sees
        // that empty digest.
        if (entry.downloadUrl() == url_dl && splitCatalogTitle(entry.title().trimmed()).second == name) {
            request.sha256 = entry.sha256();
            request.size = entry.size();
            break;
        }
    }
    if (!isInstallable(request.url_dl, request.sha256)) {
        emit sigImportMessage(pluginTr("%1 cannot be installed automatically: its catalog entry has no https "
                                       "address with a SHA-256 digest.")
                                  .arg(name),
                              10000);
        return;
    }
    ui->pushButton_nav_tasks->setChecked(true);
    // A second request is dropped, not queued: the user is shown the running task instead.
    if (m_installTasks && m_installTasks->isBusy()) {
        onNavTasksClicked();
        return;
    }
    onNavTasksClicked();
    if (!m_installTasks)
        return;
    // Forgets the source page of an earlier archive import. Otherwise acceptInstalledPackage would
    // credit this package to that page instead of falling back to Viewers.
    m_archiveImportSource.reset();
    m_installTasks->startInstall(request);
    m_installTasks->updateTaskView();
    // Sends the state found after the start, so a task that is not running by now is reported as
    // inactive.
    emit sigTaskActiveChanged(isInstallBusy());
}

bool SettingsWndPlugins::isInstallBusy() const
{
    return m_installTasks && m_installTasks->isBusy();
}

// Does nothing while there is no installation tasks page.
void SettingsWndPlugins::cancelInstallTasks()
{
    if (m_installTasks)
        m_installTasks->cancelTask();
}

// Stages a finished package and reports through accepted. The early failures leave accepted as the
// caller set it, so the caller must pass it in as false.
void SettingsWndPlugins::acceptInstalledPackage(glim_plugin::PreparedPackage& package, bool& accepted)
{
    ExtensionStateService* service = stateService();
    if (!service) {
        emit sigImportMessage(pluginTr("Extension service is unavailable."), 10000);
        return;
    }
    // Candidates already waiting are staged first. If that fails, the method returns before this
    // package is staged.
    if (SettingsExtensionCoordinator* c = coordinator()) {
        QString error;
        if (!c->stageCandidates(&error)) {
            emit sigImportMessage(error, 10000);
            return;
        }
    }
    // Legacy packages take their own route and need no ExtensionRecord; addLegacyPackage decides
    // whether they are accepted.
    if (package.reference.executionContract == ExecutionContract::Legacy) {
        accepted = addLegacyPackage(package);
        return;
    }
    const ExtensionRegistryReference& ref = package.reference;
    // The task's worker loaded the prepared copy's manifest; nothing reads it here.
    PluginInstallerTask* task = m_installTasks ? m_installTasks->runningTask() : nullptr;
    // The record comes from the running task, so this must be called while that task is still held
    // by the tasks page. Without a task or a record, the package is refused as an invalid
    // manifest.
    const std::optional<ExtensionRecord> record = task ? task->preparedManifest() : std::nullopt;
    if (!record) {
        emit sigImportMessage(pluginTr("Invalid plugin manifest."), 10000);
        return;
    }
    QString error;
    if (!service->stageCanonicalPackage(ref, *record, &error)) {
        emit sigImportMessage(error.isEmpty() ? pluginTr("Invalid plugin manifest.") : error, 10000);
        return;
    }
    // Set only after staging succeeded; what follows hands the package on and no longer changes
    // the answer.
    accepted = true;
    if (SettingsExtensionCoordinator* c = coordinator()) {
        // The coordinator adopts it: a confirm registers it, a close cancels it.
        c->finishImport(package, PluginSettingsPage(m_archiveImportSource.value_or(Viewers)), record);
        return;
    }
    // With no coordinator the page does the follow-up itself. The package is recorded and
    // announced before the rows are reloaded.
    onPackagePrepared(package, record);
    emit sigPrepared(package);
    reloadFromState();
    emit sigImportMessage(QString(), 0);
}
