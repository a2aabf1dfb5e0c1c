/*
 * Turns a path bar's buttons into a folder, and tells a stack of pages from an icon view. The
 * bar's children are counted afresh and at most 64 are read, each costing several calls, then
 * pathBarSegments and folderFromSegments work on the collected names.
 */
#include "platform/filemanagers/atspifolders.h"

#include <algorithm>

namespace glim::platform::filemanagers {

std::optional<std::string> pathBarFolder(AtspiAccessible* bar, const std::string& windowTitle,
                                         const std::vector<Place>& places)
{
    std::vector<PathButton> buttons;
    const int n = std::min(freshChildCount(bar), 64);
    for (int i = 0; i < n; ++i) {
        Acc c = childAt(bar, i);
        const int kind = c ? pathButtonKind(roleOf(c.get())) : -1;
        if (kind < 0)
            continue;
        // Some buttons carry their label only as text, so that is tried when the name is empty.
        std::string name = nameOf(c.get());
        if (name.empty())
            name = textOf(c.get(), 256);
        buttons.push_back({std::move(name), statesOf(c.get()).checked, kind});
    }
    const std::vector<std::string> segments = pathBarSegments(buttons, places);
    const bool fromRoot =
        std::any_of(buttons.begin(), buttons.end(), [](const PathButton& b) { return b.name == "/"; });
    if (!fromRoot && !segments.empty()) {
        // The title has to start with the name: "Music - Files" matches "Music", but "My Music"
        // does not. An empty name would match every title, hence the first test.
        const auto titled = [&](const std::string& name) { return !name.empty() && windowTitle.rfind(name, 0) == 0; };
        const bool placeTitled = std::any_of(places.begin(), places.end(), [&](const Place& p) {
            return titled(p.title) &&
                   std::any_of(buttons.begin(), buttons.end(), [&](const PathButton& b) { return b.name == p.title; });
        });
        if (!titled(segments.back()) && !placeTitled)
            return std::nullopt;
    }
    return folderFromSegments(segments);
}

bool isPageStack(AtspiAccessible* node, AtspiRole role)
{
    if (role != ATSPI_ROLE_LAYERED_PANE || childCount(node) <= 0)
        return false;
    const Acc first = childAt(node, 0);
    return first && isContainer(roleOf(first.get()));
}

} // namespace glim::platform::filemanagers
