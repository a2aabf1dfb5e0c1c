#include "plugins/packageremovalworker.h"
#include "plugins/pluginslog.h"

#include "plugins/packageremoval.h"
#include "plugins/pluginpackagecleaner.h"
#include "utilities/ownedremoval.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QSettings>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

namespace {

using JournalOp = std::function<bool(PluginPackageStore&, QString*)>;

const QString kStopped = QStringLiteral("Package removal was stopped.");
constexpr int kStopGraceMs = 1000;
// How long quitting waits before it stops the removals.
constexpr int kQuitWaitMs = 5000;

// One journal write asked for by a worker, done on the store's thread.
struct JournalCall {
    JournalOp op;
    QPointer<QSettings> settings;
    bool done = false;
    bool ok = false;
    QString error;
};

struct State {
    QMutex mutex;
    QWaitCondition changed; // a call queued or answered, a removal ended, or stop
    std::deque<std::shared_ptr<JournalCall>> calls;
    int running = 0;
    std::atomic_bool stop{false};
    std::function<void(const QString&)> hook;
    QCoreApplication* quitHookedOn = nullptr;
};

State& state()
{
    static State s;
    return s;
}

bool stopped()
{
    return state().stop.load();
}

// Never destroyed: a pool's destructor would wait, without bound, for a removal stuck in one call on a dead disk.
QThreadPool* pool()
{
    static QThreadPool* p = [] {
        auto* q = new QThreadPool;
        q->setMaxThreadCount(2);
        return q;
    }();
    return p;
}

// Runs the queued journal writes; on the store's thread.
void serveCalls()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    while (!s.calls.empty()) {
        const std::shared_ptr<JournalCall> call = s.calls.front();
        s.calls.pop_front();
        lock.unlock();
        bool ok = false;
        QString error = QStringLiteral("Plugin package settings are unavailable.");
        if (call->settings) {
            PluginPackageStore store(call->settings.data());
            error.clear();
            ok = call->op(store, &error);
        }
        lock.relock();
        call->ok = ok;
        call->error = error;
        call->done = true;
        s.changed.wakeAll();
    }
}

// A journal write from a worker: queued for the store's thread and waited for, or given up once removals stop.
bool journalWrite(const QPointer<QSettings>& settings, JournalOp op, QString* error)
{
    State& s = state();
    auto call = std::make_shared<JournalCall>();
    call->op = std::move(op);
    call->settings = settings;
    QCoreApplication* app = QCoreApplication::instance();
    {
        QMutexLocker lock(&s.mutex);
        if (s.stop || !app) {
            if (error)
                *error = kStopped;
            return false;
        }
        s.calls.push_back(call);
        s.changed.wakeAll(); // a quit waiting for the removals does the write itself
    }
    QMetaObject::invokeMethod(app, &serveCalls, Qt::QueuedConnection);
    QMutexLocker lock(&s.mutex);
    while (!call->done && !s.stop)
        s.changed.wait(&s.mutex);
    if (!call->done) {
        std::erase(s.calls, call);
        if (error)
            *error = kStopped;
        return false;
    }
    if (error)
        *error = call->error;
    return call->ok;
}

bool waitIdle(int ms)
{
    State& s = state();
    const QDeadlineTimer deadline(ms);
    QMutexLocker lock(&s.mutex);
    while (s.running > 0) {
        if (!s.calls.empty()) {
            lock.unlock();
            serveCalls();
            lock.relock();
            continue;
        }
        if (!s.changed.wait(&s.mutex, deadline))
            break;
    }
    return s.running == 0;
}

void finishOnQuit()
{
    // Once: the application object's end after the event loop's finds them stopped already.
    if (!stopped())
        PackageRemovalWorker::finishRunning(kQuitWaitMs);
}

// Quitting waits for the removals: when the event loop ends, and at the latest when the application object goes.
void hookQuit()
{
    QCoreApplication* app = QCoreApplication::instance();
    State& s = state();
    if (!app || s.quitHookedOn == app)
        return;
    s.quitHookedOn = app;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, &finishOnQuit);
    qAddPostRoutine(&finishOnQuit);
}

std::function<void(const QString&)> currentHook()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    return s.hook;
}

// Runs `work` on the pool, counted as running until it has ended and released its claims.
void launch(std::vector<glim_plugin::RemovalClaim> claims, std::function<void()> work)
{
    hookQuit();
    State& s = state();
    {
        QMutexLocker lock(&s.mutex);
        ++s.running;
    }
    pool()->start([claims = std::move(claims), work = std::move(work)]() mutable {
        work();
        claims.clear();
        State& st = state();
        QMutexLocker lock(&st.mutex);
        --st.running;
        st.changed.wakeAll();
    });
}

// The cleaner's file work over `records`, on the worker, each step written through the store's thread.
bool carryOutOnWorker(const QString& installDir, const QList<PendingDeletion>& records,
                      const QList<ExtensionRegistryReference>& references,
                      const std::optional<QList<glim_plugin::PackagePath>>& active, const QPointer<QSettings>& settings,
                      const QStringList& claimed, QStringList* failures)
{
    const std::function<void(const QString&)> hook = currentHook();
    glim_plugin::PluginPackageCleaner::Operations ops;
    ops.removeRecursively = [hook](const QString& folder) {
        if (hook)
            hook(folder);
        return glim_plugin::removeTreeUnlessStopped(folder, &stopped);
    };
    ops.stopRequested = &stopped;
    const glim_plugin::PluginPackageCleaner::JournalWrites journal{
        [settings](const PendingDeletion& record, QString* error) {
            return journalWrite(
                settings, [record](PluginPackageStore& s, QString* e) { return s.addPendingDeletion(record, e); },
                error);
        },
        [settings](const QUuid& task, QString* error) {
            return journalWrite(
                settings, [task](PluginPackageStore& s, QString* e) { return s.removeCleanupTask(task, e); }, error);
        }};
    return glim_plugin::PluginPackageCleaner(ops).carryOut(installDir, records, references, active, journal, failures,
                                                           claimed);
}

} // namespace

