// The unzip and add stages of PluginInstallerTask. The add stage's file work runs on a worker (pluginaddwork); its
// answer is reported here, on the task's thread, in the order the stage would have reported it.
#include "settingsdialog/install/pluginaddwork.h"
#include "settingsdialog/install/plugininstallertask.h"
#include "settingsdialog/settingsdlglog.h"

#include "plugins/packagefilemodes.h"
#include "plugins/packageremovalworker.h"
#include "plugins/pluginpackagestore.h"
#include "services/buildinfo.h"
#include "settings/settingshelper.h"
#include "utilities/ownedremoval.h"
#include "utilities/utilitiesprj.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QSettings>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <memory>

namespace {

// The context is passed by hand because a free function has no tr() of its own; it must match the
// one the translations are filed under, or the text stays in English.
QString trTask(const char* text)
{
    return QCoreApplication::translate("SettingsWndPluginsInstall", text);
}

// Callers allow for a null store: they test it before building a PluginPackageStore on it, and the
// worker learns of it through hasStore.
QSettings* mainStore()
{
    SettingsHelper* helper = SettingsHelper::instance();
    return helper->mainStore();
}

} // namespace

// Checks the archive, makes a staging folder and asks for the inventory. The rest is driven by the
// reader's signals: inspected leads to onInspected(), which starts the extraction, and extracted
// leads to onExtracted(), which moves on to the add stage.
void PluginInstallerTask::startUnzip()
{
    if (m_cancelRequested)
        return;
    line(QString());
    heading(trTask("📦 Starting to unzip plugin %1...").arg(m_request.name));
    if (m_packagePath.isEmpty() || !QFileInfo::exists(m_packagePath)) {
        // The line is logged before sigError because that signal carries no text here: the page
        // then shows the last line of its log as the reason.
        line(trTask("Plugin package not found: %1").arg(m_packagePath));
        cleanupArtifacts();
        emit sigError();
        return;
    }
    const QString root = stagingRoot();
    QDir().mkpath(root);
    // A new UUID gives this run a folder of its own. The path is stored before the folder is made,
    // so the clean-up below knows it even when makePath() fails.
    m_stagingDir = QDir(root).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!glim_plugin::PackageFileModes::makePath(m_stagingDir)) {
        line(trTask("Failed to create staging directory: %1").arg(m_stagingDir));
        cleanupArtifacts();
        emit sigError();
        return;
    }
    // A reader left from an earlier run is disconnected first, so that nothing it emits while
    // being destroyed reaches the handlers of the new run.
    if (m_zipReader) {
        m_zipReader->disconnect(this);
        delete m_zipReader.data();
    }
    m_zipReader = new glim_plugin::PluginZipReader(this);
    m_zipReader->setSevenZipProgram(m_sevenZipProgram);
    // Connected before readInventory(), so that an answer cannot arrive unheard.
    connect(m_zipReader, &glim_plugin::PluginZipReader::inspected, this, &PluginInstallerTask::onInspected);
    connect(m_zipReader, &glim_plugin::PluginZipReader::extracted, this, &PluginInstallerTask::onExtracted);
    connect(m_zipReader, &glim_plugin::PluginZipReader::failed, this, &PluginInstallerTask::onUnzipFailed);
    connect(m_zipReader, &glim_plugin::PluginZipReader::cancelled, this, &PluginInstallerTask::onUnzipCancelled);
    emit sigProgress(plugin_install::Unzip, 10);
    m_zipReader->readInventory(m_packagePath);
}

// Second half of the unzip: the inventory from the first pass is handed back to the same reader,
// which extracts into this run's folder under the staging root. A cancel that came in between
// stops here, before extraction starts.
void PluginInstallerTask::onInspected(const glim_plugin::ZipInventory& inventory)
{
    if (m_cancelRequested || !m_zipReader)
        return;
    emit sigProgress(plugin_install::Unzip, 30);
    line(trTask("Archive inspected. Extracting entries..."));
    m_zipReader->extract(m_packagePath, inventory, glim_plugin::PackagePath::withFields(stagingRoot(), m_stagingDir));
}

void PluginInstallerTask::onExtracted()
{
    if (m_cancelRequested)
        return;
    // The reader is still emitting its signal, so it must outlive this handler: deleteLater()
    // instead of delete. The pointer is cleared by hand because the object exists until the event
    // loop runs again.
    if (m_zipReader) {
        m_zipReader->deleteLater();
        m_zipReader = nullptr;
    }
    emit sigProgress(plugin_install::Unzip, 100);
    line(trTask("Unzip complete for %1.").arg(m_request.name));
    proceedTo(plugin_install::Add);
}

// A failure that arrives after a cancel request is dropped, so that a cancelled task does not also
// report an error.
void PluginInstallerTask::onUnzipFailed(const QString& error)
{
    if (m_cancelRequested)
        return;
    line(trTask("Unzip failed for %1: %2.").arg(m_request.name, error));
    cleanupArtifacts();
    emit sigError();
}

