#include "platform/filemanagers/atspiview.h"
#include "platform/filemanagers/atspisession_p.h"

#include "platform/filemanagers/atspicalls.h"
#include "platform/filemanagers/atspichanges.h"
#include "platform/filemanagers/atspicontext.h"
#include "platform/filemanagers/atspifolders.h"
#include "platform/filemanagers/atspiselected.h"
#include "platform/filemanagers/atspiwalktimes.h"
#include "platform/filemanagers/itempaths.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <set>

namespace glim::platform::filemanagers {

namespace {

// What one walk of a window keeps.
struct WindowModel {
    unsigned long xid = 0;
    int pid = 0;
    FrontWindow window;
    // The focus went somewhere the walk did not see (another view, a new tab): walk again at the next reading.
    bool stale = false;
    // Walk again soon, before any reading asks: the focus moved somewhere unknown, or the last walk was incomplete (a
    // file manager still building its window when it came to the front); `retries` counts the second kind.
    bool rewalk = false;
    int retries = 0;
    bool cutByTime = false; // the walk ran out of time: it may have missed the view
    size_t found() const { return views.size() + fields.size() + pathBars.size() + statusBars.size(); }
    Clock::time_point walkedAt;
    Acc frame;
    std::vector<Acc> views;
    std::vector<Acc> fields;   // editable text fields
    std::vector<Acc> pathBars; // containers of buttons, the first named "/"
    std::vector<Acc> statusBars;
};

// Words for the log.
const char* boundName(Bound b)
{
    switch (b) {
    case Bound::Depth:
        return "depth";
    case Bound::Children:
        return "children of one object";
    case Bound::Objects:
        return "objects";
    case Bound::Time:
        return "time";
    case Bound::Unmet:
        break;
    }
    return "none";
}

} // namespace

struct AtspiSessionImpl::Impl {
    LogSink log;
    LogSink debugLog;
    bool connected = false;
    Stats stats;
    std::map<int, Acc> appsByPid;
    // The names the applications gave while they answered, for lines about one that stopped answering.
    std::map<int, std::string> appNames;
    std::map<unsigned long, WindowModel> windows;
    // Processes told of once: a tree larger than walked, no folder that can be read.
    std::set<int> toldLarge, toldUnsupported;
    // Processes whose silence was logged; one that answers again is told of again when it next falls silent.
    std::set<int> toldUnanswered;

    void say(const std::string& line)
    {
        if (log)
            log(line);
    }

    std::string describe(const FrontWindow& w) const
    {
        if (auto it = appNames.find(w.pid); it != appNames.end())
            return "\"" + it->second + "\"";
        if (!w.title.empty())
            return "\"" + w.title + "\"";
        return "of process " + std::to_string(w.pid);
    }

    Acc applicationOf(int pid)
    {
        if (pid <= 0)
            return {};
        if (auto it = appsByPid.find(pid); it != appsByPid.end()) {
            if (statesOf(it->second.get()).ok || childCount(it->second.get()) > 0)
                return it->second;
            appsByPid.erase(it);
        }
        // The desktop lists every application on the bus; a few dozen at most on a desktop.
        Acc desktop(atspi_get_desktop(0));
        if (!desktop)
            return {};
        const int n = std::min(childCount(desktop.get()), 512);
        for (int i = 0; i < n && !budgetSpent(); ++i) {
            Acc app = childAt(desktop.get(), i);
            if (!app || processOf(app.get()) != pid)
                continue;
            appsByPid[pid] = app;
            if (std::string name = nameOf(app.get()); !name.empty() && isCleanText(name))
                appNames[pid] = name.substr(0, 64);
            if (appNames.size() > 64)
                appNames.clear();
            return app;
        }
        return {};
    }

