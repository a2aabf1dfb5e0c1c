/*
 * Gives access to online-only files by handing out a job that has the content fetched on a worker
 * thread and then reports the same path. The job and its worker share one CloudFileWorkerState
 * through a shared_ptr, so either may end first. The worker stores the result, sets done and
 * queues onWorkerFinished() to the application's event loop, which joins the thread and emits
 * finished(). Call result() after that signal.
 */
#include "framework/resolvers/cloudfileresolver.h"
#include "framework/resolvers/resolverslog.h"

#include "platform/placeholder.h"
#include "settings/settingshelper.h"
#include "utilities/utilitiesprj.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>

#define TAG "[shell] [CloudFileResolver]"

namespace {

CloudFileHydrationResult succeeded()
{
    return {true, {}, {}};
}

CloudFileHydrationResult cancelledForm()
{
    return {false, {}, QStringLiteral("cloud_hydration_cancelled")};
}

CloudFileHydrationResult failedForm()
{
    return {false, {}, QStringLiteral("cloud_hydration_failed")};
}

} // namespace

CloudFileResolverHooks standardCloudFileHooks()
{
    CloudFileResolverHooks hooks;
    // hydrate stays empty here, which sends the worker in start() to hydrateByChunkedRead().
    hooks.isCloudFile = isCloudPlaceholderFile;
    hooks.isLoadingEnabled = [] {
        return SettingsHelper::instance()->getIni(QStringLiteral("Others/load_cloud_files")).toBool();
    };
    return hooks;
}

CloudFileResolver::CloudFileResolver(CloudFileResolverHooks hooks) : m_hooks(std::move(hooks)) {}

bool CloudFileResolver::canResolve(const PathRequest& request) const
{
    if (request.scheme != QLatin1String("file"))
        return false;
    // An unset hook counts as switched off. The registry then finds no taker here and passes an
    // existing file through without a job.
    if (!m_hooks.isLoadingEnabled || !m_hooks.isLoadingEnabled())
        return false;
    const QFileInfo info(request.naturalPath);
    if (request.naturalPath.isEmpty() || !info.exists() || !info.isFile())
        return false;
    return m_hooks.isCloudFile && m_hooks.isCloudFile(info.absoluteFilePath());
}

std::unique_ptr<PathResolveJob> CloudFileResolver::createJob(const PathRequest& request) const
{
    return std::make_unique<CloudFileResolveJob>(request, m_hooks.hydrate);
}

CloudFileResolveJob::CloudFileResolveJob(
    const PathRequest& request,
    std::function<CloudFileHydrationResult(const QString&, const std::atomic_bool&)> hydrate)
    : m_request(request), m_state(std::make_shared<CloudFileWorkerState>())
{
    qCDebug(lcShell) << TAG << this;
    // The worker reads path and hook from the shared state, never from the job, because the job
    // may be destroyed while a read is still running.
    m_state->path = request.naturalPath;
    m_state->hydrate = std::move(hydrate);
}

CloudFileResolveJob::~CloudFileResolveJob()
{
    qCDebug(lcShell) << TAG << "~" << this << "enter";
    // The flag must be set before the detach, since it is the only way left to stop the worker.
    // Destroying a std::thread that is still joinable would terminate the process.
    m_state->cancelled = true;
    // Never waits: the worker notices the cancel within one step and lets go of its share of the state.
    if (m_worker.joinable())
        m_worker.detach();
    qCDebug(lcShell) << TAG << "~" << this << "exit";
}

