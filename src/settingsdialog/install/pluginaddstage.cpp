/*
 * Runs the add work on a worker thread and turns its single result into the task's signals.
 * start() copies what the worker needs and shares an AddJob with it; when the worker ends, the
 * watcher gives the result to onAddDone, or to dropAddResult if the stage has gone or has let go
 * of that job. onAddDone first records what is on disk in the task's artefacts, then settles
 * cancel, missing staging, failure or success in that order. A successful package still has to be
 * accepted through sigPrepared before sigFinished is sent.
 */
#include "settingsdialog/install/pluginaddstage.h"
#include "settingsdialog/install/pluginaddwork.h"
#include "settingsdialog/install/plugininstallertask.h"
#include "settingsdialog/settingsdlglog.h"

#include "plugins/packageremovalworker.h"
#include "plugins/pluginpackagestore.h"
#include "services/buildinfo.h"
#include "settings/settingshelper.h"
#include "utilities/ownedremoval.h"
#include "utilities/utilitiesprj.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFutureWatcher>
#include <QPointer>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <memory>

namespace {

// The strings are looked up in this fixed translation context, not in one named after the class.
QString trTask(const char* text)
{
    return QCoreApplication::translate("SettingsWndPluginsInstall", text);
}

QSettings* mainStore()
{
    SettingsHelper* helper = SettingsHelper::instance();
    return helper->mainStore();
}

} // namespace

// Shared by a task, its add stage's worker and the worker's answer. A task destroyed while the worker runs hands the
// files it still owned to the answer, which removes them with whatever the worker made.
struct PluginAddStage::AddJob {
    // Set on the task's thread and read by the worker, hence atomic.
    std::atomic_bool cancelled{false};
    QString installDir;
    QString stagingDir;  // set when the task is gone
    QString packagePath; // a downloaded archive, set when the task is gone
};

// Being a child of the task, the stage dies with it, so the references into the task stay valid
// for the stage's whole life.
PluginAddStage::PluginAddStage(PluginInstallerTask& task)
    : QObject(&task), m_task(task), m_request(task.request()), m_artifacts(task.artifacts())
{
}

void PluginAddStage::start()
{
    if (m_task.cancelRequested())
        return;
    m_task.line(QString());
    m_task.heading(trTask("🧩 Adding plugin %1 to Glim...").arg(m_request.name));
    emit m_task.sigProgress(plugin_install::Add, 0);

    // Everything is copied here on the task's thread, so the worker never reaches into a task that
    // may be destroyed.
    PluginAddInputs inputs;
    inputs.stagingDir = m_artifacts.stagingDir;
    inputs.installDir = m_task.installDir();
    inputs.autoDelDir = getAutoDelDirPath();
    // Only a downloaded archive is named to the worker; for a local one the path stays empty.
    inputs.downloadedArchive = m_artifacts.isRemote ? m_artifacts.packagePath : QString();
    inputs.programVersion = glim_core::buildinfo::version();
    inputs.hasStore = mainStore();
    auto job = std::make_shared<AddJob>();
    job->installDir = m_task.installDir();
    m_addJob = job;
    const QPointer<QSettings> store(mainStore());
    QObject* owner = QCoreApplication::instance();
    // Captures the job, not the stage, so the worker can keep asking after the stage has gone.
    const std::function<bool()> cancelled = [job] { return job->cancelled.load() || QCoreApplication::closingDown(); };
    // The watcher outlives the task, so that an answer nobody waits for still has its files removed.
    auto* watcher = new QFutureWatcher<PluginAddResult>();
    const QPointer<PluginAddStage> self(this);
    connect(watcher, &QFutureWatcher<PluginAddResult>::finished, watcher, [watcher, self, job] {
        watcher->deleteLater();
        const PluginAddResult result = watcher->result();
        // Both tests matter: the pointer is null once the stage is destroyed, and after handOver()
        // the stage may still exist but no longer holds this job.
        if (self && self->m_addJob == job)
            self->onAddDone(result);
        else
            dropAddResult(*job, result);
    });
    // The future is set after connecting, so a worker that ends at once is still noticed.
    watcher->setFuture(QtConcurrent::run([inputs, store, owner, cancelled] {
        return runPluginAdd(inputs, ownerThreadJournal(owner, store, cancelled), cancelled);
    }));
}

