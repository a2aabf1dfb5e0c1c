#pragma once
// What in a walked window shows its folder, and which objects a walk goes into: path bars and stacks of pages. For
// the reader's own sources; the calls are those of atspicalls.h, under the budget of the walk or reading that makes
// them.

#include "platform/filemanagers/atspicalls.h"
#include "platform/filemanagers/itempaths.h"

#include <optional>
#include <string>
#include <vector>

namespace glim::platform::filemanagers {

// The folder a path bar's buttons show (itempaths.h reads them). One that starts at a place is taken only for a
// window titled after the folder it shows (its name, or the place's title), as Dolphin's is: a row of other buttons
// that only starts with a place's name (a tool bar's "Home") names no folder.
std::optional<std::string> pathBarFolder(AtspiAccessible* bar, const std::string& windowTitle,
                                         const std::vector<Place>& places);

// A layered pane that holds containers is a stack of pages (Qt's QStackedWidget), walked; one that holds items (or
// none yet) is an icon view (GTK's).
bool isPageStack(AtspiAccessible* node, AtspiRole role);

} // namespace glim::platform::filemanagers
