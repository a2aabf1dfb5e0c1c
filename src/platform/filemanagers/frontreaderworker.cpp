// The front file-manager reader's worker: it watches the window in front, walks and reads it, and learns from the
// accessibility bus's announcements where its focus went and whether its selection changed.

#include "platform/filemanagers/frontfocusboard.h"
#include "platform/filemanagers/itempaths.h"
#include "platform/frontfilemanager.h"
#include "platform/owndisplay.h"
#include "platform/platformlog.h"
#include "platform/xwindowquery.h"

#include "platform/core/processes.h"

#include <QCoreApplication>

#include "platform/filemanagers/frontreader_p.h"

#include <utility>

namespace glim::platform::filemanagers::frontreader {

WorkerState* g_state = nullptr;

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

QString programOf(int pid)
{
    ProcessInfo info;
    return pid > 0 && processInfo(pid_t(pid), &info) ? QString::fromStdString(info.name) : QString();
}

void prefetchFront(WorkerState& s, std::size_t attempt = 0);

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

// Whether a window is there and shown. A window the focus names as it goes away is not.
bool shown(Display* x, unsigned long window)
{
    const XErrorTrap trap(x);
    XWindowAttributes a{};
    return XGetWindowAttributes(x, Window(window), &a) && !trap.error() && a.map_state == IsViewable;
}

// Walks the window in front when it is another than the last one seen. A window going away (a dialog just closed,
// named by the X focus while the window manager names no active window yet, whose focus then reverts to the window
// below with nothing said) is not taken as in front: the window before stays, its focus followed, and the front is
// looked at again a few times (`attempt`).
void prefetchFront(WorkerState& s, std::size_t attempt)
{
    static constexpr int kGoingAwayDelaysMs[] = {50, 150, 400, 1000};
    if (!s.session)
        return;
    const FrontWindow w = frontWindow(s);
    if (w.xid == s.lastActive && w.pid == s.lastPid)
        return;
    if (w.pid <= 0 && s.lastPid > 0 && (!w.xid || !shown(s.x, w.xid)) && attempt < std::size(kGoingAwayDelaysMs) &&
        s.worker) {
        WorkerState* state = &s;
        s.worker->postDelayed(kGoingAwayDelaysMs[attempt], [state, attempt] {
            if (g_state == state)
                prefetchFront(*state, attempt + 1);
        });
        return;
    }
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
    // Nothing to read in a window that names no process; whether one going away is in front is prefetchFront's to
    // say.
    if (w.pid <= 0) {
        if (w.xid != s->lastActive || w.pid != s->lastPid)
            prefetchFront(*s);
        return std::nullopt;
    }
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

} // namespace glim::platform::filemanagers::frontreader
