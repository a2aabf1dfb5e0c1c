/*
 * Gets the selected path from Everything in two ways: through a function of the shared hook
 * library, or from the title of a result-list child window. Both return an empty string on
 * failure, after logging a missing library, function or child.
 */
#include "explorers/everything.h"

#include "explorers/commondlg.h"
#include "explorers/explorer.h"
#include "explorers/explorerslog.h"

#include <QLibrary>

#include <string>

namespace explorers {

// The window handle is not used: the library function takes nothing but the string it fills.
QString GetPathEverything(glim::platform::WindowHandle)
{
    QLibrary* lib = GetHookLib();
    if (!lib) {
        GLIM_ERROR(lcExplorers) << "hook library not loaded";
        return {};
    }
    using Fn = bool (*)(std::wstring&);
    auto get = reinterpret_cast<Fn>(lib->resolve("GetFileSelected4Everything"));
    if (!get) {
        GLIM_ERROR(lcExplorers) << "GetFileSelected4Everything not found";
        return {};
    }
    std::wstring path;
    return get(path) ? QString::fromStdWString(path) : QString();
}

QString GetPathEverything15(glim::platform::WindowHandle window)
{
    const glim::platform::WindowHandle child =
        detail::findChildWindow(window, QStringLiteral("EVERYTHING_RESULT_LIST_FOCUS"));
    if (!child) {
        GLIM_ERROR(lcExplorers) << "no EVERYTHING_RESULT_LIST_FOCUS child of" << window;
        return {};
    }
    // The limit counts a terminating NUL, so up to 2047 UTF-16 units of the title come back.
    return detail::windowText(child, 2048);
}

} // namespace explorers
