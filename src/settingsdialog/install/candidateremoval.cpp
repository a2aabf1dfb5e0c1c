/*
 * Deletes folders on a two-thread pool while the settings store is touched on its own thread only.
 * A worker that must record a step queues a JournalCall and blocks; serveCalls, posted to the
 * application's thread or run by waitIdle, does the write and wakes it. One mutex and one
 * condition in State carry the queue, the answers and the count of running removals. Quitting goes
 * through finishRunning, which first waits while serving those writes and then sets a stop flag
 * that the workers poll.
 */
#include "settingsdialog/install/candidateremoval.h"
#include "settingsdialog/settingsdlglog.h"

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

namespace {

using JournalOp = std::function<bool(PluginPackageStore&, QString*)>;

// The error a journal write reports when it is refused or given up because of the stop.
const QString kStopped = QStringLiteral("Package removal was stopped.");
constexpr int kStopGraceMs = 1000;

// One journal write asked for by a worker, done on the store's thread.
struct JournalCall {
    JournalOp op;
    QPointer<QSettings> settings;
    bool done = false;
    bool ok = false;
    QString error;
};

// The mutex guards the queue, the running count, the hook and the answer fields of each queued
// JournalCall. The stop flag is atomic because a removal polls it without the lock.
struct State {
    QMutex mutex;
    QWaitCondition changed; // a call queued or answered, a removal ended, or stop
    std::deque<std::shared_ptr<JournalCall>> calls;
    int running = 0;
    std::atomic_bool stop{false};
    std::function<void(const QString&)> hook;
    QCoreApplication* quitHookedOn = nullptr;
    int quitWaitMs = 5000;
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
        // A third removal waits in the pool's queue, though launch has already counted it as
        // running.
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
        // The write runs unlocked, so other workers can queue calls or finish meanwhile. A posted
        // run that finds the queue already emptied by another one simply ends.
        lock.unlock();
        bool ok = false;
        QString error = QStringLiteral("Plugin package settings are unavailable.");
        // The settings object may have been destroyed since the call was queued; the worker then
        // gets the error text set above.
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
    // Shared between worker and queue: a worker that gives up may return while serveCalls still
    // holds the call.
    auto call = std::make_shared<JournalCall>();
    call->op = std::move(op);
    call->settings = settings;
    QCoreApplication* app = QCoreApplication::instance();
    {
        QMutexLocker lock(&s.mutex);
        // Tested under the same lock that queues the call, so no call enters the queue once
        // finishRunning has set the flag.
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
    // An answer that arrived before the stop still counts. Otherwise the call is taken out of the
    // queue so that nobody runs it later; if serveCalls had already taken it, there is nothing
    // left to erase.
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
        // Calls are served before sleeping: this thread is not in its event loop, so the posted
        // serveCalls cannot run, and a worker blocked in journalWrite would keep the count above
        // zero until the deadline.
        if (!s.calls.empty()) {
            lock.unlock();
            serveCalls();
            lock.relock();
            continue;
        }
        if (!s.changed.wait(&s.mutex, deadline))
            break;
    }
    // Counted again after a timeout, since the last removal may have ended just then.
    return s.running == 0;
}

void finishOnQuit()
{
    // Once: the application object's end after the event loop's finds them stopped already.
    if (!stopped())
        CandidateRemoval::finishRunning(state().quitWaitMs);
}

// Quitting waits for the removals: when the event loop ends, and at the latest when the application object goes.
void hookQuit()
{
    QCoreApplication* app = QCoreApplication::instance();
    State& s = state();
    if (!app || s.quitHookedOn == app)
        return;
    // Remembering the application object keeps a second launch from connecting again, while a new
    // application object gets its own hook.
    s.quitHookedOn = app;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, &finishOnQuit);
    qAddPostRoutine(&finishOnQuit);
}

std::function<void(const QString&)> currentHook()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    // Returned as a copy, so the hook runs without the lock and may block without holding up the
    // others.
    return s.hook;
}

// Runs `work` on the pool, counted as running until it has ended and released its claim.
void launch(glim_plugin::RemovalClaim claim, std::function<void()> work)
{
    hookQuit();
    State& s = state();
    {
        QMutexLocker lock(&s.mutex);
        // Counted before the pool gets the work, so isIdle() is false as soon as launch returns,
        // unless the work has already ended.
        ++s.running;
    }
    pool()->start([claim = std::move(claim), work = std::move(work)]() mutable {
        work();
        // The claim goes before the count drops: whoever sees the removals idle can claim the same
        // folder again.
        claim.reset();
        State& st = state();
        QMutexLocker lock(&st.mutex);
        --st.running;
        st.changed.wakeAll();
    });
}

} // namespace

