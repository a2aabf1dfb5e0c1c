#include "viewers/text/linescanner.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace glim_text {

QString lineEndingName(LineEnding ending)
{
    switch (ending) {
    case LineEnding::LF:
        return QStringLiteral("LF");
    case LineEnding::CRLF:
        return QStringLiteral("CRLF");
    case LineEnding::CR:
        return QStringLiteral("CR");
    case LineEnding::Mixed:
        return QStringLiteral("Mixed");
    case LineEnding::None:
        return QStringLiteral("None");
    case LineEnding::Unknown:
        break;
    }
    return {};
}

CodeUnit codeUnitForCharset(const QString& charset)
{
    CodeUnit unit;
    if (charset.contains(QLatin1String("UTF-16"))) {
        unit.width = 2;
        unit.littleEndian = charset == QLatin1String("UTF-16LE");
    } else if (charset.contains(QLatin1String("UTF-32"))) {
        unit.width = 4;
        unit.littleEndian = charset == QLatin1String("UTF-32LE");
    }
    return unit;
}

LineEnding classifyLineEnding(const LineEndingFlags& flags)
{
    const int kinds = int(flags.lf) + int(flags.crlf) + int(flags.cr);
    if (kinds > 1)
        return LineEnding::Mixed;
    if (kinds == 0)
        return LineEnding::None;
    if (flags.crlf)
        return LineEnding::CRLF;
    return flags.lf ? LineEnding::LF : LineEnding::CR;
}

