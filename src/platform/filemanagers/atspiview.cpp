#include "platform/filemanagers/atspiview.h"

#include "platform/filemanagers/itempaths.h"

#include <atspi/atspi.h>
#include <glib-unix.h>

#include <algorithm>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace glim::platform::filemanagers {

namespace {

using Clock = std::chrono::steady_clock;

// A counted reference to a GObject (accessibles and their interfaces).
template <typename T> class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : m_p(p) {}
    Ref(const Ref& o) : m_p(o.m_p)
    {
        if (m_p)
            g_object_ref(m_p);
    }
    Ref(Ref&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    Ref& operator=(Ref o) noexcept
    {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~Ref()
    {
        if (m_p)
            g_object_unref(m_p);
    }
    T* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};
using Acc = Ref<AtspiAccessible>;

std::string takeString(gchar* s)
{
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

// An application sends its change signals only for the events a listener registered, so what libatspi keeps of an
// object goes stale: states and names are read fresh. (Switching its cache off instead makes libatspi call the
// application from inside its own signal handling, which never returns.)
void refresh(AtspiAccessible* a)
{
    atspi_accessible_clear_cache(a);
}

AtspiRole roleOf(AtspiAccessible* a)
{
    GError* e = nullptr;
    const AtspiRole r = atspi_accessible_get_role(a, &e);
    if (e) {
        g_error_free(e);
        return ATSPI_ROLE_INVALID;
    }
    return r;
}

std::string nameOf(AtspiAccessible* a)
{
    refresh(a);
    GError* e = nullptr;
    std::string s = takeString(atspi_accessible_get_name(a, &e));
    g_clear_error(&e);
    return s;
}

int childCount(AtspiAccessible* a)
{
    GError* e = nullptr;
    const int n = atspi_accessible_get_child_count(a, &e);
    if (e) {
        g_error_free(e);
        return 0;
    }
    return std::max(0, n);
}

Acc childAt(AtspiAccessible* a, int i)
{
    GError* e = nullptr;
    AtspiAccessible* c = atspi_accessible_get_child_at_index(a, i, &e);
    g_clear_error(&e);
    return Acc(c);
}

struct States {
    bool ok = false, showing = false, visible = false, focused = false, selected = false, active = false,
         checked = false, editable = false, defunct = false;
};

States statesOf(AtspiAccessible* a)
{
    States s;
    refresh(a);
    AtspiStateSet* set = atspi_accessible_get_state_set(a);
    if (!set)
        return s;
    s.ok = true;
    s.showing = atspi_state_set_contains(set, ATSPI_STATE_SHOWING);
    s.visible = atspi_state_set_contains(set, ATSPI_STATE_VISIBLE);
    s.focused = atspi_state_set_contains(set, ATSPI_STATE_FOCUSED);
    s.selected = atspi_state_set_contains(set, ATSPI_STATE_SELECTED);
    s.active = atspi_state_set_contains(set, ATSPI_STATE_ACTIVE);
    s.checked = atspi_state_set_contains(set, ATSPI_STATE_CHECKED);
    s.editable = atspi_state_set_contains(set, ATSPI_STATE_EDITABLE);
    s.defunct = atspi_state_set_contains(set, ATSPI_STATE_DEFUNCT);
    g_object_unref(set);
    return s;
}

// The object's text (its Text interface), at most maxChars characters.
std::string textOf(AtspiAccessible* a, int maxChars = 1024)
{
    Ref<AtspiText> t(atspi_accessible_get_text_iface(a));
    if (!t)
        return {};
    GError* e = nullptr;
    const int n = atspi_text_get_character_count(t.get(), &e);
    if (e || n <= 0) {
        g_clear_error(&e);
        return {};
    }
    std::string s = takeString(atspi_text_get_text(t.get(), 0, std::min(n, maxChars), &e));
    g_clear_error(&e);
    return s;
}

bool isButton(AtspiRole r)
{
    return r == ATSPI_ROLE_PUSH_BUTTON || r == ATSPI_ROLE_TOGGLE_BUTTON || r == ATSPI_ROLE_RADIO_BUTTON;
}

// Objects that list items: the places a selection lives.
bool isItemView(AtspiRole r)
{
    return r == ATSPI_ROLE_TABLE || r == ATSPI_ROLE_TREE_TABLE || r == ATSPI_ROLE_TREE || r == ATSPI_ROLE_LIST ||
           r == ATSPI_ROLE_LIST_BOX || r == ATSPI_ROLE_LAYERED_PANE;
}

bool isSkipped(AtspiRole r)
{
    return r == ATSPI_ROLE_MENU_BAR || r == ATSPI_ROLE_MENU || r == ATSPI_ROLE_POPUP_MENU ||
           r == ATSPI_ROLE_SCROLL_BAR || r == ATSPI_ROLE_TOOL_TIP || r == ATSPI_ROLE_INVALID;
}

bool isTextField(AtspiRole r)
{
    return r == ATSPI_ROLE_TEXT || r == ATSPI_ROLE_ENTRY;
}

// What one walk of a window keeps.
struct WindowModel {
    unsigned long xid = 0;
    int pid = 0;
    // The focus went somewhere the walk did not see (another view, a new tab): walk again at the next reading.
    bool stale = false;
    Clock::time_point walkedAt;
    Acc frame;
    std::vector<Acc> views;
    std::vector<Acc> fields;   // editable text fields
    std::vector<Acc> pathBars; // containers of buttons, the first named "/"
    std::vector<Acc> statusBars;
};

struct Deadline {
    Clock::time_point end;
    explicit Deadline(int ms) : end(Clock::now() + std::chrono::milliseconds(ms)) {}
    bool passed() const { return Clock::now() >= end; }
};

} // namespace

struct AtspiSession::Impl {
    LogSink log;
    bool connected = false;
    Stats stats;
    std::map<int, Acc> appsByPid;
    std::map<unsigned long, WindowModel> windows;
    std::set<std::string> toldUnsupported;

    void say(const std::string& line)
    {
        if (log)
            log(line);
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
        for (int i = 0; i < n; ++i) {
            Acc app = childAt(desktop.get(), i);
            if (!app)
                continue;
            GError* e = nullptr;
            const int appPid = int(atspi_accessible_get_process_id(app.get(), &e));
            if (e) {
                g_error_free(e);
                continue;
            }
            if (appPid == pid) {
                appsByPid[pid] = app;
                return app;
            }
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

    WindowModel walk(const Acc& frame, const FrontWindow& w, const Limits& limits)
    {
        WindowModel m;
        m.xid = w.xid;
        m.pid = w.pid;
        m.walkedAt = Clock::now();
        m.frame = frame;
        ++stats.walks;
        stats.walkNodes = 0;
        stats.walkCut = false;
        const Deadline deadline(limits.walkMs);
        std::deque<std::pair<Acc, int>> queue;
        queue.emplace_back(frame, 0);
        while (!queue.empty()) {
            if (stats.walkNodes >= limits.maxNodes || deadline.passed()) {
                stats.walkCut = true;
                break;
            }
            auto [node, depth] = std::move(queue.front());
            queue.pop_front();
            ++stats.walkNodes;
            const AtspiRole role = roleOf(node.get());
            if (isSkipped(role))
                continue;
            if (isItemView(role)) {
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
                stats.walkCut = true;
                continue;
            }
            const int n = std::min(childCount(node.get()), limits.maxChildren);
            bool pathBarSeen = false;
            for (int i = 0; i < n; ++i) {
                Acc c = childAt(node.get(), i);
                if (!c)
                    continue;
                if (!pathBarSeen && i < 64 && isButton(roleOf(c.get())) && nameOf(c.get()) == "/") {
                    m.pathBars.push_back(node);
                    pathBarSeen = true;
                }
                queue.emplace_back(std::move(c), depth + 1);
            }
        }
        return m;
    }

    // "/", "tmp", "x" of a path bar, up to the checked button (the folder shown) when one is checked.
    std::optional<std::string> pathBarFolder(const Acc& bar)
    {
        std::vector<std::string> segments;
        size_t checkedAt = 0;
        const int n = std::min(childCount(bar.get()), 64);
        for (int i = 0; i < n; ++i) {
            Acc c = childAt(bar.get(), i);
            if (!c || !isButton(roleOf(c.get())))
                continue;
            std::string name = nameOf(c.get());
            if (name.empty())
                name = textOf(c.get(), 256);
            if (segments.empty() && name != "/")
                continue;
            segments.push_back(std::move(name));
            if (statesOf(c.get()).checked)
                checkedAt = segments.size();
        }
        if (checkedAt > 0)
            segments.resize(checkedAt);
        return folderFromSegments(segments);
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
                if (auto f = pathBarFolder(bar); f && isFolder(*f))
                    return f;
            }
        }
        return std::nullopt;
    }

    // The labels an item may carry its file name in: its text, its name, those of its children and grandchildren.
    void labelsOf(AtspiAccessible* item, int level, std::vector<std::string>& out)
    {
        if (std::string t = textOf(item, int(kMaxNameBytes) + 1); !t.empty())
            out.push_back(std::move(t));
        if (std::string n = nameOf(item); !n.empty())
            out.push_back(std::move(n));
        if (level >= 2)
            return;
        const int n = std::min(childCount(item), 8);
        for (int i = 0; i < n; ++i) {
            if (Acc c = childAt(item, i))
                labelsOf(c.get(), level + 1, out);
        }
    }

    // The first label that names an existing item of the folder.
    std::optional<std::string> itemPath(AtspiAccessible* item, const std::string& folder)
    {
        std::vector<std::string> labels;
        labelsOf(item, 0, labels);
        for (const std::string& label : labels) {
            if (auto p = joinItem(folder, label); p && pathExists(*p))
                return p;
        }
        return std::nullopt;
    }

    void addItem(Reading& r, std::string path, bool focused)
    {
        if (std::find(r.items.begin(), r.items.end(), path) != r.items.end())
            return;
        if (focused)
            r.items.insert(r.items.begin(), std::move(path));
        else
            r.items.push_back(std::move(path));
    }

    // The selected items of one view; false when the view can't tell.
    bool readView(const Acc& view, const std::string& folder, const Limits& limits, const Deadline& deadline,
                  Reading& r, const std::string& toolkit)
    {
        bool told = false;
        if (Ref<AtspiTable> table(atspi_accessible_get_table_iface(view.get())); table) {
            GError* e = nullptr;
            GArray* rows = atspi_table_get_selected_rows(table.get(), &e);
            g_clear_error(&e);
            if (rows) {
                told = true;
                const guint n = std::min<guint>(rows->len, guint(limits.maxSelected));
                for (guint i = 0; i < n && !deadline.passed(); ++i) {
                    const int row = g_array_index(rows, gint, i);
                    Acc cell(atspi_table_get_accessible_at(table.get(), row, 0, &e));
                    g_clear_error(&e);
                    ++stats.scanned;
                    if (!cell)
                        continue;
                    if (auto p = itemPath(cell.get(), folder))
                        addItem(r, std::move(*p), statesOf(cell.get()).focused);
                }
                stats.readCut |= rows->len > n;
                g_array_free(rows, TRUE);
            }
            if (!r.items.empty())
                return true;
        }
        if (Ref<AtspiSelection> sel(atspi_accessible_get_selection_iface(view.get())); sel) {
            GError* e = nullptr;
            const int total = atspi_selection_get_n_selected_children(sel.get(), &e);
            if (!e) {
                told = true;
                const int n = std::min(total, limits.maxSelected);
                stats.readCut |= total > n;
                for (int i = 0; i < n && !deadline.passed(); ++i) {
                    Acc item(atspi_selection_get_selected_child(sel.get(), i, &e));
                    g_clear_error(&e);
                    ++stats.scanned;
                    if (!item)
                        continue;
                    if (auto p = itemPath(item.get(), folder))
                        addItem(r, std::move(*p), statesOf(item.get()).focused);
                }
            }
            g_clear_error(&e);
            if (!r.items.empty())
                return true;
        }
        // Views that tell no selection (or Qt's, whose tables report none): each item's selected state.
        if (told && toolkit != "Qt")
            return true;
        const int n = std::min(childCount(view.get()), limits.maxScan);
        stats.readCut |= childCount(view.get()) > n;
        for (int i = 0; i < n; ++i) {
            if (deadline.passed()) {
                stats.readCut = true;
                break;
            }
            Acc item = childAt(view.get(), i);
            ++stats.scanned;
            if (!item)
                continue;
            const States s = statesOf(item.get());
            if (!s.selected)
                continue;
            if (auto p = itemPath(item.get(), folder))
                addItem(r, std::move(*p), s.focused);
            if (int(r.items.size()) >= limits.maxSelected)
                break;
        }
        return true;
    }

    // A status bar that names the one selected item: "name" followed by its size or type.
    void readStatusBars(const WindowModel& m, const std::string& folder, Reading& r)
    {
        for (const Acc& bar : m.statusBars) {
            if (!statesOf(bar.get()).showing)
                continue;
            std::string text = nameOf(bar.get());
            if (text.empty())
                text = textOf(bar.get(), 512);
            if (text.size() < 3 || text.front() != '"')
                continue;
            const size_t close = text.rfind('"');
            if (close == 0)
                continue;
            if (auto p = joinItem(folder, std::string_view(text).substr(1, close - 1)); p && pathExists(*p)) {
                addItem(r, std::move(*p), true);
                return;
            }
        }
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
        auto it = windows.find(w.xid);
        if (it != windows.end() && !it->second.stale && modelUsable(it->second))
            return &it->second;
        Acc app = applicationOf(w.pid);
        if (!app)
            return nullptr;
        Acc frame = frameOf(app, w);
        if (!frame)
            return nullptr;
        // Windows that closed are forgotten with their objects.
        if (windows.size() > 16)
            windows.clear();
        windows[w.xid] = walk(frame, w, limits);
        *walked = true;
        return &windows[w.xid];
    }

    Reading read(const FrontWindow& w, const Limits& limits)
    {
        Reading r;
        stats.scanned = 0;
        stats.readCut = false;
        if (!connected || w.xid == 0)
            return r;
        bool walked = false;
        WindowModel* m = modelFor(w, limits, &walked);
        if (!m)
            return r;
        r.known = true;
        const Deadline deadline(limits.readMs);
        for (const Acc& f : m->fields) {
            if (statesOf(f.get()).focused)
                r.editing = true;
        }
        auto folder = folderOf(*m, w);
        if (!folder && !walked) {
            // A location field that came later (a new tab, another view): walk once more.
            windows[w.xid] = walk(m->frame, w, limits);
            m = &windows[w.xid];
            folder = folderOf(*m, w);
        }
        if (!folder) {
            std::string app = nameOf(applicationOf(w.pid).get());
            if (toldUnsupported.insert(app).second)
                say("file manager \"" + app + "\" shows no folder that can be read; its selection is not previewed");
            return r;
        }
        r.folder = *folder;
        Acc app = applicationOf(w.pid);
        GError* e = nullptr;
        const std::string toolkit = app ? takeString(atspi_accessible_get_toolkit_name(app.get(), &e)) : "";
        g_clear_error(&e);
        // The focused view first, then those shown; GTK 4 tells no "showing", only "visible".
        std::vector<std::pair<int, Acc>> order;
        bool anyShowing = false;
        for (const Acc& v : m->views) {
            const States s = statesOf(v.get());
            if (!s.ok || s.defunct)
                continue;
            anyShowing |= s.showing;
            order.emplace_back((s.focused ? 0 : 2) + (s.showing ? 0 : 1) + (s.visible ? 0 : 4), v);
        }
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [rank, view] : order) {
            if (anyShowing && (rank & 1))
                continue;
            if (deadline.passed()) {
                stats.readCut = true;
                break;
            }
            readView(view, r.folder, limits, deadline, r, toolkit);
            if (!r.items.empty())
                break;
        }
        if (r.items.empty())
            readStatusBars(*m, r.folder, r);
        // Nothing found in a walk that is not fresh: the view may have been replaced without a focus change the
        // listener saw. A later reading walks again, at most every few seconds (a walk of a large tree is slow).
        if (r.items.empty() && !walked && Clock::now() - m->walkedAt > std::chrono::seconds(5))
            m->stale = true;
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
        GError* e = nullptr;
        const int pid = int(atspi_accessible_get_process_id(source, &e));
        g_clear_error(&e);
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
            at = Acc(atspi_accessible_get_parent(at.get(), &e));
            g_clear_error(&e);
        }
        for (WindowModel* m : mine)
            m->stale = true;
    }

