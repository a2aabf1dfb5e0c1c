/*
 * Loads the remarks library once, hands its entry points to callers, and answers probes through
 * sigProbeResult. load() fills a Loaded that travels through the future m_loading; awaitLoad()
 * moves it into the members, and onLoadEnded() then runs the calls queued by whenLoaded(). A probe
 * goes from the cache to the in-flight table to a ProbeTask, whose answer returns to
 * onProbeFinished(). m_cache, m_inFlight and m_waitingCalls have no lock and belong to the
 * user-interface thread, whereas m_loadMutex guards the start and the handover of the load. init()
 * has to come first, since it sets the paths.
 */
#include "utilities/remarks/remarkhelper.h"

#include "platform/core/programnames.h"
#include "utilities/utilitieslog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QThread>
#include <QThreadPool>

#include <system_error>
#include <vector>

namespace {

QString& libraryDirOverride()
{
    static QString dir;
    return dir;
}

// The store the library keeps in its data folder; without it there is no remark to find.
constexpr QLatin1StringView kStoreName("remarks.db");

// The result points into the string's own null-terminated buffer, so the string must stay alive
// and unchanged during the call that receives it.
const char16_t* u16(const QString& s)
{
    return reinterpret_cast<const char16_t*>(s.utf16());
}

} // namespace

RemarkHelper* RemarkHelper::instance()
{
    static RemarkHelper helper;
    return &helper;
}

// The flag lives in its own shared cell, held weakly by probe tasks, so a late answer can test it
// without touching a destroyed helper.
RemarkHelper::RemarkHelper() : QObject(nullptr), m_alive(std::make_shared<std::atomic<bool>>(true)) {}

RemarkHelper::~RemarkHelper()
{
    m_alive->store(false, std::memory_order_release);
    // The library stays loaded: probe tasks may still be inside it.
}

void RemarkHelper::setLibraryDir(const QString& dir)
{
    libraryDirOverride() = dir;
}

void RemarkHelper::init(const QString& dataDir, std::function<bool()> enabledCallback, bool deferLoad)
{
    if (m_initDone)
        return;
    m_initDone = true;
    m_enabled = std::move(enabledCallback);
    // Without an application object the paths stay empty and later calls are ignored: no load ever
    // starts, and whenLoaded() runs its call at once.
    if (!QCoreApplication::instance())
        return;

    const QString dir = libraryDirOverride().isEmpty() ? QCoreApplication::applicationDirPath() : libraryDirOverride();
    const std::lock_guard lock(m_loadMutex);
    m_libraryPath = dir + QLatin1Char('/') +
                    QString::fromLatin1(glim::platform::programs::kRemarksLibrary.data(),
                                        qsizetype(glim::platform::programs::kRemarksLibrary.size()));
    m_dataDir = dataDir;
    // Both "/data" and "/data/" give "/data/remarks.db".
    m_storePath = dataDir + (dataDir.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + kStoreName;
    m_held = deferLoad;
    // A load under way ends before the application object goes, never among the exit handlers; one that never
    // started is not started for the exit.
    qAddPostRoutine([] { RemarkHelper::instance()->awaitLoad(false); });
    // Loading the library and opening its store take a few milliseconds that start-up need not wait for.
    if (!deferLoad)
        startLoadingLocked(true);
}

void RemarkHelper::startLoading()
{
    if (isLoaded())
        return;
    // A held lock means a load is starting or under way: nothing to wait for here.
    const std::unique_lock lock(m_loadMutex, std::try_to_lock);
    if (lock.owns_lock())
        startLoadingLocked(true);
}

// Calls queued during the hold started no look at the store themselves, so it is made here and
// they get an answer either way. With none waiting, only an existing store is passed on.
void RemarkHelper::endHold()
{
    if (!m_held)
        return;
    m_held = false;
    if (!m_waitingCalls.isEmpty())
        checkStore();
    else
        checkStore(false);
}

void RemarkHelper::checkStore(bool answerWaiting)
{
    // Whether the store exists is a look at the file system: asked on a worker, the answer acted on here.
    QThreadPool::globalInstance()->start([store = m_storePath, answerWaiting] {
        const bool exists = QFileInfo::exists(store);
        if (!exists && !answerWaiting)
            return;
        // The worker may outlast the application object; then there is nobody left to tell.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [exists] { RemarkHelper::instance()->onStoreChecked(exists); }, Qt::QueuedConnection);
    });
}

void RemarkHelper::onStoreChecked(bool exists)
{
    if (exists) {
        // The waiting calls stay queued here; onLoadEnded() runs them when the load is over.
        startLoading();
        return;
    }
    m_storeMissing.store(true, std::memory_order_release);
    if (m_loadStarted.load(std::memory_order_acquire))
        return; // answered by the load
    // The list is emptied before anything runs, because a call may come back to whenLoaded() and
    // append while this loop iterates. Calls whose context has been destroyed are skipped.
    const auto calls = std::exchange(m_waitingCalls, {});
    for (const auto& [context, then] : calls)
        if (context)
            then();
}

// m_storeMissing is never lowered; it loses its effect when a load starts. It records only the
// last look, which is why readRemark() checks the file again before relying on it.
bool RemarkHelper::storeKnownMissing() const
{
    return !m_loadStarted.load(std::memory_order_acquire) && m_storeMissing.load(std::memory_order_acquire);
}

void RemarkHelper::startLoadingLocked(bool onWorker) const
{
    if (m_loadStarted || m_libraryPath.isEmpty())
        return;
    // Never cleared, so there is one attempt per process, even if it fails.
    m_loadStarted = true;
    const QString path = m_libraryPath;
    const QString dataDir = m_dataDir;
    // Whoever loaded, the user-interface thread hears of it and answers what waited.
    auto loadAndTell = [path, dataDir] {
        Loaded loaded = load(path, dataDir);
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] { RemarkHelper::instance()->onLoadEnded(); }, Qt::QueuedConnection);
        return loaded;
    };
    if (onWorker) {
        try {
            // std::async throws system_error when no thread can be started; the load then runs on
            // the calling thread below.
            m_loading = std::async(std::launch::async, loadAndTell);
            return;
        } catch (const std::system_error&) {
        }
    }
    // A load on the calling thread is also wrapped in a future, so awaitLoad() takes both kinds
    // over in the same way.
    std::promise<Loaded> now;
    now.set_value(loadAndTell());
    m_loading = now.get_future();
}