// Only raises the flag; onAddDone later cleans up and emits sigCancelled. False means that no
// answer is pending, so the caller has to complete the cancel itself.
bool PluginAddStage::cancel()
{
    if (!m_addJob)
        return false;
    m_addJob->cancelled = true;
    return true;
}

void PluginAddStage::handOver()
{
    if (!m_addJob)
        return;
    m_addJob->cancelled = true;
    m_addJob->stagingDir = m_artifacts.stagingDir;
    // Cleared here so that the paths have one owner: the job removes them, and the artefacts no
    // longer name them.
    m_artifacts.stagingDir.clear();
    if (m_artifacts.isRemote) {
        m_addJob->packagePath = m_artifacts.packagePath;
        m_artifacts.packagePath.clear();
    }
    // Letting go of the job is what sends the answer to dropAddResult.
    m_addJob.reset();
}

// Static and fed from the job alone, because the task and its artefacts may no longer exist.
// Candidates are cancelled first, then the remaining folders are removed, each within its own
// root: the install folder for what was deployed, the auto-delete folder for staging and archive.
void PluginAddStage::dropAddResult(const AddJob& job, const PluginAddResult& result)
{
    if (QSettings* settings = mainStore()) {
        PluginPackageStore store(settings);
        for (const glim_plugin::PackagePath& path : result.journalled)
            PluginInstallArtifacts::cancelCandidateIn(store, job.installDir, path, nullptr);
    }
    // A folder whose candidate was cancelled above is claimed by its removal already and skipped here.
    if (!result.deployedDir.isEmpty())
        PackageRemovalWorker::removeDirLater(result.deployedDir, job.installDir);
    if (!job.stagingDir.isEmpty())
        PackageRemovalWorker::removeDirLater(job.stagingDir, getAutoDelDirPath());
    if (!job.packagePath.isEmpty())
        removeOwnedFile(job.packagePath, getAutoDelDirPath());
}

void PluginAddStage::onAddDone(const PluginAddResult& result)
{
    // From here cancel() returns false; a cancel during the signals below is seen through
    // cancelRequested() instead.
    m_addJob.reset();
    // Recorded before any outcome is examined, so that each cleanup() below knows what the worker
    // left on disk.
    if (!result.deployedDir.isEmpty()) {
        m_artifacts.deployedDir = result.deployedDir;
        m_artifacts.deployed = true;
    }
    if (result.stagingRemoved)
        m_artifacts.stagingDir.clear();
    // The optional has three states: not tried, removed and failed. Only a removed archive is
    // forgotten here.
    if (result.archiveRemoved.value_or(false))
        m_artifacts.packagePath.clear();
    // The task may have been cancelled after the worker had already finished, so its own flag is
    // asked as well as the result.
    if (m_task.cancelRequested() || result.cancelled) {
        // What the worker recorded before it stopped goes back to the cleaner, the legacy folder with the rest.
        if (QSettings* settings = mainStore()) {
            PluginPackageStore store(settings);
            for (const glim_plugin::PackagePath& path : result.journalled)
                if (path.directory != m_artifacts.deployedDir)
                    m_artifacts.cancelCandidate(store, path, nullptr);
        }
        m_artifacts.cleanup();
        emit m_task.sigCancelled();
        return;
    }
    if (!result.stagingFound) {
        m_task.line(trTask("Plugin staging folder not found."));
        m_artifacts.cleanup();
        emit m_task.sigError();
        return;
    }
    emit m_task.sigProgress(plugin_install::Add, 10);
    for (const QString& l : result.lines)
        m_task.line(l);
    // The result decides whether leftovers are removed now; the error is reported either way.
    if (result.failed) {
        if (result.cleanup)
            m_artifacts.cleanup();
        emit m_task.sigError(result.errorMessage);
        return;
    }
    QList<plugin_install::JsonParseRet> results;
    // A refused offer has already emitted sigError, so nothing more is sent here.
    if (!(result.canonical ? offerCanonical(result, results) : offerLegacy(result, results)))
        return;
    // Asked again because the slots of sigPrepared have just run and may have cancelled the task.
    if (m_task.cancelRequested()) {
        m_artifacts.cleanup();
        emit m_task.sigCancelled();
        return;
    }
    // Reported only if the removal was tried. The path is then dropped after a failure too, so the
    // artefacts no longer name the archive.
    if (m_artifacts.isRemote && result.archiveRemoved) {
        m_task.line(trTask("Moving archive to trash: %1")
                        .arg(*result.archiveRemoved ? QStringLiteral("Success") : QStringLiteral("Failure")));
        m_artifacts.packagePath.clear();
    }
    emit m_task.sigProgress(plugin_install::Add, 100);
    emit m_task.sigFinished(results);
}

