#include "platform/frontfilemanager.h"
#include "platform/owndisplay.h"
#include "platform/xwindowquery.h"

#include "platform/core/processes.h"
#include "platform/filemanagers/atspimodule.h"
#include "platform/filemanagers/busfolders.h"
#include "platform/filemanagers/frontfocusboard.h"
#include "platform/filemanagers/itempaths.h"
#include "platform/filemanagers/selectionbeforekey.h"
#include "platform/platformlog.h"
#include "platform/sessionbus.h"

#include <QCoreApplication>

#include <X11/Xlib.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace glim::platform {

using namespace filemanagers;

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

// Shared between the callers and the worker, under g_lock.
std::mutex g_lock;
std::unique_ptr<AtspiWorker> g_worker;
bool g_startTried = false;
bool g_readerOff = false;
std::shared_ptr<Pending> g_inflight;
// A query that was not answered in time is logged once, until one is.
bool g_toldLate = false;
// Queries posted to the worker and not yet begun: walks made for no query give way to them.
std::atomic<int> g_queriesQueued{0};
FrontReaderStats g_stats;
// Keys gone down so far, the trigger's press among them (0: none yet) and when it went down.
std::atomic<std::uint64_t> g_presses{0};
std::atomic<std::uint64_t> g_hold{0};
std::atomic<std::int64_t> g_holdMs{0};
// The last key that may have moved the focus, as the person types: its press count and when it went down.
std::atomic<std::uint64_t> g_typedPresses{0};
std::atomic<std::int64_t> g_typedMs{0};
// The press count of the last trigger's press.
std::atomic<std::uint64_t> g_triggerPress{0};
// The window in front as the worker last saw it, and the one the last typed key went to.
std::atomic<unsigned long> g_frontXid{0};
std::atomic<unsigned long> g_typedFront{0};
// The rules the worker starts with.
FrontFileManagerRules g_rules;
// What the reader knows of the window in front, and who is told of it; under g_lock.
FrontFocus g_focus;
std::function<void()> g_focusListener;
std::function<bool(const QString& program)> g_focusFollowed;
// After a key that may move the focus, the window is read again this late: its program has had the key by then.
constexpr int kFocusSettleMs = 120;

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
    BusPids busPids;
    AtspiWorker* worker = nullptr;
    // What the layer above says of each program, and the front window's program's name.
    FrontFileManagerRules rules;
    QString frontProgram;
    // The front window's readings as its selection changes, for the trigger (selectionbeforekey.h), kept for a
    // program the rules say changes its selection on the key; a reading is posted once for any number of changes.
    SelectionBeforeKey before;
    bool keepsBefore = false;
    bool beforePosted = false;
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
    // The accessibility bus said the front window's focus went into a text field, and not out again.
    bool focusInText = false;
    // Where the front window's focus goes is followed (its program is one frontFocusFollowed names).
    bool followsFocus = false;
    // What was learned of each window's focus while it was in front, kept for its return (Alt+Tab, a click): the
    // focus of a window in the back does not move. By window and process: X gives a new window a closed one's id.
    struct Known {
        FrontFocus::Kind kind = FrontFocus::Kind::Unknown;
        bool readable = false;
    };
    std::map<std::pair<unsigned long, int>, Known> knownFocus;
    // Bumped when another window comes to the front: the readings due for the one before are dropped.
    std::uint64_t frontGeneration = 0;
    // Changes of the front window's selection announced so far, and its selection as last read whole with none
    // announced meanwhile (for a program whose selection is kept: keepsBefore).
    std::uint64_t changes = 0;
    struct Current {
        unsigned long xid = 0;
        int pid = 0;
        Reading reading;
        std::uint64_t presses = 0;
        std::uint64_t changes = 0;
    };
    std::optional<Current> current;
    // The typing pause after which the focus is read again is already due for this typed press.
    std::uint64_t typingCheckFor = 0;
};
WorkerState* g_state = nullptr;
// Bumped when the caller followed changes or is no longer followed: a reading's answer for another generation is
// dropped. Under g_lock.
quint64 g_followGeneration = 0;

bool onXEvents(WorkerState& s);