// Touches no member of the helper, so it can run on a worker without a lock; the result becomes
// visible only through the future.
RemarkHelper::Loaded RemarkHelper::load(const QString& libraryPath, const QString& dataDir)
{
    Loaded loaded;
    auto* library = new QLibrary(libraryPath);
    if (!library->load()) {
        GLIM_ERROR(lcUtilities) << "remarks engine unavailable" << library->errorString();
        delete library;
        return loaded;
    }
    loaded.library = library;
    auto initFn = reinterpret_cast<InitFn>(library->resolve("Glim_RemarksInit"));
    loaded.has = reinterpret_cast<HasFn>(library->resolve("Glim_HasRemark"));
    loaded.read = reinterpret_cast<ReadFn>(library->resolve("Glim_ReadRemark"));
    loaded.write = reinterpret_cast<WriteFn>(library->resolve("Glim_WriteRemark"));
    // The library stays loaded and some pointers may be set, but ready remains false. Users must
    // therefore test m_ready, not just a pointer.
    if (!initFn || !loaded.has || !loaded.read || !loaded.write) {
        GLIM_ERROR(lcUtilities) << "remarks engine entry points missing";
        return loaded;
    }
    // The data folder is handed over before the entry points leave this function, so no caller can
    // reach them earlier.
    initFn(u16(dataDir));
    loaded.ready = true;
    return loaded;
}

void RemarkHelper::awaitLoad(bool startIfIdle) const
{
    if (m_loaded.load(std::memory_order_acquire))
        return;
    const std::lock_guard lock(m_loadMutex);
    // Started here, the load runs on the calling thread, which is blocked until it ends. The exit
    // routine passes false and only waits for a load already begun.
    if (startIfIdle)
        startLoadingLocked(false);
    // Invalid either because no load was started or because another thread has already taken the
    // result: get() empties the future. A second caller waits for the mutex, arrives here and
    // finds the members filled.
    if (!m_loading.valid())
        return;
    const Loaded loaded = m_loading.get();
    m_library = loaded.library;
    m_has = loaded.has;
    m_read = loaded.read;
    m_write = loaded.write;
    m_ready.store(loaded.ready, std::memory_order_release);
    // Set last with release order: whoever sees isLoaded() return true also sees the entry points
    // and m_ready written above, without taking the mutex.
    m_loaded.store(true, std::memory_order_release);
}

