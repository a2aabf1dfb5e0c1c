// glimmsg: finds, lists and describes message windows, sends them any message with any payload and prints the
// result, registers message names and reads named mappings. Plain C++ on the platform core.

#include "platform/core/messagewindow.h"
#include "platform/core/registerwindowmessage.h"
#if __has_include("platform/core/sharedmapping.h")
#include "platform/core/sharedmapping.h"
#include "platform/core/utf8.h"
// Set only when the sharedmapping.h header is found. It gates the mapping command, its usage lines
// and its dispatch in main together, so a build without that header reports "mapping" as an
// unknown command.
#define GLIMMSG_HAS_MAPPINGS 1
#endif

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace glim::platform;

namespace {

// Goes to stderr so that stdout carries only results a script can read. It returns 1, the exit
// code for bad arguments, which lets a command end with "return usage()"; operations that fail
// return 2 instead.
int usage()
{
    std::fprintf(stderr,
                 "usage:\n"
                 "  glimmsg list [<class>]                 every live window (of that class), one JSON line each\n"
                 "  glimmsg find <class> [<title>]         the handle findWindow gives\n"
                 "  glimmsg info <handle>                  the window's description\n"
                 "  glimmsg send <handle|class> <msg> [--wparam N] [--lparam N] [--timeout ms] [--socket path]\n"
                 "               [--text T | --utf8 T | --file F | --hex HEX]\n"
                 "                                         prints \"result <n>\"; --text is UTF-16LE, --utf8 as is\n"
                 "  glimmsg register <name>                the registered message id\n"
#ifdef GLIMMSG_HAS_MAPPINGS
                 "  glimmsg mapping <name> [--size N] [--text | --hex | --raw]\n"
                 "                                         a named mapping: UTF-16LE text up to the first NUL\n"
                 "                                         (default), a hex dump or the raw bytes\n"
#endif
                 "<msg> is a number (decimal or 0x…) or WM_COPYDATA, WM_DESTROY, WM_CLOSE, WM_USER, WM_USER+<n>.\n");
    return 1;
}

// Accepts the whole string or nothing: a tail as in "12ab" leaves end short of the NUL and fails.
// Base 0 takes the radix from the prefix, so "0x10" is 16 and "010" is 8. *v may be overwritten
// even when the result is false.
bool parseNumber(const std::string& s, std::uint64_t* v)
{
    // strtoull would accept "-1" and wrap it to the largest 64-bit value, so a leading minus is
    // refused first.
    if (s.empty() || s[0] == '-')
        return false;
    // strtoull reports overflow through ERANGE but never resets errno on success, so a stale value
    // would make a good number fail.
    errno = 0;
    char* end = nullptr;
    *v = std::strtoull(s.c_str(), &end, 0);
    return errno == 0 && *end == '\0';
}

// Symbolic names are tried before plain numbers. Range checks are made on the 64-bit value before
// narrowing, and the one for WM_USER+<n> leaves room for the addition, so the sum cannot wrap past
// 32 bits. "WM_USER+" with nothing after it is refused, because parseNumber rejects an empty
// string.
bool parseMessage(const std::string& s, std::uint32_t* msg)
{
    std::uint64_t v = 0;
    if (s == "WM_COPYDATA")
        *msg = WM_COPYDATA;
    else if (s == "WM_DESTROY")
        *msg = WM_DESTROY;
    else if (s == "WM_CLOSE")
        *msg = WM_CLOSE;
    else if (s == "WM_USER")
        *msg = WM_USER;
    else if (s.rfind("WM_USER+", 0) == 0 && parseNumber(s.substr(8), &v) && v <= 0xFFFFFFFFu - WM_USER)
        *msg = WM_USER + std::uint32_t(v);
    else if (parseNumber(s, &v) && v <= 0xFFFFFFFFu)
        *msg = std::uint32_t(v);
    else
        return false;
    return true;
}

// UTF-8 to UTF-16LE bytes; invalid sequences become U+FFFD.
std::string toUtf16le(const std::string& s)
{
    std::string out;
    // Appends one unit low byte first, whatever the host's byte order. No byte order mark or
    // terminating NUL is added to the text.
    auto unit = [&](std::uint32_t u) {
        out += char(u & 0xFF);
        out += char(u >> 8);
    };
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // These defaults stand when no branch below matches, for instance on a stray continuation
        // byte or a sequence cut off by the end of the string: one U+FFFD is written and decoding
        // resumes at the next byte.
        std::uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 && i + 1 < s.size()) {
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
            len = 2;
        } else if ((c >> 4) == 14 && i + 2 < s.size()) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            len = 3;
        } else if ((c >> 3) == 30 && i + 3 < s.size()) {
            cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            len = 4;
        }
        i += len;
        // Code points above the 16-bit range need a surrogate pair. U+1F600 becomes 0xF600 after
        // the subtraction, giving the units D83D and DE00, written as the bytes 3D D8 00 DE.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