// Events Xlib read in during a round trip wait in its queue, and the connection's descriptor no longer wakes the worker
// for them (the window manager naming the next active window while this one was being asked about): looked at next.
void pollQueuedEvents(WorkerState& s)
{
    if (!s.x || !s.worker || displayLost(s.x) || XQLength(s.x) == 0)
        return;
    WorkerState* state = &s;
    s.worker->post([state] {
        if (g_state == state)
            onXEvents(*state);
    });
}

// The window in front and what X says of it; the events read in meanwhile are looked at next.
FrontWindow frontWindow(WorkerState& s)
{
    struct PollAfter {
        WorkerState& s;
        ~PollAfter() { pollQueuedEvents(s); }
    } pollAfter{s};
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
        w.busFolder = busFolderOf(s.busPids, busName, path, w.pid);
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

// A reading nobody waits for (the window read ahead of the key, as it comes to the front or its selection changes):
// it may take a loaded program's time, so that the selection it keeps is whole.
Limits aheadLimits()
{
    Limits l;
    l.readMs = 500;
    return l;
}

bool isThisProcess(int pid)
{
    return pid > 0 && qint64(pid) == QCoreApplication::applicationPid();
}

// The front window's program's Space reaches a previewer through its own call: reading its window too would make a
// second preview, racing that call.
bool leftToOwnCall(const WorkerState& s)
{
    return !s.frontProgram.isEmpty() && s.rules.leftToOwnCall && s.rules.leftToOwnCall(s.frontProgram);
}

SelectionBeforeKey::Shown shownInReading(const FrontWindow& w, const Reading& r)
{
    return {w.xid, w.pid, r.folder, r.items};
}

// Replaces what is known of the window in front and tells the listener. Off g_lock.
void setFocus(const FrontFocus& focus)
{
    publishFrontFocus(focus);
}

FrontFocus currentFocus()
{
    std::lock_guard lock(g_lock);
    return g_focus;
}

QString programOf(int pid)
{
    ProcessInfo info;
    return pid > 0 && processInfo(pid_t(pid), &info) ? QString::fromStdString(info.name) : QString();
}

// Whether a reading that began after `presses` presses still shows the window as it is: no key since but the
// trigger's own press (the last one counted).
bool noKeySince(std::uint64_t presses)
{
    const std::uint64_t now = g_presses.load();
    return presses == now || (presses + 1 == now && g_triggerPress.load() == now);
}

void checkFocus(WorkerState& s, std::uint64_t presses);
void prefetchFront(WorkerState& s);

// The window in front looked at again on the worker, as its announcement would have it.
void postFrontCheck(WorkerState& s)
{
    if (!s.worker)
        return;
    WorkerState* state = &s;
    s.worker->post([state] {
        if (g_state == state)
            prefetchFront(*state);
    });
}

// The presses that what is learned now of the focus is stamped with, for a reading that began after `presses`: while
// the person types into the window in front, nothing learned is newer than the last key typed (a type-ahead search or
// a filter bar takes the letters while the view keeps the focus), and the window is read again once they stop.
std::uint64_t learnedAt(WorkerState& s, std::uint64_t presses)
{
    const std::uint64_t typed = g_typedPresses.load();
    const std::int64_t left = g_typedMs.load() + kFrontTypingMs - steadyMs();
    if (typed == 0 || typed > presses || left <= 0 || g_typedFront.load() != s.lastActive)
        return presses;
    if (s.worker && s.typingCheckFor != typed) {
        s.typingCheckFor = typed;
        WorkerState* state = &s;
        const std::uint64_t generation = s.frontGeneration;
        s.worker->postDelayed(int(left) + 10, [state, generation] {
            if (g_state == state && state->frontGeneration == generation)
                checkFocus(*state, g_presses.load());
        });
    }
    return typed - 1;
}

// What is known of the front window's focus now, kept for the window's return.
void learnFocus(WorkerState& s, const FrontFocus& f)
{
    constexpr std::size_t kWindowsKept = 64;
    if (f.xid && f.kind != FrontFocus::Kind::Unknown) {
        if (s.knownFocus.size() >= kWindowsKept && !s.knownFocus.count({f.xid, f.pid}))
            s.knownFocus.clear();
        s.knownFocus[{f.xid, f.pid}] = {f.kind, f.readable};
    }
    setFocus(f);
}

// A window that came to the front: what was known of its focus when it was last in front, or nothing yet. The focus of
// a window in the back does not move; what a click that brings it back does is announced or read next.
void frontChanged(WorkerState& s, const FrontWindow& w)
{
    ++s.frontGeneration;
    g_frontXid.store(w.xid);
    s.current.reset();
    FrontFocus f;
    f.xid = w.xid;
    f.pid = w.pid;
    f.program = programOf(w.pid);
    if (const auto known = s.knownFocus.find({w.xid, w.pid}); known != s.knownFocus.end()) {
        f.kind = known->second.kind;
        f.readable = known->second.readable;
    }
    s.focusInText = f.kind == FrontFocus::Kind::TextField;
    if (!f.program.isEmpty())
        qCDebug(lcPlatform).nospace() << "in front: " << f.program << " (window " << Qt::hex << w.xid << Qt::dec
                                      << "), its focus "
                                      << (f.kind == FrontFocus::Kind::Unknown ? "not known yet" : "known from before");
    s.frontProgram = f.program;
    s.keepsBefore = !f.program.isEmpty() && s.rules.changesSelectionOnKey && s.rules.changesSelectionOnKey(f.program);
    std::function<bool(const QString&)> followed;
    {
        std::lock_guard lock(g_lock);
        followed = g_focusFollowed;
    }
    s.followsFocus = followed && !f.program.isEmpty() && followed(f.program);
    f.presses = g_presses.load();
    setFocus(f);
}

// What a reading of the front window tells of its focus; `presses` were counted and `changes` announced when it began.
// A whole reading with no change announced meanwhile is the selection kept for the trigger (keepsBefore).
void noteReading(WorkerState& s, const FrontWindow& w, const Reading& r, std::uint64_t presses, std::uint64_t changes)
{
    FrontFocus f = currentFocus();
    if (f.xid != w.xid || f.pid != w.pid) {
        s.focusInText = false;
        f = FrontFocus{w.xid, w.pid, programOf(w.pid)};
    }
    // A text field the walk did not see (a name edited in place, a type-ahead search) is known from the bus alone. A
    // reading that finds no focused item says nothing new (a Qt view tells its current item's focus only now and
    // then); out of a text field, nothing is known until something says where the focus went.
    if (!r.known)
        f.kind = FrontFocus::Kind::Unknown;
    else if (r.editing || s.focusInText)
        f.kind = FrontFocus::Kind::TextField;
    else if (r.viewFocused)
        f.kind = FrontFocus::Kind::View;
    else if (f.kind == FrontFocus::Kind::TextField)
        f.kind = FrontFocus::Kind::Unknown;
    f.readable = r.known && !r.folder.empty();
    f.presses = learnedAt(s, presses);
    if (s.keepsBefore && f.readable && !s.session->stats().readCut && changes == s.changes) {
        s.current = WorkerState::Current{w.xid, w.pid, r, presses, changes};
        f.selectionKept = true;
        f.selectionPresses = presses;
    }
    learnFocus(s, f);
}

// The front window read for its focus alone, unless a query is about to read it anyway.
void checkFocus(WorkerState& s, std::uint64_t presses)
{
    if (!s.session || !s.x || displayLost(s.x) || g_queriesQueued.load() > 0)
        return;
    const FrontWindow w = frontWindow(s);
    if (w.xid != s.lastActive || w.pid != s.lastPid) {
        // Another window came to the front since the last one was seen (its announcement may still be on its way).
        postFrontCheck(s);
        return;
    }
    if (!w.xid || w.pid <= 0 || isThisProcess(w.pid) || leftToOwnCall(s))
        return;
    const std::uint64_t changes = s.changes;
    noteReading(s, w, s.session->read(w, aheadLimits()), presses, changes);
}

void focusMoved(WorkerState& s, int pid, FocusMove move)
{
    if (pid != s.lastPid || isThisProcess(pid))
        return;
    FrontFocus f = currentFocus();
    if (f.pid != pid)
        return;
    const std::uint64_t presses = g_presses.load();
    switch (move) {
    case FocusMove::ToText:
        s.focusInText = true;
        f.kind = FrontFocus::Kind::TextField;
        break;
    case FocusMove::ToItem:
        s.focusInText = false;
        f.kind = FrontFocus::Kind::View;
        break;
    case FocusMove::ToOther:
        s.focusInText = false;
        f.kind = FrontFocus::Kind::Other;
        break;
    case FocusMove::FromText:
        // Out of a text field to somewhere unsaid: read where.
        s.focusInText = false;
        if (s.worker) {
            WorkerState* state = &s;
            s.worker->post([state, presses] {
                if (g_state == state)
                    checkFocus(*state, presses);
            });
        }
        return;
    }
    f.presses = learnedAt(s, presses);
    learnFocus(s, f);
}

// The front window read again after its selection changed: what a trigger pressed next finds kept.
void readBeforeKey(WorkerState& s)
{
    s.beforePosted = false;
    // A query waiting for the thread reads the window itself, and its reading is kept the same way.
    if (!s.session || !s.x || displayLost(s.x) || !s.before.wantsReading() || g_queriesQueued.load() > 0)
        return;
    const FrontWindow w = frontWindow(s);
    if (w.xid != s.lastActive || w.pid != s.lastPid) {
        postFrontCheck(s);
        return;
    }
    if (!w.xid)
        return;
    const std::uint64_t presses = g_presses.load();
    const std::uint64_t changes = s.changes;
    const auto ticket = s.before.begin(presses);
    const Reading r = s.session->read(w, aheadLimits());
    noteReading(s, w, r, presses, changes);
    if (r.known && !r.folder.empty())
        s.before.finished(ticket, g_presses.load(), shownInReading(w, r));
}

void selectionChanged(WorkerState& s, int pid)
{
    if (pid != s.lastPid || !s.keepsBefore || isThisProcess(pid))
        return;
    // The selection kept is no longer the window's: the trigger has no answer at hand until it is read again.
    ++s.changes;
    if (std::exchange(s.current, std::nullopt)) {
        FrontFocus f = currentFocus();
        if (f.pid == pid && f.selectionKept) {
            f.selectionKept = false;
            setFocus(f);
        }
    }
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

// After a window of a program whose focus or selection the trigger depends on came to the front, it is read again
// until its focus is known (and, where the selection is kept, its selection read whole): a program learns of its
// activation a little after the window manager says so, and one just started may answer late. Stops when another
// window comes to the front.
void settleFocus(WorkerState& s, std::uint64_t generation, std::size_t attempt = 0)
{
    static constexpr int kDelaysMs[] = {100, 250, 500, 1000, 2000, 4000};
    if (!s.worker || attempt >= std::size(kDelaysMs) || !(s.followsFocus || s.keepsBefore))
        return;
    WorkerState* state = &s;
    s.worker->postDelayed(kDelaysMs[attempt], [state, generation, attempt] {
        if (g_state != state || state->frontGeneration != generation)
            return;
        const FrontFocus f = currentFocus();
        if (f.kind != FrontFocus::Kind::Unknown && (!state->keepsBefore || f.selectionKept))
            return;
        checkFocus(*state, g_presses.load());
        settleFocus(*state, generation, attempt + 1);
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
    frontChanged(s, w);
    // A window that names no process (an Xt program's) has no tree to walk.
    if (w.xid && w.pid > 0 && !isThisProcess(w.pid) && !leftToOwnCall(s)) {
        s.session->prefetch(w, readerLimits());
        // Where its focus is, before the first key: the walk made the reading cheap.
        checkFocus(s, g_presses.load());
        settleFocus(s, s.frontGeneration);
    }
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
    pollQueuedEvents(s);
    return !displayLost(s.x);
}

// On the worker: accessibility on, the bus connected, the X connection watched.
void setUpWorker(AtspiWorker* worker, FrontFileManagerRules rules)
{
    auto* s = new WorkerState;
    s->rules = std::move(rules);
    g_state = s;
    s->session = atspiModule()->makeSession(
        [](const std::string& line) { qCInfo(lcPlatform).noquote() << QString::fromStdString(line); },
        [](const std::string& line) { qCDebug(lcPlatform).noquote() << QString::fromStdString(line); });
    s->session->setYield([] { return g_queriesQueued.load() > 0; });
    s->worker = worker;
    s->session->setChangeListener([s](int pid) { selectionChanged(*s, pid); });
    s->session->setFocusListener([s](int pid) { return pid == s->lastPid && s->followsFocus; },
                                 [s](int pid, FocusMove move) { focusMoved(*s, pid, move); });
    // The registry answers first, then the toolkits are told to publish their trees (this program's own among them):
    // a registry still starting while every application registers with it may not answer in time.
    const bool connected = s->session->connect();
    enableDesktopAccessibility();
    if (!connected) {
        qCInfo(lcPlatform) << "no accessibility bus: file managers are read only through Glim's own requests";
        s->session.reset();
        return;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        qCInfo(lcPlatform) << "no X display: no window in front is read, only the previewer caller followed";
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
    setFocus({});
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

// The window did not act on the trigger's press (taken from it, or a chord it leaves alone: the hold released), and
// announced no change: the selection kept still shows it after the press, and answers the next press too (the one that
// closes the preview). The hold may be released just after the reading ahead asked: looked at again a little later.
void keepPastTrigger(WorkerState& s, std::uint64_t presses, bool again = true)
{
    if (!s.current || s.current->changes != s.changes || s.current->presses == presses ||
        g_presses.load() != presses)
        return;
    if (g_hold.load() != 0) {
        if (again && s.worker) {
            WorkerState* state = &s;
            s.worker->postDelayed(150, [state, presses] {
                if (g_state == state)
                    keepPastTrigger(*state, presses, false);
            });
        }
        return;
    }
    s.current->presses = presses;
    FrontFocus f = currentFocus();
    if (f.xid == s.current->xid && f.pid == s.current->pid && f.selectionKept) {
        f.selectionPresses = presses;
        setFocus(f);
    }
}

std::optional<FileManagerSelection> runQuery()
{
    WorkerState* s = g_state;
    if (!s || !s->session || !s->x || displayLost(s->x))
        return std::nullopt;
    const FrontWindow w = frontWindow(*s);
    if (w.xid != s->lastActive || w.pid != s->lastPid) {
        s->before.clear();
        frontChanged(*s, w);
    }
    s->lastActive = w.xid;
    s->lastPid = w.pid;
    if (!w.xid || w.pid <= 0 || isThisProcess(w.pid))
        return std::nullopt;
    if (leftToOwnCall(*s)) {
        // Once for the window: the tracking timer asks again every few hundred milliseconds.
        if (s->toldLeftToCall != w.xid || s->toldLeftToCallPid != w.pid)
            qCDebug(lcPlatform).noquote()
                << s->frontProgram << "in front: its Space reaches the desktop's previewer through its own call";
        s->toldLeftToCall = w.xid;
        s->toldLeftToCallPid = w.pid;
        return std::nullopt;
    }
    s->toldLeftToCall = 0;
    s->toldLeftToCallPid = 0;
    const std::uint64_t presses = g_presses.load();
    const auto ticket = s->before.begin(presses);
    // The selection kept current from the bus's announcements answers at once; otherwise the window is read now.
    const bool fromKept = s->current && s->current->xid == w.xid && s->current->pid == w.pid &&
                          s->current->changes == s->changes && noKeySince(s->current->presses);
    Reading r;
    if (fromKept) {
        r = s->current->reading;
        keepPastTrigger(*s, presses);
        qCDebug(lcPlatform).nospace() << "file manager in front answered from its selection as last read: "
                                      << r.items.size() << " items";
    } else {
        const std::uint64_t changes = s->changes;
        r = s->session->read(w, readerLimits());
        noteReading(*s, w, r, presses, changes);
    }
    bool fromBefore = false;
    if (s->keepsBefore && r.known && !r.folder.empty()) {
        const SelectionBeforeKey::Shown shown = shownInReading(w, r);
        s->before.finished(ticket, g_presses.load(), shown);
        std::vector<std::string> items = s->before.answer(shown, g_presses.load(), g_hold.load(), g_holdMs.load(),
                                                          [](const std::string& p) { return pathExists(p); });
        if (items != r.items) {
            qCDebug(lcPlatform) << "the file manager's selection changed as the trigger went down: it previews "
                                   "what was selected before";
            r.items = std::move(items);
            fromBefore = true;
        }
    }
    if (!fromKept) {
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
    FileManagerSelection out = selectionOf(r);
    // Cut short before it met a selected item, or, when its time ran out, before it met the focused one: which item
    // the user means is not known yet (the first met may be one of several selected, not the one with the cursor).
    const Stats& st = s->session->stats();
    out.readInPart =
        !fromKept && st.readCut && (out.items.isEmpty() || (st.readOutOfTime && !r.focusedItem && !fromBefore));
    return out;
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
        f.pid = busNamePid(s.busPids, f.busName);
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

} // namespace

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
    std::lock_guard lock(g_lock);
    if (!answered && !std::exchange(g_toldLate, true))
        qCInfo(lcPlatform) << "the file manager in front did not answer within" << waitMs
                           << "ms: its selection is not previewed this time";
    else if (!answered)
        qCDebug(lcPlatform) << "the file manager in front still did not answer within" << waitMs << "ms";
    else
        g_toldLate = false;
}

void noteFrontFileManagerKeyPress(bool movesFocus)
{
    const std::uint64_t presses = g_presses.fetch_add(1) + 1;
    if (!movesFocus)
        return;
    // The key source's thread never waits on the reader: while another thread holds the lock the focus is not read
    // again after this key, and the trigger stays with the window until the next reading says where the focus is.
    std::unique_lock lock(g_lock, std::try_to_lock);
    if (!lock || !g_worker)
        return;
    AtspiWorker* worker = g_worker.get();
    g_worker->post([worker, presses] {
        worker->postDelayed(kFocusSettleMs, [presses] {
            if (g_state)
                checkFocus(*g_state, presses);
        });
    });
}

void releaseFrontFileManagerHold()
{
    g_hold.store(0);
}

std::uint64_t frontFileManagerKeyPresses()
{
    return g_presses.load();
}

FrontFocus frontFocus()
{
    return currentFocus();
}

bool frontSelectionAtHand(const FrontFocus& focus)
{
    return focus.selectionKept && noKeySince(focus.selectionPresses);
}

bool frontFileManagerTyping()
{
    return g_typedPresses.load() != 0 && steadyMs() - g_typedMs.load() < kFrontTypingMs &&
           g_typedFront.load() != 0 && g_typedFront.load() == g_frontXid.load();
}

void noteFrontTriggerPress()
{
    g_triggerPress.store(g_presses.load());
}

void noteFrontFileManagerTyping()
{
    const unsigned long front = g_frontXid.load();
    if (!front)
        return;
    g_typedFront.store(front);
    g_typedMs.store(steadyMs());
    g_typedPresses.store(g_presses.load());
    // What was learned since the key went down is older than the typing now.
    std::lock_guard lock(g_lock);
    if (g_worker)
        g_worker->post([] {
            WorkerState* s = g_state;
            if (!s)
                return;
            FrontFocus f = currentFocus();
            const std::uint64_t at = learnedAt(*s, f.presses);
            if (f.xid == s->lastActive && at != f.presses) {
                f.presses = at;
                setFocus(f);
            }
        });
}

namespace filemanagers {

void publishFrontFocus(const FrontFocus& focus)
{
    std::function<void()> listener;
    {
        std::lock_guard lock(g_lock);
        g_focus = focus;
        listener = g_focusListener;
    }
    if (listener)
        listener();
}

} // namespace filemanagers

void setFrontFocusListener(std::function<void()> changed, std::function<bool(const QString& program)> followed)
{
    std::lock_guard lock(g_lock);
    g_focusListener = std::move(changed);
    g_focusFollowed = std::move(followed);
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
        s->followed->pid = busNamePid(s->busPids, f.busName);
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
    if (!context)
        return;
    // Always answered, so that nobody waits on a reader that is off.
    if (!ensureStarted()) {
        QMetaObject::invokeMethod(
            context, [done = std::move(done)] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    const quint64 generation = g_followGeneration;
    ++g_queriesQueued;
    g_worker->post([context, generation, done = std::move(done)] {
        --g_queriesQueued;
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

} // namespace glim::platform