void RemarkHelper::onLoadEnded()
{
    // The message is posted from inside the loading task, just before its result is set, so this
    // wait is short. It has to precede the calls, which expect the library to be in place.
    awaitLoad();
    const auto calls = std::exchange(m_waitingCalls, {});
    for (const auto& [context, then] : calls)
        if (context)
            then();
}

// A call made before onLoadEnded() has run is appended and picked up there; one made after it
// finds isLoaded() true. Neither is lost. During the hold the call is only queued, and endHold()
// starts the look at the store.
void RemarkHelper::whenLoaded(QObject* context, std::function<void()> then)
{
    if (isLoaded() || m_libraryPath.isEmpty()) {
        then();
        return;
    }
    m_waitingCalls.append({QPointer<QObject>(context), std::move(then)});
    // Without a store there is nothing to load the library for: the call runs once that is known.
    if (!m_held && !m_loadStarted.load(std::memory_order_acquire))
        checkStore();
}

// May block until the load ends. Having no callback counts as enabled.
bool RemarkHelper::isEnabled() const
{
    // No store yet: the library is taken to be usable until a write needs it (which says so if it isn't).
    if (storeKnownMissing())
        return !m_enabled || m_enabled();
    awaitLoad();
    return m_ready && (!m_enabled || m_enabled());
}

void RemarkHelper::probe(const QString& path)
{
    if (path.isEmpty()) {
        emit sigProbeResult(path, Presence::Unknown);
        return;
    }
    if (m_enabled && !m_enabled()) {
        emit sigProbeResult(path, Presence::None);
        return;
    }
    // Answered when the library is in; the window never waits for it. Repeats made meanwhile come to one answer:
    // the first starts the probe, the others find it in flight. Before any load, the store's absence answers.
    const bool loadStarted = m_loadStarted.load(std::memory_order_acquire);
    if (!isLoaded() && !m_libraryPath.isEmpty() && loadStarted) {
        whenLoaded(this, [this, path] { probe(path); });
        return;
    }
    // Read once, so that the choice below and the use of m_has rest on the same answer even if
    // another thread finishes the takeover meanwhile.
    const bool withLibrary = isLoaded();
    if (m_libraryPath.isEmpty() || (withLibrary && !m_ready)) {
        emit sigProbeResult(path, Presence::Unknown);
        return;
    }
    const auto cached = m_cache.constFind(path);
    if (cached != m_cache.constEnd()) {
        emit sigProbeResult(path, cached.value());
        return;
    }
    if (m_inFlight.contains(path))
        return;
    // The ticket ties an answer to its probe. If probe 7 is invalidated and probe 8 started for
    // the same path, answer 7 no longer matches and is dropped.
    const quint64 ticket = m_nextTicket++;
    m_inFlight.insert(path, ticket);
    QThreadPool::globalInstance()->start(
        new ProbeTask(path, withLibrary ? m_has : nullptr, m_storePath, m_alive, ticket), 0);
}

void RemarkHelper::onProbeFinished(const QString& path, quint64 ticket, int answer)
{
    const auto it = m_inFlight.constFind(path);
    if (it == m_inFlight.constEnd() || it.value() != ticket)
        return; // stale
    // Removed before the path is probed again, since that probe would otherwise find itself in
    // flight and return without an answer.
    m_inFlight.remove(path);
    if (answer == kStoreFound) {
        whenLoaded(this, [this, path] { probe(path); });
        return;
    }
    // Not cached: a store another process makes later is seen by the next probe.
    if (answer == kNoStore) {
        emit sigProbeResult(path, Presence::None);
        return;
    }
    const Presence presence = answer == 1 ? Presence::Has : answer == 0 ? Presence::None : Presence::Unknown;
    // Unknown is not cached, so the next probe asks the library again.
    if (presence != Presence::Unknown)
        m_cache.insert(path, presence);
    emit sigProbeResult(path, presence);
}

// Forgetting the ticket makes a running probe's answer stale, so nothing is emitted for it. Follow
// this with probe(), as writeRemark() does, or whoever waits for that answer gets none.
void RemarkHelper::invalidate(const QString& path)
{
    m_cache.remove(path);
    m_inFlight.remove(path);
}