    // The application's top-level object that shows the X window: the only one, the active one, or the one
    // titled like the window.
    Acc frameOf(const Acc& app, const FrontWindow& w)
    {
        const int n = std::min(childCount(app.get()), 64);
        std::vector<Acc> frames;
        for (int i = 0; i < n; ++i) {
            if (Acc c = childAt(app.get(), i))
                frames.push_back(std::move(c));
        }
        if (frames.size() == 1)
            return frames.front();
        Acc titled;
        for (const Acc& f : frames) {
            if (statesOf(f.get()).active)
                return f;
            if (!titled && !w.title.empty() && nameOf(f.get()) == w.title)
                titled = f;
        }
        return titled;
    }

    void cut(Bound b)
    {
        stats.walkCut = true;
        stats.walkBound = b;
    }

    WindowModel walk(const Acc& frame, const FrontWindow& w, const Limits& limits)
    {
        WindowModel m;
        m.xid = w.xid;
        m.pid = w.pid;
        m.window = w;
        m.walkedAt = Clock::now();
        m.frame = frame;
        ++stats.walks;
        stats.walkNodes = 0;
        stats.walkCut = false;
        stats.walkBound = Bound::Unmet;
        const CallBudget budget(limits.walkMs);
        const int skippedBefore = callCounters().skipped;
        // Path bars may start at one of the user's places: read again at each walk (a file manager writes its first
        // places as it first starts).
        places = userPlaces();
        std::deque<std::pair<Acc, int>> queue;
        queue.emplace_back(frame, 0);
        yielded = false;
        // A walk nobody waits for gives way to a query that does, between any two of its questions.
        const auto givesWay = [this] { return background && yieldTo && yieldTo(); };
        while (!queue.empty() && !yielded) {
            if (givesWay()) {
                yielded = true;
                break;
            }
            if (stats.walkNodes >= limits.maxNodes) {
                cut(Bound::Objects);
                break;
            }
            if (budgetSpent()) {
                cut(Bound::Time);
                break;
            }
            auto [node, depth] = std::move(queue.front());
            queue.pop_front();
            ++stats.walkNodes;
            const AtspiRole role = roleOf(node.get());
            if (isSkipped(role))
                continue;
            if (isItemView(role) && !isPageStack(node.get(), role)) {
                // Its children are the items: read when asked, never walked.
                m.views.push_back(node);
                continue;
            }
            if (role == ATSPI_ROLE_STATUS_BAR) {
                m.statusBars.push_back(node);
                continue;
            }
            if (isTextField(role) && statesOf(node.get()).editable) {
                m.fields.push_back(node);
                continue;
            }
            if (depth >= limits.maxDepth) {
                cut(Bound::Depth);
                continue;
            }
            const int count = childCount(node.get());
            if (count > limits.maxChildren)
                cut(Bound::Children);
            const int n = std::min(count, limits.maxChildren);
            bool pathBarSeen = false;
            for (int i = 0; i < n && !budgetSpent(); ++i) {
                if (givesWay()) {
                    yielded = true;
                    break;
                }
                Acc c = childAt(node.get(), i);
                if (!c)
                    continue;
                if (!pathBarSeen && i < 64 && pathButtonKind(roleOf(c.get())) >= 0) {
                    const std::string name = nameOf(c.get());
                    if (name == "/" ||
                        std::any_of(places.begin(), places.end(), [&](const Place& p) { return p.title == name; })) {
                        m.pathBars.push_back(node);
                        pathBarSeen = true;
                    }
                }
                queue.emplace_back(std::move(c), depth + 1);
            }
        }
        // Out of time with questions left unasked (an object's children): incomplete, even with nothing left queued.
        if (!stats.walkCut && !yielded && (budgetSpent() || callCounters().skipped > skippedBefore))
            cut(Bound::Time);
        if (stats.walkCut && toldLarge.insert(w.pid).second) {
            say("the accessibility tree of " + describe(w) +
                " is larger than the reader walks: it stopped at the bound of " + boundName(stats.walkBound) +
                " after " + std::to_string(stats.walkNodes) + " objects");
        }
        m.cutByTime = stats.walkBound == Bound::Time;
        if (debugLog)
            debugLog("walked the window of process " + std::to_string(w.pid) + ": " + std::to_string(stats.walkNodes) +
                     " objects in " +
                     std::to_string(
                         std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m.walkedAt).count()) +
                     " ms, " +
                     (yielded         ? std::string("gave way to a query")
                      : stats.walkCut ? std::string("stopped at the bound of ") + boundName(stats.walkBound)
                                      : std::string("all of it")));
        return m;
    }

