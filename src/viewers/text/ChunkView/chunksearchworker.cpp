#include "viewers/text/ChunkView/chunksearchworker.h"
#include "viewers/text/textlog.h"

#include "utilities/sharedreadfile.h"
#include "viewers/text/linedecoder.h"

#include <QDebug>
#include <QMutexLocker>
#include <QStringEncoder>

#include <immintrin.h>
#include <string.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kLinesPerCheck = 1024;
constexpr qint64 kBytesPerCheck = 0xFFFF;
constexpr qint64 kWindowBytes = qint64(256) << 10;

// The bytes are read into a private buffer of 256 KiB that stays in the processor's cache, refilled a window at a
// time: from the file itself when it still has the mapped size (copying out of the system's cache costs far less
// than touching every page of a large mapping for the first time), else from the mapping. A file cut short by
// another program ends the search instead of the process.
class ByteWindow {
public:
    ByteWindow(const uchar* data, quint64 size, const QString& path) : data_(data), size_(size)
    {
        if (!path.isEmpty() && file_.open(path) && quint64(file_.size()) != size)
            file_.close(); // another file by now: the mapping is what is shown
    }

    // The bytes [start, start + length) of the file; null when they could not be read.
    const char* bytes(quint64 start, qint64 length)
    {
        const quint64 end = begin_ + quint64(have_);
        if (window_ && start >= begin_ && start + quint64(length) <= end)
            return window_ + (start - begin_);
        const qint64 fill = qint64(std::min<quint64>(std::max(kWindowBytes, length), size_ - start));
        // Reading on from where the window ends keeps the bytes it shares with the next window. They go just before
        // a page boundary, so that what is read lands page-aligned: read(2) into an odd address copies several
        // times slower.
        const qint64 kept = window_ && start >= begin_ && start < end ? qint64(end - start) : 0;
        const qint64 head = (kept + kPage - 1) / kPage * kPage;
        const qint64 capacity = head + (fill - kept + kPage - 1) / kPage * kPage;
        char* block = block_.get();
        std::unique_ptr<char, Free> grown;
        if (capacity > capacity_) {
            grown.reset(static_cast<char*>(std::aligned_alloc(size_t(kPage), size_t(capacity))));
            if (!grown) {
                reset();
                return nullptr;
            }
            block = grown.get();
        }
        if (kept > 0)
            memmove(block + head - kept, window_ + (start - begin_), size_t(kept));
        if (grown) {
            block_ = std::move(grown);
            capacity_ = capacity;
        }
        window_ = block + head - kept;
        if (!(file_.isOpen() ? readFile(block + head, start + quint64(kept), fill - kept)
                             : glim_text::copyMapped(block + head, data_ + start + kept, fill - kept))) {
            reset();
            return nullptr;
        }
        begin_ = start;
        have_ = fill;
        return window_;
    }

private:
    bool readFile(char* out, quint64 start, qint64 length)
    {
        if (file_.pos() != qint64(start) && !file_.seek(qint64(start)))
            return false;
        for (qint64 got = 0; got < length;) {
            const qint64 n = file_.read(out + got, length - got);
            if (n <= 0)
                return false;
            got += n;
        }
        return true;
    }

    void reset()
    {
        window_ = nullptr;
        have_ = 0;
        begin_ = 0;
    }

    static constexpr qint64 kPage = 4096;
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    const uchar* data_;
    quint64 size_;
    ReadOnlyFile file_;
    quint64 begin_ = 0;
    std::unique_ptr<char, Free> block_; // page-aligned
    qint64 capacity_ = 0;
    const char* window_ = nullptr; // the bytes from begin_, inside block_
    qint64 have_ = 0;
};