void CandidateRemoval::start(PluginPackageStore& store, const QString& installDir, const glim_plugin::PackagePath& path)
{
    glim_plugin::RemovalClaim claim = glim_plugin::claimRemoval(path.directory);
    if (!claim) {
        qCDebug(lcSettingsDlg) << "[CandidateRemoval] removal already running:" << path.directory;
        return;
    }
    QStringList errors;
    // Only the records for this one path are selected; without any, nothing is launched.
    const std::optional<QList<PendingDeletion>> records =
        glim_plugin::PluginPackageCleaner::selectPendingDeletions(installDir, store, &errors, {path});
    if (!errors.isEmpty())
        qCWarning(lcSettingsDlg) << "[CandidateRemoval] candidate clean-up:" << errors;
    if (!records || records->isEmpty())
        return;
    const QPointer<QSettings> settings(store.settings());
    // Must be copied before the claim is moved into launch on the next line.
    const QStringList claimed{*claim};
    launch(std::move(claim), [installDir, records = *records, settings, claimed] {
        const std::function<void(const QString&)> hook = currentHook();
        glim_plugin::PluginPackageCleaner::Operations ops;
        ops.removeRecursively = [hook](const QString& folder) {
            if (hook)
                hook(folder);
            return glim_plugin::removeTreeUnlessStopped(folder, &stopped);
        };
        ops.stopRequested = &stopped;
        // The worker never opens the store itself: both journal steps are wrapped as closures that
        // hold copies and run in serveCalls.
        const glim_plugin::PluginPackageCleaner::JournalWrites journal{
            [settings](const PendingDeletion& record, QString* error) {
                return journalWrite(
                    settings, [record](PluginPackageStore& s, QString* e) { return s.addPendingDeletion(record, e); },
                    error);
            },
            [settings](const QUuid& task, QString* error) {
                return journalWrite(
                    settings, [task](PluginPackageStore& s, QString* e) { return s.removeCleanupTask(task, e); },
                    error);
            }};
        QStringList failures;
        if (!glim_plugin::PluginPackageCleaner(ops).carryOut(installDir, records, {}, QList<glim_plugin::PackagePath>{},
                                                             journal, &failures, claimed))
            qCWarning(lcSettingsDlg) << "[CandidateRemoval] candidate clean-up deferred to the next start:" << failures;
    });
}

void CandidateRemoval::removeDirLater(const QString& path, const QString& ownedRoot)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    glim_plugin::RemovalClaim claim = glim_plugin::claimRemoval(path);
    if (!claim)
        return;
    launch(std::move(claim), [path, ownedRoot] {
        if (const std::function<void(const QString&)> hook = currentHook())
            hook(path);
        // Checked on the worker right before the removal, because the folder may have changed
        // while the work was queued. A link or a non-folder is left in place with an empty refusal
        // text, as checkRemovalTarget is then not reached.
        const QFileInfo info(path);
        QString refusal;
        if (info.isSymLink() || !info.isDir() || !checkRemovalTarget(path, ownedRoot, &refusal))
            qCWarning(lcSettingsDlg) << "[CandidateRemoval] folder not removed:" << path << refusal;
        else if (!glim_plugin::removeTreeUnlessStopped(path, &stopped))
            qCWarning(lcSettingsDlg) << "[CandidateRemoval] folder removal incomplete:" << path;
    });
}

bool CandidateRemoval::isIdle()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    return s.running == 0;
}

// With the default quit wait this takes up to about 5000 ms plus 1000 ms of grace. Once set, the
// stop flag stays until resume() clears it, and journal writes fail until then.
bool CandidateRemoval::finishRunning(int ms)
{
    if (waitIdle(ms))
        return true;
    State& s = state();
    {
        QMutexLocker lock(&s.mutex);
        // Set under the mutex, so a worker that has just tested the flag in journalWrite cannot
        // miss the wake-up.
        s.stop = true;
        s.changed.wakeAll();
    }
    qCWarning(lcSettingsDlg) << "[CandidateRemoval] stopping package removals; the next start finishes them";
    return waitIdle(kStopGraceMs);
}

bool CandidateRemoval::stopRequested()
{
    return stopped();
}

void CandidateRemoval::resume()
{
    state().stop = false;
}

void CandidateRemoval::setQuitWaitMs(int ms)
{
    state().quitWaitMs = ms;
}

// Takes effect for removals whose work has not begun yet, since each copies the hook when it
// starts.
void CandidateRemoval::setRemovalHook(std::function<void(const QString&)> hook)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    s.hook = std::move(hook);
}
