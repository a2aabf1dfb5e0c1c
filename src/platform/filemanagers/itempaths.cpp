#include "platform/filemanagers/itempaths.h"

#include <algorithm>

#include <sys/stat.h>

namespace glim::platform::filemanagers {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(char(hi * 16 + lo));
        i += 2;
    }
    return out;
}

// "/a/./b//c/../d/" -> "/a/b/d"; ".." above the root stays at the root.
std::string normalise(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = path.find('/', at);
        const size_t end = slash == std::string_view::npos ? path.size() : slash;
        const std::string_view part = path.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string_view::npos)
            break;
        at = slash + 1;
    }
    if (parts.empty())
        return "/";
    std::string out;
    for (const std::string_view p : parts) {
        out.push_back('/');
        out.append(p);
    }
    return out;
}

} // namespace

bool isCleanText(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F)
                return false;
            ++i;
            continue;
        }
        int extra = 0;
        unsigned int cp = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + size_t(extra) >= text.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + size_t(k)]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates, beyond Unicode, and the C1 controls.
        static constexpr unsigned int kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF || (cp >= 0x80 && cp <= 0x9F))
            return false;
        i += size_t(extra) + 1;
    }
    return true;
}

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
        std::string_view rest = text.substr(kScheme.size());
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost")
            return std::nullopt;
        rest = rest.substr(slash);
        if (rest.find_first_of("?#") != std::string_view::npos)
            return std::nullopt;
        auto decoded = percentDecode(rest);
        if (!decoded)
            return std::nullopt;
        path = std::move(*decoded);
    } else {
        path.assign(text);
    }
    if (path.empty() || path.front() != '/' || !isCleanText(path))
        return std::nullopt;
    return normalise(path);
}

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

std::vector<std::string> statusBarNames(std::string_view text)
{
    std::vector<std::string> names;
    if (text.size() < 3 || text.front() != '"')
        return names;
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

bool pathExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace glim::platform::filemanagers