    AtspiEventListener* focusListener = nullptr;
};

AtspiSession::AtspiSession(LogSink log) : d(std::make_unique<Impl>())
{
    d->log = std::move(log);
}

AtspiSession::~AtspiSession()
{
    if (d->focusListener) {
        atspi_event_listener_deregister(d->focusListener, "object:state-changed:focused", nullptr);
        g_object_unref(d->focusListener);
    }
    forget();
}

bool AtspiSession::connect()
{
    if (d->connected)
        return true;
    // Calls to a program that hangs give up soon: the reader answers within its bound or not at all.
    atspi_set_timeout(250, 2000);
    if (atspi_init() > 1)
        return false;
    Acc desktop(atspi_get_desktop(0));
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
    return true;
}

Reading AtspiSession::read(const FrontWindow& window, const Limits& limits)
{
    return d->read(window, limits);
}

void AtspiSession::prefetch(const FrontWindow& window, const Limits& limits)
{
    if (!d->connected || window.xid == 0)
        return;
    bool walked = false;
    d->modelFor(window, limits, &walked);
}

void AtspiSession::forget()
{
    d->windows.clear();
    d->appsByPid.clear();
}

const Stats& AtspiSession::stats() const
{
    return d->stats;
}

struct AtspiWorker::Impl {
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;
    std::thread::id id;
    std::mutex lock;
};

