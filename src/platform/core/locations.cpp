/*
 * Works out, from environment variables with fallbacks, the folders the platform layer uses, and
 * creates those that must be private to the calling user. emulationRoot and systemTempDir just
 * compute a path, while runtimeDir and userTempBase pass theirs through ensurePrivateDir and
 * return an empty string when it refuses. No result is cached, so a changed environment shows in
 * the next call.
 */
#include "platform/core/locations.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace glim::platform {

namespace {

// A variable set to nothing reads the same as an unset one, so the callers' empty() checks cover
// both.
std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// A lone / survives because the loop stops at one character: /tmp// becomes /tmp, and / stays /.
std::string stripSlash(std::string p)
{
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

bool makeParents(const std::string& path)
{
    // For /a/b/c this makes /a and then /a/b. Starting at 1 skips the root, and the last component
    // is left to the caller, which wants a stricter mode.
    for (size_t pos = 1; pos < path.size(); ++pos) {
        if (path[pos] != '/')
            continue;
        const std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

} // namespace

std::string emulationRoot()
{
    std::string root = env("GLIM_EMU_ROOT");
    if (!root.empty())
        return stripSlash(root);
    std::string data = env("XDG_DATA_HOME");
    if (data.empty())
        data = env("HOME") + "/.local/share";
    return stripSlash(data) + "/Tovak/emu";
}

std::string systemTempDir()
{
    std::string t = env("TMPDIR");
    if (t.empty())
        t = "/tmp";
    return stripSlash(t);
}

bool ensurePrivateDir(const std::string& rawPath, std::string* error)
{
    const std::string path = stripSlash(rawPath);
    if (path.empty() || path[0] != '/') {
        setError(error, "not an absolute path: " + rawPath);
        return false;
    }
    if (!makeParents(path)) {
        setError(error, "cannot create parents of " + path + ": " + std::strerror(errno));
        return false;
    }
    // EEXIST is accepted for whatever has the name, even a file or a symlink; the open below sorts
    // those out.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        setError(error, "cannot create " + path + ": " + std::strerror(errno));
        return false;
    }
    // Open without following a symlink and check what we actually got.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        setError(error, path + " is not a real folder: " + std::strerror(errno));
        return false;
    }
    // Owner and mode are read and changed through the descriptor, so they concern the folder that
    // was opened even if the name is replaced meanwhile.
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && st.st_uid != ::getuid()) {
        setError(error, path + " belongs to another user");
        ok = false;
    }
    // One group or other bit is enough: 0750 & 0077 is 0050, so the mode is reset to 0700.
    if (ok && (st.st_mode & 0077) != 0 && ::fchmod(fd, 0700) != 0) {
        setError(error, "cannot make " + path + " private: " + std::strerror(errno));
        ok = false;
    }
    ::close(fd);
    return ok;
}

std::string runtimeDir(std::string* error)
{
    std::string dir = env("GLIM_RUNTIME_DIR");
    if (dir.empty()) {
        const std::string xdg = env("XDG_RUNTIME_DIR");
        dir = xdg.empty() ? systemTempDir() + "/glim-" + std::to_string(::getuid()) : stripSlash(xdg) + "/glim";
    }
    dir = stripSlash(dir);
    if (!ensurePrivateDir(dir, error))
        return {};
    return dir;
}

bool pathsCaseSensitive()
{
    return true;
}

std::string userTempBase(const std::string& prefix, std::string* error)
{
    const std::string dir = systemTempDir() + "/" + prefix + "-" + std::to_string(::getuid());
    if (!ensurePrivateDir(dir, error))
        return {};
    return dir;
}

std::string loginName()
{
    // Entries with many groups or a long GECOS field outgrow a fixed buffer.
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? size_t(size) : 16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name)
        return {};
    // The name points into buf, so it is copied into the returned string before buf goes.
    return found->pw_name;
}

} // namespace glim::platform
