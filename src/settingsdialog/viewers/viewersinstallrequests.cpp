/*
 * Carries an install from the request to the staged package, either for a catalog entry through
 * request() or for a local archive through importArchive(). Both use the one tasks pane, which
 * runs a single task at a time, so a new start is turned away while it is busy. m_archiveSource
 * tells the two apart: it holds the settings page an archive import came from and is empty for a
 * catalog install. When the task has prepared a package it calls acceptPackage(), whose answer
 * goes back through a reference.
 */
#include "settingsdialog/viewers/viewersinstallrequests.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/install/settingswndpluginsinstall.h"
#include "settingsdialog/viewers/plugincatalog.h"
#include "settingsdialog/viewers/settingswndplugins.h"
#include "settingsdialog/viewers/viewerspackageimport.h"
#include "ui_settingswndplugins.h"

#include "plugins/extensionstateservice.h"
#include "plugins/manifestrules.h"

#include <QFileInfo>
#include <QUrl>

using namespace glim_settings_plugin::catalog;

ViewersInstallRequests::ViewersInstallRequests(SettingsWndPlugins& page, Ui::SettingsWndPlugins* ui)
    : QObject(&page), m_page(page), ui(ui)
{
}

// Makes the tasks pane on first need. The early return keeps a later call from adding a second
// pane and connecting the signals twice.
void ViewersInstallRequests::initTasks()
{
    if (m_tasks)
        return;
    m_tasks = new SettingsWndPluginsInstall(ui->page_available_tasks);
    ui->page_available_tasks->layout()->addWidget(m_tasks);
    m_tasks->init();
    m_tasks->updateDPR(m_page.ratio());
    m_tasks->updateTheme(m_page.theme());
    // The page is the context object, so the lambda is disconnected when the page goes away and
    // never uses a dead pointer.
    connect(m_tasks, &SettingsWndPluginsInstall::sigFailed, &m_page,
            [page = &m_page](const QString& message) { emit page->sigImportMessage(message, 10000); });
    connect(m_tasks, &SettingsWndPluginsInstall::sigGotoAvailTab, &m_page, &SettingsWndPlugins::onNavDiscoverClicked);
    connect(m_tasks, &SettingsWndPluginsInstall::sigInstallProgress, this, &ViewersInstallRequests::onProgress);
    // Direct: the task reads the answer when the emission returns.
    connect(m_tasks, &SettingsWndPluginsInstall::sigPrepared, this, &ViewersInstallRequests::acceptPackage,
            Qt::DirectConnection);
}

// An archive import leaves the Tasks button alone, and a negative percent ends it by clearing its
// source. For a catalog install, 42 gives "Tasks (42%)", while -1 or 101 gives the plain caption.
void ViewersInstallRequests::onProgress(int percent)
{
    if (m_archiveSource) {
        if (percent < 0)
            m_archiveSource.reset();
    } else {
        ui->pushButton_nav_tasks->setProgress(percent);
        ui->pushButton_nav_tasks->setTheme(m_page.theme());
        ui->pushButton_nav_tasks->setText(percent < 0 || percent > 100
                                              ? pluginTr("Tasks")
                                              : QStringLiteral("%1 (%2%)").arg(pluginTr("Tasks")).arg(percent));
    }
    emit m_page.sigTaskActiveChanged(isBusy());
}

void ViewersInstallRequests::request(const QString& name, const QString& ext, const QString& url_dl)
{
    const QMap<QString, QVersionNumber>& catalogVersions = m_page.catalogVersions();
    // Reports the refusal itself, so the loops below can return at the first hit and the user gets
    // a single message.
    auto refused = [&](const QString& candidateName, const QString& candidateVersion) {
        if (!isAlreadyInstalled(name, candidateName, candidateVersion, catalogVersions))
            return false;
        emit m_page.sigImportMessage(pluginTr("Plugin %1 is already installed.").arg(name), 10000);
        return true;
    };
    // A row is compared under its name and also under its id, since either may match the catalog
    // name. The row's own id stands in when the record has no extension_id.
    for (const InstalledPluginRow& row : std::as_const(m_page.installedRows())) {
        const QString version = row.map.value("version").toString();
        QString id = row.map.value("extension_id").toString();
        if (id.isEmpty())
            id = row.id;
        if (refused(row.map.value("name").toString(), version) || refused(id, version))
            return;
    }
    for (const MapInfo& legacy : std::as_const(m_page.legacyMaps()))
        if (refused(legacy.value("name").toString(), legacy.value("version").toString()))
            return;
    // The catalog's digest and size go with the request: a download is held to them.
    PluginInstallRequest request{name, ext, url_dl, QString(), 0};
    for (const CatalogEntry& entry : builtinCatalog()) {
        // Both address and name must match before an entry lends its digest and size. With no
        // match the digest stays empty and the size 0, and isInstallable() below decides on that.
        if (entry.downloadUrl() == url_dl && splitCatalogTitle(entry.title().trimmed()).second == name) {
            request.sha256 = entry.sha256();
            request.size = entry.size();
            break;
        }
    }
    if (!isInstallable(request.url_dl, request.sha256)) {
        emit m_page.sigImportMessage(pluginTr("%1 cannot be installed automatically: its catalog entry has no https "
                                              "address with a SHA-256 digest.")
                                         .arg(name),
                                     10000);
        return;
    }
    ui->pushButton_nav_tasks->setChecked(true);
    // A running task is only brought into view; the new request is dropped, not queued.
    if (m_tasks && m_tasks->isBusy()) {
        m_page.onNavTasksClicked();
        return;
    }
    m_page.onNavTasksClicked();
    // Checked again after the navigation, as the pane may have been null up to then; without one
    // the request ends here.
    if (!m_tasks)
        return;
    // Marks the task as a catalog install, so that onProgress() writes to the Tasks button and
    // acceptPackage() falls back to Viewers as the source page.
    m_archiveSource.reset();
    m_tasks->startInstall(request);
    m_tasks->updateTaskView();
    emit m_page.sigTaskActiveChanged(isBusy());
}

