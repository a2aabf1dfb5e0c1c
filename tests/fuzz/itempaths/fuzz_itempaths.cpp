// Item names and folder texts from a file manager's accessibility tree: the first byte splits the input into a
// folder text and a name. Whatever comes back stays inside the folder.
#include "platform/filemanagers/itempaths.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace glim::platform::filemanagers;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view all(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t cut = std::min<size_t>(data[0], all.size());
    const std::string_view folderText = all.substr(0, cut), name = all.substr(cut);

    const auto folder = folderFromLocation(folderText);
    if (folder) {
        // A clean absolute folder: no "." or ".." segment, no doubled or trailing slash, no control character.
        if (folder->empty() || folder->front() != '/' || !isCleanText(*folder) ||
            folder->find("//") != std::string::npos || folder->find("/./") != std::string::npos ||
            folder->find("/../") != std::string::npos || (folder->size() > 1 && folder->back() == '/') ||
            (folder->size() >= 3 && folder->compare(folder->size() - 3, 3, "/..") == 0) ||
            (folder->size() >= 2 && folder->compare(folder->size() - 2, 2, "/.") == 0))
            std::abort();
        if (folderFromLocation(*folder) != folder)
            std::abort();
        if (const auto item = joinItem(*folder, name)) {
            // The folder, one slash, the name: one level down, nothing else.
            const std::string prefix = *folder == "/" ? std::string("/") : *folder + "/";
            if (item->compare(0, prefix.size(), prefix) != 0 || item->substr(prefix.size()) != name ||
                name.find('/') != std::string_view::npos || name == ".." || name == "." || !isCleanText(name))
                std::abort();
        }
    }
    if (joinItem(folderText, name) && !folder)
        std::abort();
    // A status bar's names are safe names taken from inside its first pair of quotes.
    for (const std::string& n : statusBarNames(name)) {
        if (!isSafeItemName(n) || name.substr(1, n.size()) != n || name.size() < n.size() + 2 ||
            name[n.size() + 1] != '"')
            std::abort();
    }
    return 0;
}