// How often a byte turns up in text, roughly (English prose, logs, UTF-16 with its zero bytes): the needle is
// looked for by its two rarest bytes, so that few positions need a full compare.
int byteWeight(uchar c)
{
    static const int letters[26] = {82, 15, 28, 43, 127, 22, 20, 61, 70, 2,  8, 40, 24,
                                    67, 75, 19, 1,  60,  63, 91, 28, 10, 24, 2, 20, 1};
    if (c == 0)
        return 1000;
    if (c == ' ')
        return 900;
    if (c >= 'a' && c <= 'z')
        return 5 * letters[c - 'a'];
    if (c >= 'A' && c <= 'Z')
        return 10;
    if (c >= '0' && c <= '9')
        return 60;
    if (c == '\n' || c == '.' || c == ',')
        return 40;
    if (c == '-' || c == ':' || c == '/' || c == '_' || c == '=')
        return 60; // logs, paths and dates
    if (c == '\r' || c == '\t')
        return 20;
    if (c < 0x80)
        return 8;
    if (c < 0xC0)
        return 30; // continuation bytes of UTF-8
    return c <= 0xF4 ? 15 : 2;
}

// The byte run of a query, each byte either exact or matched regardless of ASCII case (an ASCII letter whose case
// bit is ignored: `(byte | 0x20) == lower`, which no other byte satisfies).
struct FoldedNeedle {
    QByteArray bytes; // letters lowered where case is ignored
    QByteArray fold;  // 0x20 where case is ignored, else 0
    // The two positions compared first, `near` < `far` unless the needle is one byte long.
    qint64 near = 0;
    qint64 far = 0;

    void pickRarePositions()
    {
        const qint64 m = bytes.size();
        const auto weight = [this](qint64 i) {
            const uchar c = uchar(bytes[i]);
            return fold[i] ? byteWeight(c) + byteWeight(uchar(c & ~0x20)) : byteWeight(c);
        };
        qint64 best = 0;
        for (qint64 i = 1; i < m; ++i)
            if (weight(i) < weight(best))
                best = i;
        // The second is another byte value where the needle has one: two equal bytes at a fixed distance also
        // match a text's own repeating patterns (the dashes of dates, for example).
        qint64 second = best == 0 ? std::min<qint64>(1, m - 1) : 0;
        const auto better = [&](qint64 i, qint64 than) {
            const bool iOther = bytes[i] != bytes[best];
            const bool thanOther = bytes[than] != bytes[best];
            return iOther != thanOther ? iOther : weight(i) < weight(than);
        };
        for (qint64 i = 0; i < m; ++i)
            if (i != best && better(i, second))
                second = i;
        near = std::min(best, second);
        far = std::max(best, second);
    }
};

inline bool matchesAt(const uchar* hay, const FoldedNeedle& n)
{
    const auto* b = reinterpret_cast<const uchar*>(n.bytes.constData());
    const auto* f = reinterpret_cast<const uchar*>(n.fold.constData());
    for (qsizetype j = 0; j < n.bytes.size(); ++j)
        if (uchar(hay[j] | f[j]) != b[j])
            return false;
    return true;
}

// Offset of the first occurrence in [hay, hay + length), or -1. Candidates are the positions where the needle's two
// rarest bytes match, 16 positions per step; only those are compared in full.
qint64 findSse2(const uchar* hay, qint64 length, const FoldedNeedle& n)
{
    const qint64 m = n.bytes.size();
    if (m == 0 || length < m)
        return -1;
    const __m128i near = _mm_set1_epi8(n.bytes[n.near]);
    const __m128i far = _mm_set1_epi8(n.bytes[n.far]);
    const __m128i foldNear = _mm_set1_epi8(n.fold[n.near]);
    const __m128i foldFar = _mm_set1_epi8(n.fold[n.far]);
    qint64 i = 0;
    for (; i + m - 1 + 16 <= length; i += 16) {
        const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + n.near)), foldNear);
        const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + n.far)), foldFar);
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, near), _mm_cmpeq_epi8(b, far))));
        while (mask) {
            const qint64 at = i + __builtin_ctz(mask);
            if (matchesAt(hay + at, n))
                return at;
            mask &= mask - 1;
        }
    }
    for (; i + m <= length; ++i)
        if (matchesAt(hay + i, n))
            return i;
    return -1;
}