    std::optional<std::string> folderOf(const WindowModel& m, const FrontWindow& w)
    {
        if (!w.busFolder.empty()) {
            if (auto f = folderFromLocation(w.busFolder); f && isFolder(*f))
                return f;
        }
        // Shown fields and bars first: a hidden one may still hold an old folder.
        for (const bool wantShown : {true, false}) {
            for (const Acc& field : m.fields) {
                if (statesOf(field.get()).showing != wantShown)
                    continue;
                if (auto f = folderFromLocation(textOf(field.get(), int(kMaxFolderBytes))); f && isFolder(*f))
                    return f;
            }
            for (const Acc& bar : m.pathBars) {
                if (statesOf(bar.get()).showing != wantShown)
                    continue;
                if (auto f = pathBarFolder(bar.get(), w.title, places); f && isFolder(*f))
                    return f;
            }
        }
        return std::nullopt;
    }

    bool modelUsable(const WindowModel& m)
    {
        const States frame = statesOf(m.frame.get());
        if (!frame.ok || frame.defunct)
            return false;
        for (const Acc& v : m.views) {
            const States s = statesOf(v.get());
            if (s.ok && !s.defunct && (s.showing || s.visible))
                return true;
        }
        return m.views.empty() && !m.statusBars.empty();
    }

    WindowModel* modelFor(const FrontWindow& w, const Limits& limits, bool* walked)
    {
        *walked = false;
        const CallBudget budget(limits.walkMs);
        auto it = windows.find(w.xid);
        // X gives a new program's window the id of a closed one.
        if (it != windows.end() && it->second.pid != w.pid) {
            windows.erase(it);
            it = windows.end();
        }
        if (it != windows.end() && !it->second.stale && modelUsable(it->second))
            return &it->second;
        Acc app = applicationOf(w.pid);
        if (!app)
            return nullptr;
        Acc frame = frameOf(app, w);
        if (!frame)
            return nullptr;
        const int retries = it != windows.end() ? it->second.retries : 0;
        WindowModel fresh = walk(frame, w, limits);
        if (yielded) {
            // Walked again later; what was kept stays meanwhile.
            if (it != windows.end()) {
                it->second.rewalk = true;
                scheduleRewalk(kFocusSettleMs);
                return &it->second;
            }
            pendingFront = w;
            pendingRetries = retries;
            scheduleRewalk(kFocusSettleMs);
            return nullptr;
        }
        if (it != windows.end() && !replaces(fresh, it->second)) {
            retryIfIncomplete(it->second, retries);
            return &it->second;
        }
        // Windows that closed are forgotten with their objects.
        if (windows.size() > 16 && it == windows.end())
            windows.clear();
        WindowModel& m = windows[w.xid] = std::move(fresh);
        *walked = true;
        retryIfIncomplete(m, retries);
        return &m;
    }

    // A walk that ran out of time takes the place of the one before only when it found as much.
    bool replaces(const WindowModel& fresh, WindowModel& old)
    {
        return !fresh.cutByTime || fresh.found() >= old.found() || !modelUsable(old);
    }

    // A walk that ran out of time (a program slow to answer while it builds a view) or found no view is made again
    // soon, a few times.
    void retryIfIncomplete(WindowModel& m, int retries)
    {
        m.retries = retries;
        if ((stats.walkBound != Bound::Time && modelUsable(m)) || retries >= kMaxRetries)
            return;
        m.retries = retries + 1;
        m.rewalk = true;
        scheduleRewalk(retryDelayMs(retries));
    }

