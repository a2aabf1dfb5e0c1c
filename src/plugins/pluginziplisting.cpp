// The listing rules of the plug-in ZIP reader: entry names, the technical listing and what it may hold.
#include "plugins/pluginziplisting.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace glim_plugin {

namespace {

using namespace std::string_view_literals;

// The first `c` in `text` from `from` on, else -1. Qt's search costs a call for each character looked for, which
// counts for every line of a long listing.
qsizetype find(QStringView text, char16_t c, qsizetype from = 0)
{
    const char16_t* begin = text.utf16();
    const char16_t* end = begin + text.size();
    const char16_t* at = std::find(begin + from, end, c);
    return at == end ? -1 : at - begin;
}

bool is(QStringView text, std::u16string_view word)
{
    return text.size() == qsizetype(word.size()) && std::equal(word.begin(), word.end(), text.utf16());
}

bool isForbiddenCharacter(QChar c)
{
    switch (c.unicode()) {
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return true;
    default:
        return false;
    }
}

// UTF-8 takes one to three bytes for a UTF-16 unit: only a text between the two bounds is encoded to tell.
bool longerInUtf8(QStringView text, qsizetype limit)
{
    return text.size() * 3 > limit && (text.size() > limit || text.toUtf8().size() > limit);
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

char asciiLower(char16_t c)
{
    return char(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c);
}

bool isDeviceName(std::string_view lower)
{
    if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul" || lower == "clock$")
        return true;
    return lower.size() == 4 && (lower.substr(0, 3) == "com" || lower.substr(0, 3) == "lpt") && lower[3] >= '1' &&
           lower[3] <= '9';
}

// The key two destinations share when they differ only in letter case. Plain ASCII folds to lower case; other letters
// may fold into ASCII (the Kelvin sign into k), so any other text takes the full folding.
QString caseFoldedKey(const QString& path)
{
    if (!isAscii(path))
        return path.toCaseFolded();
    const auto upper = std::find_if(path.cbegin(), path.cend(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
    if (upper == path.cend())
        return path;
    QString key = path;
    for (QChar& c : key)
        c = QChar(asciiLower(c.unicode()));
    return key;
}

// The file name is "plugin.json" in any letter case. relativePath has no empty segment: the name is what follows the
// last "/". Case folding keeps a text's length.
bool isManifestName(const QString& relativePath)
{
    const QStringView fileName = QStringView(relativePath).sliced(relativePath.lastIndexOf(u'/') + 1);
    return fileName.size() == 11 && fileName.compare(QLatin1String("plugin.json"), Qt::CaseInsensitive) == 0;
}

// `value` holds "link" in any letter case.
bool mentionsLink(QStringView value)
{
    if (!isAscii(value))
        return value.contains(QLatin1String("link"), Qt::CaseInsensitive);
    for (qsizetype i = 0; i + 4 <= value.size(); ++i)
        if (asciiLower(value[i].unicode()) == 'l' && asciiLower(value[i + 1].unicode()) == 'i' &&
            asciiLower(value[i + 2].unicode()) == 'n' && asciiLower(value[i + 3].unicode()) == 'k')
            return true;
    return false;
}

int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// A value of the listing as bytes (plain ASCII, as 7-Zip prints the values looked at) or as decoded text. The checks
// read either alike, unit by unit; only what Qt reads for them (a size or a CRC in an unusual form) is widened.
template <class Char>
using Text = std::basic_string_view<Char>;

template <class Char>
char16_t unitOf(Char c)
{
    if constexpr (sizeof(Char) == 1)
        return uchar(c);
    else
        return c;
}

template <class Char>
bool holds(Text<Char> text, char16_t c)
{
    return std::any_of(text.begin(), text.end(), [c](Char u) { return unitOf(u) == c; });
}

template <class Char>
bool isWord(Text<Char> text, std::string_view word)
{
    return text.size() == word.size() &&
           std::equal(word.begin(), word.end(), text.begin(), [](char a, Char b) { return char16_t(a) == unitOf(b); });
}

// `read` given the text as Qt's own view.
template <class Char, class Read>
auto readByQt(Text<Char> text, Read read)
{
    if constexpr (sizeof(Char) == 1) {
        const QString wide = QString::fromLatin1(text.data(), qsizetype(text.size()));
        return read(QStringView(wide));
    } else {
        return read(QStringView(text.data(), qsizetype(text.size())));
    }
}

template <class Char>
bool isModeWordIn(Text<Char> word)
{
    // Type letter, then read, write and execute (with set-id and sticky forms) for owner, group and others.
    static constexpr const char* kAllowed[10] = {"-dlpscb", "-r", "-w", "-xsS", "-r", "-w", "-xsS", "-r", "-w", "-xtT"};
    if (word.size() != 10)
        return false;
    for (int i = 0; i < 10; ++i) {
        const char16_t c = unitOf(word[size_t(i)]);
        if (c > 0x7f || !std::strchr(kAllowed[i], char(c)) || c == 0)
            return false;
    }
    return true;
}

// A POSIX mode word as 7-Zip prints it in "Attributes" ("-rw-r--r--", "lrwxrwxrwx"): its type letter, else 0.
template <class Char>
char16_t posixTypeIn(Text<Char> attributes)
{
    for (size_t from = 0; from < attributes.size();) {
        size_t end = std::find(attributes.begin() + from, attributes.end(), Char(' ')) - attributes.begin();
        const Text<Char> word = attributes.substr(from, end - from);
        if (isModeWordIn(word))
            return unitOf(word[0]);
        from = end + 1;
    }
    return 0;
}

// A decimal size; plain digits that cannot overflow are read here, anything else as Qt reads it.
template <class Char>
quint64 decimalIn(Text<Char> value, bool* ok)
{
    if (value.empty() || value.size() > 19 ||
        !std::all_of(value.begin(), value.end(), [](Char c) { return unitOf(c) >= u'0' && unitOf(c) <= u'9'; }))
        return readByQt(value, [ok](QStringView v) { return v.toULongLong(ok); });
    quint64 n = 0;
    for (const Char c : value)
        n = n * 10 + quint64(unitOf(c) - u'0');
    *ok = true;
    return n;
}

// The listed CRC-32: exactly eight characters that read as a hexadecimal number.
template <class Char>
std::optional<quint32> crcIn(Text<Char> value)
{
    if (value.size() != 8)
        return std::nullopt;
    quint32 crc = 0;
    for (const Char c : value) {
        const int digit = hexDigit(unitOf(c));
        if (digit < 0) {
            return readByQt(value, [](QStringView v) {
                bool ok = false;
                const uint n = v.toUInt(&ok, 16);
                return ok ? std::optional<quint32>(n) : std::nullopt;
            });
        }
        crc = crc << 4 | quint32(digit);
    }
    return crc;
}

// The text without the white space at its ends, as Qt trims it.
template <class Char>
Text<Char> trimmedText(Text<Char> text)
{
    const auto space = [](Char c) { return QChar::isSpace(char32_t(unitOf(c))); };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

template <class Char>
bool mentionsLinkIn(Text<Char> value)
{
    if constexpr (sizeof(Char) == 1) {
        for (size_t i = 0; i + 4 <= value.size(); ++i)
            if (asciiLower(unitOf(value[i])) == 'l' && asciiLower(unitOf(value[i + 1])) == 'i' &&
                asciiLower(unitOf(value[i + 2])) == 'n' && asciiLower(unitOf(value[i + 3])) == 'k')
                return true;
        return false;
    } else {
        return mentionsLink(QStringView(value.data(), qsizetype(value.size())));
    }
}

} // namespace

bool PluginZipReader::isReservedComponent(QStringView segment)
{
    if (segment.isEmpty() || segment.endsWith(u'.') || segment.endsWith(u' '))
        return true;
    const qsizetype dot = find(segment, u'.');
    const QStringView head = segment.left(dot < 0 ? segment.size() : dot);
    // Every device name has three to six letters, and case folding keeps a text's length.
    if (head.size() < 3 || head.size() > 6)
        return false;
    const QString folded = isAscii(head) ? QString() : head.toString().toCaseFolded();
    const QStringView stem = folded.isNull() ? head : QStringView(folded);
    char lower[6];
    if (stem.size() > 6)
        return false;
    for (qsizetype i = 0; i < stem.size(); ++i) {
        const char16_t c = stem[i].unicode();
        if (c >= 0x80)
            return false; // every device name is ASCII
        lower[i] = asciiLower(c);
    }
    return isDeviceName(std::string_view(lower, size_t(stem.size())));
}

bool PluginZipReader::validateEntryName(const QString& name, QString* relativePath, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    bool backslash = false;
    for (const QChar c : name) {
        if (c == u'\n' || c == u'\r')
            return fail(QStringLiteral("ZIP entry has an invalid name."));
        backslash = backslash || c == u'\\';
    }
    if (name.isEmpty())
        return fail(QStringLiteral("ZIP entry has an invalid name."));
    // Backslashes separate too; a name without any is looked at in place.
    QString replaced;
    QStringView normalized = name;
    if (backslash) {
        replaced = name;
        replaced.replace(u'\\', u'/');
        normalized = replaced;
    }
    while (normalized.startsWith(u"./"))
        normalized = normalized.sliced(2);
    const bool drive = normalized.size() >= 2 && normalized.at(1) == u':' && normalized.at(0).unicode() < 0x80 &&
                       normalized.at(0).isLetter();
    if (normalized.startsWith(u'/') || drive)
        return fail(QStringLiteral("ZIP entry is absolute: %1").arg(name));
    const auto tooDeep = [&] {
        return fail(QStringLiteral("ZIP entry path is too deep or too long: %1")
                        .arg(name.size() > 120 ? name.left(120) + QStringLiteral("...") : name));
    };
    // The segments, empty ones dropped; one past the depth bound is enough to refuse.
    QVarLengthArray<QStringView, kMaxEntryDepth> segments;
    bool dropped = normalized.endsWith(u'/');
    for (qsizetype from = 0; from < normalized.size();) {
        qsizetype slash = find(normalized, u'/', from);
        if (slash < 0)
            slash = normalized.size();
        if (slash == from) {
            dropped = true;
        } else {
            if (segments.size() == kMaxEntryDepth)
                return tooDeep();
            segments.append(normalized.sliced(from, slash - from));
        }
        from = slash + 1;
    }
    if (segments.isEmpty())
        return fail(QStringLiteral("ZIP entry has an empty path."));
    QString joinedText;
    QStringView joined = normalized;
    if (dropped) {
        for (const QStringView s : segments) {
            if (!joinedText.isEmpty())
                joinedText += u'/';
            joinedText += s;
        }
        joined = joinedText;
    }
    if (std::any_of(segments.cbegin(), segments.cend(),
                    [](QStringView s) { return longerInUtf8(s, kMaxSegmentBytes); }) ||
        longerInUtf8(joined, kMaxEntryPathBytes))
        return tooDeep();
    for (const QStringView s : segments) {
        if (is(s, u"."sv) || is(s, u".."sv) || std::any_of(s.begin(), s.end(), isForbiddenCharacter) ||
            isReservedComponent(s))
            return fail(QStringLiteral("ZIP entry contains an unsafe path component: %1").arg(name));
    }
    if (relativePath)
        *relativePath = replaced.isNull() && joined.size() == name.size() ? name : joined.toString();
    return true;
}

bool PluginZipReader::parseInventory(const QByteArray& listing, ZipInventory* inventory, QString* error)
{
    ZipListingParser parser;
    if (parser.feed(listing) && parser.finish(inventory))
        return true;
    if (inventory)
        *inventory = {};
    if (error)
        *error = parser.error();
    return false;
}

bool ZipListingParser::refuse(const QString& text)
{
    m_refused = true;
    m_error = text;
    m_out = {};
    m_folded.clear();
    m_foldedCount = 0;
    return false;
}

bool ZipListingParser::feed(QByteArrayView bytes)
{
    if (m_refused)
        return false;
    m_size += bytes.size();
    if (m_head.size() < kHeadBytes)
        m_head.append(bytes.first(qMin(bytes.size(), kHeadBytes - m_head.size())));
    // Whole lines are read; the bytes after the last line feed wait for the next piece.
    const size_t lastFeed = std::string_view(bytes.data(), size_t(bytes.size())).rfind('\n');
    if (lastFeed == std::string_view::npos) {
        m_partial.append(bytes);
        return true;
    }
    const QByteArrayView lines = bytes.first(qsizetype(lastFeed) + 1);
    bool ok = false;
    if (m_partial.isEmpty()) {
        ok = takeLines(lines);
    } else {
        m_partial.append(lines);
        ok = takeLines(m_partial);
        m_partial.clear();
    }
    if (ok)
        m_partial.append(bytes.sliced(qsizetype(lastFeed) + 1));
    return ok;
}

bool ZipListingParser::takeLines(QByteArrayView lines)
{
    while (!lines.isEmpty()) {
        const auto* feed = static_cast<const char*>(std::memchr(lines.data(), '\n', size_t(lines.size())));
        const qsizetype length = feed - lines.data() + 1; // the lines end with one
        if (!takeLine(lines.first(length)))
            return false;
        lines = lines.sliced(length);
    }
    return true;
}

// The listing is read as bytes, as the text decoding it as UTF-8 would read: the keys and the markers are ASCII, and
// a broken multi-byte sequence never takes in an ASCII byte, so they lie where they lie in the text; only values are
// decoded. The first line of the listing loses a byte order mark, as the start of a text does.
bool ZipListingParser::takeLine(QByteArrayView line)
{
    QByteArrayView text = line;
    if (text.endsWith('\n'))
        text.chop(1);
    if (text.endsWith('\r'))
        text.chop(1);
    if (!m_sawLine) {
        m_sawLine = true;
        if (text.startsWith("\xef\xbb\xbf")) {
            text = text.sliced(3);
            line = line.sliced(3);
        }
    }
    if (!m_started) {
        // Everything up to the first "----------" line is 7-Zip's banner and the archive's own block.
        m_started = text.startsWith("----------");
        return true;
    }
    if (text.isEmpty())
        return commit();
    const size_t eq = std::string_view(text.data(), size_t(text.size())).find(" = ");
    if (eq == std::string_view::npos)
        return true;
    return takeValue(std::string_view(text.data(), eq), line, qsizetype(eq) + 2);
}

namespace {

// A value as decoded in the whole listing's text. Decoded from the space before it, so that a byte order mark at its
// start stays as it does inside a text, and with the line's end, so that a broken sequence at its end decodes as it
// does before a line feed; both are taken off again.
QString decodedValue(QByteArrayView line, qsizetype space)
{
    // Only a value starting as a byte order mark would decode otherwise without the space.
    const bool mark = line.size() > space + 1 && uchar(line[space + 1]) == 0xef;
    QString text = QString::fromUtf8(line.sliced(mark ? space : space + 1));
    if (mark)
        text.remove(0, 1);
    if (text.endsWith(u'\n'))
        text.chop(1);
    if (text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

} // namespace

bool ZipListingParser::takeValue(std::string_view key, QByteArrayView line, qsizetype space)
{
    // The keys looked at, by their length first: most lines of the listing are none of them.
    switch (key.size()) {
    case 3: // CRC
    case 6: // Folder, Method
    case 9: // Encrypted
    case 10: // Attributes
        break;
    case 4: // Path, Link, Size
        if (key == "Path"sv) {
            if (!commit())
                return false;
            m_pending.path = decodedValue(line, space);
            return true;
        }
        break;
    case 7: // SymLink, Host OS
    case 8: // HardLink
        break;
    default:
        return true;
    }
    if (key == "Link"sv || key == "SymLink"sv || key == "HardLink"sv)
        return refuse(QStringLiteral("ZIP link entries (symlinks or reparse points) are not supported."));
    if (key != "Size"sv && key != "Attributes"sv && key != "CRC"sv && key != "Folder"sv && key != "Encrypted"sv &&
        key != "Method"sv && key != "Host OS"sv)
        return true;
    // These values are ASCII as 7-Zip prints them: read as bytes, else decoded.
    QByteArrayView bytes = line.sliced(space + 1);
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
        return takeValueText(key, std::string_view(bytes.data(), size_t(bytes.size())));
    const QString decoded = decodedValue(line, space);
    return takeValueText(key, std::u16string_view(QStringView(decoded).utf16(), size_t(decoded.size())));
}

template <class Char>
bool ZipListingParser::takeValueText(std::string_view key, std::basic_string_view<Char> value)
{
    if (key == "Size"sv) {
        bool ok = false;
        const quint64 n = decimalIn(value, &ok);
        m_pending.sizeValid = ok;
        m_pending.size = ok ? n : 0;
    } else if (key == "Attributes"sv) {
        const char16_t type = posixTypeIn(value);
        if (holds(value, u'L') || type == u'l')
            return refuse(QStringLiteral("ZIP link entries (symlinks or reparse points) are not supported."));
        if (type == u'p' || type == u's' || type == u'c' || type == u'b')
            return refuse(QStringLiteral("ZIP special file entries (FIFOs, sockets or devices) are not supported."));
        if (holds(value, u'D') || type == u'd')
            m_pending.folder = true;
    } else if (key == "CRC"sv) {
        m_pending.crc = crcIn(value);
    } else if (key == "Folder"sv) {
        if (isWord(trimmedText(value), "+"))
            m_pending.folder = true;
    } else if (key == "Encrypted"sv) {
        if (isWord(value, "+"))
            return refuse(QStringLiteral("Encrypted ZIP entries are not supported."));
    } else if (mentionsLinkIn(value)) { // "Method" or "Host OS"
        return refuse(QStringLiteral("ZIP link entries are not supported."));
    }
    return true;
}

bool ZipListingParser::commit()
{
    if (m_pending.path.isEmpty())
        return true;
    QString relative;
    QString refusal;
    if (!PluginZipReader::validateEntryName(m_pending.path, &relative, &refusal))
        return refuse(refusal);
    if (!insertDestination(relative, m_out.entries.size()))
        return refuse(QStringLiteral("Duplicate ZIP destination: %1").arg(relative));
    if (m_out.entries.size() >= PluginZipReader::kMaxEntries)
        return refuse(QStringLiteral("ZIP archive contains too many entries."));
    ZipEntry e;
    e.isDirectory = m_pending.folder || m_pending.path.endsWith(u'/');
    e.archivePath = std::move(m_pending.path);
    e.relativePath = std::move(relative);
    e.size = m_pending.sizeValid ? m_pending.size : 0;
    e.crc = m_pending.crc;
    m_pending = Pending();
    if (!e.isDirectory) {
        if (e.size > PluginZipReader::kMaxEntryBytes)
            return refuse(QStringLiteral("ZIP entry exceeds maximum allowed size: %1").arg(e.relativePath));
        m_total += e.size;
        if (m_total > PluginZipReader::kMaxTotalBytes)
            return refuse(QStringLiteral("ZIP archive exceeds maximum allowed total size."));
    }
    // What the rules over the whole inventory need, gathered as the entries come, so that the listing's end has none
    // of them to look at again.
    const qsizetype slash = find(e.relativePath, u'/');
    const QStringView first = QStringView(e.relativePath).left(slash < 0 ? e.relativePath.size() : slash);
    if (m_out.entries.isEmpty())
        m_firstSegment = first.toString();
    else if (m_oneFirstSegment && first != m_firstSegment)
        m_oneFirstSegment = false;
    m_topLevelFile = m_topLevelFile || (slash < 0 && !e.isDirectory);
    if (!e.isDirectory && isManifestName(e.relativePath)) {
        if (m_manifest < 0)
            m_manifest = m_out.entries.size();
        else
            m_secondManifest = true;
    }
    m_out.entries.append(std::move(e));
    return true;
}

namespace {

// The hash of the path's case-folded key (caseFoldedKey), taken without making it where the path is ASCII.
size_t foldedHash(const QString& path)
{
    size_t h = 0xcbf29ce484222325ull;
    const auto add = [&h](char16_t c) {
        h ^= c;
        h *= 0x100000001b3ull;
    };
    if (isAscii(path)) {
        for (const QChar c : path)
            add(char16_t(asciiLower(c.unicode())));
    } else {
        for (const QChar c : path.toCaseFolded())
            add(c.unicode());
    }
    return h ^ (h >> 29);
}

bool sameFolded(const QString& a, const QString& b)
{
    if (a.size() == b.size() && isAscii(a) && isAscii(b))
        return std::equal(a.cbegin(), a.cend(), b.cbegin(), [](QChar x, QChar y) {
            return asciiLower(x.unicode()) == asciiLower(y.unicode());
        });
    return caseFoldedKey(a) == caseFoldedKey(b);
}

} // namespace

bool ZipListingParser::insertDestination(const QString& relative, qsizetype index)
{
    if ((m_foldedCount + 1) * 2 > qsizetype(m_folded.size())) {
        std::vector<std::pair<size_t, qsizetype>> grown(qMax<size_t>(64, m_folded.size() * 2), {0, -1});
        for (const auto& slot : m_folded) {
            if (slot.second < 0)
                continue;
            size_t at = slot.first & (grown.size() - 1);
            while (grown[at].second >= 0)
                at = (at + 1) & (grown.size() - 1);
            grown[at] = slot;
        }
        m_folded = std::move(grown);
    }
    const size_t hash = foldedHash(relative);
    size_t at = hash & (m_folded.size() - 1);
    for (; m_folded[at].second >= 0; at = (at + 1) & (m_folded.size() - 1)) {
        if (m_folded[at].first == hash && sameFolded(m_out.entries.at(m_folded[at].second).relativePath, relative))
            return false;
    }
    m_folded[at] = {hash, index};
    ++m_foldedCount;
    return true;
}

bool ZipListingParser::finish(ZipInventory* inventory)
{
    if (inventory)
        *inventory = {};
    if (m_refused)
        return false;
    // The last line, which no line feed ended.
    const QByteArray last = std::exchange(m_partial, {});
    if (!takeLine(last) || !commit())
        return false;
    if (m_out.entries.isEmpty())
        return refuse(QStringLiteral("ZIP archive contains no entries."));

    // The first manifest's size is looked at before a second manifest counts.
    if (m_manifest >= 0 && m_out.entries.at(m_manifest).size > quint64(PluginZipReader::kMaxManifestBytes))
        return refuse(QStringLiteral("Plugin manifest exceeds maximum allowed size (4 MiB)."));
    if (m_secondManifest)
        return refuse(QStringLiteral("ZIP archive contains multiple plugin manifests."));
    if (m_manifest < 0)
        return refuse(QStringLiteral("ZIP archive does not contain plugin.json."));
    m_out.manifestPath = m_out.entries.at(m_manifest).relativePath;
    const qsizetype rootEnd = find(m_out.manifestPath, u'/');
    if (rootEnd >= 0) {
        // A manifest in a folder: every entry shares its first segment, the folder's name, and no file lies beside
        // the folder.
        m_out.rootFolder = m_out.manifestPath.left(rootEnd);
        if (!m_oneFirstSegment || m_topLevelFile)
            return refuse(QStringLiteral("ZIP archive has an ambiguous package root."));
    }
    if (inventory)
        *inventory = std::move(m_out);
    m_out = {};
    return true;
}

QString PluginZipReader::listingErrorText(const QByteArray& listing, int exitCode)
{
    constexpr int kMaxLines = 4;
    constexpr int kMaxLineLength = 200;
    QStringList reasons;
    bool inErrors = false;
    // Only the archive's header is looked at: its block ends at the first "----------" line.
    for (const QByteArray& raw : listing.left(64 * 1024).split('\n')) {
        const QString line = QString::fromLocal8Bit(raw).trimmed();
        if (line.startsWith(QLatin1String("----------")))
            break;
        if (line == QLatin1String("ERRORS:")) {
            inErrors = true;
            continue;
        }
        if (!inErrors)
            continue;
        if (line.isEmpty() || line.contains(QLatin1String(" = ")) || reasons.size() == kMaxLines)
            break;
        reasons << line.left(kMaxLineLength);
    }
    if (!reasons.isEmpty())
        return reasons.join(QLatin1String("; "));
    return QStringLiteral("7-Zip ended with exit code %1").arg(exitCode);
}

} // namespace glim_plugin
