/*
 * Finds the folder of the running executable through /proc/self/exe, builds paths of neighbouring
 * files from it and turns Windows file names into the ones used here. An unreadable link travels
 * as an empty string from programPath through programFolder to programFilePath.
 */
#include "platform/core/programnames.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace glim::platform {

namespace {

bool endsWithNoCase(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i) {
        // The casts matter because tolower is undefined for negative values, which a plain char
        // can hold for bytes above 0x7F.
        if (std::tolower(static_cast<unsigned char>(tail[i])) != std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    }
    return true;
}

} // namespace

std::string programPath()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return {};
    std::string path(buf, static_cast<size_t>(n));
    // A rebuilt or replaced binary is reported with this suffix; the folder is still the right one.
    constexpr std::string_view deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

std::string programFolder()
{
    const std::string path = programPath();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // For "/Glim" the folder is "/", since an empty result would read as a failure.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string programFilePath(std::string_view fileName)
{
    const std::string folder = programFolder();
    if (folder.empty())
        return {};
    // The root folder already is a slash, so it is dropped here: "plugins/7z" becomes
    // "/plugins/7z", not "//plugins/7z".
    return (folder == "/" ? std::string() : folder) + "/" + std::string(fileName);
}

// Only the suffix is matched without regard to case; the rest keeps its spelling, so "Tool.EXE"
// gives "Tool".
std::string nativeFileName(std::string_view windowsName)
{
    if (endsWithNoCase(windowsName, ".exe"))
        return std::string(windowsName.substr(0, windowsName.size() - 4));
    if (endsWithNoCase(windowsName, ".dll"))
        return "lib" + std::string(windowsName.substr(0, windowsName.size() - 4)) + ".so";
    return std::string(windowsName);
}

} // namespace glim::platform
