#pragma once
// What another program's accessibility tree says about a folder and its items is only text: a location field, path
// bar buttons, item labels. These turn that text into paths, refusing whatever could point elsewhere. Plain C++, no
// file access except where a function says so.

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
// "localhost"); "." and ".." segments are resolved and repeated or trailing slashes dropped. Anything else (a
// relative text, another scheme, control characters, an escape that decodes to NUL) gives nothing.
std::optional<std::string> folderFromLocation(std::string_view text);

// A folder from path bar buttons, root first: "/" then one safe name per button ("/", "tmp", "x" -> "/tmp/x").
std::optional<std::string> folderFromSegments(const std::vector<std::string>& segments);

// folder + "/" + name for a safe name and a folder as folderFromLocation gives it; nothing otherwise.
std::optional<std::string> joinItem(std::string_view folder, std::string_view name);

// The names a status bar's text may give for the one item selected: the text starts with it in double quotes, then
// its size or type ("\"a.txt\"  |  2 bytes", "\"a.txt\" (2 bytes) plain text"). A name may hold quotes itself, so each
// quote that ends the text or comes before a blank closes one candidate, shortest first; only safe names are given.
std::vector<std::string> statusBarNames(std::string_view text);

// File system: whether path names something (lstat), and whether it is a folder (stat).
bool pathExists(const std::string& path);
bool isFolder(const std::string& path);

} // namespace glim::platform::filemanagers