// UTF-16LE bytes up to the first NUL unit, as UTF-8.
std::string fromUtf16le(const unsigned char* p, size_t bytes)
{
    std::u16string units;
    // The bound needs two bytes per unit, so an odd last byte is ignored and an empty input gives
    // an empty string. Building units from bytes avoids depending on the alignment of p.
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        const char16_t u = char16_t(p[i] | (p[i + 1] << 8));
        if (u == 0)
            break;
        units += u;
    }
    return glim::platform::utf16ToUtf8(units);
}

// Whitespace is dropped before pairing, so "48 65" and "4865" both give the two bytes of "He". An
// odd number of digits fails before *out is touched; a bad digit fails later and leaves the bytes
// decoded so far in it.
bool fromHex(const std::string& hex, std::string* out)
{
    std::string digits;
    for (const char c : hex)
        if (!std::isspace(static_cast<unsigned char>(c)))
            digits += c;
    if (digits.size() % 2 != 0)
        return false;
    out->clear();
    for (size_t i = 0; i < digits.size(); i += 2) {
        char* end = nullptr;
        const std::string byte = digits.substr(i, 2);
        const long v = std::strtol(byte.c_str(), &end, 16);
        if (*end != '\0')
            return false;
        *out += char(v);
    }
    return true;
}

// Each row starts with its offset in hex and holds up to 16 bytes: 20 bytes print as rows 00000000
// and 00000010, the second with four values.
void hexDump(const unsigned char* p, size_t n)
{
    for (size_t i = 0; i < n; i += 16) {
        std::printf("%08zx ", i);
        for (size_t j = i; j < i + 16 && j < n; ++j)
            std::printf(" %02x", p[j]);
        std::printf("\n");
    }
}

int cmdList(int argc, char** argv)
{
    const std::string cls = argc > 2 ? argv[2] : "";
    for (const auto& info : enumWindows(cls))
        std::fputs(windowInfoToJson(info).c_str(), stdout);
    return 0;
}

int cmdFind(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    // Stays unset when no title was given, which is distinct from an empty title passed on the
    // command line.
    std::optional<std::string> title;
    if (argc > 3)
        title = argv[3];
    const WindowHandle h = findWindow(argv[2], title);
    if (h == 0) {
        std::fprintf(stderr, "no window of class \"%s\"\n", argv[2]);
        return 2;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(h));
    return 0;
}

// Takes a numeric handle only; unlike in cmdSend, a class name here ends in the usage text.
int cmdInfo(int argc, char** argv)
{
    std::uint64_t h = 0;
    if (argc < 3 || !parseNumber(argv[2], &h))
        return usage();
    const auto info = liveWindowInfo(h);
    if (!info) {
        std::fprintf(stderr, "no window %s\n", argv[2]);
        return 2;
    }
    std::fputs(windowInfoToJson(*info).c_str(), stdout);
    return 0;
}