// Has no test of the cancel flag, unlike its siblings: this handler is what completes the cancel.
void PluginInstallerTask::onUnzipCancelled()
{
    cleanupArtifacts();
    emit sigCancelled();
}

// Shared by a task, its add stage's worker and the worker's answer. A task destroyed while the worker runs hands the
// files it still owned to the answer, which removes them with whatever the worker made.
struct PluginInstallerTask::AddJob {
    // Atomic because the task's thread sets it while the worker polls it. The paths below need no
    // such care: the worker's function does not use them.
    std::atomic_bool cancelled{false};
    QString installDir;
    QString stagingDir;  // set when the task is gone
    QString packagePath; // a downloaded archive, set when the task is gone
};

// Copies what the worker needs into PluginAddInputs, so that the worker does not touch the task,
// which may be destroyed meanwhile. The answer comes back through the watcher to onAddDone(), or
// to dropAddResult() when the task no longer waits for it.
void PluginInstallerTask::startAddData()
{
    if (m_cancelRequested)
        return;
    line(QString());
    heading(trTask("🧩 Adding plugin %1 to Glim...").arg(m_request.name));
    emit sigProgress(plugin_install::Add, 0);

    PluginAddInputs inputs;
    inputs.stagingDir = m_stagingDir;
    inputs.installDir = m_installDir;
    inputs.autoDelDir = getAutoDelDirPath();
    // Empty for a local archive, so the worker is given a path only when the archive is the task's
    // own download.
    inputs.downloadedArchive = m_isRemote ? m_packagePath : QString();
    inputs.programVersion = glim_core::buildinfo::version();
    inputs.hasStore = mainStore();
    // Held by the task, the cancel check and the watcher's handler together; m_addJob also tells
    // which run the task is waiting for.
    auto job = std::make_shared<AddJob>();
    job->installDir = m_installDir;
    m_addJob = job;
    // A QPointer, so that a store destroyed while the worker runs reads as null instead of
    // dangling.
    const QPointer<QSettings> store(mainStore());
    QObject* owner = QCoreApplication::instance();
    const std::function<bool()> cancelled = [job] { return job->cancelled.load() || QCoreApplication::closingDown(); };
    // The watcher outlives the task, so that an answer nobody waits for still has its files removed.
    auto* watcher = new QFutureWatcher<PluginAddResult>();
    const QPointer<PluginInstallerTask> self(this);
    // The answer belongs to the task only if it still exists and still holds this very job. After
    // handOverToAddJob() m_addJob is empty, the comparison fails and the result is dropped along
    // with its files.
    connect(watcher, &QFutureWatcher<PluginAddResult>::finished, watcher, [watcher, self, job] {
        watcher->deleteLater();
        const PluginAddResult result = watcher->result();
        if (self && self->m_addJob == job)
            self->onAddDone(result);
        else
            dropAddResult(*job, result);
    });
    // Set after the connection, so that a worker that ends at once is still noticed.
    watcher->setFuture(QtConcurrent::run([inputs, store, owner, cancelled] {
        return runPluginAdd(inputs, ownerThreadJournal(owner, store, cancelled), cancelled);
    }));
}

// Only a request: m_addJob stays set, so the worker's answer still reaches onAddDone(), which
// cleans up and emits sigCancelled.
void PluginInstallerTask::setAddJobCancelled()
{
    if (m_addJob)
        m_addJob->cancelled = true;
}

// Moves ownership of the files to the job. The members are cleared so that the task's own clean-up
// does not remove a folder the worker may still be reading; dropAddResult() removes it after the
// worker has ended. A local archive is not handed over and so is not deleted.
void PluginInstallerTask::handOverToAddJob()
{
    if (!m_addJob)
        return;
    m_addJob->cancelled = true;
    m_addJob->stagingDir = m_stagingDir;
    m_stagingDir.clear();
    if (m_isRemote) {
        m_addJob->packagePath = m_packagePath;
        m_packagePath.clear();
    }
    m_addJob.reset();
}

// Works from the job and the result alone, as the task may be gone. The journalled candidates are
// cancelled before the folders are removed, so that their removals claim them first.
void PluginInstallerTask::dropAddResult(const AddJob& job, const PluginAddResult& result)
{
    if (QSettings* settings = mainStore()) {
        PluginPackageStore store(settings);
        for (const glim_plugin::PackagePath& path : result.journalled)
            cancelCandidateIn(store, job.installDir, path, nullptr);
    }
    // A folder whose candidate was cancelled above is claimed by its removal already and skipped here.
    if (!result.deployedDir.isEmpty())
        PackageRemovalWorker::removeDirLater(result.deployedDir, job.installDir);
    // Filled by handOverToAddJob(); empty paths mean that nothing was handed over.
    if (!job.stagingDir.isEmpty())
        PackageRemovalWorker::removeDirLater(job.stagingDir, getAutoDelDirPath());
    if (!job.packagePath.isEmpty())
        removeOwnedFile(job.packagePath, getAutoDelDirPath());
}

