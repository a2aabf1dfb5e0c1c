/*
 * Turns text that names folders and items into absolute paths, and answers nothing or an empty
 * list when the text cannot be used. userPlaces reads the bookmarks file and placesFromXbel makes
 * titled folders of it; pathBarSegments matches such titles against button names and returns
 * segments in the shape folderFromSegments joins. isSafeItemName and folderFromLocation are the
 * shared gates, so a change in what they accept reaches the places and joinItem as well. No result
 * is kept between calls, but a path holding ".." is resolved on the file system and can give
 * another answer later.
 */
#include "platform/filemanagers/itempaths.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <glib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace glim::platform::filemanagers {

namespace {

struct GFree {
    void operator()(gchar* p) const { g_free(p); }
};
using GText = std::unique_ptr<gchar, GFree>;

// "." and repeated slashes go by the text alone; a ".." goes by the file system, which takes it after the folder a
// symbolic link names ("/a/link/.." is the link's target's parent, not "/a"). Nothing when that part does not resolve.
std::optional<std::string> normalise(const std::string& path)
{
    std::string resolved;
    std::string_view rest = path;
    // Ends up just past the last whole ".." component: 10 in "/a/link/../b". A name that merely
    // begins with two dots, as in "/..b", does not count.
    size_t lastDotDot = std::string::npos;
    for (size_t at = path.find("/.."); at != std::string::npos; at = path.find("/..", at + 1)) {
        if (at + 3 == path.size() || path[at + 3] == '/')
            lastDotDot = at + 3;
    }
    if (lastDotDot != std::string::npos) {
        char real[PATH_MAX];
        // Links are resolved only as far as the last "..": for "/a/link/../b" that is
        // "/a/link/..", and "/b" is appended as written, so a link after it keeps its own name.
        // The resolved part must exist, the rest need not.
        if (!::realpath(path.substr(0, lastDotDot).c_str(), real))
            return std::nullopt;
        resolved = real;
        rest = std::string_view(path).substr(lastDotDot);
    }
    // When the resolved part is "/", appending "/b" gives "//b"; the loop below takes the extra
    // slash off.
    resolved.append(rest);
    const GText canonical(g_canonicalize_filename(resolved.c_str(), "/"));
    std::string_view out(canonical.get());
    // POSIX leaves a leading "//" to the system; on this one it is "/".
    while (out.size() > 1 && out[1] == '/')
        out.remove_prefix(1);
    return std::string(out);
}

} // namespace

// Valid UTF-8 with no control characters, so a line break or a tab refuses the text. Empty text
// passes; callers that need a name or a path check for that themselves.
bool isCleanText(std::string_view text)
{
    if (text.empty())
        return true;
    const gchar* end = nullptr;
    // With a length given, GLib also refuses a NUL byte inside the text, so what passes can go to
    // C functions without being cut short.
    if (!g_utf8_validate(text.data(), gssize(text.size()), &end))
        return false;
    for (const gchar* p = text.data(); p < end; p = g_utf8_next_char(p)) {
        if (g_unichar_iscntrl(g_utf8_get_char(p)))
            return false;
    }
    return true;
}

// One path component that can be appended to a folder without leaving it: no slash, no "." or
// "..". The limit counts bytes, not characters, and a file name on disk that is not UTF-8 is
// refused too.
bool isSafeItemName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == "..")
        return false;
    if (name.find('/') != std::string_view::npos)
        return false;
    return isCleanText(name);
}

std::optional<std::string> folderFromLocation(std::string_view text)
{
    if (text.empty() || text.size() > kMaxFolderBytes)
        return std::nullopt;
    std::string path;
    constexpr std::string_view kScheme = "file://";
    if (text.substr(0, kScheme.size()) == kScheme) {
        // GLib refuses a "#", an escaped "/" or NUL and a bad escape; a "?" would be a query it keeps.
        if (text.find('?') != std::string_view::npos)
            return std::nullopt;
        gchar* hostName = nullptr;
        const GText filename(g_filename_from_uri(std::string(text).c_str(), &hostName, nullptr));
        const GText host(hostName);
        if (!filename || (host && g_ascii_strcasecmp(host.get(), "localhost") != 0))
            return std::nullopt;
        path = filename.get();
    } else {
        path.assign(text);
    }
    if (path.empty() || path.front() != '/' || !isCleanText(path))
        return std::nullopt;
    return normalise(path);
}

// {"/", "home", "x"} gives "/home/x" and {"/"} alone gives "/". Nothing is normalised afterwards:
// isSafeItemName has already refused the empty, "." and ".." segments that would call for it.
std::optional<std::string> folderFromSegments(const std::vector<std::string>& segments)
{
    if (segments.empty() || segments.front() != "/")
        return std::nullopt;
    std::string path;
    for (size_t i = 1; i < segments.size(); ++i) {
        if (!isSafeItemName(segments[i]))
            return std::nullopt;
        path.push_back('/');
        path.append(segments[i]);
        if (path.size() > kMaxFolderBytes)
            return std::nullopt;
    }
    return path.empty() ? std::string("/") : path;
}

