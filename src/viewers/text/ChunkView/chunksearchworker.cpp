#include "viewers/text/ChunkView/chunksearchworker.h"
#include "viewers/text/textlog.h"

#include "platform/core/mappedguard.h"
#include "viewers/text/fileblocks.h"
#include "viewers/text/linedecoder.h"
#include "viewers/text/linescanner.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QStringEncoder>

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

constexpr int kLinesPerCheck = 1024;
constexpr qint64 kBytesPerCheck = 0xFFFF;

// The bytes of the file for the search, a window at a time: the open file's blocks (FileBlocks: mapped views read in
// place, or reads into a buffer that stays in the processor's cache), else copies out of the mapping the search was
// given. The search's own views are unmapped as it moves on, so a search of a large
// file does not count the file's pages in the process's memory. Mapped bytes are only read under the mapped-read
// guard: a file cut short by another program ends the search instead of the process.
class ByteWindow {
public:
    ByteWindow(const uchar* data, quint64 size, const ReadOnlyFile* file) : data_(data), size_(size)
    {
        if (file)
            blocks_ = std::make_unique<glim_text::FileBlocks>(*file);
        if (blocks_ && !blocks_->isOpen())
            blocks_.reset(); // no second handle: the mapping alone
    }

    // The bytes [start, start + length) of the file; null when they could not be read. While mapped() they lie in a
    // mapping: read them under the guard.
    const uchar* bytes(quint64 start, qint64 length)
    {
        if (window_ && start >= begin_ && start + quint64(length) <= begin_ + quint64(have_))
            return window_ + (start - begin_);
        window_ = nullptr;
        // A block reaches well past what is asked for, so that the next windows lie inside it; a mapped one is
        // aligned as the file's own blocks are.
        quint64 from = start;
        if (blocks_ && blocks_->mapsBlocks())
            from -= start % quint64(glim_text::FileBlocks::kMappedView);
        const qint64 span =
            qint64(std::min<quint64>(std::max(blockLimit(), qint64(start - from) + length), size_ - from));
        if (blocks_) {
            window_ = blocks_->mapBlock(qint64(from), span);
        } else {
            if (span > qint64(copy_.size()))
                copy_.resize(span);
            if (glim_text::copyMapped(copy_.data(), data_ + start, span))
                window_ = reinterpret_cast<const uchar*>(copy_.constData());
        }
        begin_ = from;
        have_ = window_ ? span : 0;
        return window_ ? window_ + (start - from) : nullptr;
    }
    bool mapped() const { return blocks_ && blocks_->mapped(); }

private:
    qint64 blockLimit() const { return blocks_ ? blocks_->viewLimit() : glim_text::FileBlocks::kReadView; }

    const uchar* data_;
    quint64 size_;
    std::unique_ptr<glim_text::FileBlocks> blocks_;
    QByteArray copy_;
    const uchar* window_ = nullptr; // the bytes from begin_
    quint64 begin_ = 0;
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
    // Characters that fold to the needle's letters without being ASCII: U+017F (C5 BF, to "s") and U+212A (E2 84 AA,
    // to "k"). Where one starts, the line is a candidate too.
    bool longS = false;
    bool kelvin = false;

