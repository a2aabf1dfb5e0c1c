/*
 * Wraps requests to another program so that they are checked against the thread's deadline, timed
 * and counted, and turns failures into plain empty values. CallBudget sets the deadline; a local
 * Call around a request reads it and updates the thread's counters. Functions that need an
 * interface first, such as text, table or selection, use one Call to fetch it and a further one
 * for each question put to it. The role tests at the end make no calls and only sort the answers.
 */
#include "platform/filemanagers/atspicalls.h"

#include <algorithm>

namespace glim::platform::filemanagers {

namespace {

// Counters and deadline are per thread, so a budget set or a counter cleared on one thread does
// not affect another.
thread_local CallCounters t_counters;
thread_local Clock::time_point t_deadline = Clock::time_point::max();

// A call that took most of the timeout went unanswered (libatspi does not always say so in an error).
constexpr auto kUnanswered = std::chrono::milliseconds(kCallTimeoutMs * 4 / 5);

// One call to the other program: made only within the budget, and timed.
class Call {
public:
    // One clock reading both decides whether to go and starts the timing. A call begun just before
    // the deadline still runs, so a budget can be overrun by one call.
    Call() : m_start(Clock::now()), m_go(m_start < t_deadline)
    {
        if (m_go)
            ++t_counters.made;
        else
            ++t_counters.skipped;
    }
    ~Call()
    {
        // With a timeout of 250 ms the limit is 250 * 4 / 5 = 200 ms, so a call of 210 ms counts
        // as unanswered even if it returned a value. Two slow requests under one Call would be
        // added together.
        if (m_go && Clock::now() - m_start >= kUnanswered)
            ++t_counters.unanswered;
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    explicit operator bool() const { return m_go; }

private:
    // Must stay declared before m_go, whose initialiser reads it.
    Clock::time_point m_start;
    bool m_go;
};

// Takes ownership of s and frees it; null gives an empty string, and g_free accepts null.
std::string takeString(gchar* s)
{
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

// Switching libatspi's cache off instead makes it call the application from inside its own signal handling, which
// never returns.
void refresh(AtspiAccessible* a)
{
    atspi_accessible_clear_cache(a);
}

} // namespace

CallCounters& callCounters()
{
    return t_counters;
}

// A nested budget can only shorten the time: with 100 ms left in the outer one, asking for 250 ms
// still leaves 100. Budgets must end in reverse order of creation, on the thread that made them,
// for the right deadline to come back.
CallBudget::CallBudget(int ms) : m_before(t_deadline)
{
    t_deadline = std::min(t_deadline, Clock::now() + std::chrono::milliseconds(ms));
}

CallBudget::~CallBudget()
{
    t_deadline = m_before;
}

bool budgetSpent()
{
    return Clock::now() >= t_deadline;
}

// ATSPI_ROLE_INVALID stands for a null object, a spent budget and an error alike; isSkipped
// accepts it as a role to pass over.
AtspiRole roleOf(AtspiAccessible* a)
{
    Call call;
    if (!call || !a)
        return ATSPI_ROLE_INVALID;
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
    Call call;
    if (!call || !a)
        return {};
    refresh(a);
    GError* e = nullptr;
    std::string s = takeString(atspi_accessible_get_name(a, &e));
    g_clear_error(&e);
    return s;
}

int childCount(AtspiAccessible* a)
{
    Call call;
    if (!call || !a)
        return 0;
    GError* e = nullptr;
    const int n = atspi_accessible_get_child_count(a, &e);
    if (e) {
        g_error_free(e);
        return 0;
    }
    return std::max(0, n);
}

// The cache is cleared before and outside the Call, so this happens even when the budget is spent;
// the count is then 0.
int freshChildCount(AtspiAccessible* a)
{
    if (a)
        refresh(a);
    return childCount(a);
}

Acc childAt(AtspiAccessible* a, int i)
{
    Call call;
    if (!call || !a)
        return {};
    GError* e = nullptr;
    AtspiAccessible* c = atspi_accessible_get_child_at_index(a, i, &e);
    g_clear_error(&e);
    // The Acc takes over the reference libatspi returned and drops it later. It can be empty, so
    // callers test it before use.
    return Acc(c);
}

Acc parentOf(AtspiAccessible* a)
{
    Call call;
    if (!call || !a)
        return {};
    GError* e = nullptr;
    AtspiAccessible* p = atspi_accessible_get_parent(a, &e);
    g_clear_error(&e);
    return Acc(p);
}

States statesOf(AtspiAccessible* a)
{
    States s;
    Call call;
    if (!call || !a)
        return s;
    refresh(a);
    AtspiStateSet* set = atspi_accessible_get_state_set(a);
    if (!set)
        return s;
    // Set only once a state set came back: while ok is false, the other flags are unknown rather
    // than off.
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

std::string textOf(AtspiAccessible* a, int maxChars)
{
    Ref<AtspiText> t;
    {
        // The inner scope ends this Call before the next begins, so each request is timed by
        // itself and the deadline is checked again before each one.
        Call call;
        if (!call || !a)
            return {};
        t = Ref<AtspiText>(atspi_accessible_get_text_iface(a));
    }
    if (!t)
        return {};
    GError* e = nullptr;
    int n = 0;
    {
        Call call;
        if (!call)
            return {};
        n = atspi_text_get_character_count(t.get(), &e);
    }
    if (e || n <= 0) {
        g_clear_error(&e);
        return {};
    }
    Call call;
    if (!call)
        return {};
    // For a text of 5000 characters and maxChars 1024, only the range 0 to 1024 is asked for. The
    // limit counts characters, so the string can hold more bytes.
    std::string s = takeString(atspi_text_get_text(t.get(), 0, std::min(n, maxChars), &e));
    g_clear_error(&e);
    return s;
}

int processOf(AtspiAccessible* a)
{
    Call call;
    if (!call || !a)
        return 0;
    GError* e = nullptr;
    const int pid = int(atspi_accessible_get_process_id(a, &e));
    if (e) {
        g_error_free(e);
        return 0;
    }
    return pid;
}

std::string toolkitOf(AtspiAccessible* app)
{
    Call call;
    if (!call || !app)
        return {};
    GError* e = nullptr;
    std::string s = takeString(atspi_accessible_get_toolkit_name(app, &e));
    g_clear_error(&e);
    return s;
}

std::string toolkitVersionOf(AtspiAccessible* app)
{
    Call call;
    if (!call || !app)
        return {};
    GError* e = nullptr;
    std::string s = takeString(atspi_accessible_get_toolkit_version(app, &e));
    g_clear_error(&e);
    return s;
}

// rows and total must not be null. Both are reset first, so a false result leaves them empty and
// 0. With 500 rows selected and max 100, rows gets 100 entries and total is 500.
bool selectedRows(AtspiAccessible* view, int max, std::vector<int>* rows, int* total)
{
    rows->clear();
    *total = 0;
    Ref<AtspiTable> table;
    {
        Call call;
        if (!call || !view)
            return false;
        table = Ref<AtspiTable>(atspi_accessible_get_table_iface(view));
    }
    if (!table)
        return false;
    Call call;
    if (!call)
        return false;
    GError* e = nullptr;
    GArray* got = atspi_table_get_selected_rows(table.get(), &e);
    g_clear_error(&e);
    if (!got)
        return false;
    *total = int(got->len);
    for (guint i = 0; i < got->len && int(i) < max; ++i)
        rows->push_back(g_array_index(got, gint, i));
    g_array_free(got, TRUE);
    return true;
}

// Falls back to 1 when there is no table, fewer than two columns, or a size that does not fit
// childCount, so childCount must be a current count of this same view's children.
int cellsPerRow(AtspiAccessible* view, int childCount)
{
    Ref<AtspiTable> table;
    {
        Call call;
        if (!call || !view)
            return 1;
        table = Ref<AtspiTable>(atspi_accessible_get_table_iface(view));
    }
    if (!table)
        return 1;
    int rows = 0, columns = 0;
    {
        Call call;
        GError* e = nullptr;
        if (call)
            columns = atspi_table_get_n_columns(table.get(), &e);
        g_clear_error(&e);
    }
    if (columns <= 1)
        return 1;
    {
        Call call;
        GError* e = nullptr;
        if (call)
            rows = atspi_table_get_n_rows(table.get(), &e);
        g_clear_error(&e);
    }
    // A tree's header row comes first, a cell per column.
    if (rows <= 0 || (rows * columns != childCount && (rows + 1) * columns != childCount))
        return 1;
    // The columns the view does not show are not on screen; a grid's next cell (Dolphin's icons) is another item.
    const int first = rows * columns == childCount ? 0 : columns;
    // With 3 rows, 4 columns and 16 children, (3 + 1) * 4 matches, so first is 4 and children 4
    // and 5 are compared, past the header. With 12 children there is no header row, and children 0
    // and 1 are compared.
    const Acc name = childAt(view, first), next = childAt(view, first + 1);
    return name && next && statesOf(name.get()).showing && !statesOf(next.get()).showing ? columns : 1;
}

Acc cellAt(AtspiAccessible* view, int row, int column)
{
    Ref<AtspiTable> table;
    {
        Call call;
        if (!call || !view)
            return {};
        table = Ref<AtspiTable>(atspi_accessible_get_table_iface(view));
    }
    Call call;
    if (!call || !table)
        return {};
    GError* e = nullptr;
    AtspiAccessible* cell = atspi_table_get_accessible_at(table.get(), row, column, &e);
    g_clear_error(&e);
    return Acc(cell);
}

// The result -1 covers a missing interface, a spent budget and an error, so callers must keep it
// apart from 0, which is a count.
int selectedChildCount(AtspiAccessible* view)
{
    Ref<AtspiSelection> sel;
    {
        Call call;
        if (!call || !view)
            return -1;
        sel = Ref<AtspiSelection>(atspi_accessible_get_selection_iface(view));
    }
    Call call;
    if (!call || !sel)
        return -1;
    GError* e = nullptr;
    const int n = atspi_selection_get_n_selected_children(sel.get(), &e);
    if (e) {
        g_error_free(e);
        return -1;
    }
    return std::max(0, n);
}

Acc selectedChild(AtspiAccessible* view, int i)
{
    Ref<AtspiSelection> sel;
    {
        Call call;
        if (!call || !view)
            return {};
        sel = Ref<AtspiSelection>(atspi_accessible_get_selection_iface(view));
    }
    Call call;
    if (!call || !sel)
        return {};
    GError* e = nullptr;
    AtspiAccessible* item = atspi_selection_get_selected_child(sel.get(), i, &e);
    g_clear_error(&e);
    return Acc(item);
}

bool isNestedRow(AtspiAccessible* item)
{
    GArray* relations = nullptr;
    {
        Call call;
        if (!call || !item)
            return false;
        GError* e = nullptr;
        relations = atspi_accessible_get_relation_set(item, &e);
        g_clear_error(&e);
    }
    if (!relations)
        return false;
    Acc above;
    // A row names its parent once; a few relations at most on any object.
    for (guint i = 0; i < std::min(relations->len, 16u); ++i) {
        // Only the first NODE_CHILD_OF relation with a target is used. The Acc holds its own
        // reference, so the row outlives the relations released below.
        AtspiRelation* r = g_array_index(relations, AtspiRelation*, i);
        if (!above && r && atspi_relation_get_relation_type(r) == ATSPI_RELATION_NODE_CHILD_OF &&
            atspi_relation_get_n_targets(r) > 0)
            above = Acc(atspi_relation_get_target(r, 0));
    }
    // This loop has no cap of 16: each relation in the array carries a reference that has to be
    // released before the array itself is freed.
    for (guint i = 0; i < relations->len; ++i) {
        if (AtspiRelation* r = g_array_index(relations, AtspiRelation*, i))
            g_object_unref(r);
    }
    g_array_free(relations, TRUE);
    return above && !isItemView(roleOf(above.get()));
}

bool isButton(AtspiRole r)
{
    return r == ATSPI_ROLE_PUSH_BUTTON || r == ATSPI_ROLE_TOGGLE_BUTTON || r == ATSPI_ROLE_RADIO_BUTTON;
}

int pathButtonKind(AtspiRole r)
{
    if (isButton(r))
        return 0;
    return r == ATSPI_ROLE_CHECK_BOX ? 1 : -1;
}

bool isContainer(AtspiRole r)
{
    return r == ATSPI_ROLE_FILLER || r == ATSPI_ROLE_PANEL || r == ATSPI_ROLE_SCROLL_PANE ||
           r == ATSPI_ROLE_SPLIT_PANE || r == ATSPI_ROLE_LAYERED_PANE || r == ATSPI_ROLE_PAGE_TAB_LIST ||
           r == ATSPI_ROLE_PAGE_TAB || r == ATSPI_ROLE_VIEWPORT || r == ATSPI_ROLE_INTERNAL_FRAME;
}

// A layered pane counts here and in isContainer too, so the role alone does not settle what it is;
// isPageStack looks at its first child.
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

} // namespace glim::platform::filemanagers