namespace {

// The bookmarks of an XBEL file as GLib's XML reader gives them (quotes of either kind, every reference, attributes in
// any order): each one's location and, when it has one, its title. GBookmarkFile itself refuses KDE's places file,
// whose <info> stands directly in <xbel>.
struct XbelBookmark {
    std::string location;
    std::optional<std::string> title;
};

// What the parser callbacks share during one parse. In <xbel><bookmark><title> the depths are 1, 2
// and 3, so a title belongs to the open bookmark only at bookmarkDepth + 1; titles nested deeper,
// in its metadata, are passed over.
struct XbelReading {
    std::vector<XbelBookmark> bookmarks;
    int depth = 0;
    int bookmarkDepth = -1; // the open bookmark's, or -1
    bool inTitle = false;
    XbelBookmark open;
};

void xbelStart(GMarkupParseContext*, const gchar* name, const gchar** names, const gchar** values, gpointer data,
               GError** error)
{
    auto* r = static_cast<XbelReading*>(data);
    ++r->depth;
    if (r->bookmarkDepth < 0 && std::strcmp(name, "bookmark") == 0) {
        if (r->bookmarks.size() >= kMaxPlaces) {
            // Setting the error stops the parse; the bookmarks already closed are still used.
            g_set_error_literal(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "too many bookmarks");
            return;
        }
        r->bookmarkDepth = r->depth;
        r->open = {};
        for (int i = 0; names[i]; ++i) {
            if (std::strcmp(names[i], "href") == 0)
                r->open.location = values[i];
        }
    } else if (r->bookmarkDepth >= 0 && r->depth == r->bookmarkDepth + 1 && std::strcmp(name, "title") == 0) {
        r->inTitle = true;
        // Makes the title present even when no text follows, and empties it if the bookmark has a
        // second one: the last title stands.
        r->open.title.emplace();
    }
}

// Depth is compared before it is lowered, so it still is that of the closing element, as it was
// when xbelStart recorded it. An element closing inside the title leaves inTitle set, and the text
// after it is still collected.
void xbelEnd(GMarkupParseContext*, const gchar*, gpointer data, GError**)
{
    auto* r = static_cast<XbelReading*>(data);
    if (r->inTitle && r->depth == r->bookmarkDepth + 1)
        r->inTitle = false;
    else if (r->depth == r->bookmarkDepth) {
        r->bookmarks.push_back(std::move(r->open));
        r->bookmarkDepth = -1;
    }
    --r->depth;
}

// The text is not NUL-terminated, and a title with elements inside arrives in several pieces,
// hence the length and the append.
void xbelText(GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**)
{
    auto* r = static_cast<XbelReading*>(data);
    if (r->inTitle)
        r->open.title->append(text, length);
}

} // namespace

// Keeps only titles that lead to one folder. With "Docs" on both /a and /b neither is kept, since
// the title alone could not tell which is meant.
std::vector<Place> placesFromXbel(std::string_view text)
{
    text = text.substr(0, kMaxPlacesBytes);
    static const GMarkupParser parser{xbelStart, xbelEnd, xbelText, nullptr, nullptr};
    XbelReading reading;
    const std::unique_ptr<GMarkupParseContext, void (*)(GMarkupParseContext*)> context(
        g_markup_parse_context_new(&parser, GMarkupParseFlags(0), &reading, nullptr), g_markup_parse_context_free);
    // A file that stops being well-formed (cut short, an unknown reference) gives the bookmarks that ended before.
    if (g_markup_parse_context_parse(context.get(), text.data(), gssize(text.size()), nullptr))
        g_markup_parse_context_end_parse(context.get(), nullptr);
    std::vector<Place> places;
    // Titles already met twice. Without this list a third "Docs" would find no entry left in
    // places and be added as if it were the only one.
    std::vector<std::string> shared;
    for (const XbelBookmark& bookmark : reading.bookmarks) {
        if (!bookmark.title || bookmark.location.rfind("file://", 0) != 0 || !isSafeItemName(*bookmark.title))
            continue;
        const std::string& title = *bookmark.title;
        const auto folder = folderFromLocation(bookmark.location);
        if (!folder)
            continue;
        const auto same = [&](const Place& p) { return p.title == title; };
        if (std::find(shared.begin(), shared.end(), title) != shared.end())
            continue;
        if (const auto it = std::find_if(places.begin(), places.end(), same); it != places.end()) {
            shared.push_back(title);
            places.erase(it);
            continue;
        }
        places.push_back({title, *folder});
    }
    return places;
}