    // Bytes past a position that the checks at it read.
    qint64 reach() const { return std::max<qint64>(bytes.size() - 1, kelvin ? 2 : longS ? 1 : 0); }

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

// Whether a character that folds to one of the needle's letters starts at `p`, with `left` bytes from it on.
inline bool foldsAt(const uchar* p, qint64 left, const FoldedNeedle& n)
{
    return (n.longS && left >= 2 && p[0] == 0xC5 && p[1] == 0xBF) ||
           (n.kelvin && left >= 3 && p[0] == 0xE2 && p[1] == 0x84 && p[2] == 0xAA);
}

inline bool matchesAt(const uchar* hay, const FoldedNeedle& n)
{
    const auto* b = reinterpret_cast<const uchar*>(n.bytes.constData());
    const auto* f = reinterpret_cast<const uchar*>(n.fold.constData());
    for (qsizetype j = 0; j < n.bytes.size(); ++j)
        if (uchar(hay[j] | f[j]) != b[j])
            return false;
    return true;
}

// A position the vector steps marked: the needle's start when its bytes are there; else, where the byte ends a
// character that folds to one of its letters (BF of C5 BF, AA of E2 84 AA), that character's start when it lies in
// [hay, hay + length); else -1. A character's start is never past the first of the two that its last byte marks.
inline qint64 candidateAt(const uchar* hay, qint64 length, qint64 at, const FoldedNeedle& n)
{
    if (at + n.bytes.size() <= length && matchesAt(hay + at, n))
        return at;
    for (qint64 start = at - 2; start < at; ++start)
        if (start >= 0 && foldsAt(hay + start, length - start, n))
            return start;
    return -1;
}

// Offset of the first occurrence in [hay, hay + length), or of the first character that folds to one of its
// letters, or -1. Candidates are the positions where the needle's two rarest bytes match, or where the last byte of
// such a character is (BF, AA: rare in text), 16 positions per step; only those are compared in full.
// `Folds`: n.longS || n.kelvin, a constant of the loop.
template <bool Folds> qint64 findSse2(const uchar* hay, qint64 length, const FoldedNeedle& n)
{
    const qint64 m = n.bytes.size();
    if (m == 0 || length <= 0)
        return -1; // no shorter one: a folding character may start in fewer than m bytes
    const __m128i near = _mm_set1_epi8(n.bytes[n.near]);
    const __m128i far = _mm_set1_epi8(n.bytes[n.far]);
    const __m128i foldNear = _mm_set1_epi8(n.fold[n.near]);
    const __m128i foldFar = _mm_set1_epi8(n.fold[n.far]);
    const __m128i longS = _mm_set1_epi8(char(n.longS ? 0xBF : 0xAA)); // one of them, twice where only one is looked for
    const __m128i kelvin = _mm_set1_epi8(char(n.kelvin ? 0xAA : 0xBF));
    const qint64 reach = n.reach();
    qint64 i = 0;
    for (; i + reach + 16 <= length; i += 16) {
        const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + n.near)), foldNear);
        const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + n.far)), foldFar);
        __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(a, near), _mm_cmpeq_epi8(b, far));
        if constexpr (Folds) {
            const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
            hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(raw, longS), _mm_cmpeq_epi8(raw, kelvin)));
        }
        for (unsigned mask = unsigned(_mm_movemask_epi8(hits)); mask; mask &= mask - 1) {
            const qint64 at = i + __builtin_ctz(mask);
            if (const qint64 found = candidateAt(hay, length, at, n); found >= 0)
                return found;
        }
    }
    // A character whose last byte the steps did not reach may start up to two bytes before the tail.
    for (i = Folds ? std::max<qint64>(0, i - 2) : i; i < length; ++i)
        if ((i + m <= length && matchesAt(hay + i, n)) || foldsAt(hay + i, length - i, n))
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
// One step's pieces, inlined into findAvx2 (free functions: a lambda does not take the target above).
inline __m256i load32(const uchar* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Positions where both bytes match, each with its case bit set where case is ignored.
inline quint32 bothMatch(__m256i atNear, __m256i atFar, __m256i near, __m256i far, __m256i foldNear, __m256i foldFar)
{
    return quint32(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(atNear, foldNear), near),
                                                         _mm256_cmpeq_epi8(_mm256_or_si256(atFar, foldFar), far))));
}

inline quint32 equalsEither(__m256i raw, __m256i x, __m256i y)
{
    return quint32(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(raw, x), _mm256_cmpeq_epi8(raw, y))));
}