// Compiled for AVX2 whatever the rest is built for (clang spells that differently).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi")
#endif
// As findSse2, 64 positions per step.
qint64 findAvx2(const uchar* hay, qint64 length, const FoldedNeedle& n)
{
    const qint64 m = n.bytes.size();
    if (m == 0 || length < m)
        return -1;
    const __m256i near = _mm256_set1_epi8(n.bytes[n.near]);
    const __m256i far = _mm256_set1_epi8(n.bytes[n.far]);
    const __m256i foldNear = _mm256_set1_epi8(n.fold[n.near]);
    const __m256i foldFar = _mm256_set1_epi8(n.fold[n.far]);
    const auto candidates = [&](const uchar* p) {
        const __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + n.near)), foldNear);
        const __m256i b = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + n.far)), foldFar);
        return quint64(
            quint32(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, near), _mm256_cmpeq_epi8(b, far)))));
    };
    qint64 i = 0;
    for (; i + m - 1 + 64 <= length; i += 64) {
        quint64 mask = candidates(hay + i) | candidates(hay + i + 32) << 32;
        while (mask) {
            const qint64 at = i + qint64(__builtin_ctzll(mask));
            if (matchesAt(hay + at, n))
                return at;
            mask &= mask - 1;
        }
    }
    const qint64 rest = findSse2(hay + i, length - i, n);
    return rest < 0 ? -1 : i + rest;
}
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool hasAvx2()
{
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
}

// Finds the lines that may hold a hit from their bytes alone. Case-sensitive queries in UTF-8, UTF-16 and UTF-32 are
// looked for as their encoded bytes (a decoded hit is always such a byte run, unless the query contains U+FFFD or
// U+FEFF, which decoding may produce or drop). Case-insensitive ASCII queries in UTF-8 are looked for with the case
// of their letters ignored; the only other characters that fold to ASCII letters, U+017F (s) and U+212A (k), send a
// piece that contains them to the exact per-line search.
class SearchPrefilter {
public:
    SearchPrefilter(const QString& charset, const QString& query, bool caseSensitive)
    {
        if (query.contains(QChar(0xFFFD)) || query.contains(QChar(0xFEFF)))
            return;
        if (caseSensitive) {
            static const char* const names[] = {"UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE"};
            for (const char* name : names) {
                if (charset == QLatin1String(name)) {
                    QStringEncoder encoder(name);
                    needle_.bytes = encoder.encode(query);
                    needle_.fold = QByteArray(needle_.bytes.size(), '\0');
                    active_ = encoder.isValid() && !encoder.hasError() && !needle_.bytes.isEmpty();
                    if (active_)
                        needle_.pickRarePositions();
                    return;
                }
            }
            return;
        }
        if (charset != QLatin1String("UTF-8"))
            return;
        for (QChar ch : query) {
            if (ch.unicode() >= 0x80)
                return;
            const char lower = char(ch.toLower().unicode());
            const bool letter = lower >= 'a' && lower <= 'z';
            needle_.bytes.append(lower);
            needle_.fold.append(letter ? char(0x20) : '\0');
            checkLongS_ = checkLongS_ || lower == 's';
            checkKelvin_ = checkKelvin_ || lower == 'k';
        }
        active_ = !needle_.bytes.isEmpty();
        if (active_)
            needle_.pickRarePositions();
    }

    bool isActive() const { return active_; }

    // Whether the bytes hold characters that fold to the query's letters: such bytes are searched line by line.
    bool needsExactScan(const uchar* bytes, qint64 length) const
    {
        return (checkLongS_ && contains(bytes, length, 0xC5, "\xBF", 1)) ||
               (checkKelvin_ && contains(bytes, length, 0xE2, "\x84\xAA", 2));
    }

    // Offset of the next candidate in [bytes + from, bytes + length), counted from `bytes`, or -1.
    qint64 find(const uchar* bytes, qint64 length, qint64 from) const
    {
        if (from >= length)
            return -1;
        const qint64 at =
            hasAvx2() ? findAvx2(bytes + from, length - from, needle_) : findSse2(bytes + from, length - from, needle_);
        return at < 0 ? -1 : from + at;
    }

private:
    // Whether the lead byte followed by the rest occurs.
    static bool contains(const uchar* bytes, qint64 length, uchar lead, const char* rest, int restLength)
    {
        const uchar* p = bytes;
        const uchar* const end = bytes + length;
        while (p < end) {
            p = static_cast<const uchar*>(memchr(p, lead, size_t(end - p)));
            if (!p)
                return false;
            if (end - p > restLength && memcmp(p + 1, rest, size_t(restLength)) == 0)
                return true;
            ++p;
        }
        return false;
    }