namespace {

constexpr qint64 kStep = 64;

// Bit b set for the first byte of every unit of a 64-byte step.
template <int W> constexpr quint64 unitBits()
{
    if constexpr (W == 1)
        return ~quint64(0);
    else if constexpr (W == 2)
        return 0x5555555555555555ull;
    else
        return 0x1111111111111111ull;
}

// The value a whole unit holds when loaded little-endian, as the vector compare sees it.
quint32 unitPattern(int width, quint32 value, bool littleEndian)
{
    if (width == 1 || littleEndian)
        return value;
    return width == 2 ? quint32(value << 8) : quint32(value << 24);
}

template <int W> inline bool unitEquals(const uchar* p, quint32 pattern)
{
    quint32 v = 0;
    std::memcpy(&v, p, W); // the machine is little-endian, like the patterns
    return v == pattern;
}

// The break offsets are stored one by one: packed into a vector first, they wait on each other.
#if !defined(__clang__)
#pragma GCC optimize("no-tree-slp-vectorize")
#endif

namespace sse2 {
// Steps one at a time (linescansteps.h): in pairs they went no faster with these vectors.
constexpr bool kPairSteps = false;

using Vec = __m128i;

// The position of the lowest set bit, any value below 64 when none is.
inline quint64 lowestBit(quint64 bits)
{
    return quint64(__builtin_ctzll(bits | (quint64(1) << 63)));
}

template <int W> inline Vec splat(quint32 pattern)
{
    if constexpr (W == 1)
        return _mm_set1_epi8(char(pattern));
    else if constexpr (W == 2)
        return _mm_set1_epi16(short(pattern));
    else
        return _mm_set1_epi32(int(pattern));
}

template <int W> inline Vec compare(Vec v, Vec pattern)
{
    if constexpr (W == 1)
        return _mm_cmpeq_epi8(v, pattern);
    else if constexpr (W == 2)
        return _mm_cmpeq_epi16(v, pattern);
    else
        return _mm_cmpeq_epi32(v, pattern);
}

template <int W> inline void loadMasks(const uchar* src, Vec lfVec, Vec crVec, quint64& lf, quint64& cr)
{
    lf = 0;
    cr = 0;
    for (int j = 0; j < 4; ++j) {
        const Vec v = _mm_loadu_si128(reinterpret_cast<const Vec*>(src + 16 * j));
        lf |= quint64(quint32(_mm_movemask_epi8(compare<W>(v, lfVec)))) << (16 * j);
        cr |= quint64(quint32(_mm_movemask_epi8(compare<W>(v, crVec)))) << (16 * j);
    }
}

// The LF mask of a step; anyCr tells whether a CR may be in it (the step then takes the longer way with
// loadMasks). One test for the CRs instead of their mask: a mask costs an instruction per 16 bytes.
template <int W> inline quint64 loadLf(const uchar* src, Vec lfVec, Vec crVec, bool& anyCr)
{
    quint64 lf = 0;
    Vec cr = _mm_setzero_si128();
    for (int j = 0; j < 4; ++j) {
        const Vec v = _mm_loadu_si128(reinterpret_cast<const Vec*>(src + 16 * j));
        lf |= quint64(quint32(_mm_movemask_epi8(compare<W>(v, lfVec)))) << (16 * j);
        cr = _mm_or_si128(cr, compare<W>(v, crVec));
    }
    anyCr = _mm_movemask_epi8(cr) != 0;
    return lf;
}

#include "viewers/text/linescansteps.h"

} // namespace sse2

// The AVX2 steps are compiled for AVX2 whatever the rest is built for (clang spells that differently).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,popcnt")
#endif
namespace avx2 {
constexpr bool kPairSteps = false;

using Vec = __m256i;

// The position of the lowest set bit, 64 when none is.
inline quint64 lowestBit(quint64 bits)
{
    return _tzcnt_u64(bits);
}

template <int W> inline Vec splat(quint32 pattern)
{
    if constexpr (W == 1)
        return _mm256_set1_epi8(char(pattern));
    else if constexpr (W == 2)
        return _mm256_set1_epi16(short(pattern));
    else
        return _mm256_set1_epi32(int(pattern));
}

template <int W> inline Vec compare(Vec v, Vec pattern)
{
    if constexpr (W == 1)
        return _mm256_cmpeq_epi8(v, pattern);
    else if constexpr (W == 2)
        return _mm256_cmpeq_epi16(v, pattern);
    else
        return _mm256_cmpeq_epi32(v, pattern);
}

template <int W> inline void loadMasks(const uchar* src, Vec lfVec, Vec crVec, quint64& lf, quint64& cr)
{
    const Vec a = _mm256_loadu_si256(reinterpret_cast<const Vec*>(src));
    const Vec b = _mm256_loadu_si256(reinterpret_cast<const Vec*>(src + 32));
    lf = quint64(quint32(_mm256_movemask_epi8(compare<W>(a, lfVec)))) |
         quint64(quint32(_mm256_movemask_epi8(compare<W>(b, lfVec)))) << 32;
    cr = quint64(quint32(_mm256_movemask_epi8(compare<W>(a, crVec)))) |
         quint64(quint32(_mm256_movemask_epi8(compare<W>(b, crVec)))) << 32;
}

// As sse2::loadLf.
template <int W> inline quint64 loadLf(const uchar* src, Vec lfVec, Vec crVec, bool& anyCr)
{
    const Vec a = _mm256_loadu_si256(reinterpret_cast<const Vec*>(src));
    const Vec b = _mm256_loadu_si256(reinterpret_cast<const Vec*>(src + 32));
    const Vec cr = _mm256_or_si256(compare<W>(a, crVec), compare<W>(b, crVec));
    anyCr = !_mm256_testz_si256(cr, cr);
    return quint64(quint32(_mm256_movemask_epi8(compare<W>(a, lfVec)))) |
           quint64(quint32(_mm256_movemask_epi8(compare<W>(b, lfVec)))) << 32;
}

#include "viewers/text/linescansteps.h"

} // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// 64-byte vectors: a step is one load, and its compares give the bit masks directly.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,bmi,bmi2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,bmi,bmi2,popcnt")
#endif
namespace avx512 {
#include "viewers/text/linescanavx512.h"
#include "viewers/text/linescansteps.h"
} // namespace avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// The same where the processor also packs bytes by a mask (VBMI2): a step's breaks are written as one packed vector
// of their positions, widened and stored, instead of one by one. On short-lined text that is most of the scan's work
// once the bytes are in the cache, and the scan of a file in memory goes about as fast as its bytes come.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,bmi,bmi2,popcnt"))),           \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vbmi2,bmi,bmi2,popcnt")
#endif
namespace avx512vbmi2 {
#include "viewers/text/linescanavx512.h"

// Positions 16 K to 16 K + 15 of the packed ones, widened to entries from `base` on (the masked forms: GCC 12 warns
// about the undefined start values of the plain ones).
template <int K> inline void storeSixteen(quint32* to, Vec packed, Vec base)
{
    const __m128i sixteen = _mm512_maskz_extracti32x4_epi32(0xF, packed, K);
    _mm512_storeu_si512(to, _mm512_add_epi32(_mm512_maskz_cvtepu8_epi32(0xFFFF, sixteen), base));
}

// As the generic writeBreaks, for 32-bit entries: 16 entries are written for every 16 breaks begun, so the caller
// leaves room for 15 more (LineScanner::kOutSlack).
inline quint32* writeBreaks(quint32* o, quint64 at, quint64 bits)
{
    static_assert(LineScanner::kOutSlack >= 15);
    const int count = __builtin_popcountll(bits);
    const Vec positions = _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44,
                                          43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24,
                                          23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2,
                                          1, 0);
    const Vec packed = _mm512_maskz_compress_epi8(bits, positions); // the set bits' positions, lowest first
    const Vec base = _mm512_set1_epi32(int(quint32(at)));
    storeSixteen<0>(o, packed, base);
    if (Q_UNLIKELY(count > 16)) {
        storeSixteen<1>(o + 16, packed, base);
        if (count > 32)
            storeSixteen<2>(o + 32, packed, base);
        if (count > 48)
            storeSixteen<3>(o + 48, packed, base);
    }
    return o + count;
}

#include "viewers/text/linescansteps.h"
} // namespace avx512vbmi2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// The line table's 64-byte narrowing also takes VL's masked 16-byte stores, which every processor with BW has.
bool processorHasAvx512()
{
    static const bool avx512 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi2");
    }();
    return avx512;
}