    // The window that came to the front, walked as soon as its program can be found on the bus (an application
    // may publish its tree some time after its window shows).
    void prefetch(const FrontWindow& w, int retries)
    {
        pendingFront.reset();
        bool walked = false;
        background = true;
        const WindowModel* m = modelFor(w, backgroundLimits(limits, retries), &walked);
        background = false;
        if (!m && !pendingFront && retries < kMaxRetries) {
            pendingFront = w;
            pendingRetries = retries + 1;
            scheduleRewalk(retryDelayMs(retries));
        }
    }

    // Walks again, off any reading, the windows that asked for it.
    void rewalkNow()
    {
        rewalkSource = nullptr;
        callCounters() = {};
        if (pendingFront)
            prefetch(*pendingFront, pendingRetries);
        for (auto& [xid, m] : windows) {
            if (!m.rewalk)
                continue;
            m.rewalk = false;
            const States frame = statesOf(m.frame.get());
            if (frame.defunct)
                continue;
            if (!frame.ok) {
                // The program did not answer (too busy): that counts as a walk that ran out of time.
                if (m.retries < kMaxRetries) {
                    m.rewalk = true;
                    scheduleRewalk(retryDelayMs(m.retries++));
                }
                continue;
            }
            const int retries = m.retries;
            background = true;
            WindowModel fresh = walk(m.frame, m.window, backgroundLimits(limits, retries));
            background = false;
            if (yielded) {
                m.rewalk = true;
                scheduleRewalk(kFocusSettleMs);
                continue;
            }
            if (replaces(fresh, m))
                m = std::move(fresh);
            retryIfIncomplete(m, retries);
        }
    }

