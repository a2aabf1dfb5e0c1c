/*
 * Reads or prepares a chosen plug-in file on a worker and delivers the answer on the runner's
 * thread. Each request takes a new generation number and a new cancel flag: the number lets a
 * finish handler recognise that it is out of date, the flag tells the worker to stop. Preparing
 * has two halves, the file work on the worker and the staging after the generation check. Journal
 * writes travel back from the worker to the application object's thread.
 */
#include "settingsdialog/extensions/pluginimportrunner.h"
#include "settingsdialog/extensions/packagejournalcalls.h"
#include "settingsdialog/extensions/settingspluginimporthelper.h"
#include "settingsdialog/install/pluginlegacymanifest.h"
#include "settingsdialog/settingsdlglog.h"

#include "plugins/extensionstateservice.h"
#include "plugins/manifestloader.h"
#include "plugins/pluginpackagedeployer.h"
#include "plugins/pluginpackagestore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

PluginFileProbe probePluginFile(const QString& path)
{
    PluginFileProbe probe;
    probe.path = path;
    const QFileInfo info(path);
    if (info.suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0) {
        probe.archive = true;
        return probe;
    }
    probe.exists = info.exists();
    // A chosen file may be a FIFO or a device: only a regular file of manifest size is opened.
    probe.regular = info.isFile() && info.size() <= kMaxManifestBytes;
    // A missing path goes on to the open call, which supplies the error text. A folder, a device
    // or an oversized file ends here with openError empty.
    if (probe.exists && !probe.regular)
        return probe;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        probe.openError = file.errorString();
        return probe;
    }
    probe.opened = true;
    // The size was checked before opening; the cap keeps the read bounded even if the file has
    // grown since.
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(kMaxManifestBytes));
    file.close();
    probe.jsonObject = doc.isObject();
    probe.schemaVersion = probe.jsonObject && doc.object().contains(QLatin1String("schema_version"));
    if (probe.schemaVersion) {
        ManifestLoadContext context;
        context.manifestPath = path;
        context.packageRoot = info.absolutePath();
        context.environment = QProcessEnvironment::systemEnvironment();
        probe.canonical = loadCanonicalManifest(context).record;
    } else if (probe.jsonObject) {
        // The older parser is given the path and not the document parsed above.
        probe.legacy = parseLegacyManifest(path);
    }
    return probe;
}

// Set when the request is replaced or dropped: the worker's copy stops, and journal calls are refused.
struct PluginImportRunner::Flag {
    // Atomic because the runner's thread sets it while a worker reads it.
    std::atomic_bool cancelled{false};
    // Shutdown counts as cancelled, so a worker waiting for a journal write does not wait on an
    // event loop that has ended.
    bool isSet() const { return cancelled.load() || QCoreApplication::closingDown(); }
};

PluginImportRunner::PluginImportRunner(QObject* parent) : QObject(parent) {}

PluginImportRunner::~PluginImportRunner()
{
    // The watchers are children of the runner and their handlers end with it; the flag is what
    // reaches a worker still running.
    if (m_cancel)
        m_cancel->cancelled = true;
}

void PluginImportRunner::cancel()
{
    // Makes the pending finish handler out of date, so it will not call its callback even if the
    // work has already finished.
    ++m_generation;
    if (m_cancel)
        m_cancel->cancelled = true;
    m_cancel.reset();
    if (m_busy) {
        m_busy = false;
        emit sigBusyChanged(false);
    }
}

quint64 PluginImportRunner::begin()
{
    // The old flag is set and then replaced, not reused, so the earlier worker stops while the new
    // one starts with a clear flag.
    if (m_cancel)
        m_cancel->cancelled = true;
    m_cancel = std::make_shared<Flag>();
    // Replacing a running request emits nothing, because the runner stays busy throughout.
    if (!m_busy) {
        m_busy = true;
        emit sigBusyChanged(true);
    }
    return ++m_generation;
}

