#pragma once
// One call at a time into another program's accessibility tree, for the reader's own sources (they alone see GLib
// and libatspi). Every call is timed: a program that does not answer is counted, not mistaken for one that has
// nothing to say. Every call also keeps to the budget its thread set: once the time is over, calls are not made at
// all and give nothing, so any loop over an object's children ends at most one call after its time.

#include <atspi/atspi.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace glim::platform::filemanagers {

using Clock = std::chrono::steady_clock;

// How long libatspi waits for one answer of another program, and for a program that appeared on the bus less than
// this long ago.
inline constexpr int kCallTimeoutMs = 250;
inline constexpr int kStartupTimeoutMs = 2000;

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

// What the calls of this thread met since the counters were last cleared.
struct CallCounters {
    int made = 0;
    int unanswered = 0; // took about the whole timeout: the program did not answer in time
    int skipped = 0;    // not made: the budget's time was over
};
CallCounters& callCounters();

// Sets the time the calls of this thread may take from now on, within any budget already running; the one before
// comes back when it ends.
class CallBudget {
public:
    explicit CallBudget(int ms);
    ~CallBudget();
    CallBudget(const CallBudget&) = delete;
    CallBudget& operator=(const CallBudget&) = delete;

private:
    Clock::time_point m_before;
};
// True once the running budget's time is over.
bool budgetSpent();

struct States {
    bool ok = false, showing = false, visible = false, focused = false, selected = false, active = false,
         checked = false, editable = false, defunct = false;
};

// Names, states and texts are read fresh: an application sends change signals only for the events a listener
// registered, so what libatspi keeps of an object goes stale.
AtspiRole roleOf(AtspiAccessible* a);
std::string nameOf(AtspiAccessible* a);
int childCount(AtspiAccessible* a);
// The children libatspi keeps of an object may be those it had when first asked (a view that shows another folder
// now): counted afresh.
int freshChildCount(AtspiAccessible* a);
Acc childAt(AtspiAccessible* a, int i);
Acc parentOf(AtspiAccessible* a);
States statesOf(AtspiAccessible* a);
// The object's text (its Text interface), at most maxChars characters.
std::string textOf(AtspiAccessible* a, int maxChars = 1024);
int processOf(AtspiAccessible* a);
std::string toolkitOf(AtspiAccessible* app);
std::string toolkitVersionOf(AtspiAccessible* app);

// A table's selected rows, at most `max` of them; `total` how many it named; false when it has no table.
bool selectedRows(AtspiAccessible* view, int max, std::vector<int>* rows, int* total);
Acc cellAt(AtspiAccessible* view, int row, int column);
// How many of a table's children make one row: its columns when it lists every cell of every row as a child, row by
// row, a tree's header row first, and shows only the first column (Qt's list views list all of the model's columns,
// shown or not); else 1.
int cellsPerRow(AtspiAccessible* view, int childCount);
// The view's Selection interface: how many it has selected, -1 when it has none.
int selectedChildCount(AtspiAccessible* view);
Acc selectedChild(AtspiAccessible* view, int i);
// Whether a tree's item sits below another row (its NODE_CHILD_OF names a row, not the view): an item of a sub-folder
// shown in place, as GTK's list views expand a folder. False for an item at the top of its view, and in a view that
// tells no levels.
bool isNestedRow(AtspiAccessible* item);

bool isButton(AtspiRole r);
// The kind of a path bar's button (PathButton::kind): buttons, check boxes; -1 for anything else.
int pathButtonKind(AtspiRole r);
// Objects that only hold others: a stack of pages (Qt's QStackedWidget is a layered pane) holds these, an icon view
// its items.
bool isContainer(AtspiRole r);
// Objects that list items: the places a selection lives.
bool isItemView(AtspiRole r);
// Objects whose contents are never a file manager's folder or items.
bool isSkipped(AtspiRole r);
bool isTextField(AtspiRole r);

} // namespace glim::platform::filemanagers
