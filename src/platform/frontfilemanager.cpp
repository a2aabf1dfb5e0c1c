#include "platform/frontfilemanager.h"
#include "platform/owndisplay.h"
#include "platform/xwindowquery.h"

#include "platform/core/processes.h"
#include "platform/filemanagers/atspimodule.h"
#include "platform/filemanagers/itempaths.h"
#include "platform/filemanagers/selectionbeforekey.h"
#include "platform/platformlog.h"
#include "platform/previewerservice.h"
#include "platform/sessionbus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMap>

#include <X11/Xlib.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <unistd.h>

namespace glim::platform {

using namespace filemanagers;

namespace {

struct Pending {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    std::optional<FileManagerSelection> result;
};

// Shared between the callers and the worker, under g_lock.
std::mutex g_lock;
std::unique_ptr<AtspiWorker> g_worker;
bool g_tried = false;
bool g_off = false;
std::shared_ptr<Pending> g_inflight;
// A query that was not answered in time is logged once, until one is.
bool g_toldLate = false;
// Queries posted to the worker and not yet begun: walks made for no query give way to them.
std::atomic<int> g_waiting{0};
FrontReaderStats g_stats;
// Keys gone down so far, the trigger's press among them (0: none yet) and when it went down.
std::atomic<std::uint64_t> g_presses{0};
std::atomic<std::uint64_t> g_hold{0};
std::atomic<std::int64_t> g_holdMs{0};
std::function<std::optional<FileManagerSelection>()> g_provider;

std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The worker's own; touched on the worker thread only.
struct WorkerState {
    Display* x = nullptr;
    Atom activeAtom = None;
    // The window last seen in front, and its process: X gives a new program's window the id of a closed one.
    Window lastActive = 0;
    int lastPid = 0;
    // The window (and its process: ids come back for new windows) last said to be left to its previewer call.
    unsigned long toldLeftToCall = 0;
    int toldLeftToCallPid = 0;
    std::unique_ptr<AtspiSession> session;
    std::map<std::string, int> busPids; // unique bus name -> its process
    AtspiWorker* worker = nullptr;
    // The front window's readings as its selection changes, for the trigger (selectionbeforekey.h); a reading is
    // posted once for any number of changes, and not for a program that is no Qt one.
    SelectionBeforeKey before;
    bool beforePosted = false;
    int notQtPid = 0;
    // The previewer caller followed, its process once known, and its window's title as it showed the call's folder
    // (empty until a reading answered).
    struct Followed {
        std::string busName;
        unsigned long xid = 0;
        std::string folder;
        int pid = 0;
        std::string title;
        bool otherFolder = false; // the last reading found the window under another title
    };
    std::optional<Followed> followed;
};
WorkerState* g_state = nullptr;
// Bumped when the caller followed changes or is no longer followed: a reading's answer for another generation is
// dropped. Under g_lock.
quint64 g_followGeneration = 0;

bool busIsOurs(const QDBusConnection& bus)
{
    // The bus daemon answers for its own name with its own user.
    const QDBusReply<uint> owner = bus.interface()->serviceUid(QStringLiteral("org.freedesktop.DBus"));
    return owner.isValid() && owner.value() == ::getuid();
}

// The process behind a connection on the session bus (0 when none answers); a unique name is never given again.
int busNamePid(WorkerState& s, const std::string& busName)
{
    if (busName.empty() || busName.size() > 255)
        return 0;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 0;
    auto known = s.busPids.find(busName);
    if (known == s.busPids.end()) {
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
        ask << QString::fromStdString(busName);
        const QDBusMessage reply = bus.call(ask, QDBus::Block, 100);
        const int owner = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                              ? int(reply.arguments().first().toUInt())
                              : 0;
        if (s.busPids.size() > 64)
            s.busPids.clear();
        known = s.busPids.emplace(busName, owner).first;
    }
    return known->second;
}

// The folder a GTK application publishes for the window (org.freedesktop.FileManager1's OpenWindowsWithLocations
// on the application's own connection, keyed by the window's object path). Only the window's own process counts.
std::string busFolderOf(WorkerState& s, const std::string& busName, const std::string& objectPath, int pid)
{
    if (objectPath.empty() || objectPath.size() > 1024)
        return {};
    if (pid <= 0 || busNamePid(s, busName) != pid)
        return {};
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage get =
        QDBusMessage::createMethodCall(QString::fromStdString(busName), QStringLiteral("/org/freedesktop/FileManager1"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.FileManager1") << QStringLiteral("OpenWindowsWithLocations");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 100);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
    if (!value.canConvert<QDBusArgument>())
        return {};
    const auto windows = qdbus_cast<QMap<QString, QStringList>>(value.value<QDBusArgument>());
    const QStringList locations = windows.value(QString::fromStdString(objectPath));
    return locations.isEmpty() ? std::string() : locations.first().toStdString();
}

FrontWindow frontWindow(WorkerState& s)
{
    FrontWindow w;
    if (!s.x)
        return w;
    const unsigned long xid = xwindows::focusedWindow(s.x);
    if (!xid)
        return w;
    w.xid = xid;
    w.pid = xwindows::windowPid(s.x, xid);
    w.title = xwindows::textProperty(s.x, xid, "_NET_WM_NAME", "UTF8_STRING");
    const std::string path = xwindows::textProperty(s.x, xid, "_GTK_WINDOW_OBJECT_PATH", "UTF8_STRING");
    const std::string busName = xwindows::textProperty(s.x, xid, "_GTK_UNIQUE_BUS_NAME", "UTF8_STRING");
    if (w.pid > 0)
        w.busFolder = busFolderOf(s, busName, path, w.pid);
    return w;
}

QString boundName(Bound b)
{
    switch (b) {
    case Bound::Depth:
        return QStringLiteral("depth");
    case Bound::Children:
        return QStringLiteral("children");
    case Bound::Objects:
        return QStringLiteral("objects");
    case Bound::Time:
        return QStringLiteral("time");
    case Bound::Unmet:
        break;
    }
    return {};
}

Limits readerLimits()
{
    Limits l;
    // A reading ends with what it found before the query stops waiting for it: a view of many selected items (or
    // many lying ones) answers in time with the first of them rather than not at all.
    l.readMs = kFrontFileManagerWaitMs * 4 / 5;
    return l;
}

bool isThisProcess(int pid)
{
    return pid > 0 && qint64(pid) == QCoreApplication::applicationPid();
}

// A file manager that calls the desktop's previewer itself (Nautilus, Nemo) while a previewer serves that call,
// Glim or another: reading its window too would make a second preview, racing its own call. The program's name when
// it is one, else empty.
std::string leftToPreviewerCall(int pid)
{
    ProcessInfo info;
    if (pid <= 0 || !processInfo(pid_t(pid), &info) || !previewerCallServes(info.name))
        return {};
    return info.name;
}

SelectionBeforeKey::Shown shownOf(const FrontWindow& w, const Reading& r)
{
    return {w.xid, w.pid, r.folder, r.items};
}

// The front window read again after its selection changed: what a trigger pressed next finds kept.
void readBeforeKey(WorkerState& s)
{
    s.beforePosted = false;
    // A query waiting for the thread reads the window itself, and its reading is kept the same way.
    if (!s.session || !s.x || displayLost(s.x) || !s.before.wantsReading() || g_waiting.load() > 0)
        return;
    const FrontWindow w = frontWindow(s);
    if (!w.xid || w.pid != s.lastPid || w.xid != s.lastActive)
        return;
    const auto ticket = s.before.begin(g_presses.load());
    const Reading r = s.session->read(w, readerLimits());
    if (r.known && r.toolkit != "Qt")
        s.notQtPid = w.pid;
    if (r.known && r.toolkit == "Qt" && !r.folder.empty())
        s.before.finished(ticket, g_presses.load(), shownOf(w, r));
}

void selectionChanged(WorkerState& s, int pid)
{
    if (pid != s.lastPid || pid == s.notQtPid || isThisProcess(pid))
        return;
    s.before.changed(g_presses.load(), steadyMs());
    if (s.beforePosted || !s.worker)
        return;
    s.beforePosted = true;
    WorkerState* state = &s;
    s.worker->post([state] {
        if (g_state == state)
            readBeforeKey(*state);
    });
}

// Walks the window in front when it is another than the last one seen.
void prefetchFront(WorkerState& s)
{
    if (!s.session)
        return;
    const FrontWindow w = frontWindow(s);
    if (w.xid == s.lastActive && w.pid == s.lastPid)
        return;
    s.lastActive = w.xid;
    s.lastPid = w.pid;
    s.before.clear();
    if (w.xid && !isThisProcess(w.pid) && leftToPreviewerCall(w.pid).empty())
        s.session->prefetch(w, readerLimits());
}

bool onXEvents(WorkerState& s)
{
    if (displayLost(s.x))
        return false;
    bool changed = false;
    while (XPending(s.x) > 0) {
        XEvent e;
        XNextEvent(s.x, &e);
        if (e.type == PropertyNotify && e.xproperty.atom == s.activeAtom)
            changed = true;
    }
    if (changed && !displayLost(s.x))
        prefetchFront(s);
    return !displayLost(s.x);
}

// On the worker: accessibility on, the bus connected, the X connection watched.
void setUpWorker(AtspiWorker* worker)
{
    auto* s = new WorkerState;
    g_state = s;
    s->session = atspiModule()->makeSession(
        [](const std::string& line) { qCInfo(lcPlatform).noquote() << QString::fromStdString(line); },
        [](const std::string& line) { qCDebug(lcPlatform).noquote() << QString::fromStdString(line); });
    s->session->setYield([] { return g_waiting.load() > 0; });
    s->worker = worker;
    s->session->setChangeListener([s](int pid) { selectionChanged(*s, pid); });
    // The registry answers first, then the toolkits are told to publish their trees (this program's own among them):
    // a registry still starting while every application registers with it may not answer in time.
    const bool connected = s->session->connect();
    enableDesktopAccessibility();
    if (!connected) {
        qCInfo(lcPlatform) << "no accessibility bus: file managers are read only through Glim's own requests";
        s->session.reset();
        return;
    }
    s->x = openOwnDisplay();
    if (!s->x)
        return;
    s->activeAtom = XInternAtom(s->x, "_NET_ACTIVE_WINDOW", False);
    XSelectInput(s->x, DefaultRootWindow(s->x), PropertyChangeMask);
    XFlush(s->x);
    worker->watchFd(ConnectionNumber(s->x), [s] { return onXEvents(*s); });
    qCDebug(lcPlatform) << "the window in front is watched on display" << DisplayString(s->x);
    // A file manager already in front when Glim starts.
    prefetchFront(*s);
}

void tearDownWorker()
{
    WorkerState* s = g_state;
    g_state = nullptr;
    if (!s)
        return;
    s->session.reset();
    closeOwnDisplay(s->x);
    delete s;
}

// A reading as the rest of the program takes it.
FileManagerSelection selectionOf(const Reading& r)
{
    FileManagerSelection out;
    out.folder = QString::fromStdString(r.folder);
    for (const std::string& item : r.items)
        out.items.append(QString::fromStdString(item));
    out.editing = r.editing;
    return out;
}

std::optional<FileManagerSelection> runQuery()
{
    WorkerState* s = g_state;
    if (!s || !s->session || !s->x || displayLost(s->x))
        return std::nullopt;
    const FrontWindow w = frontWindow(*s);
    if (w.xid != s->lastActive || w.pid != s->lastPid)
        s->before.clear();
    s->lastActive = w.xid;
    s->lastPid = w.pid;
    if (!w.xid || w.pid <= 0 || isThisProcess(w.pid))
        return std::nullopt;
    if (const std::string caller = leftToPreviewerCall(w.pid); !caller.empty()) {
        // Once for the window: the tracking timer asks again every few hundred milliseconds.
        if (s->toldLeftToCall != w.xid || s->toldLeftToCallPid != w.pid)
            qCDebug(lcPlatform).noquote() << QString::fromStdString(caller)
                                          << "in front: its Space reaches the desktop's previewer through its own call";
        s->toldLeftToCall = w.xid;
        s->toldLeftToCallPid = w.pid;
        return std::nullopt;
    }
    s->toldLeftToCall = 0;
    s->toldLeftToCallPid = 0;
    const auto ticket = s->before.begin(g_presses.load());
    Reading r = s->session->read(w, readerLimits());
    if (r.known && r.toolkit == "Qt" && !r.folder.empty()) {
        const SelectionBeforeKey::Shown shown = shownOf(w, r);
        s->before.finished(ticket, g_presses.load(), shown);
        std::vector<std::string> items = s->before.answer(shown, g_presses.load(), g_hold.load(), g_holdMs.load(),
                                                          [](const std::string& p) { return pathExists(p); });
        if (items != r.items) {
            qCDebug(lcPlatform) << "the file manager's selection changed as the trigger went down: it previews "
                                   "what was selected before";
            r.items = std::move(items);
        }
    }
    {
        const Stats& st = s->session->stats();
        std::lock_guard lock(g_lock);
        g_stats = FrontReaderStats{st.walks,   st.walkNodes, st.walkCut,    boundName(st.walkBound),
                                   st.scanned, st.readCut,   st.unanswered, st.readingMs};
        if (r.known)
            qCDebug(lcPlatform).nospace()
                << "file manager in front read in " << st.readingMs << " ms: " << r.items.size() << " items of "
                << st.scanned << " looked at" << (st.readCut ? " (cut short)" : "") << ", walk " << st.walks << " of "
                << st.walkNodes << " objects";
    }
    if (!r.known || r.folder.empty())
        return std::nullopt;
    return selectionOf(r);
}

// X's resource ids fit in 29 bits: a key above them stands for the window of a program that has no X window (a
// Wayland window), found in its tree as its only window, its active one, or the one with the title kept.
constexpr unsigned long kProgramWindowKey = 1ul << 30;

// The followed caller's window: the X window its call named while that is still the caller's, else the program's.
FrontWindow callerWindow(WorkerState& s, const WorkerState::Followed& f)
{
    FrontWindow w;
    w.pid = f.pid;
    if (f.xid && s.x && !displayLost(s.x) && xwindows::windowPid(s.x, f.xid) == f.pid) {
        w.xid = f.xid;
        w.title = xwindows::textProperty(s.x, f.xid, "_NET_WM_NAME", "UTF8_STRING");
    } else {
        w.xid = kProgramWindowKey | (unsigned long)(f.pid);
        w.title = f.title;
    }
    // The call named the folder: the reader takes it as the folder the window shows.
    w.busFolder = f.folder;
    return w;
}

// The followed caller's selection in the call's folder, while its window shows that folder (the title it had then).
std::optional<FileManagerSelection> readFollowed(WorkerState& s)
{
    if (!s.session || !s.followed)
        return std::nullopt;
    WorkerState::Followed& f = *s.followed;
    if (f.pid <= 0)
        f.pid = busNamePid(s, f.busName);
    if (f.pid <= 0 || isThisProcess(f.pid))
        return std::nullopt;
    const Reading r = s.session->read(callerWindow(s, f), readerLimits());
    if (!r.known || r.folder != f.folder)
        return std::nullopt;
    if (f.title.empty()) {
        f.title = r.title;
    } else if (r.title != f.title) {
        // At each reading, as the key path's readings are logged: the tracking asks every few hundred milliseconds.
        qCDebug(lcPlatform) << "the previewer's caller shows another folder (its window's title is not the one it had "
                               "at the call): its selection is not followed";
        f.otherFolder = true;
        return std::nullopt;
    }
    if (std::exchange(f.otherFolder, false))
        qCDebug(lcPlatform) << "the previewer's caller shows the call's folder again: the caller's selection is "
                               "followed again";
    qCDebug(lcPlatform).nospace() << "the previewer's caller read in " << s.session->stats().readingMs
                                  << " ms: " << r.items.size() << " items";
    return selectionOf(r);
}

// Starts the worker once; false when the reader is off. Caller holds g_lock.
bool ensureStarted()
{
    if (g_tried)
        return !g_off;
    g_tried = true;
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !sessionBusExpected()) {
        g_off = true;
        qCInfo(lcPlatform) << "no display or session bus: file managers are read only through Glim's own requests";
        return false;
    }
    std::string why;
    const AtspiModule* module = atspiModule(&why);
    if (!module) {
        g_off = true;
        qCWarning(lcPlatform).noquote() << "the accessibility module can't be loaded, file managers are read only "
                                           "through Glim's own requests:"
                                        << QString::fromStdString(why);
        return false;
    }
    g_worker = module->makeWorker();
    g_worker->start();
    AtspiWorker* worker = g_worker.get();
    g_worker->post([worker] { setUpWorker(worker); });
    return true;
}

} // namespace

void startFrontFileManagerReader()
{
    std::lock_guard lock(g_lock);
    ensureStarted();
}

void stopFrontFileManagerReader()
{
    std::unique_ptr<AtspiWorker> worker;
    {
        std::lock_guard lock(g_lock);
        worker = std::move(g_worker);
        g_tried = false;
        g_off = false;
        g_inflight.reset();
    }
    if (!worker)
        return;
    worker->post([] { tearDownWorker(); });
    worker->stop();
}

std::optional<FileManagerSelection> frontFileManagerSelection(int waitMs)
{
    std::shared_ptr<Pending> pending;
    {
        std::lock_guard lock(g_lock);
        if (g_provider) {
            auto provider = g_provider;
            return provider();
        }
        if (!ensureStarted())
            return std::nullopt;
        // A query still running (a program slow to answer) is waited for, not queued behind.
        if (g_inflight && !g_inflight->done) {
            pending = g_inflight;
        } else {
            pending = std::make_shared<Pending>();
            g_inflight = pending;
            ++g_waiting;
            g_worker->post([pending] {
                --g_waiting;
                auto result = runQuery();
                std::lock_guard done(pending->lock);
                pending->result = std::move(result);
                pending->done = true;
                pending->cv.notify_all();
            });
        }
    }
    std::unique_lock wait(pending->lock);
    const bool answered = pending->cv.wait_for(wait, std::chrono::milliseconds(waitMs), [&] { return pending->done; });
    auto result = answered ? pending->result : std::nullopt;
    wait.unlock();
    std::lock_guard lock(g_lock);
    if (!answered && !std::exchange(g_toldLate, true))
        qCInfo(lcPlatform) << "the file manager in front did not answer within" << waitMs
                           << "ms: its selection is not previewed this time";
    else if (!answered)
        qCDebug(lcPlatform) << "the file manager in front still did not answer within" << waitMs << "ms";
    else
        g_toldLate = false;
    return result;
}

void noteFrontFileManagerKeyPress()
{
    g_presses.fetch_add(1);
}

void holdFrontFileManagerSelection()
{
    g_holdMs.store(steadyMs());
    g_hold.store(g_presses.load());
}

void followPreviewerCaller(const PreviewerCaller& caller)
{
    std::lock_guard lock(g_lock);
    ++g_followGeneration;
    if (!ensureStarted())
        return;
    WorkerState::Followed f;
    f.busName = caller.busName.toStdString();
    f.xid = (unsigned long)(caller.xid);
    f.folder = caller.folder.toStdString();
    g_worker->post([f] {
        WorkerState* s = g_state;
        if (!s || !s->session)
            return;
        s->followed = f;
        s->followed->pid = busNamePid(*s, f.busName);
        // Walked now, giving way to any query, so that the readings that follow only read.
        if (s->followed->pid > 0 && !isThisProcess(s->followed->pid))
            s->session->prefetch(callerWindow(*s, *s->followed), readerLimits());
    });
}

void stopFollowingPreviewerCaller()
{
    std::lock_guard lock(g_lock);
    ++g_followGeneration;
    if (g_worker)
        g_worker->post([] {
            if (g_state)
                g_state->followed.reset();
        });
}

void readPreviewerCaller(QObject* context, std::function<void(std::optional<FileManagerSelection>)> done)
{
    std::lock_guard lock(g_lock);
    if (!context || !ensureStarted())
        return;
    const quint64 generation = g_followGeneration;
    ++g_waiting;
    g_worker->post([context, generation, done = std::move(done)] {
        --g_waiting;
        auto result = g_state ? readFollowed(*g_state) : std::nullopt;
        // The context is told only while it follows this caller: it stops following before it goes.
        std::lock_guard told(g_lock);
        if (generation != g_followGeneration)
            return;
        QMetaObject::invokeMethod(
            context, [done, result = std::move(result)] { done(result); }, Qt::QueuedConnection);
    });
}

FrontReaderStats frontReaderStats()
{
    std::lock_guard lock(g_lock);
    return g_stats;
}

void setFrontFileManagerProvider(std::function<std::optional<FileManagerSelection>()> provider)
{
    std::lock_guard lock(g_lock);
    g_provider = std::move(provider);
}

bool enableDesktopAccessibility()
{
    if (!sessionBusExpected())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !busIsOurs(bus))
        return false;
    QDBusMessage set =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
    const QDBusMessage reply = bus.call(set, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCInfo(lcPlatform) << "accessibility could not be switched on:" << reply.errorMessage();
        return false;
    }
    return true;
}

} // namespace glim::platform