bool PluginAddStage::offerCanonical(const PluginAddResult& result, QList<plugin_install::JsonParseRet>& results)
{
    glim_plugin::PreparedPackage prepared = result.prepared;
    bool accepted = false;
    m_preparedManifest = result.manifest;
    // The answer is read straight after the emit, so the receiver must be connected directly.
    // Without a receiver `accepted` stays false and the package counts as rejected.
    emit m_task.sigPrepared(prepared, accepted);
    // The manifest is offered only during the emit; preparedManifest() is empty again afterwards.
    m_preparedManifest.reset();
    if (!accepted) {
        QString cancelError;
        if (QSettings* settings = mainStore()) {
            PluginPackageStore store(settings);
            // A refusal cancels the candidate in the store; without a store this step is skipped
            // and cancelError stays empty.
            m_artifacts.cancelCandidate(store, prepared.packagePath, &cancelError);
        }
        qCWarning(lcSettingsDlg) << "[PluginInstallerTask] preparation rejected/cancelled: id=" << prepared.reference.id
                                 << "candidate=" << prepared.packagePath.directory << "cancelError=" << cancelError;
        m_task.line(trTask("Canonical manifest could not be staged for Settings."));
        if (!cancelError.isEmpty())
            m_task.line(cancelError);
        emit m_task.sigError();
        return false;
    }
    qCDebug(lcSettingsDlg) << "[PluginInstallerTask]"
                           << "preparation finished: id=" << prepared.reference.id
                           << "candidate=" << prepared.packagePath.directory;
    m_task.line(trTask("Canonical manifest imported."));
    plugin_install::JsonParseRet ret;
    // Falls back to the id so that the reported name is not empty just because the package has no
    // display name.
    const QString name =
        prepared.reference.displayName.isEmpty() ? prepared.reference.id : prepared.reference.displayName;
    ret.data.insert(QStringLiteral("name"), name);
    results << ret;
    return true;
}

bool PluginAddStage::offerLegacy(const PluginAddResult& result, QList<plugin_install::JsonParseRet>& results)
{
    glim_plugin::PreparedPackage prepared = result.prepared;
    bool accepted = false;
    emit m_task.sigPrepared(prepared, accepted);
    if (!accepted) {
        m_task.line(
            trTask("Failed to add plugin: %1").arg(result.parsed.data.value(QStringLiteral("name")).toString()));
        // The deployed mark is still set here, so the refused folder is among the artefacts when
        // cleanup() runs.
        m_artifacts.cleanup();
        emit m_task.sigError();
        return false;
    }
    // Once accepted, the folder is no longer marked as this task's deployment, which matters for
    // the cleanup() that a late cancel in onAddDone runs.
    m_artifacts.deployed = false;
    results << result.parsed;
    return true;
}
