#include "platform/frontfilemanager.h"
#include "platform/platformlog.h"
#include "platform/sessionbus.h"

#include "platform/filemanagers/frontreader_p.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace glim::platform {

using namespace filemanagers;
using namespace filemanagers::frontreader;

namespace filemanagers::frontreader {

// Shared between the callers and the worker, under g_lock.
std::mutex g_lock;
std::unique_ptr<AtspiWorker> g_worker;
// Queries posted to the worker and not yet begun: walks made for no query give way to them.
std::atomic<int> g_queriesQueued{0};
FrontReaderStats g_stats;

} // namespace filemanagers::frontreader

namespace {

// One query on the worker, and who waits for its answer: a caller blocked on `cv`, or callbacks run on the worker.
struct Pending {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    std::optional<FileManagerSelection> result;
    std::vector<std::function<void(const std::optional<FileManagerSelection>&)>> waiters;
    std::uint64_t presses = 0; // keys gone down when it was asked
};

bool g_startTried = false;
bool g_readerOff = false;
std::shared_ptr<Pending> g_inflight;
// A query that was not answered in time is logged once, until one is.
bool g_toldLate = false;
// The rules the worker starts with.
FrontFileManagerRules g_rules;

} // namespace

namespace filemanagers::frontreader {

// Starts the worker once; false when the reader is off. Caller holds g_lock.
bool ensureStarted()
{
    if (g_startTried)
        return !g_readerOff;
    g_startTried = true;
    // Without an X display (a native Wayland session) the accessibility bus is still there: the previewer caller
    // followed is read through it, though no window in front is known.
    if (!sessionBusExpected()) {
        g_readerOff = true;
        qCInfo(lcPlatform) << "no session bus: file managers are read only through Glim's own requests";
        return false;
    }
    std::string why;
    const AtspiModule* module = atspiModule(&why);
    if (!module) {
        g_readerOff = true;
        qCWarning(lcPlatform).noquote() << "the accessibility module can't be loaded, file managers are read only "
                                           "through Glim's own requests:"
                                        << QString::fromStdString(why);
        return false;
    }
    g_worker = module->makeWorker();
    g_worker->start();
    AtspiWorker* worker = g_worker.get();
    g_worker->post([worker, rules = g_rules] { setUpWorker(worker, rules); });
    return true;
}

} // namespace filemanagers::frontreader

void startFrontFileManagerReader(FrontFileManagerRules rules)
{
    std::lock_guard lock(g_lock);
    g_rules = rules;
    const bool running = g_startTried && !g_readerOff;
    if (!ensureStarted() || !running)
        return;
    // Started by an earlier question: the worker takes the rules for the next window in front, this one included.
    g_worker->post([rules = std::move(rules)] {
        if (!g_state)
            return;
        g_state->rules = rules;
        g_state->lastActive = 0;
        g_state->lastPid = 0;
    });
}

void stopFrontFileManagerReader()
{
    std::unique_ptr<AtspiWorker> worker;
    {
        std::lock_guard lock(g_lock);
        worker = std::move(g_worker);
        g_startTried = false;
        g_readerOff = false;
        g_inflight.reset();
    }
    if (!worker)
        return;
    // After the job in flight, however long it takes: the session and the X connection are the worker's own.
    worker->stop([] { tearDownWorker(); });
}

namespace {

// The query running on the worker, or a new one posted there; null when the reader is off. Caller holds g_lock.
std::shared_ptr<Pending> inflightQuery()
{
    if (!ensureStarted())
        return nullptr;
    // A query still running (a program slow to answer) is waited for, not queued behind - unless a key went down
    // since it was asked: its answer may be from before the key (an End then Space, the trigger would preview the
    // item End left).
    const std::uint64_t presses = g_presses.load();
    if (g_inflight) {
        std::lock_guard running(g_inflight->lock);
        if (!g_inflight->done && g_inflight->presses == presses)
            return g_inflight;
    }
    auto pending = std::make_shared<Pending>();
    pending->presses = presses;
    g_inflight = pending;
    ++g_queriesQueued;
    g_worker->post([pending] {
        --g_queriesQueued;
        auto result = runQuery();
        decltype(pending->waiters) waiters;
        {
            std::lock_guard done(pending->lock);
            pending->result = result;
            pending->done = true;
            waiters.swap(pending->waiters);
            pending->cv.notify_all();
        }
        for (const auto& waiter : waiters)
            waiter(result);
    });
    return pending;
}

} // namespace

std::optional<FileManagerSelection> frontFileManagerSelection(int waitMs)
{
    std::shared_ptr<Pending> pending;
    {
        std::lock_guard lock(g_lock);
        pending = inflightQuery();
        if (!pending)
            return std::nullopt;
    }
    std::unique_lock wait(pending->lock);
    const bool answered = pending->cv.wait_for(wait, std::chrono::milliseconds(waitMs), [&] { return pending->done; });
    auto result = answered ? pending->result : std::nullopt;
    wait.unlock();
    noteFrontFileManagerAnswer(answered, waitMs);
    return result;
}

void readFrontFileManager(std::function<void(const std::optional<FileManagerSelection>&)> done)
{
    std::shared_ptr<Pending> pending;
    {
        std::lock_guard lock(g_lock);
        pending = inflightQuery();
    }
    if (!pending) {
        done(std::nullopt);
        return;
    }
    std::unique_lock answered(pending->lock);
    if (!pending->done) {
        pending->waiters.push_back(std::move(done));
        return;
    }
    const auto result = pending->result;
    answered.unlock();
    done(result);
}

void noteFrontFileManagerAnswer(bool answered, int waitMs)
{
    bool toldBefore = false;
    {
        // Logged off the lock: a log line may wait for its writer, and the key thread takes the lock too.
        std::lock_guard lock(g_lock);
        toldBefore = std::exchange(g_toldLate, !answered) && !answered;
    }
    if (!answered && !toldBefore)
        qCInfo(lcPlatform) << "the file manager in front did not answer within" << waitMs
                           << "ms: its selection is not previewed this time";
    else if (!answered)
        qCDebug(lcPlatform) << "the file manager in front still did not answer within" << waitMs << "ms";
}

FrontReaderStats frontReaderStats()
{
    std::lock_guard lock(g_lock);
    return g_stats;
}

} // namespace glim::platform
