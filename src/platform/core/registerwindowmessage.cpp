/*
 * Gives each message name a number that all processes using the same runtime folder agree on. The
 * table is a text file that only grows: under an exclusive lock it is read whole, searched for the
 * name and, when that is missing, extended by a line with the next id. A result of 0 means
 * failure.
 */
#include "platform/core/registerwindowmessage.h"

#include "platform/core/locations.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace glim::platform {

namespace {

constexpr size_t kMaxNameLength = 255;

// Folds only the ASCII letters, whatever the locale: "Ready" equals "READY", while bytes above
// 0x7F must match exactly.
bool sameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::uint32_t fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return 0;
}

} // namespace

std::uint32_t registerWindowMessage(const std::string& name, std::string* error)
{
    if (name.empty() || name.size() > kMaxNameLength)
        return fail(error, "message name empty or longer than 255 bytes");
    // A tab or newline inside a name would break the table's line format. The cast keeps bytes
    // from 0x80 up, as in UTF-8, from comparing as negative and being refused.
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return fail(error, "message name with a control character");
    std::string err;
    const std::string root = runtimeDir(&err);
    if (root.empty())
        return fail(error, err);
    const std::string path = root + "/windowmessages";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return fail(error, "cannot open " + path + ": " + std::strerror(errno));
    // Held from before the read until after the write; otherwise two processes could see the same
    // highest id and both hand out the next one.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return fail(error, "cannot lock " + path + ": " + std::strerror(errno));
        }
    }
    // One line per name: "<id>\t<name>\n".
    std::string table;
    char buf[4096];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        table.append(buf, size_t(n));
        at += n;
    }
    // Starts one below the range, so an empty table yields kFirstRegisteredMessage as its first
    // id.
    std::uint32_t highest = kFirstRegisteredMessage - 1;
    std::uint32_t found = 0;
    size_t pos = 0;
    while (pos < table.size() && found == 0) {
        size_t end = table.find('\n', pos);
        if (end == std::string::npos)
            end = table.size(); // a torn last line: its id still counts as taken
        const std::string line = table.substr(pos, end - pos);
        pos = end + 1;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const unsigned long id = std::strtoul(line.c_str(), nullptr, 10);
        // Lines without a usable number parse as 0 or fall outside the range, and then affect
        // neither the search nor the next id.
        if (id < kFirstRegisteredMessage || id > kLastRegisteredMessage)
            continue;
        if (id > highest)
            highest = std::uint32_t(id);
        // A match ends the loop with highest perhaps incomplete, which is harmless because highest
        // is used only when no name matched.
        if (sameName(line.substr(tab + 1), name))
            found = std::uint32_t(id);
    }
    if (found == 0) {
        if (highest >= kLastRegisteredMessage) {
            ::close(fd);
            return fail(error, "no message ids left");
        }
        // The new id follows the highest one in the table, so gaps below it are not filled.
        found = highest + 1;
        // A torn last line (a writer that died mid-line) gets its newline first.
        const std::string line =
            (!table.empty() && table.back() != '\n' ? "\n" : "") + std::to_string(found) + "\t" + name + "\n";
        // A short write counts as failure too: an id is returned only once its whole line has been
        // written.
        if (::write(fd, line.data(), line.size()) != ssize_t(line.size())) {
            ::close(fd);
            return fail(error, "cannot write " + path + ": " + std::strerror(errno));
        }
    }
    ::close(fd); // also releases the lock
    return found;
}

} // namespace glim::platform