void PluginImportRunner::end(quint64 generation)
{
    // A request that was replaced must not clear the flag or the busy state of its successor.
    if (generation != m_generation)
        return;
    m_cancel.reset();
    if (m_busy) {
        m_busy = false;
        emit sigBusyChanged(false);
    }
}

void PluginImportRunner::probe(const QString& path, std::function<void(const PluginFileProbe&)> done)
{
    // The probe does not look at the flag. A dropped probe runs to its end and only its answer is
    // discarded.
    const quint64 generation = begin();
    auto* watcher = new QFutureWatcher<PluginFileProbe>(this);
    connect(watcher, &QFutureWatcher<PluginFileProbe>::finished, this, [this, watcher, generation, done] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        // Ended before the callback runs, so that the callback finds the runner idle and may start
        // the next request.
        end(generation);
        if (done)
            done(watcher->result());
    });
    // Set after connecting, so that a quick result cannot finish before the handler is in place.
    watcher->setFuture(QtConcurrent::run(probePluginFile, path));
}

void PluginImportRunner::prepare(const QString& manifestPath, std::optional<ExtensionCapability> required,
                                 ExtensionStateService* service, const QString& installDir,
                                 const QString& capabilityLabel, QSettings* settings,
                                 std::function<void(const SettingsPluginImportOutcome&)> done)
{
    // The store and the inputs are settled on the calling thread, so the worker gets a ready set
    // of inputs and not the service itself.
    settings = SettingsPluginImportHelper::storeFor(settings);
    const SettingsPluginImportInputs inputs =
        SettingsPluginImportHelper::inputsFor(manifestPath, required, service, installDir, capabilityLabel, settings);
    const quint64 generation = begin();
    // The worker holds its own share of the flag, which stays valid after begin(), cancel() or
    // end() lets go of m_cancel.
    const std::shared_ptr<Flag> flag = m_cancel;
    const QPointer<QSettings> store(settings);
    // The service or the store may be destroyed while the worker runs; the guarded pointers are
    // then null when the answer arrives.
    const QPointer<ExtensionStateService> guardedService(service);
    const std::function<bool()> cancelled = [flag] { return flag->isSet(); };
    // The journal is written here, on the thread that owns the store; the worker waits for each write.
    QObject* owner = QCoreApplication::instance();
    // The runner is not captured, so the work may outlast it.
    auto work = [inputs, cancelled, store, owner] {
        const PackageJournalHooks journal = ownerThreadJournal(owner, store, cancelled);
        PluginPackageDeployer deployer(journal.add, journal.update, journal.cancel);
        return SettingsPluginImportHelper::preparePackage(inputs, deployer, cancelled);
    };
    auto* watcher = new QFutureWatcher<SettingsPluginImportPrepared>(this);
    connect(
        watcher, &QFutureWatcher<SettingsPluginImportPrepared>::finished, this,
        [this, watcher, generation, done, store, guardedService] {
            watcher->deleteLater();
            const SettingsPluginImportPrepared prepared = watcher->result();
            // The result is taken before this test because a dropped answer can still own a copied
            // folder. If this request was 3 and a newer one made the counter 4, the handler
            // cancels that candidate and returns without calling done.
            if (generation != m_generation) {
                // Nobody takes this package any more: its copy goes back to the cleaner.
                if (prepared.toStage && prepared.outcome.package.ownsDirectory && store) {
                    QString error;
                    if (!PluginPackageStore(store.data()).cancelCandidate(prepared.outcome.package.packagePath, &error))
                        qCWarning(lcSettingsDlg) << "[PluginImportRunner] dropped candidate cleanup deferred:"
                                                 << prepared.outcome.package.packagePath.directory << error;
                }
                return;
            }
            end(generation);
            // Staging waits until the answer is known to be current, so a replaced request is
            // never staged.
            const SettingsPluginImportOutcome outcome =
                SettingsPluginImportHelper::stagePrepared(prepared, guardedService.data(), store.data());
            if (done)
                done(outcome);
        });
    watcher->setFuture(QtConcurrent::run(work));
}