int cmdSend(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    const std::string target = argv[2];
    std::uint32_t msg = 0;
    if (!parseMessage(argv[3], &msg)) {
        std::fprintf(stderr, "bad message id: %s\n", argv[3]);
        return 1;
    }
    std::uint64_t wParam = 0, lParam = 0, timeout = kDefaultSendTimeoutMs;
    std::string data, socket;
    // Every option takes a value, so the loop consumes arguments in pairs and a trailing option
    // without one ends in usage. The payload options all replace data, so the last one given wins.
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (!hasValue)
            return usage();
        const std::string v = argv[++i];
        bool ok = true;
        if (a == "--wparam")
            ok = parseNumber(v, &wParam);
        else if (a == "--lparam")
            ok = parseNumber(v, &lParam);
        else if (a == "--timeout")
            ok = parseNumber(v, &timeout) && timeout > 0 && timeout < 3600000;
        else if (a == "--text")
            data = toUtf16le(v);
        else if (a == "--utf8")
            data = v;
        else if (a == "--hex")
            ok = fromHex(v, &data);
        else if (a == "--socket")
            socket = v;
        else if (a == "--file") {
            std::ifstream f(v, std::ios::binary);
            if (!f) {
                std::fprintf(stderr, "cannot read %s\n", v.c_str());
                return 2;
            }
            data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        } else
            return usage();
        if (!ok) {
            std::fprintf(stderr, "bad value for %s: %s\n", a.c_str(), v.c_str());
            return 1;
        }
    }
    SendResult r;
    // With a socket path the target argument is still required by position, but it is not looked
    // up.
    if (!socket.empty()) {
        r = sendMessageToSocket(socket, msg, wParam, lParam, data, int(timeout));
    } else {
        std::uint64_t h = 0;
        // A target that parses as a number is taken as a handle, so a class whose name is itself a
        // number cannot be addressed by name here. The assignment from findWindow also replaces
        // anything a failed parse left in h.
        if (!parseNumber(target, &h))
            h = findWindow(target);
        if (h == 0) {
            std::fprintf(stderr, "error: %s: no window of class \"%s\"\n", sendErrorName(SendError::NoSuchWindow),
                         target.c_str());
            return 2;
        }
        r = sendMessage(h, msg, wParam, lParam, data, int(timeout));
    }
    if (!r.ok()) {
        std::fprintf(stderr, "error: %s: %s\n", sendErrorName(r.error), r.errorText.c_str());
        return 2;
    }
    std::printf("result %lld\n", static_cast<long long>(r.result));
    return 0;
}

int cmdRegister(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    std::string error;
    // An id of 0 signals failure, with the reason in error.
    const std::uint32_t id = registerWindowMessage(argv[2], &error);
    if (id == 0) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 2;
    }
    std::printf("%u\n", id);
    return 0;
}

#ifdef GLIMMSG_HAS_MAPPINGS
int cmdMapping(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    std::uint64_t size = 0;
    std::string mode = "--text";
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        // A final --size without a value matches neither branch and falls through to usage. When
        // several output modes are given, the last one counts.
        if (a == "--size" && i + 1 < argc) {
            if (!parseNumber(argv[++i], &size))
                return usage();
        } else if (a == "--text" || a == "--hex" || a == "--raw") {
            mode = a;
        } else {
            return usage();
        }
    }
    std::uint32_t code = 0;
    std::string reason;
    const auto m = SharedMapping::open(argv[2], size, SharedMapping::Access::ReadOnly, &code, &reason);
    if (!m) {
        std::fprintf(stderr, "error: %s (%u)\n", reason.c_str(), code);
        return 2;
    }
    const auto* p = static_cast<const unsigned char*>(m->data());
    // Zero means no --size was given, and the length then comes from the opened mapping.
    const size_t n = size ? size : m->size();
    // Raw output uses fwrite because the bytes may contain NULs. The text form can go through %s,
    // since fromUtf16le stops at the first NUL unit.
    if (mode == "--hex")
        hexDump(p, n);
    else if (mode == "--raw")
        std::fwrite(p, 1, n, stdout);
    else
        std::printf("%s\n", fromUtf16le(p, n).c_str());
    return 0;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string cmd = argv[1];
    if (cmd == "list")
        return cmdList(argc, argv);
    if (cmd == "find")
        return cmdFind(argc, argv);
    if (cmd == "info")
        return cmdInfo(argc, argv);
    if (cmd == "send")
        return cmdSend(argc, argv);
    if (cmd == "register")
        return cmdRegister(argc, argv);
#ifdef GLIMMSG_HAS_MAPPINGS
    if (cmd == "mapping")
        return cmdMapping(argc, argv);
#endif
    return usage();
}