    FoldedNeedle needle_;
    bool active_ = false;
    bool checkLongS_ = false;
    bool checkKelvin_ = false;
};

} // namespace

ChunkSearchWorker::ChunkSearchWorker(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<const uchar*>("const uchar*"); // the mapping's address travels with a queued request
    qRegisterMetaType<LineBreaker>("LineBreaker");
    qRegisterMetaType<ChunkTextMatch>("ChunkTextMatch");
    qRegisterMetaType<QList<ChunkTextMatch>>("QVector<ChunkTextMatch>");
    qRegisterMetaType<QList<ChunkTextMatch>>();
}

ChunkSearchWorker::~ChunkSearchWorker()
{
    cancelAndWait();
}

void ChunkSearchWorker::setCurrentSeq(quint64 seq)
{
    QMutexLocker lock(&m_mutex);
    m_currentSeq = seq;
}

void ChunkSearchWorker::cancelAndWait()
{
    QMutexLocker lock(&m_mutex);
    ++m_currentSeq;
    while (m_busy)
        m_idle.wait(&m_mutex);
}

bool ChunkSearchWorker::tryBegin(quint64 seq)
{
    QMutexLocker lock(&m_mutex);
    if (seq != m_currentSeq)
        return false;
    m_busy = true;
    return true;
}

bool ChunkSearchWorker::isCurrent(quint64 seq)
{
    QMutexLocker lock(&m_mutex);
    return seq == m_currentSeq;
}

void ChunkSearchWorker::markIdle()
{
    QMutexLocker lock(&m_mutex);
    m_busy = false;
    m_idle.wakeAll();
}

