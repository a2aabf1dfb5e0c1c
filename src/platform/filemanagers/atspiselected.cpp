#include "platform/filemanagers/atspiselected.h"

#include "platform/filemanagers/atspicalls.h"
#include "platform/filemanagers/itempaths.h"

#include <algorithm>

namespace glim::platform::filemanagers {

namespace {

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
    for (int i = 0; i < n && !budgetSpent(); ++i) {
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
    r.viewFocused |= focused;
    r.focusedItem |= focused;
    if (std::find(r.items.begin(), r.items.end(), path) != r.items.end())
        return;
    if (focused)
        r.items.insert(r.items.begin(), std::move(path));
    else
        r.items.push_back(std::move(path));
}

// A selected item of a sub-folder shown in place names no item of the folder, whatever it (or a status bar) says.
bool nested(Reading& r, AtspiAccessible* item)
{
    return isNestedRow(item) && (r.nested = true);
}

void addIfItem(Reading& r, const Acc& item, const std::string& folder, Stats& stats)
{
    ++stats.scanned;
    if (!item || nested(r, item.get()))
        return;
    if (auto p = itemPath(item.get(), folder))
        addItem(r, std::move(*p), statesOf(item.get()).focused);
}

} // namespace

void readSelectedItems(const Acc& view, const std::string& folder, const Limits& limits, bool trustsSelection,
                       Stats& stats, Reading& r)
{
    bool told = false;
    std::vector<int> rows;
    int total = 0;
    if (selectedRows(view.get(), limits.maxSelected, &rows, &total)) {
        told = true;
        stats.readCut |= total > int(rows.size());
        size_t i = 0;
        for (; i < rows.size() && !budgetSpent(); ++i)
            addIfItem(r, cellAt(view.get(), rows[i], 0), folder, stats);
        stats.readOutOfTime |= i < rows.size();
        stats.readCut |= i < rows.size();
        if (!r.items.empty())
            return;
    }
    if (const int count = selectedChildCount(view.get()); count >= 0) {
        told = true;
        const int n = std::min(count, limits.maxSelected);
        stats.readCut |= count > n;
        int i = 0;
        for (; i < n && !budgetSpent(); ++i)
            addIfItem(r, selectedChild(view.get(), i), folder, stats);
        stats.readOutOfTime |= i < n;
        stats.readCut |= i < n;
        if (!r.items.empty())
            return;
    }
    // Views that tell no selection, or whose selection can't be trusted: each item's selected state.
    if (told && trustsSelection)
        return;
    const int count = freshChildCount(view.get());
    const int n = std::min(count, limits.maxScan);
    stats.readCut |= count > n;
    // An item is selected in its first cell: the others of its row are not looked at.
    const int stride = cellsPerRow(view.get(), count);
    for (int i = 0; i < n; i += stride) {
        if (budgetSpent()) {
            stats.readCut = stats.readOutOfTime = true;
            break;
        }
        Acc item = childAt(view.get(), i);
        ++stats.scanned;
        if (!item)
            continue;
        const States s = statesOf(item.get());
        if (!s.selected || nested(r, item.get()))
            continue;
        if (auto p = itemPath(item.get(), folder))
            addItem(r, std::move(*p), s.focused);
        if (int(r.items.size()) >= limits.maxSelected)
            break;
    }
}

void readStatusBarItem(const std::vector<Acc>& statusBars, const std::string& folder, Reading& r)
{
    for (const Acc& bar : statusBars) {
        if (!statesOf(bar.get()).showing)
            continue;
        std::string text = nameOf(bar.get());
        if (text.empty())
            text = textOf(bar.get(), 512);
        std::vector<std::string> found;
        for (const std::string& name : statusBarNames(text)) {
            if (auto p = joinItem(folder, name); p && pathExists(*p))
                found.push_back(std::move(*p));
        }
        if (found.size() == 1) {
            addItem(r, std::move(found.front()), true);
            return;
        }
    }
}

} // namespace glim::platform::filemanagers
