#pragma once
// What another program's accessibility tree says about a folder and its items is only text: a location field, path
// bar buttons, item labels. These turn that text into paths, refusing whatever could point elsewhere. No file access
// except where a function says so.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glim::platform::filemanagers {

// Longest item name taken (bytes of UTF-8; a file-system name is at most 255).
inline constexpr size_t kMaxNameBytes = 255;
// Longest folder text taken.
inline constexpr size_t kMaxFolderBytes = 4096;

// True when `text` is valid UTF-8 without control characters (C0, DEL, C1).
bool isCleanText(std::string_view text);

// An item's label as a file name of the folder: clean text, not empty, not "." or "..", no "/", at most
// kMaxNameBytes. Surrounding blanks belong to the name and are kept.
bool isSafeItemName(std::string_view name);

// A folder from a location text: an absolute path or a "file://" URI (percent-escapes decoded, host empty or
// "localhost"); "." segments and repeated or trailing slashes dropped, ".." resolved by the file system (through
// symbolic links: the part up to the last ".." is looked up, and must exist). Anything else (a relative text, another
// scheme, control characters, an escape that decodes to "/" or NUL) gives nothing.
std::optional<std::string> folderFromLocation(std::string_view text);

// A folder from path bar buttons, root first: "/" then one safe name per button ("/", "tmp", "x" -> "/tmp/x").
std::optional<std::string> folderFromSegments(const std::vector<std::string>& segments);

// One button of a path bar as the tree lists it. Buttons of one kind (push and toggle buttons, or check boxes) make
// one bar.
struct PathButton {
    std::string name;
    bool checked = false;
    int kind = 0;
};

// A place a file manager's path bar may start at instead of "/" (Dolphin's "Home"): its title and local folder.
struct Place {
    std::string title;
    std::string folder;
};

// Most places a places file (KDE's user-places.xbel) is read for, and its largest size.
inline constexpr size_t kMaxPlaces = 256;
inline constexpr size_t kMaxPlacesBytes = 1 << 20;

// The local places of a places file's text: bookmarks with a "file://" location and a clean title, in their order.
// A title that two places share names neither.
std::vector<Place> placesFromXbel(std::string_view text);

// The segments a path bar shows, root first, up to its checked button (the folder shown) when one is checked: "/"
// and the buttons of its kind after it. A bar whose "/" ends a run of buttons of its kind (PCManFM-Qt's) lists them
// from the folder back to the root and is read backwards. A bar with no "/" that starts at a place (a place's title
// on its first named button of that kind) starts with that place's folder. Nothing otherwise.
std::vector<std::string> pathBarSegments(const std::vector<PathButton>& buttons, const std::vector<Place>& places = {});

// folder + "/" + name for a safe name and a folder as folderFromLocation gives it; nothing otherwise.
std::optional<std::string> joinItem(std::string_view folder, std::string_view name);

// The names a status bar's text may give for the one item selected: the text starts with it in double quotes, then
// its size or type ("\"a.txt\"  |  2 bytes", "\"a.txt\" (2 bytes) plain text"). A name may hold quotes itself, so each
// quote that ends the text or comes before a blank closes one candidate, shortest first; only safe names are given.
std::vector<std::string> statusBarNames(std::string_view text);

// File system: whether path names something (lstat), and whether it is a folder (stat).
bool pathExists(const std::string& path);
bool isFolder(const std::string& path);
// The places of the user's places file (KDE's, in the XDG data folder); none when there is none, or it is no regular
// file or larger than kMaxPlacesBytes.
std::vector<Place> userPlaces();

} // namespace glim::platform::filemanagers