// Returns false for an empty path or a busy task, otherwise what updateTaskView() says about the
// start.
bool ViewersInstallRequests::importArchive(const QString& path, int sourcePage)
{
    if (path.isEmpty())
        return false;
    initTasks();
    if (m_tasks->isBusy()) {
        emit m_page.sigImportMessage(pluginTr("Installation is in progress."), 10000);
        return false;
    }
    // Set after the busy check, so a running task keeps its own source, and before the start,
    // because onProgress() and acceptPackage() read it.
    m_archiveSource = sourcePage;
    m_tasks->startInstall(QFileInfo(path).completeBaseName(), QStringLiteral("zip"),
                          QUrl::fromLocalFile(path).toString());
    const bool started = m_tasks->updateTaskView();
    // The dialog keeps Okay off from the start, not from the first progress report.
    emit m_page.sigTaskActiveChanged(isBusy());
    return started;
}

bool ViewersInstallRequests::isBusy() const
{
    return m_tasks && m_tasks->isBusy();
}

void ViewersInstallRequests::cancel()
{
    if (m_tasks)
        m_tasks->cancelTask();
}

// `accepted` is written only by the legacy branch and after successful staging. Each other return
// leaves the caller's value as it was, so the caller has to start it at false.
void ViewersInstallRequests::acceptPackage(glim_plugin::PreparedPackage& package, bool& accepted)
{
    ExtensionStateService* service = m_page.stateService();
    if (!service) {
        emit m_page.sigImportMessage(pluginTr("Extension service is unavailable."), 10000);
        return;
    }
    // Candidates the coordinator holds are staged before either kind of package is taken; if that
    // fails, the package is not accepted.
    if (SettingsExtensionCoordinator* c = m_page.coordinator()) {
        QString error;
        if (!c->stageCandidates(&error)) {
            emit m_page.sigImportMessage(error, 10000);
            return;
        }
    }
    // A legacy package skips the manifest and the service: addLegacyPackage() alone decides the
    // answer.
    if (package.reference.executionContract == ExecutionContract::Legacy) {
        accepted = m_page.addLegacyPackage(package);
        return;
    }
    const ExtensionRegistryReference& ref = package.reference;
    // The task's worker loaded the prepared copy's manifest; nothing reads it here.
    PluginInstallerTask* task = m_tasks ? m_tasks->runningTask() : nullptr;
    const std::optional<ExtensionRecord> record = task ? task->preparedManifest() : std::nullopt;
    if (!record) {
        emit m_page.sigImportMessage(pluginTr("Invalid plugin manifest."), 10000);
        return;
    }
    QString error;
    // The package counts as accepted only once the service has staged it; a failure without a text
    // of its own gets the general manifest message.
    if (!service->stageCanonicalPackage(ref, *record, &error)) {
        emit m_page.sigImportMessage(error.isEmpty() ? pluginTr("Invalid plugin manifest.") : error, 10000);
        return;
    }
    accepted = true;
    if (SettingsExtensionCoordinator* c = m_page.coordinator()) {
        // The coordinator adopts it: a confirm registers it, a close cancels it.
        c->finishImport(package, PluginSettingsPage(m_archiveSource.value_or(Viewers)), record);
        return;
    }
    // Reached only without a coordinator: the page's import object takes the package first, then
    // listeners are told, and the rows are reloaded after both.
    m_page.m_import->onPackagePrepared(package, record);
    emit m_page.sigPrepared(package);
    m_page.reloadFromState();
    emit m_page.sigImportMessage(QString(), 0);
}
