#include "textbenchinputs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace textbench {

namespace {

constexpr int kLineBytes = 60;

// A log-like line of exactly 60 bytes (59 characters and LF) numbered n.
void formatLine(char* out, qint64 n)
{
    char line[kLineBytes + 8];
    std::snprintf(line, sizeof line, "2026-12-17 08:%02lld:%02lld.%03lld INFO [w%02lld] request %010lld done",
                  (n / 60000) % 60, (n / 1000) % 60, n % 1000, n % 16, n);
    const size_t len = std::strlen(line);
    std::memset(line + len, ' ', sizeof line - len);
    std::memcpy(out, line, kLineBytes - 1);
    out[kLineBytes - 1] = '\n';
}

// The licence texts and every package's copyright file, in name order, with CR bytes dropped (wc -l counts LFs
// only, the index also ends lines at a lone CR).
QByteArray realText()
{
    QByteArray text;
    QStringList files;
    for (const QFileInfo& f : QDir(QStringLiteral("/usr/share/common-licenses")).entryInfoList(QDir::Files, QDir::Name))
        files << f.filePath();
    for (const QFileInfo& d :
         QDir(QStringLiteral("/usr/share/doc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        files << d.filePath() + QStringLiteral("/copyright");
    for (const QString& path : files) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            text += f.readAll();
    }
    text.replace('\r', QByteArray());
    const qsizetype middle = text.indexOf('\n', text.size() / 2) + 1;
    text.insert(middle, QByteArray("The ") + kRealNeedle + " is found here.\n");
    // Valid UTF-8 only, so that the UTF-16 copy says the same thing.
    return QString::fromUtf8(text).toUtf8();
}

// Words of at least 8 ASCII letters and the number of lines of the text that hold each, ignoring case.
QHash<QByteArray, int> wordLines(const QByteArray& text)
{
    QHash<QByteArray, int> lines;
    for (const QByteArray& line : text.split('\n')) {
        QSet<QByteArray> seen;
        QByteArray word;
        for (qsizetype i = 0; i <= line.size(); ++i) {
            const char c = i < line.size() ? line[i] : ' ';
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                word += char(c | 0x20);
                continue;
            }
            if (word.size() >= 8 && !seen.contains(word)) {
                seen.insert(word);
                ++lines[word];
            }
            word.clear();
        }
    }
    return lines;
}

// Writes `bytes` (a multiple of 4 KiB) of `text` repeated (its first `head` bytes only once, as a byte-order mark),
// 4 KiB at a time and in no order, as a long-cached file ends up: the system keeps it in 4 KiB pages spread over its
// memory, which cost more to map and to read than the large blocks it keeps a file in that was written in large
// pieces, and more than pages that happen to lie in a row.
bool writeInSmallPieces(const QString& path, const QByteArray& text, qsizetype head, qint64 bytes = kGiB)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    constexpr qint64 kPiece = 4096;
    const qint64 period = text.size() - head;
    std::vector<qint64> pieces(size_t(bytes / kPiece));
    for (size_t i = 0; i < pieces.size(); ++i)
        pieces[i] = qint64(i) * kPiece;
    std::shuffle(pieces.begin(), pieces.end(), std::mt19937_64(4096));
    std::vector<char> piece(static_cast<size_t>(kPiece));
    bool ok = period > 0;
    for (size_t i = 0; ok && i < pieces.size(); ++i) {
        const qint64 offset = pieces[i];
        for (qint64 filled = 0; filled < kPiece;) {
            const qint64 at = offset + filled < head ? offset + filled : head + (offset + filled - head) % period;
            const qint64 n = std::min<qint64>(kPiece - filled, at < head ? head - at : text.size() - at);
            std::memcpy(piece.data() + filled, text.constData() + at, size_t(n));
            filled += n;
        }
        ok = ::pwrite(fd, piece.data(), size_t(kPiece), off_t(offset)) == kPiece;
    }
    return ::close(fd) == 0 && ok;
}

} // namespace

bool generateLog(const QString& path, bool utf16)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const int unit = utf16 ? 2 : 1;
    const int lineChars = utf16 ? kLineBytes / 2 : kLineBytes; // 60 bytes a line either way
    std::vector<char> chunk(size_t(4) << 20);
    qint64 written = 0;
    qint64 n = 0;
    if (utf16) {
        const char bom[2] = {char(0xFF), char(0xFE)};
        written += ::write(fd, bom, 2);
    }
    char text[kLineBytes];
    while (written < kGiB) {
        size_t used = 0;
        while (used + size_t(kLineBytes) <= chunk.size()) {
            formatLine(text, n++);
            if (utf16) {
                for (int i = 0; i < lineChars - 1; ++i) {
                    chunk[used + size_t(i * unit)] = text[i];
                    chunk[used + size_t(i * unit) + 1] = 0;
                }
                chunk[used + size_t((lineChars - 1) * unit)] = '\n';
                chunk[used + size_t((lineChars - 1) * unit) + 1] = 0;
            } else {
                std::memcpy(chunk.data() + used, text, kLineBytes);
                if (n % 200000 == 0) // a rare hit for the search, about every 12 MB
                    std::memcpy(chunk.data() + used + 20, kNeedle, std::strlen(kNeedle));
            }
            used += kLineBytes;
        }
        const qint64 take = std::min<qint64>(qint64(used), kGiB - written);
        if (::write(fd, chunk.data(), size_t(take)) != take) {
            ::close(fd);
            return false;
        }
        written += take;
    }
    ::close(fd);
    return true;
}