void ChunkSearchWorker::performSearch(const uchar* data, qulonglong size, QString path, LineBreaker breaker,
                                      QString charset, uint line_max, QString query, bool case_sensitive,
                                      qulonglong seq)
{
    if (!tryBegin(seq))
        return;
    struct Idle {
        ChunkSearchWorker* worker;
        ~Idle() { worker->markIdle(); }
    } idle{this};

    QList<ChunkTextMatch> matches;
    if (!data || size == 0 || breaker.isEmpty() || query.isEmpty()) {
        emit searchFinished(seq, matches);
        return;
    }

    matches.reserve(256);
    glim_text::LineDecoder decoder(charset);
    ByteWindow window(data, size, path);
    const Qt::CaseSensitivity cs = case_sensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const qsizetype step = std::max<qsizetype>(1, query.size());
    const qint64 readBound = glim_text::byteBoundForChars(line_max);
    const qsizetype lines = breaker.size();
    SearchPrefilter prefilter(charset, query, case_sensitive);

    // The entries of the current piece, decoded from the compact index once: its lines and the start of the next.
    std::vector<quint64> pieceEntries;
    qsizetype pieceFirst = 0;
    const auto entry = [&](qsizetype i) {
        const qsizetype k = i - pieceFirst;
        return k >= 0 && k < qsizetype(pieceEntries.size()) ? pieceEntries[size_t(k)] : breaker[i];
    };
    const auto lineStart = [&](qsizetype i) { return std::min<quint64>(entry(i), size); };
    const auto lineEnd = [&](qsizetype i) { return i + 1 < lines ? std::min<quint64>(entry(i + 1), size) : size; };
    bool readFailed = false;

    // Searches one line exactly: decoded to the cap, every hit from left to right, none overlapping.
    const auto searchLine = [&](qsizetype i) {
        const quint64 start = lineStart(i);
        const quint64 end = lineEnd(i);
        if (end <= start)
            return;
        const qint64 readLength = std::min(qint64(end - start), readBound);
        const char* bytes = window.bytes(start, readLength);
        if (!bytes) {
            readFailed = true;
            return;
        }
        const QStringView text = glim_text::chopLineBreaks(decoder.decode(bytes, readLength, line_max));
        qsizetype position = 0;
        while (position < text.size()) {
            const qsizetype found = text.indexOf(query, position, cs);
            if (found < 0)
                break;
            matches.append({qint64(i), int(found), int(query.size())});
            if (matches.size() >= kMaxMatches)
                break;
            position = found + step;
        }
    };

    // Lines are taken in pieces of about 64 KiB; the sequence is checked before each piece and every 1024 lines.
    qsizetype linesSinceCheck = 0;
    for (qsizetype first = 0; first < lines && !readFailed && matches.size() < kMaxMatches;) {
        if (!isCurrent(seq))
            return;
        // The piece holds the lines that start within 64 KiB of its first line, at least one.
        pieceEntries.clear();
        pieceFirst = first;
        qsizetype last = lines;
        for (qsizetype at = first; at < lines && last == lines;) {
            const qsizetype n = std::min<qsizetype>(128, lines - at);
            const size_t old = pieceEntries.size();
            pieceEntries.resize(old + size_t(n));
            breaker.read(at, n, pieceEntries.data() + old);
            const quint64 limit = pieceEntries.front() + quint64(kBytesPerCheck);
            for (size_t k = std::max<size_t>(old, 1); k < pieceEntries.size(); ++k) {
                if (pieceEntries[k] > limit) {
                    last = first + qsizetype(k);
                    break;
                }
            }
            at += n;
        }
        if (pieceEntries.front() > size)
            break;
        const quint64 pieceStart = lineStart(first);
        const quint64 pieceEnd = lineEnd(last - 1);

        if (prefilter.isActive()) {
            // Only lines whose bytes contain the query can hold a hit; the rest are never decoded. The last line may
            // run far beyond the piece: only its capped part can hold a hit.
            const quint64 scanEnd = std::min<quint64>(pieceEnd, lineStart(last - 1) + quint64(readBound));
            const qint64 scanLength = qint64(scanEnd - pieceStart);
            const auto pieceBytes = [&] {
                return reinterpret_cast<const uchar*>(window.bytes(pieceStart, scanLength));
            };
            const uchar* bytes = pieceBytes();
            if (!bytes) {
                readFailed = true;
                break;
            }
            if (prefilter.needsExactScan(bytes, scanLength)) {
                for (qsizetype i = first; i < last && !readFailed && matches.size() < kMaxMatches; ++i)
                    searchLine(i);
                first = last;
                continue;
            }
            for (qint64 from = 0; !readFailed && matches.size() < kMaxMatches;) {
                const qint64 found = prefilter.find(bytes, scanLength, from);
                if (found < 0)
                    break;
                const quint64 offset = pieceStart + quint64(found);
                const qsizetype i =
                    first - 1 +
                    qsizetype(std::upper_bound(pieceEntries.cbegin(), pieceEntries.cbegin() + (last - first), offset) -
                              pieceEntries.cbegin());
                const qsizetype line = std::max(i, first);
                if (++linesSinceCheck >= kLinesPerCheck) {
                    linesSinceCheck = 0;
                    if (!isCurrent(seq))
                        return;
                }
                searchLine(line);
                if (line + 1 >= last || readFailed)
                    break;
                from = qint64(lineStart(line + 1) - pieceStart);
                bytes = pieceBytes(); // still in the window: the piece's lines lie within its scanned bytes
                if (!bytes) {
                    readFailed = true;
                    break;
                }
            }
        } else {
            for (qsizetype i = first; i < last && !readFailed && matches.size() < kMaxMatches; ++i) {
                if (++linesSinceCheck >= kLinesPerCheck) {
                    linesSinceCheck = 0;
                    if (!isCurrent(seq))
                        return;
                }
                searchLine(i);
            }
        }
        first = last;
    }
    if (readFailed)
        qCWarning(lcText) << "ERROR" << __LINE__ << "src/viewers/text/ChunkView/chunksearchworker" << Q_FUNC_INFO
                          << "the file was cut short during the search";

    if (isCurrent(seq))
        emit searchFinished(seq, matches);
}