void PackageRemovalWorker::removePendingDeletions(PluginPackageStore& store, const QString& installRoot,
                                                  const QList<ExtensionRegistryReference>& references,
                                                  const std::optional<QList<glim_plugin::PackagePath>>& activePackages,
                                                  std::function<void(const QStringList&)> onFailure)
{
    QStringList errors;
    const std::optional<QList<PendingDeletion>> records =
        glim_plugin::PluginPackageCleaner::selectPendingDeletions(installRoot, store, &errors);
    if (!records) {
        if (onFailure)
            onFailure(errors);
        return;
    }
    // Claimed here, on the store's thread, right after the read: every journal write of a removal is done on this
    // thread before its claim ends, so a folder found unclaimed has a record that no removal is still advancing.
    std::vector<glim_plugin::RemovalClaim> claims;
    QStringList claimed;
    QList<PendingDeletion> taken;
    for (const PendingDeletion& record : *records) {
        // A package in use is not claimed: the worker only logs that it leaves it, and a run that finds it unused
        // meanwhile may take it.
        const QString key = glim_plugin::removalClaimKey(record.original.directory);
        const bool inUse =
            glim_plugin::PluginPackageCleaner::isInUse(record.original.directory, references, activePackages);
        if (!inUse && !key.isEmpty() && !claimed.contains(key)) {
            glim_plugin::RemovalClaim claim = glim_plugin::claimRemoval(record.original.directory);
            if (!claim) {
                qCDebug(lcPlugin) << "[PackageRemovalWorker] removal already running:" << record.original.directory;
                continue;
            }
            claimed << *claim;
            claims.push_back(std::move(claim));
        }
        taken << record;
    }
    if (taken.isEmpty())
        return;
    launch(std::move(claims), [installRoot, taken, references, activePackages,
                               settings = QPointer<QSettings>(store.settings()), claimed, errors,
                               onFailure = std::move(onFailure)]() mutable {
        QStringList failures;
        const bool ok = carryOutOnWorker(installRoot, taken, references, activePackages, settings, claimed, &failures);
        if (!ok && onFailure)
            onFailure(errors + failures);
    });
}

void PackageRemovalWorker::removeCandidate(PluginPackageStore& store, const QString& installDir,
                                           const glim_plugin::PackagePath& path)
{
    glim_plugin::RemovalClaim claim = glim_plugin::claimRemoval(path.directory);
    if (!claim) {
        qCDebug(lcPlugin) << "[PackageRemovalWorker] removal already running:" << path.directory;
        return;
    }
    QStringList errors;
    const std::optional<QList<PendingDeletion>> records =
        glim_plugin::PluginPackageCleaner::selectPendingDeletions(installDir, store, &errors, {path});
    if (!errors.isEmpty())
        qCWarning(lcPlugin) << "[PackageRemovalWorker] candidate clean-up:" << errors;
    if (!records || records->isEmpty())
        return;
    const QStringList claimed{*claim};
    std::vector<glim_plugin::RemovalClaim> claims{std::move(claim)};
    launch(std::move(claims), [installDir, records = *records, settings = QPointer<QSettings>(store.settings()),
                               claimed] {
        QStringList failures;
        if (!carryOutOnWorker(installDir, records, {}, QList<glim_plugin::PackagePath>{}, settings, claimed, &failures))
            qCWarning(lcPlugin) << "[PackageRemovalWorker] candidate clean-up deferred to the next start:" << failures;
    });
}

void PackageRemovalWorker::removeDirLater(const QString& path, const QString& ownedRoot)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    glim_plugin::RemovalClaim claim = glim_plugin::claimRemoval(path);
    if (!claim)
        return;
    std::vector<glim_plugin::RemovalClaim> claims{std::move(claim)};
    launch(std::move(claims), [path, ownedRoot] {
        if (const std::function<void(const QString&)> hook = currentHook())
            hook(path);
        const QFileInfo info(path);
        QString refusal;
        if (info.isSymLink() || !info.isDir() || !checkRemovalTarget(path, ownedRoot, &refusal))
            qCWarning(lcPlugin) << "[PackageRemovalWorker] folder not removed:" << path << refusal;
        else if (!glim_plugin::removeTreeUnlessStopped(path, &stopped))
            qCWarning(lcPlugin) << "[PackageRemovalWorker] folder removal incomplete:" << path;
    });
}

bool PackageRemovalWorker::isIdle()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    return s.running == 0;
}

bool PackageRemovalWorker::finishRunning(int ms)
{
    if (waitIdle(ms))
        return true;
    State& s = state();
    {
        QMutexLocker lock(&s.mutex);
        s.stop = true;
        s.changed.wakeAll();
    }
    qCWarning(lcPlugin) << "[PackageRemovalWorker] stopping package removals; the next start finishes them";
    return waitIdle(kStopGraceMs);
}

bool PackageRemovalWorker::stopRequested()
{
    return stopped();
}

void PackageRemovalWorker::resume()
{
    state().stop = false;
}

void PackageRemovalWorker::setRemovalHook(std::function<void(const QString&)> hook)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    s.hook = std::move(hook);
}
