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

using Vec = __m512i;

inline quint64 lowestBit(quint64 bits)
{
    return _tzcnt_u64(bits);
}

template <int W> inline Vec splat(quint32 pattern)
{
    if constexpr (W == 1)
        return _mm512_set1_epi8(char(pattern));
    else if constexpr (W == 2)
        return _mm512_set1_epi16(short(pattern));
    else
        return _mm512_set1_epi32(int(pattern));
}

// Bit b set where the unit starting at byte b equals the pattern, as the narrower sets give it.
template <int W> inline quint64 unitMask(Vec v, Vec pattern)
{
    if constexpr (W == 1)
        return _mm512_cmpeq_epi8_mask(v, pattern);
    else if constexpr (W == 2)
        return _pdep_u64(_mm512_cmpeq_epi16_mask(v, pattern), unitBits<2>());
    else
        return _pdep_u64(_mm512_cmpeq_epi32_mask(v, pattern), unitBits<4>());
}

template <int W> inline void loadMasks(const uchar* src, Vec lfVec, Vec crVec, quint64& lf, quint64& cr)
{
    const Vec v = _mm512_loadu_si512(src);
    lf = unitMask<W>(v, lfVec);
    cr = unitMask<W>(v, crVec);
}

template <int W> inline quint64 loadLf(const uchar* src, Vec lfVec, Vec crVec, bool& anyCr)
{
    const Vec v = _mm512_loadu_si512(src);
    if constexpr (W == 1)
        anyCr = _mm512_cmpeq_epi8_mask(v, crVec) != 0;
    else if constexpr (W == 2)
        anyCr = _mm512_cmpeq_epi16_mask(v, crVec) != 0;
    else
        anyCr = _mm512_cmpeq_epi32_mask(v, crVec) != 0;
    return unitMask<W>(v, lfVec);
}

#include "viewers/text/linescansteps.h"

} // namespace avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool processorHasAvx512()
{
    static const bool avx512 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("bmi2");
    }();
    return avx512;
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
        return avx512::scanSteps<W>(st, data, length, base, out, lf, cr);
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
    return bytes == 64 ? "avx512" : bytes == 32 ? "avx2" : "sse2";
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