// Gives the folder's components from "/" down, or nothing when the bar has no usable start.
// Buttons of another kind than the starting one are left out.
std::vector<std::string> pathBarSegments(const std::vector<PathButton>& buttons, const std::vector<Place>& places)
{
    std::vector<std::string> segments;
    auto root = std::find_if(buttons.begin(), buttons.end(), [](const PathButton& b) { return b.name == "/"; });
    if (root == buttons.end()) {
        // A bar that starts at a place (its first named button of that kind): the place's folder's segments, then
        // the buttons after it.
        const auto isPlace = [&](const PathButton& b) {
            return std::find_if(places.begin(), places.end(), [&](const Place& p) { return p.title == b.name; });
        };
        root = std::find_if(buttons.begin(), buttons.end(),
                            [&](const PathButton& b) { return isPlace(b) != places.end(); });
        // A named button of the same kind before the place means the bar starts elsewhere, and the
        // match may be an ordinary folder that shares the place's title.
        if (root == buttons.end() || std::any_of(buttons.begin(), root, [&](const PathButton& b) {
                return b.kind == root->kind && !b.name.empty();
            }))
            return {};
        const auto place = isPlace(*root);
        if (place->folder.empty() || place->folder.front() != '/')
            return {};
        segments.push_back("/");
        // "/home/u" adds "home" and "u" after the "/"; for the folder "/" the loop does not run.
        for (size_t from = 1; from < place->folder.size();) {
            const size_t to = std::min(place->folder.find('/', from), place->folder.size());
            segments.push_back(place->folder.substr(from, to - from));
            from = to + 1;
        }
    }
    const int kind = root->kind;
    // A bar whose "/" comes last, right after a named button of its kind, lists its folders
    // deepest first: "x", "home", "/" is read as "/", "home", "x".
    const bool backwards = root->name == "/" && root + 1 == buttons.end() && root != buttons.begin() &&
                           (root - 1)->kind == kind && !(root - 1)->name.empty();
    // The number of segments up to and including the last checked button, or 0 when none is
    // checked.
    size_t checkedAt = 0;
    const auto take = [&](const PathButton& b) {
        segments.push_back(b.name);
        if (b.checked)
            checkedAt = segments.size();
    };
    // Still empty only when the start is the "/" button; a place has already put its folder's
    // segments in, so its title must not be added.
    if (segments.empty()) {
        take(*root);
    } else if (root->checked) {
        checkedAt = segments.size();
    }
    if (backwards) {
        for (auto it = root; it != buttons.begin() && (it - 1)->kind == kind; --it)
            take(*(it - 1));
    } else {
        for (auto it = root + 1; it != buttons.end(); ++it) {
            if (it->kind == kind)
                take(*it);
        }
    }
    // Buttons past the checked one lie below the folder shown: "/", "home" (checked), "x" gives
    // "/" and "home". With none checked the whole bar counts.
    if (checkedAt > 0)
        segments.resize(checkedAt);
    return segments;
}

std::optional<std::string> joinItem(std::string_view folder, std::string_view name)
{
    if (!isSafeItemName(name))
        return std::nullopt;
    const auto clean = folderFromLocation(folder);
    if (!clean || *clean != folder)
        return std::nullopt;
    std::string out(folder);
    if (out.back() != '/')
        out.push_back('/');
    out.append(name);
    return out;
}

// A name may itself hold quotes, so each quote followed by a space or the end of the text is tried
// as the closing one, shortest name first: "a" b" gives both a and a" b. Choosing among them is
// left to the caller.
std::vector<std::string> statusBarNames(std::string_view text)
{
    std::vector<std::string> names;
    if (text.size() < 3 || text.front() != '"')
        return names;
    // The name starts at 1 and ends before p, so this bound keeps it within kMaxNameBytes.
    const size_t last = std::min(text.size() - 1, kMaxNameBytes + 1);
    for (size_t p = 2; p <= last; ++p) {
        if (text[p] != '"' || (p + 1 < text.size() && text[p + 1] != ' '))
            continue;
        const std::string_view name = text.substr(1, p - 1);
        if (isSafeItemName(name))
            names.emplace_back(name);
    }
    return names;
}

// lstat does not follow a link, so a link whose target is gone still exists as an item. runQuery
// passes this check to before.answer.
bool pathExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Follows links, unlike pathExists: a link to a folder is a folder, a dangling one is not.
bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<Place> userPlaces()
{
    std::string path;
    // An empty or relative XDG_DATA_HOME is passed over and HOME is tried.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        path = data;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        path = std::string(home) + "/.local/share";
    else
        return {};
    path += "/user-places.xbel";
    // O_NONBLOCK keeps the open from waiting for a writer if a FIFO has this name; the check for a
    // regular file then leaves it unread.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kMaxPlacesBytes) {
        text.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        // The file may have shrunk since fstat, or a read may have failed; only the bytes received
        // are parsed.
        text.resize(got);
    }
    ::close(fd);
    return placesFromXbel(text);
}

} // namespace glim::platform::filemanagers
