#include "textbenchinputs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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
    QFile out8(path8);
    QFile out16(path16);
    if (!out8.open(QIODevice::WriteOnly) || !out16.open(QIODevice::WriteOnly))
        return false;
    QString wide = QString::fromUtf8(text);
    QByteArray utf16(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2); // little-endian machine
    out16.write("\xFF\xFE", 2);
    for (qint64 written = 0; written < kGiB; written += text.size())
        out8.write(text.constData(), std::min<qint64>(text.size(), kGiB - written));
    for (qint64 written = 2; written < kGiB; written += utf16.size())
        out16.write(utf16.constData(), std::min<qint64>(utf16.size(), (kGiB - written) & ~qint64(1)));
    return out8.error() == QFile::NoError && out16.error() == QFile::NoError;
}

} // namespace textbench