AtspiWorker::AtspiWorker() : d(std::make_unique<Impl>()) {}

AtspiWorker::~AtspiWorker()
{
    stop();
}

bool AtspiWorker::start()
{
    if (d->context)
        return true;
    d->context = g_main_context_new();
    d->loop = g_main_loop_new(d->context, FALSE);
    std::promise<void> running;
    auto ready = running.get_future();
    d->thread = std::thread([this, &running] {
        g_main_context_push_thread_default(d->context);
        d->id = std::this_thread::get_id();
        running.set_value();
        g_main_loop_run(d->loop);
        g_main_context_pop_thread_default(d->context);
    });
    ready.wait();
    return true;
}

void AtspiWorker::stop()
{
    if (!d->context)
        return;
    g_main_loop_quit(d->loop);
    if (d->thread.joinable())
        d->thread.join();
    g_main_loop_unref(d->loop);
    g_main_context_unref(d->context);
    d->loop = nullptr;
    d->context = nullptr;
}

void AtspiWorker::post(std::function<void()> fn)
{
    if (!d->context)
        return;
    auto* job = new std::function<void()>(std::move(fn));
    g_main_context_invoke_full(
        d->context, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void AtspiWorker::watchFd(int fd, std::function<void()> onReadable)
{
    if (!d->context || fd < 0)
        return;
    GSource* source = g_unix_fd_source_new(fd, G_IO_IN);
    auto* cb = new std::function<void()>(std::move(onReadable));
    GUnixFDSourceFunc onFd = [](gint, GIOCondition, gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_CONTINUE;
    };
    // A descriptor source calls its callback with the descriptor's arguments; GLib's own cast.
    g_source_set_callback(source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(onFd)), cb,
                          [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, d->context);
    g_source_unref(source);
}

bool AtspiWorker::isWorkerThread() const
{
    return std::this_thread::get_id() == d->id;
}

} // namespace glim::platform::filemanagers