// The order matters: first the task takes over what the worker made or removed, then a cancel is
// honoured, then failures are reported, and only then is the package offered. Each early return
// has emitted the task's one closing signal.
void PluginInstallerTask::onAddDone(const PluginAddResult& result)
{
    m_addJob.reset();
    // Recorded before the cancel test, so that the clean-up on that path knows of the copied
    // folder.
    if (!result.deployedDir.isEmpty()) {
        m_deployedDir = result.deployedDir;
        m_deployed = true;
    }
    if (result.stagingRemoved)
        m_stagingDir.clear();
    // Three states: unset means no removal was tried, false that it failed, true that the archive
    // is gone. Only the last one clears the path here.
    if (result.archiveRemoved.value_or(false))
        m_packagePath.clear();
    if (m_cancelRequested || result.cancelled) {
        // What the worker recorded before it stopped goes back to the cleaner, the legacy folder with the rest.
        if (QSettings* settings = mainStore()) {
            PluginPackageStore store(settings);
            for (const glim_plugin::PackagePath& path : result.journalled)
                if (path.directory != m_deployedDir)
                    cancelCandidateNow(store, path, nullptr);
        }
        cleanupArtifacts();
        emit sigCancelled();
        return;
    }
    if (!result.stagingFound) {
        line(trTask("Plugin staging folder not found."));
        cleanupArtifacts();
        emit sigError();
        return;
    }
    emit sigProgress(plugin_install::Add, 10);
    for (const QString& l : result.lines)
        line(l);
    // The worker decides through cleanup whether the task's files are removed on this failure.
    if (result.failed) {
        if (result.cleanup)
            cleanupArtifacts();
        emit sigError(result.errorMessage);
        return;
    }
    QList<plugin_install::JsonParseRet> results;
    // A refused offer has already logged its reason and emitted sigError, so nothing more may be
    // emitted here.
    if (!(result.canonical ? offerCanonical(result, results) : offerLegacy(result, results)))
        return;
    // The offer runs the receiver's code synchronously, and a cancel may be requested during it,
    // hence the second test.
    if (m_cancelRequested) {
        cleanupArtifacts();
        emit sigCancelled();
        return;
    }
    // Logged only for a download whose removal the worker tried. The path is dropped on failure
    // too.
    if (m_isRemote && result.archiveRemoved) {
        line(trTask("Moving archive to trash: %1")
                 .arg(*result.archiveRemoved ? QStringLiteral("Success") : QStringLiteral("Failure")));
        m_packagePath.clear();
    }
    emit sigProgress(plugin_install::Add, 100);
    emit sigFinished(results);
}

// Offers a copy, since sigPrepared takes a reference the receiver may change and the result is
// const. The manifest is readable through preparedManifest() only during the emit. With nobody
// connected, accepted stays false and the package counts as refused.
bool PluginInstallerTask::offerCanonical(const PluginAddResult& result, QList<plugin_install::JsonParseRet>& results)
{
    glim_plugin::PreparedPackage prepared = result.prepared;
    bool accepted = false;
    m_preparedManifest = result.manifest;
    emit sigPrepared(prepared, accepted);
    m_preparedManifest.reset();
    if (!accepted) {
        QString cancelError;
        // The candidate is already recorded in the store, so a refusal has to cancel it there; an
        // error from that is logged but does not replace the refusal.
        if (QSettings* settings = mainStore()) {
            PluginPackageStore store(settings);
            cancelCandidateNow(store, prepared.packagePath, &cancelError);
        }
        qCWarning(lcSettingsDlg) << "[PluginInstallerTask] preparation rejected/cancelled: id=" << prepared.reference.id
                                 << "candidate=" << prepared.packagePath.directory << "cancelError=" << cancelError;
        line(trTask("Canonical manifest could not be staged for Settings."));
        if (!cancelError.isEmpty())
            line(cancelError);
        emit sigError();
        return false;
    }
    qCDebug(lcSettingsDlg) << "[PluginInstallerTask]"
                           << "preparation finished: id=" << prepared.reference.id
                           << "candidate=" << prepared.packagePath.directory;
    line(trTask("Canonical manifest imported."));
    plugin_install::JsonParseRet ret;
    const QString name =
        prepared.reference.displayName.isEmpty() ? prepared.reference.id : prepared.reference.displayName;
    ret.data.insert(QStringLiteral("name"), name);
    results << ret;
    return true;
}

// The older package's counterpart of offerCanonical(): no manifest is published, and the fields
// for the page come from the worker's parsed result.
bool PluginInstallerTask::offerLegacy(const PluginAddResult& result, QList<plugin_install::JsonParseRet>& results)
{
    glim_plugin::PreparedPackage prepared = result.prepared;
    bool accepted = false;
    emit sigPrepared(prepared, accepted);
    if (!accepted) {
        line(trTask("Failed to add plugin: %1").arg(result.parsed.data.value(QStringLiteral("name")).toString()));
        // m_deployed is still set here, so the copied folder counts among the task's files when
        // they are cleaned up.
        cleanupArtifacts();
        emit sigError();
        return false;
    }
    // Accepted: the copied folder is no longer the task's to take back.
    m_deployed = false;
    results << result.parsed;
    return true;
}
