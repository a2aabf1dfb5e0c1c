/*
 * Carries a store write from a worker to the owner's thread as a queued call and holds the worker
 * until the write is answered or cancelled. Both sides share one JournalCall, and its mutex
 * settles whether the write ran or was abandoned. The deployer hooks are thin wrappers that bind a
 * candidate and a store method to such a call.
 */
#include "settingsdialog/extensions/packagejournalcalls.h"

#include <QMetaObject>
#include <QMutex>
#include <QSemaphore>

#include <memory>

namespace {

const QString kCancelled = QStringLiteral("Import was cancelled.");

// One write: the worker waits on `answered`; an abandoned call is skipped when the owner comes to it.
struct JournalCall {
    // Held for the whole write, so a worker cannot abandon a write that has already begun.
    QMutex mutex;
    QSemaphore answered;
    bool done = false;
    bool abandoned = false;
    bool ok = false;
    QString error;
};

} // namespace

bool journalOnOwnerThread(QObject* owner, const QPointer<QSettings>& settings, const std::function<bool()>& cancelled,
                          const PackageJournalOp& op, QString* error)
{
    // Shared by both sides: a worker that gives up returns while the queued lambda may still sit
    // in the owner's event queue.
    auto call = std::make_shared<JournalCall>();
    // The call is queued even when made from the owner's own thread, where the wait below would
    // block the loop that has to run it. Call this from another thread.
    const bool posted = owner && QMetaObject::invokeMethod(
                                     owner,
                                     [call, settings, cancelled, op] {
                                         QMutexLocker lock(&call->mutex);
                                         if (call->abandoned)
                                             return;
                                         // Asked again here, since the request can be cancelled or
                                         // the store destroyed between posting and running.
                                         if (cancelled() || !settings) {
                                             call->error = kCancelled;
                                         } else {
                                             PluginPackageStore store(settings.data());
                                             call->ok = op(store, &call->error);
                                         }
                                         call->done = true;
                                         call->answered.release();
                                     },
                                     Qt::QueuedConnection);
    if (!posted) {
        if (error)
            *error = kCancelled;
        return false;
    }
    // Wakes every 20 ms to look at cancellation, as nothing releases the semaphore when the
    // request is cancelled.
    while (!call->answered.tryAcquire(1, 20)) {
        if (!cancelled())
            continue;
        QMutexLocker lock(&call->mutex);
        // The write finished between the timeout and the lock. Its real result is returned then,
        // not a cancellation; leaving the loop frees this lock before the one below is taken.
        if (call->done)
            break;
        call->abandoned = true;
        if (error)
            *error = kCancelled;
        return false;
    }
    QMutexLocker lock(&call->mutex);
    if (error)
        *error = call->error;
    return call->ok;
}

PackageJournalHooks ownerThreadJournal(QObject* owner, const QPointer<QSettings>& settings,
                                       const std::function<bool()>& cancelled)
{
    using Member = bool (*)(PluginPackageStore&, const PackageCandidate&, QString*);
    auto hook = [owner, settings, cancelled](Member member) -> PluginPackageDeployer::CandidateHook {
        return [owner, settings, cancelled, member](const PackageCandidate& candidate, QString* error) {
            return journalOnOwnerThread(
                owner, settings, cancelled,
                [candidate, member](PluginPackageStore& s, QString* e) { return member(s, candidate, e); }, error);
        };
    };
    // The order must follow the fields add, update and cancel. All three have the same type, so a
    // swap would still compile.
    return {hook([](PluginPackageStore& s, const PackageCandidate& c, QString* e) { return s.addCandidate(c, e); }),
            hook([](PluginPackageStore& s, const PackageCandidate& c, QString* e) { return s.updateCandidate(c, e); }),
            hook([](PluginPackageStore& s, const PackageCandidate& c, QString* e) {
                return s.cancelCandidate(c.path, e);
            })};
}
