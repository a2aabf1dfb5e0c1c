/*
 * Keeps the per-user list of windows as files in one private folder: a window has a JSON
 * description and a Unix socket, both named after its handle. allocateWindowHandle() hands out the
 * number and writeWindowInfo() stores the description; lookups read it back, compare it with what
 * is asked, and let probe() find out whether somebody still listens on the socket. Lookups for
 * live windows also tidy up, removing files they find stale. No lock covers the folder as a whole:
 * descriptions are replaced in one step, and only the handle counter is locked.
 */
#include "platform/core/windowregistry.h"

#include "platform/core/utf8.h"

#include "platform/core/locations.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace glim::platform {

namespace detail {
// Defined by the dispatcher: whether H is a window of this process (alive by definition).
bool isLocalWindow(WindowHandle h);
} // namespace detail

namespace {

constexpr WindowHandle kFirstHandle = 0x10000;

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// --- a small JSON reader, enough for one flat object written by any program ---

class JsonReader {
public:
    explicit JsonReader(const std::string& s) : s_(s) {}

    void ws()
    {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }
    // Consumes c only on a match, so callers can also use it to ask for an optional token; leading
    // whitespace is consumed either way.
    bool eat(char c)
    {
        ws();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    char peek()
    {
        ws();
        return pos_ < s_.size() ? s_[pos_] : '\0';
    }
    bool atEnd()
    {
        ws();
        return pos_ == s_.size();
    }

    bool hex4(std::uint32_t* v)
    {
        if (pos_ + 4 > s_.size())
            return false;
        *v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[pos_++];
            *v <<= 4;
            if (c >= '0' && c <= '9')
                *v |= std::uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                *v |= std::uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                *v |= std::uint32_t(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // Decodes a quoted string into UTF-8. Bytes from 0x80 up are copied unchanged, so the text is
    // taken to be UTF-8 already.
    bool string(std::string* out)
    {
        if (!eat('"'))
            return false;
        out->clear();
        while (pos_ < s_.size()) {
            const char c = s_[pos_++];
            if (c == '"')
                return true;
            // JSON wants control characters escaped. Without the cast, a signed char would make
            // UTF-8 bytes negative and have them refused here.
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (pos_ >= s_.size())
                return false;
            const char e = s_[pos_++];
            switch (e) {
            case '"':
                *out += '"';
                break;
            case '\\':
                *out += '\\';
                break;
            case '/':
                *out += '/';
                break;
            case 'b':
                *out += '\b';
                break;
            case 'f':
                *out += '\f';
                break;
            case 'n':
                *out += '\n';
                break;
            case 'r':
                *out += '\r';
                break;
            case 't':
                *out += '\t';
                break;
            case 'u': {
                std::uint32_t cp = 0;
                if (!hex4(&cp))
                    return false;
                if (cp >= 0xD800 && cp < 0xDC00 && pos_ + 1 < s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
                    pos_ += 2;
                    std::uint32_t lo = 0;
                    if (!hex4(&lo))
                        return false;
                    if (lo >= 0xDC00 && lo < 0xE000)
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    else
                        cp = 0xFFFD;
                } else if (cp >= 0xD800 && cp < 0xE000) {
                    // A surrogate on its own has no valid UTF-8 form, so U+FFFD takes its place.
                    cp = 0xFFFD;
                }
                appendUtf8(*out, char32_t(cp));
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    // A number as written; integers keep full 64-bit precision.
    bool number(std::string* text)
    {
        // Only gathers characters that a number may hold; whether they form one is left to
        // parseU64() and parseI64(), and skipValue() doesn't check it.
        ws();
        const size_t start = pos_;
        while (pos_ < s_.size() && (std::strchr("+-0123456789.eE", s_[pos_]) != nullptr))
            ++pos_;
        if (pos_ == start)
            return false;
        *text = s_.substr(start, pos_ - start);
        return true;
    }

    // Does not look at what follows the word: for "trueish" the rest makes the caller's next eat()
    // fail.
    bool literal(const char* word)
    {
        ws();
        const size_t n = std::strlen(word);
        if (s_.compare(pos_, n, word) != 0)
            return false;
        pos_ += n;
        return true;
    }

    // Steps over the value of an unknown member, so descriptions with extra members from other
    // programs still load. The depth limit bounds the recursion: deeply nested text fails instead
    // of using up the stack.
    bool skipValue(int depth = 0)
    {
        if (depth > 64)
            return false;
        const char c = peek();
        std::string tmp;
        if (c == '"')
            return string(&tmp);
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++pos_;
            if (eat(close))
                return true;
            do {
                // An object's member has a key and a colon before its value; an array goes
                // straight to the value. After a comma another value must follow, so [1,] fails.
                if (c == '{' && (!string(&tmp) || !eat(':')))
                    return false;
                if (!skipValue(depth + 1))
                    return false;
            } while (eat(','));
            return eat(close);
        }
        if (c == 't')
            return literal("true");
        if (c == 'f')
            return literal("false");
        if (c == 'n')
            return literal("null");
        return number(&tmp);
    }

private:
    // A reference, so the text must outlive the reader.
    const std::string& s_;
    size_t pos_ = 0;
};

bool parseU64(const std::string& text, std::uint64_t* v)
{
    // strtoull() would accept a minus sign and wrap, turning -1 into the largest 64-bit number.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    // strtoull() sets errno on overflow but doesn't clear it on success.
    errno = 0;
    char* end = nullptr;
    const unsigned long long r = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    *v = r;
    return true;
}

bool parseI64(const std::string& text, std::int64_t* v)
{
    errno = 0;
    char* end = nullptr;
    const long long r = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str())
        return false;
    // strtoll() stops at a dot or an exponent, so 12.9 is read again as a double and gives 12, and
    // 1e3 gives 1000.
    if (*end != '\0') {
        // Written as a float by some other program: take the whole part.
        const double d = std::strtod(text.c_str(), &end);
        if (*end != '\0')
            return false;
        *v = static_cast<std::int64_t>(d);
        return true;
    }
    *v = r;
    return true;
}

void appendJsonString(std::string& out, const std::string& s)
{
    out += '"';
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

bool readFile(const std::string& path, std::string* out)
{
    // Non-blocking: a FIFO put in a description's place would otherwise hold the reader in open() for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    // Checked on the open descriptor, so the file tested is the file read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    out->clear();
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out->append(buf, size_t(n));
        if (out->size() > 1024 * 1024) // no description is this large
            break;
    }
    ::close(fd);
    return true;
}

bool writeAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool handleFromFileName(const char* name, WindowHandle* h)
{
    const size_t len = std::strlen(name);
    // 65536.json gives 65536. The temporary files of writeWindowInfo() and the counter file begin
    // with a dot and are passed over.
    if (len <= 5 || std::strcmp(name + len - 5, ".json") != 0 || name[0] == '.')
        return false;
    return parseU64(std::string(name, len - 5), h) && *h != 0;
}

enum class Probe { Alive, Stale };

// A window is stale when its process is gone or nobody listens on its socket any more (a killed process leaves the
// files behind; a reused pid still can't listen on the old socket).
Probe probe(const std::string& dir, const WindowInfo& info)
{
    if (detail::isLocalWindow(info.handle))
        return Probe::Alive;
    // Our own windows were answered above, so a description that carries our pid here has no
    // window behind it, for instance because the pid was reused.
    if (info.pid <= 0 || info.pid == ::getpid())
        return Probe::Stale;
    // Only ESRCH proves the process gone; EPERM means that it exists.
    if (::kill(info.pid, 0) != 0 && errno == ESRCH)
        return Probe::Stale;
    const std::string path = windowSocketPath(dir, info.handle);
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path)
        return Probe::Stale;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Probe::Alive; // can't tell; never remove on our own failure
    Probe result = Probe::Alive;
    // Only these errors show that nobody listens. Others, such as EAGAIN from a full backlog,
    // leave the window alive. When connect() succeeds, the receiver sees a connection that closes
    // without a request.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 &&
        (errno == ECONNREFUSED || errno == ENOENT || errno == ENOTSOCK))
        result = Probe::Stale;
    ::close(fd);
    return result;
}

std::optional<WindowInfo> readInfoIn(const std::string& dir, WindowHandle h)
{
    std::string text;
    if (!readFile(windowInfoPath(dir, h), &text))
        return std::nullopt;
    auto info = windowInfoFromJson(text);
    // A description must carry the handle its file is named after; a copied or renamed file is
    // ignored.
    if (!info || info->handle != h)
        return std::nullopt;
    return info;
}

std::optional<WindowInfo> liveInfoIn(const std::string& dir, WindowHandle h)
{
    auto info = readInfoIn(dir, h);
    if (!info)
        return std::nullopt;
    // Asking about a dead window also deletes its two files.
    if (probe(dir, *info) == Probe::Stale) {
        removeWindowFiles(dir, h);
        return std::nullopt;
    }
    return info;
}

} // namespace

std::int64_t currentTimeMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string windowsDir(std::string* error)
{
    // Every send and find asks for the folder; after the first full check a still private folder of ours, reached
    // through the same environment, needs only one lstat.
    static std::mutex cacheMutex;
    // Both are guarded by cacheMutex and change together; the key holds the environment values
    // under which the folder was found.
    static std::string cacheKey, cacheDir;
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::string(v) : std::string();
    };
    const std::string key = env("GLIM_RUNTIME_DIR") + '\n' + env("XDG_RUNTIME_DIR") + '\n' + env("TMPDIR");
    {
        std::lock_guard lock(cacheMutex);
        struct stat st {};
        // lstat(), not stat(): a symbolic link put in the folder's place fails S_ISDIR and leads
        // to the full check again.
        if (key == cacheKey && !cacheDir.empty() && ::lstat(cacheDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == ::getuid() && (st.st_mode & 0777) == 0700)
            return cacheDir;
    }
    // Runs without the lock, so two threads may both do the full check; each then stores its own
    // key and folder as a pair.
    const std::string root = runtimeDir(error);
    if (root.empty())
        return {};
    const std::string dir = root + "/windows";
    if (!ensurePrivateDir(dir, error))
        return {};
    std::lock_guard lock(cacheMutex);
    cacheKey = key;
    cacheDir = dir;
    return dir;
}

std::string windowSocketPath(const std::string& dir, WindowHandle h)
{
    return dir + "/" + std::to_string(h) + ".sock";
}

std::string windowInfoPath(const std::string& dir, WindowHandle h)
{
    return dir + "/" + std::to_string(h) + ".json";
}

// The key names are those windowInfoFromJson() looks for, so a change here needs the same change
// there. Class and title are the only free text, so only they need escaping.
std::string windowInfoToJson(const WindowInfo& info)
{
    std::string out = "{\"handle\":" + std::to_string(info.handle) + ",\"class\":";
    appendJsonString(out, info.className);
    out += ",\"title\":";
    appendJsonString(out, info.title);
    out += ",\"pid\":" + std::to_string(info.pid) + ",\"created\":" + std::to_string(info.created) +
           ",\"activated\":" + std::to_string(info.activated) + ",\"visible\":" + (info.visible ? "true" : "false") +
           ",\"bits\":" + std::to_string(info.bits) + "}\n";
    return out;
}

// handle, class and pid must be present; other members keep the defaults of WindowInfo, unknown
// ones are skipped, and for a repeated key the last value counts. Malformed text or a wrong type
// for a known key refuses the whole description.
std::optional<WindowInfo> windowInfoFromJson(const std::string& text)
{
    JsonReader r(text);
    if (!r.eat('{'))
        return std::nullopt;
    WindowInfo info;
    bool haveHandle = false, haveClass = false, havePid = false;
    if (!r.eat('}')) {
        do {
            std::string key;
            if (!r.string(&key) || !r.eat(':'))
                return std::nullopt;
            std::string num;
            if (key == "handle") {
                std::uint64_t v = 0;
                if (!r.number(&num) || !parseU64(num, &v))
                    return std::nullopt;
                info.handle = v;
                haveHandle = true;
            } else if (key == "class" || key == "title") {
                std::string s;
                if (!r.string(&s))
                    return std::nullopt;
                (key == "class" ? info.className : info.title) = s;
                haveClass = haveClass || key == "class";
            } else if (key == "pid" || key == "created" || key == "activated" || key == "bits") {
                std::int64_t v = 0;
                if (!r.number(&num) || !parseI64(num, &v))
                    return std::nullopt;
                if (key == "pid")
                    info.pid = pid_t(v), havePid = true;
                else if (key == "created")
                    info.created = v;
                else if (key == "activated")
                    info.activated = v;
                else
                    info.bits = int(v);
            } else if (key == "visible") {
                if (r.literal("true"))
                    info.visible = true;
                else if (r.literal("false"))
                    info.visible = false;
                else
                    return std::nullopt;
            } else if (!r.skipValue()) {
                return std::nullopt;
            }
        } while (r.eat(','));
        if (!r.eat('}'))
            return std::nullopt;
    }
    // Text after the closing brace is refused too, so a file with two objects doesn't pass.
    if (!r.atEnd() || !haveHandle || !haveClass || !havePid || info.handle == 0)
        return std::nullopt;
    return info;
}

// Reads the description without a probe: it may belong to a window whose process is gone, and
// nothing is deleted.
std::optional<WindowInfo> readWindowInfo(WindowHandle h)
{
    const std::string dir = windowsDir();
    if (dir.empty() || h == 0)
        return std::nullopt;
    return readInfoIn(dir, h);
}

std::optional<WindowInfo> liveWindowInfo(WindowHandle h)
{
    const std::string dir = windowsDir();
    if (dir.empty() || h == 0)
        return std::nullopt;
    return liveInfoIn(dir, h);
}

// An empty cls matches every class. For the title, nullopt matches every title, while an empty
// string matches only windows with an empty title.
std::vector<WindowInfo> enumWindows(const std::string& cls, const std::optional<std::string>& title)
{
    std::vector<WindowInfo> out;
    const std::string dir = windowsDir();
    if (dir.empty())
        return out;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return out;
    // The names are gathered first because the loop below deletes files, and the folder should not
    // change under readdir().
    std::vector<WindowHandle> handles;
    while (const dirent* e = ::readdir(d)) {
        WindowHandle h = 0;
        if (handleFromFileName(e->d_name, &h))
            handles.push_back(h);
    }
    ::closedir(d);
    for (const WindowHandle h : handles) {
        auto info = readInfoIn(dir, h);
        // Compared before the probe, which costs a connection; stale files that don't match are
        // left in place.
        if (!info || (!cls.empty() && info->className != cls) || (title && info->title != *title))
            continue;
        if (probe(dir, *info) == Probe::Stale) {
            removeWindowFiles(dir, h);
            continue;
        }
        out.push_back(std::move(*info));
    }
    // Last activated first, then last created, so findWindow() gets the most recently used window
    // by taking the front.
    std::sort(out.begin(), out.end(), [](const WindowInfo& a, const WindowInfo& b) {
        if (a.activated != b.activated)
            return a.activated > b.activated;
        if (a.created != b.created)
            return a.created > b.created;
        return a.handle > b.handle; // handles grow, so the larger one is the newer
    });
    return out;
}

WindowHandle findWindow(const std::string& cls, const std::optional<std::string>& title)
{
    const auto all = enumWindows(cls, title);
    return all.empty() ? 0 : all.front().handle;
}

bool isWindow(WindowHandle h)
{
    return liveWindowInfo(h).has_value();
}

std::string className(WindowHandle h)
{
    const auto info = liveWindowInfo(h);
    return info ? info->className : std::string();
}

pid_t windowPid(WindowHandle h)
{
    const auto info = liveWindowInfo(h);
    return info ? info->pid : 0;
}

// Gives out the next free number, or 0 with the reason in *error. The file .next-handle holds the
// number to try next; reading, searching and writing back happen under one exclusive lock, so two
// processes can't be given the same handle.
WindowHandle allocateWindowHandle(const std::string& dir, std::string* error)
{
    const std::string counterPath = dir + "/.next-handle";
    const int fd = ::open(counterPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        setError(error, "cannot open " + counterPath + ": " + std::strerror(errno));
        return 0;
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            setError(error, "cannot lock " + counterPath + ": " + std::strerror(errno));
            ::close(fd);
            return 0;
        }
    }
    char buf[32] = {};
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    std::uint64_t next = 0;
    // A new or unreadable counter starts at kFirstHandle, and so does a number below it; the final
    // line break is cut off before parsing.
    if (n <= 0 || !parseU64(std::string(buf, size_t(n) - (n > 0 && buf[n - 1] == '\n' ? 1 : 0)), &next) ||
        next < kFirstHandle)
        next = kFirstHandle;
    // Skip numbers still in use (a counter file lost while windows lived on).
    WindowHandle h = 0;
    // The step ++next also runs after a hit, so next ends one above h: with 65536 in use and 65537
    // free, h is 65537 and 65538 is stored.
    for (int tries = 0; tries < 100000 && h == 0; ++tries, ++next) {
        if (next == 0)
            next = kFirstHandle;
        struct stat st {};
        if (::lstat(windowInfoPath(dir, next).c_str(), &st) == 0 ||
            ::lstat(windowSocketPath(dir, next).c_str(), &st) == 0)
            continue;
        h = next;
    }
    const std::string text = std::to_string(next) + "\n";
    // Overwritten in place and cut to length after: emptying the file first would free its block, which some file
    // systems discard synchronously.
    bool ok = h != 0 && ::pwrite(fd, text.data(), text.size(), 0) == ssize_t(text.size()) &&
              ::ftruncate(fd, off_t(text.size())) == 0;
    ::flock(fd, LOCK_UN);
    ::close(fd);
    // If the counter could not be stored the number is not given out, as the next caller could get
    // it again.
    if (!ok) {
        setError(error, "cannot update " + counterPath);
        return 0;
    }
    return h;
}

bool writeWindowInfo(const std::string& dir, const WindowInfo& info, std::string* error)
{
    const std::string path = windowInfoPath(dir, info.handle);
    // A name such as .65536.json.4242.tmp in the same folder: the rename stays within one file
    // system, and the pid keeps two processes from writing to one temporary file.
    const std::string tmp = dir + "/." + std::to_string(info.handle) + ".json." + std::to_string(::getpid()) + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        setError(error, "cannot write " + tmp + ": " + std::strerror(errno));
        return false;
    }
    const std::string text = windowInfoToJson(info);
    const bool written = writeAll(fd, text.data(), text.size());
    ::close(fd);
    if (!written) {
        setError(error, "cannot write " + path + ": " + std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    // Swapped with the old description rather than renamed over it: renaming over a file makes ext4 write the new
    // one out at once, and the next replacement then waits for that write. Either way a reader sees one whole file.
    if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        ::unlink(tmp.c_str());
        return true;
    }
    // Taken when there is no old description to swap with, as on the first write, or when the file
    // system can't exchange.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        setError(error, "cannot write " + path + ": " + std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

// Errors are ignored, so files already gone don't matter. The description goes first: lookups stop
// finding the window, while the socket file still marks the number as taken until it is gone too.
void removeWindowFiles(const std::string& dir, WindowHandle h)
{
    ::unlink(windowInfoPath(dir, h).c_str());
    ::unlink(windowSocketPath(dir, h).c_str());
}

} // namespace glim::platform