// As findSse2, 64 positions per step.
template <bool Folds> qint64 findAvx2(const uchar* hay, qint64 length, const FoldedNeedle& n)
{
    const qint64 m = n.bytes.size();
    if (m == 0 || length <= 0)
        return -1; // no shorter one: a folding character may start in fewer than m bytes
    const __m256i near = _mm256_set1_epi8(n.bytes[n.near]);
    const __m256i far = _mm256_set1_epi8(n.bytes[n.far]);
    const __m256i foldNear = _mm256_set1_epi8(n.fold[n.near]);
    const __m256i foldFar = _mm256_set1_epi8(n.fold[n.far]);
    const __m256i longS =
        _mm256_set1_epi8(char(n.longS ? 0xBF : 0xAA)); // one of them, twice where only one is looked for
    const __m256i kelvin = _mm256_set1_epi8(char(n.kelvin ? 0xAA : 0xBF));
    const qint64 reach = n.reach();
    // BF and AA are above 0x7F: a step of ASCII alone, most of most text, holds neither. Whether one of the step's
    // bytes [i, i + 64) is above 0x7F is told by the loads at `near` of this step and the one before, which cover
    // [i - 64 + near, i + 64 + near), without loads of its own; for a needle whose `near` lies further in, each step
    // loads its own bytes.
    const bool nearTells = n.near <= 64;
    bool highBefore = true; // nothing before the first step was looked at
    qint64 i = 0;
    for (; i + reach + 64 <= length; i += 64) {
        const __m256i near0 = load32(hay + i + n.near);
        const __m256i near1 = load32(hay + i + n.near + 32);
        quint64 mask = bothMatch(near0, load32(hay + i + n.far), near, far, foldNear, foldFar) |
                       quint64(bothMatch(near1, load32(hay + i + n.far + 32), near, far, foldNear, foldFar)) << 32;
        if constexpr (Folds) {
            const bool high = _mm256_movemask_epi8(_mm256_or_si256(near0, near1)) != 0;
            if (high || highBefore || !nearTells) {
                const __m256i low = load32(hay + i);
                const __m256i upper = load32(hay + i + 32);
                if (_mm256_movemask_epi8(_mm256_or_si256(low, upper)) != 0)
                    mask |= equalsEither(low, longS, kelvin) | quint64(equalsEither(upper, longS, kelvin)) << 32;
            }
            highBefore = high;
        }
        for (; mask; mask &= mask - 1) {
            const qint64 at = i + qint64(__builtin_ctzll(mask));
            if (const qint64 found = candidateAt(hay, length, at, n); found >= 0)
                return found;
        }
    }
    // The rest, from up to two bytes before it: a character whose last byte the steps did not reach may start there
    // (its positions were no match, so they are none again).
    const qint64 back = Folds ? std::min<qint64>(i, 2) : 0;
    const qint64 rest = findSse2<Folds>(hay + i - back, length - i + back, n);
    return rest < 0 ? -1 : i - back + rest;
}
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Finds the lines that may hold a hit from their bytes alone. Case-sensitive queries in UTF-8, UTF-16 and UTF-32 are
// looked for as their encoded bytes (a decoded hit is always such a byte run, unless the query contains U+FFFD or
// U+FEFF, which decoding may produce or drop). Case-insensitive ASCII queries in UTF-8 are looked for with the case
// of their letters ignored; the only other characters that fold to ASCII letters, U+017F (s) and U+212A (k), are
// found in the same scan and make their line a candidate for the exact search.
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
            needle_.longS = needle_.longS || lower == 's';
            needle_.kelvin = needle_.kelvin || lower == 'k';
        }
        active_ = !needle_.bytes.isEmpty();
        if (active_)
            needle_.pickRarePositions();
    }

    bool isActive() const { return active_; }
    // Bytes past a candidate's start that deciding on it reads: a window must reach this far beyond its last start.
    qint64 candidateReach() const { return needle_.reach(); }

    // Offset of the next candidate in [bytes + from, bytes + length), counted from `bytes`, or -1: where the query's
    // bytes are, or a character that folds to one of its letters starts.
    qint64 find(const uchar* bytes, qint64 length, qint64 from) const
    {
        if (from >= length)
            return -1;
        const uchar* const hay = bytes + from;
        const qint64 left = length - from;
        const bool folds = needle_.longS || needle_.kelvin;
        const qint64 at = avx2_ ? (folds ? findAvx2<true>(hay, left, needle_) : findAvx2<false>(hay, left, needle_))
                                : (folds ? findSse2<true>(hay, left, needle_) : findSse2<false>(hay, left, needle_));
        return at < 0 ? -1 : from + at;
    }

private:
    FoldedNeedle needle_;
    bool active_ = false;
    const bool avx2_ = glim_text::processorHasAvx2();
};

// One look at the bytes of a window, run under the mapped-read guard where they are mapped: the offset of the next
// candidate from `from` on, or -1.
struct WindowScan {
    const SearchPrefilter* filter;
    const uchar* bytes;
    qint64 length;
    qint64 from;
    qint64 found;
};

void scanWindow(void* ctx)
{
    auto* scan = static_cast<WindowScan*>(ctx);
    scan->found = scan->filter->find(scan->bytes, scan->length, scan->from);
}

} // namespace