void warmCache(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    std::vector<char> buf(size_t(8) << 20);
    while (fd >= 0 && ::read(fd, buf.data(), buf.size()) > 0) {
    }
    if (fd >= 0)
        ::close(fd);
}

bool generateReal(const QString& path8, const QString& path16, QByteArray& rareWord, QByteArray& commonWord, bool write)
{
    const QByteArray text = realText();
    if (text.size() < 100000)
        return false;
    const qint64 copies = (kGiB + text.size() - 1) / text.size();
    // The rare word: in one line of the text, so in about one line per copy. The common one: in the most lines a
    // search can report in full (10000 hits) over all copies, with its first letter among the most frequent.
    const QHash<QByteArray, int> lines = wordLines(text);
    QList<std::pair<int, QByteArray>> common;
    for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
        if (it.value() == 1 && (rareWord.isEmpty() || it.key() < rareWord) && it.key().size() <= 12)
            rareWord = it.key();
        if (qint64(it.value()) * copies <= 8000 && QByteArray("etaoinsr").contains(it.key()[0]))
            common.append({it.value(), it.key()});
    }
    std::sort(common.begin(), common.end(), [](const auto& a, const auto& b) { return a > b; });
    // The word also occurs inside longer words: count it the way the search and grep do, as a substring.
    const QByteArray lower = text.toLower();
    for (const auto& [count, word] : std::as_const(common)) {
        if (lower.count(word) * copies <= 9000) {
            commonWord = word;
            break;
        }
    }
    // Mixed case, as a user types it.
    if (!rareWord.isEmpty())
        rareWord[0] = char(rareWord[0] & ~0x20);
    if (!commonWord.isEmpty())
        commonWord[1] = char(commonWord[1] & ~0x20);

    if (!write)
        return !rareWord.isEmpty() && !commonWord.isEmpty();
    const QString wide = QString::fromUtf8(text);
    const QByteArray utf16 = QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(wide.utf16()),
                                                                    wide.size() * 2); // little-endian machine
    return writeInSmallPieces(path8, text, 0) && writeInSmallPieces(path16, utf16, 2);
}

bool writeRealText(const QString& path, qint64 bytes)
{
    const QByteArray text = realText();
    return text.size() >= 100000 && bytes > 0 && bytes % 4096 == 0 && writeInSmallPieces(path, text, 0, bytes);
}

double smallPageShare(const QString& path)
{
    constexpr qint64 kChecked = qint64(64) << 20;
    constexpr qint64 kPage = 4096;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return -1;
    const qint64 length = std::min(kChecked, qint64(::lseek(fd, 0, SEEK_END)) / kPage * kPage);
    void* view = length > 0 ? ::mmap(nullptr, size_t(length), PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (view == MAP_FAILED)
        return -1;
    const auto* bytes = static_cast<const volatile uchar*>(view);
    for (qint64 at = 0; at < length; at += kPage)
        (void)bytes[at];
    // Each page's frame from the process's page map, then the frame's flags: neither head nor tail of a compound
    // page is a block of 4 KiB. Both files need the administrator's rights.
    const int map = ::open("/proc/self/pagemap", O_RDONLY);
    const int flags = ::open("/proc/kpageflags", O_RDONLY);
    qint64 pages = 0;
    qint64 small = 0;
    for (qint64 at = 0; map >= 0 && flags >= 0 && at < length; at += kPage) {
        quint64 entry = 0;
        quint64 bits = 0;
        const off_t slot = off_t((quintptr(view) + quintptr(at)) / kPage * 8);
        if (::pread(map, &entry, 8, slot) != 8 || !(entry >> 63))
            continue;
        const quint64 frame = entry & ((quint64(1) << 55) - 1);
        if (frame == 0 || ::pread(flags, &bits, 8, off_t(frame * 8)) != 8)
            continue;
        ++pages;
        small += (bits >> 15 & 3) == 0; // KPF_COMPOUND_HEAD, KPF_COMPOUND_TAIL
    }
    if (map >= 0)
        ::close(map);
    if (flags >= 0)
        ::close(flags);
    ::munmap(view, size_t(length));
    return pages > 0 ? 100.0 * double(small) / double(pages) : -1;
}

} // namespace textbench
