#pragma once
// What a walked window shows selected: the items of a view, or the one a status bar names, each an existing item of
// the folder shown. Called on the reader's thread, within the reading's call budget.

#include "platform/filemanagers/atspicalls.h"
#include "platform/filemanagers/atspiview.h"

#include <string>
#include <vector>

namespace glim::platform::filemanagers {

// The selected items of one view, the focused one first. `trustsSelection`: a view that tells its selection is not
// also scanned item by item when that selection holds none of the folder's items.
void readSelectedItems(const Acc& view, const std::string& folder, const Limits& limits, bool trustsSelection,
                       Stats& stats, Reading& r);
// A status bar that names the one selected item; a text that could name two existing items names none.
void readStatusBarItem(const std::vector<Acc>& statusBars, const std::string& folder, Reading& r);

} // namespace glim::platform::filemanagers