    void scheduleRewalk(int delayMs)
    {
        if (rewalkSource)
            return;
        rewalkSource = g_timeout_source_new(guint(delayMs));
        g_source_set_callback(
            rewalkSource,
            [](gpointer data) -> gboolean {
                static_cast<Impl*>(data)->rewalkNow();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        g_source_attach(rewalkSource, g_main_context_get_thread_default());
        g_source_unref(rewalkSource);
    }

    void readWindow(const FrontWindow& w, const Limits& limits, Reading& r)
    {
        bool walked = false;
        WindowModel* m = modelFor(w, limits, &walked);
        if (!m)
            return;
        r.known = true;
        const CallBudget budget(limits.readMs);
        r.title = nameOf(m->frame.get());
        for (const Acc& f : m->fields) {
            if (statesOf(f.get()).focused)
                r.editing = true;
        }
        auto folder = folderOf(*m, w);
        if (!folder && !walked) {
            // A location field that came later (a new tab, another view): walk once more. A walk that ran out of
            // time on a busy program keeps what the last one found, as in modelFor.
            WindowModel fresh = walk(m->frame, w, limits);
            if (replaces(fresh, *m)) {
                windows[w.xid] = std::move(fresh);
                m = &windows[w.xid];
                folder = folderOf(*m, w);
            }
        }
        if (!folder)
            return;
        r.folder = *folder;
        // Qt's tables report no selected rows; GTK 4's views (Nautilus) sometimes report none after a key while their
        // items say they are selected.
        const Acc app = applicationOf(w.pid);
        const std::string toolkit = toolkitOf(app.get());
        r.toolkit = toolkit;
        const bool trustsSelection =
            toolkit != "Qt" && !(toolkit == "GTK" && toolkitVersionOf(app.get()).rfind("4.", 0) == 0);
        // The focused view first, then those shown; GTK 4 tells no "showing", only "visible".
        std::vector<std::pair<int, Acc>> order;
        bool anyShowing = false;
        for (const Acc& v : m->views) {
            const States s = statesOf(v.get());
            if (!s.ok || s.defunct)
                continue;
            anyShowing |= s.showing;
            r.viewFocused |= s.focused;
            order.emplace_back((s.focused ? 0 : 2) + (s.showing ? 0 : 1) + (s.visible ? 0 : 4), v);
        }
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [rank, view] : order) {
            if (anyShowing && (rank & 1))
                continue;
            if (budgetSpent()) {
                stats.readCut = stats.readOutOfTime = true;
                break;
            }
            readSelectedItems(view, r.folder, limits, trustsSelection, stats, r);
            if (!r.items.empty())
                break;
        }
        if (r.items.empty() && !r.nested)
            readStatusBarItem(m->statusBars, r.folder, r);
        // Nothing found in a walk that is not fresh: the view may have been replaced without a focus change the
        // listener saw. A later reading walks again, at most every few seconds (a walk of a large tree is slow).
        if (r.items.empty() && !walked && Clock::now() - m->walkedAt > std::chrono::seconds(5))
            m->stale = true;
    }

    // A program that did not answer in time (a call went unanswered, or the reading's time ran out before it showed
    // a folder) is told of once, until it answers again; one that answered and shows no folder, once.
    void tell(const FrontWindow& w, const Reading& r, const CallCounters& calls, const Limits& limits)
    {
        const bool outOfTime = r.folder.empty() && calls.skipped > 0;
        if (calls.unanswered > 0 || outOfTime) {
            if (toldUnanswered.insert(w.pid).second)
                say("file manager " + describe(w) + " did not answer in time (" +
                    (calls.unanswered > 0 ? std::to_string(calls.unanswered) + " calls waited " +
                                                std::to_string(kCallTimeoutMs) + " ms in vain"
                                          : "its reading stopped at " + std::to_string(limits.walkMs) + " ms") +
                    "); its selection is read again once it answers");
            return;
        }
        if (!r.known)
            return;
        toldUnanswered.erase(w.pid);
        if (!r.folder.empty())
            return;
        if (toldUnsupported.insert(w.pid).second)
            say("file manager " + describe(w) + " shows no folder that can be read; its selection is not previewed");
    }

    Reading read(const FrontWindow& w, const Limits& limits)
    {
        Reading r;
        stats.scanned = 0;
        stats.readCut = false;
        stats.readOutOfTime = false;
        if (!connected || w.xid == 0)
            return r;
        const auto started = Clock::now();
        callCounters() = {};
        this->limits = limits;
        readWindow(w, limits, r);
        const CallCounters calls = callCounters();
        stats.unanswered = calls.unanswered;
        // A call the budget skipped: the reading stopped at its time bound wherever that was.
        stats.readCut |= calls.skipped > 0;
        stats.readOutOfTime |= calls.skipped > 0;
        stats.readingMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
        tell(w, r, calls, limits);
        return r;
    }

    bool isKnown(const WindowModel& m, AtspiAccessible* a) const
    {
        for (const auto* list : {&m.views, &m.fields, &m.pathBars, &m.statusBars}) {
            for (const Acc& x : *list) {
                if (x.get() == a)
                    return true;
            }
        }
        return false;
    }

    // The focus moved to `source`: a window whose walk knows neither it nor (for an item) its view is stale.
    void focusMoved(AtspiAccessible* source)
    {
        const CallBudget budget(kCallTimeoutMs);
        const int pid = processOf(source);
        std::vector<WindowModel*> mine;
        for (auto& [xid, m] : windows) {
            if (m.pid == pid)
                mine.push_back(&m);
        }
        if (mine.empty())
            return;
        Acc at(source);
        g_object_ref(source);
        for (int level = 0; level < 3 && at; ++level) {
            for (WindowModel* m : mine) {
                if (isKnown(*m, at.get()))
                    return;
            }
            at = parentOf(at.get());
        }
        for (WindowModel* m : mine)
            m->stale = m->rewalk = true;
        scheduleRewalk(kFocusSettleMs);
    }

    AtspiEventListener* focusListener = nullptr;
    // The walk to come (its context owns it); null when none is due.
    GSource* rewalkSource = nullptr;
    Limits limits;
    std::vector<Place> places; // the user's places, as the last walk found them
    std::optional<FrontWindow> pendingFront;
    int pendingRetries = 0;
    // Walks made for no query (a window that came to the front, a focus that moved) stop when yieldTo says a query
    // waits; `yielded` tells the last walk did.
    std::function<bool()> yieldTo;
    bool background = false;
    bool yielded = false;
};

AtspiSessionImpl::AtspiSessionImpl(LogSink log, LogSink debugLog) : d(std::make_unique<Impl>())
{
    d->log = std::move(log);
    d->debugLog = std::move(debugLog);
}

AtspiSessionImpl::~AtspiSessionImpl()
{
    if (d->rewalkSource)
        g_source_destroy(d->rewalkSource);
    if (d->focusListener) {
        atspi_event_listener_deregister(d->focusListener, "object:state-changed:focused", nullptr);
        g_object_unref(d->focusListener);
    }
    m_changes.reset();
    forget();
    // The reader's context goes with its thread, whether connect() got through or failed after setting it.
    keepConnectionsOn(nullptr);
}

bool AtspiSessionImpl::connect()
{
    if (d->connected)
        return true;
    // Calls to a program that hangs give up soon: the reader answers within its bound or not at all. A program (the
    // registry among them) gets a little longer in its first seconds on the bus, while it starts.
    atspi_set_timeout(kCallTimeoutMs, kStartupTimeoutMs);
    // libatspi keeps process-wide state: another user of it on the user-interface thread (GTK's accessibility bridge,
    // in Qt's GTK platform theme) would then share its caches and connections with this thread.
    if (libatspiUsedByOthers()) {
        d->say("GTK's accessibility bridge already uses libatspi in this program (Qt's GTK platform theme): the file "
               "manager in front is not read through its accessibility tree; NO_AT_BRIDGE=1 in Glim's environment "
               "leaves the bridge out");
        return false;
    }
    // Every connection libatspi opens is dispatched here, never by the user-interface thread's loop.
    keepConnectionsOn(g_main_context_get_thread_default());
    if (atspi_init() > 1)
        return false;
    // Its calls bound elsewhere, libatspi's connections stay on the user-interface thread's loop, which would dispatch
    // into the caches this thread reads: no reading then.
    if (!connectionsFollowTheReader()) {
        d->say("libatspi binds its own calls: its connections to programs would stay on the user-interface thread, so "
               "the file manager in front is not read through its accessibility tree");
        return false;
    }
    Acc desktop(atspi_get_desktop(0));
    if (!desktop) {
        d->say("no accessibility registry answered");
        return false;
    }
    GError* e = nullptr;
    atspi_accessible_get_child_count(desktop.get(), &e);
    if (e) {
        d->say(std::string("no accessibility bus: ") + e->message);
        g_error_free(e);
        return false;
    }
    d->connected = true;
    atspi_set_main_context(g_main_context_get_thread_default());
    d->focusListener = atspi_event_listener_new(
        [](AtspiEvent* event, void* data) {
            if (event->detail1 == 1 && event->source)
                static_cast<Impl*>(data)->focusMoved(event->source);
            g_boxed_free(ATSPI_TYPE_EVENT, event);
        },
        d.get(), nullptr);
    atspi_event_listener_register(d->focusListener, "object:state-changed:focused", nullptr);
    watchChanges();
    return true;
}

Reading AtspiSessionImpl::read(const FrontWindow& window, const Limits& limits)
{
    return d->read(window, limits);
}

void AtspiSessionImpl::prefetch(const FrontWindow& window, const Limits& limits)
{
    if (!d->connected || window.xid == 0)
        return;
    callCounters() = {};
    d->limits = limits;
    d->prefetch(window, 0);
}

void AtspiSessionImpl::setYield(std::function<bool()> queryWaits)
{
    d->yieldTo = std::move(queryWaits);
}

void AtspiSessionImpl::forget()
{
    d->windows.clear();
    d->appsByPid.clear();
}

const Stats& AtspiSessionImpl::stats() const
{
    return d->stats;
}

} // namespace glim::platform::filemanagers