void CloudFileResolveJob::start()
{
    // A second start would assign over a joinable std::thread, which terminates the process.
    if (m_started)
        return;
    m_started = true;
    // The worker gets copies and a guarded pointer instead of this. The pointer is tested in the
    // queued call on the application's thread, where it is null if the job has been deleted by
    // then.
    QPointer<CloudFileResolveJob> self(this);
    auto state = m_state;
    const PathRequest request = m_request;
    try {
        m_worker = std::thread([state, request, self] {
            CloudFileHydrationResult outcome =
                state->hydrate ? state->hydrate(state->path, state->cancelled) : hydrateByChunkedRead(state);
            // A cancel that arrives after the last read still turns success into a cancellation.
            if (state->cancelled && outcome.ok)
                outcome = cancelledForm();
            ResolvedPath resolved = makeResult(request, outcome);
            // The result is stored before done is set, so a reader that sees done finds a complete
            // record.
            std::lock_guard<std::mutex> lock(state->resultMutex);
            state->storedResult = std::move(resolved);
            state->done = true;
            if (QCoreApplication* app = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(
                    app,
                    [self] {
                        if (self)
                            self->onWorkerFinished();
                    },
                    Qt::QueuedConnection);
            }
        });
    } catch (const std::system_error& e) {
        // No thread: the job still ends, with a failure, from the event loop.
        GLIM_ERROR(lcShell) << "failed to start hydration thread" << e.what();
        {
            std::lock_guard<std::mutex> lock(m_state->resultMutex);
            m_state->storedResult = makeResult(m_request, failedForm());
            m_state->done = true;
        }
        // Queued, so that finished() comes after start() has returned, as it does on the worker's
        // route. There is no thread to join in this case.
        QMetaObject::invokeMethod(this, &CloudFileResolveJob::onWorkerFinished, Qt::QueuedConnection);
    }
}

// Only raises the flag. A running worker still ends through onWorkerFinished(), so finished()
// follows a cancel as well.
void CloudFileResolveJob::cancel()
{
    m_state->cancelled = true;
}

ResolvedPath CloudFileResolveJob::result()
{
    // Cancellation wins over a stored result, even a successful one.
    if (m_state->cancelled)
        return makeResult(m_request, cancelledForm());
    if (m_state->done) {
        std::lock_guard<std::mutex> lock(m_state->resultMutex);
        ResolvedPath& stored = m_state->storedResult;
        // A stored result has either a path or diagnostics. The exchange leaves neither, so a
        // second call, like one made before done, falls through to "unexpected".
        if (stored.isValid() || !stored.diagnostics.isEmpty())
            return std::exchange(stored, ResolvedPath());
    }
    return makeResult(m_request, {false, {}, QStringLiteral("unexpected")});
}

void CloudFileResolveJob::onWorkerFinished()
{
    // The worker queues this call as its last action, so the join waits only for the lambda to
    // return. Joining before the signal means a listener that deletes the job leaves no thread to
    // detach.
    if (m_worker.joinable())
        m_worker.join();
    emit finished();
}

CloudFileHydrationResult CloudFileResolveJob::hydrateByChunkedRead(const std::shared_ptr<CloudFileWorkerState>& state)
{
    const glim::platform::HydrationResult r = glim::platform::hydratePlaceholder(state->path, state->cancelled);
    switch (r.outcome) {
    case glim::platform::HydrationResult::Done:
        return succeeded();
    case glim::platform::HydrationResult::Cancelled:
        return cancelledForm();
    case glim::platform::HydrationResult::Failed:
        break;
    }
    // failedStep may be null; the empty text then takes the general read-failure branch. Error
    // details go to the log only, and the result carries just the kind.
    const QString step = QLatin1String(r.failedStep ? r.failedStep : "");
    if (step == QLatin1String("open"))
        GLIM_ERROR(lcShell) << "failed to open cloud file" << state->path << r.error << r.errorText;
    else if (step == QLatin1String("size"))
        GLIM_ERROR(lcShell) << "failed to query cloud file size" << state->path << r.error << r.errorText;
    else
        GLIM_ERROR(lcShell) << "cloud hydration read failed" << state->path << r.error << r.errorText;
    return failedForm();
}

// Static and fed by arguments, so the worker can call it without touching the job. Every failure
// gets an error kind: cancelledForm() gives an empty localFilePath and "resolver.error_kind" =
// "cloud_hydration_cancelled", with no "resolver.error" because its message is empty.
ResolvedPath CloudFileResolveJob::makeResult(const PathRequest& request, const CloudFileHydrationResult& outcome)
{
    ResolvedPath r;
    r.requestText = request.raw;
    r.request = request;
    r.resolverId = QStringLiteral("cloud-file");
    if (outcome.ok) {
        r.localFilePath = QFileInfo(request.naturalPath).absoluteFilePath();
        return r;
    }
    if (!outcome.message.isEmpty())
        r.diagnostics.insert(QStringLiteral("resolver.error"), outcome.message);
    r.diagnostics.insert(QStringLiteral("resolver.error_kind"),
                         outcome.errorKind.isEmpty() ? QStringLiteral("cloud_hydration_failed") : outcome.errorKind);
    return r;
}