// The 64-byte scan packs the breaks' positions (VBMI2), unless the environment variable GLIM_TEXT_SCAN=avx512 asks
// for the one that writes them one by one, to compare them.
bool processorPacksBytes()
{
    static const bool packs = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx512vl") &&
               qgetenv("GLIM_TEXT_SCAN") != "avx512";
    }();
    return packs;
}

// The widest vectors this processor runs, in bytes, narrowed by the environment variable GLIM_TEXT_SCAN ("sse2",
// "avx2") to compare them.
int vectorBytesAvailable()
{
    static const int bytes = [] {
        const QByteArray asked = qgetenv("GLIM_TEXT_SCAN");
        if (asked == "sse2" || !processorHasAvx2())
            return 16;
        if (asked == "avx2" || !processorHasAvx512())
            return 32;
        return 64;
    }();
    return bytes;
}

template <int W, class Out>
qsizetype scanWith(int vectorBytes, ScanState& st, const uchar* data, qint64 length, quint64 base, Out* out, quint32 lf,
                   quint32 cr)
{
    if (vectorBytes == 64)
        return processorPacksBytes() ? avx512vbmi2::scanSteps<W>(st, data, length, base, out, lf, cr)
                                     : avx512::scanSteps<W>(st, data, length, base, out, lf, cr);
    if (vectorBytes == 32)
        return avx2::scanSteps<W>(st, data, length, base, out, lf, cr);
    return sse2::scanSteps<W>(st, data, length, base, out, lf, cr);
}

} // namespace

bool processorHasAvx2()
{
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
}

const char* lineScanInstructionSet()
{
    const int bytes = vectorBytesAvailable();
    if (bytes == 64)
        return processorPacksBytes() ? "avx512 vbmi2" : "avx512";
    return bytes == 32 ? "avx2" : "sse2";
}

int LineScanner::widestVectors()
{
    return vectorBytesAvailable();
}

LineScanner::LineScanner(CodeUnit unit, int vectorBytes) : unit_(unit)
{
    const int asked = vectorBytes >= 64 ? 64 : vectorBytes >= 32 ? 32 : 16;
    vectorBytes_ = std::min(asked, vectorBytesAvailable());
    if (unit_.width != 2 && unit_.width != 4)
        unit_.width = 1;
}

template <class Out> qsizetype LineScanner::scanAll(const uchar* data, qint64 length, quint64 base, Out* out)
{
    if (!data || length <= 0)
        return 0;
    const quint32 lf = unitPattern(unit_.width, 0x0A, unit_.littleEndian);
    const quint32 cr = unitPattern(unit_.width, 0x0D, unit_.littleEndian);
    switch (unit_.width) {
    case 2:
        return scanWith<2>(vectorBytes_, state_, data, length, base, out, lf, cr);
    case 4:
        return scanWith<4>(vectorBytes_, state_, data, length, base, out, lf, cr);
    default:
        return scanWith<1>(vectorBytes_, state_, data, length, base, out, lf, cr);
    }
}

qsizetype LineScanner::scan(const uchar* data, qint64 length, quint64 base, quint64* out)
{
    return scanAll(data, length, base, out);
}

qsizetype LineScanner::scan(const uchar* data, qint64 length, quint64 base, quint32* out)
{
    return scanAll(data, length, base, out);
}

void LineScanner::finish(quint64 fileSize, LineBreaker* index)
{
    if (!state_.pendingCR)
        return;
    state_.pendingCR = false;
    state_.flags.cr = true;
    if (index)
        index->append(std::min(state_.pendingBreak ? state_.pendingBreak : fileSize, fileSize));
}

} // namespace glim_text