ChunkSearchWorker::ChunkSearchWorker(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<const uchar*>("const uchar*"); // the mapping's address travels with a queued request
    qRegisterMetaType<const ReadOnlyFile*>("const ReadOnlyFile*");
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

void ChunkSearchWorker::performSearch(const uchar* data, qulonglong size, const ReadOnlyFile* file, LineBreaker breaker,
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
    ByteWindow window(data, size, file);
    const Qt::CaseSensitivity cs = case_sensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const qsizetype step = std::max<qsizetype>(1, query.size());
    const qint64 readBound = glim_text::byteBoundForChars(line_max);
    const qsizetype lines = breaker.size();
    SearchPrefilter prefilter(charset, query, case_sensitive);

    const auto lineStart = [&](qsizetype i) { return std::min<quint64>(breaker[i], size); };
    const auto lineEnd = [&](qsizetype i) { return i + 1 < lines ? std::min<quint64>(breaker[i + 1], size) : size; };
    bool readFailed = false;
    QByteArray lineCopy;

    // Searches one line exactly: decoded to the cap, every hit from left to right, none overlapping.
    const auto searchLine = [&](qsizetype i, quint64 start, quint64 end) {
        if (end <= start)
            return;
        const qint64 readLength = std::min(qint64(end - start), readBound);
        const uchar* bytes = window.bytes(start, readLength);
        if (bytes && window.mapped()) {
            // Decoded from a copy: the decoder may not run on mapped bytes.
            lineCopy.resize(readLength);
            bytes = glim_text::copyMapped(lineCopy.data(), bytes, readLength)
                        ? reinterpret_cast<const uchar*>(lineCopy.constData())
                        : nullptr;
        }
        if (!bytes) {
            readFailed = true;
            return;
        }
        const QStringView text =
            glim_text::chopLineBreaks(decoder.decode(reinterpret_cast<const char*>(bytes), readLength, line_max));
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
    qsizetype linesSinceCheck = 0;
    const auto due = [&] {
        if (++linesSinceCheck < kLinesPerCheck)
            return false;
        linesSinceCheck = 0;
        return true;
    };

    if (prefilter.isActive()) {
        // Only lines whose bytes contain the query, or a character that folds to one of its letters, can hold a hit:
        // the bytes are scanned 64 KiB at a time for them, and only the line around a candidate is decoded, once; the
        // scan goes on at its end.
        const qint64 overlap = prefilter.candidateReach(); // a candidate that starts in a window ends within this
        quint64 at = lineStart(0);
        qsizetype line = 0; // no later than the line holding `at`
        while (at < size && !readFailed && matches.size() < kMaxMatches) {
            if (!isCurrent(seq))
                return;
            const quint64 windowEnd = std::min<quint64>(at + quint64(kBytesPerCheck), size);
            const qint64 length = qint64(std::min<quint64>(windowEnd + quint64(overlap), size) - at);
            quint64 next = windowEnd;
            for (qint64 from = 0; !readFailed && matches.size() < kMaxMatches;) {
                const uchar* bytes = window.bytes(at, length);
                WindowScan scan{&prefilter, bytes, length, from, -1};
                if (!bytes || (window.mapped() ? !glim::platform::runMappedRead(scanWindow, &scan)
                                               : (scanWindow(&scan), false))) {
                    readFailed = true;
                    break;
                }
                if (scan.found < 0 || quint64(scan.found) >= windowEnd - at)
                    break;
                line = breaker.upperBound(at + quint64(scan.found), line) - 1;
                if (due() && !isCurrent(seq))
                    return;
                const quint64 resume = lineEnd(line);
                searchLine(line, lineStart(line), resume);
                next = std::max(next, resume);
                if (resume >= windowEnd)
                    break;
                from = qint64(resume - at);
            }
            at = next;
        }
    } else {
        // Every line is decoded; the entries come from the compact index a batch at a time, each with the next
        // line's start.
        constexpr qsizetype kBatch = 128;
        std::array<quint64, kBatch + 1> entries;
        for (qsizetype first = 0; first < lines && !readFailed && matches.size() < kMaxMatches; first += kBatch) {
            const qsizetype n = std::min(kBatch + 1, lines - first);
            breaker.read(first, n, entries.data());
            for (qsizetype k = 0; k < std::min(kBatch, n) && !readFailed && matches.size() < kMaxMatches; ++k) {
                const quint64 start = std::min<quint64>(entries[size_t(k)], size);
                if (start >= size)
                    break;
                if (due() && !isCurrent(seq))
                    return;
                searchLine(first + k, start, k + 1 < n ? std::min<quint64>(entries[size_t(k + 1)], size) : size);
            }
            if (std::min<quint64>(entries[size_t(std::min(kBatch, n) - 1)], size) >= size)
                break;
        }
    }
    if (readFailed) {
        GLIM_ERROR(lcText) << "the file was cut short during the search";
        // The hits so far are no answer: the rest of the file went unsearched.
        if (isCurrent(seq))
            emit searchFailed(seq, QCoreApplication::translate(
                                       "TextViewer", "The search stopped: the file was cut short while it was read."));
        return;
    }

    if (isCurrent(seq))
        emit searchFinished(seq, matches);
}