// Gives 1 with the remark, 0 without a store, -2 for an empty path and -1 when the library is
// unusable; other codes come from the library. The outputs are reset first, so any result but 1
// leaves them empty and zero.
int RemarkHelper::readRemark(const QString& path, QString* text, quint64* stamp)
{
    if (text)
        text->clear();
    if (stamp)
        *stamp = 0;
    if (path.isEmpty())
        return -2;
    if (storeKnownMissing() && !QFileInfo::exists(m_storePath))
        return 0;
    awaitLoad();
    if (!m_ready || !m_read)
        return -1;
    std::vector<char16_t> buffer(1024, 0);
    quint32 needed = 0;
    quint64 st = 0;
    int result = m_read(u16(path), buffer.data(), quint32(buffer.size()), &needed, &st);
    // -3 with a size means the buffer was too small: if 3000 units are needed, the 1024 become
    // 3000 and the read is repeated once. A remark that grows again in between leaves the second
    // result as it is.
    if (result == -3 && needed > 0) {
        buffer.assign(needed, 0);
        needed = 0;
        result = m_read(u16(path), buffer.data(), quint32(buffer.size()), &needed, &st);
    }
    if (result == 1) {
        qsizetype len = 0;
        // The buffer's size bounds the search, so text without a terminator is not read past its
        // end.
        while (len < qsizetype(buffer.size()) && buffer[size_t(len)] != 0)
            ++len;
        if (text)
            *text = QString::fromUtf16(buffer.data(), len);
        if (stamp)
            *stamp = st;
    }
    return result;
}

int RemarkHelper::writeRemark(const QString& path, const QString& text)
{
    if (path.isEmpty())
        return -2;
    // Starting the load first takes isEnabled() off its shortcut for a missing store, which
    // answers without knowing whether the library works.
    awaitLoad();
    if (!isEnabled() || !m_write)
        return -1;
    const int result = m_write(u16(path), u16(text));
    if (result != 1)
        return result;
    QCoreApplication* app = QCoreApplication::instance();
    // The cache and the in-flight table are unlocked, so a write from another thread queues the
    // refresh instead of doing it here.
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            this,
            [this, path] {
                invalidate(path);
                probe(path);
            },
            Qt::QueuedConnection);
    } else {
        invalidate(path);
        probe(path);
    }
    return 1;
}

// -1 is also what writeRemark() gives when remarks are off or the library is unusable. Codes not
// listed, such as -2, get the general text.
QString RemarkHelper::errorText(int code)
{
    switch (code) {
    case -6:
        return QCoreApplication::translate("RemarkHelper",
                                           "Remark storage is full (2,000 entries) and cannot be saved");
    case -5:
        return QCoreApplication::translate("RemarkHelper", "File is read-only, cannot edit remarks");
    case -4:
        return QCoreApplication::translate("RemarkHelper", "Remark exceeds 8KB limit, not saved");
    case -1:
        return QCoreApplication::translate("RemarkHelper", "Cannot write to file");
    default:
        return QCoreApplication::translate("RemarkHelper", "Failed to save remark");
    }
}

// ---- ProbeTask ---------------------------------------------------------------------------------------------------

RemarkHelper::ProbeTask::ProbeTask(const QString& path, HasFn has, const QString& storePath,
                                   std::weak_ptr<std::atomic<bool>> alive, quint64 ticket)
    : m_path(path), m_has(has), m_storePath(storePath), m_alive(std::move(alive)), m_ticket(ticket)
{
    // The pool deletes the task after run(), so the queued answer carries copies and no pointer to
    // the task.
    setAutoDelete(true);
}

RemarkHelper::ProbeTask::~ProbeTask() = default;

void RemarkHelper::ProbeTask::run()
{
    const int answer = m_has ? m_has(u16(m_path)) : QFileInfo::exists(m_storePath) ? kStoreFound : kNoStore;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Posted to the application object because the helper may be gone by then; the flag is tested
    // on delivery, before instance() is touched.
    QMetaObject::invokeMethod(
        app,
        [alive = m_alive, path = m_path, answer, ticket = m_ticket] {
            const auto cell = alive.lock();
            if (cell && cell->load(std::memory_order_acquire))
                RemarkHelper::instance()->onProbeFinished(path, ticket, answer);
        },
        Qt::QueuedConnection);
}
