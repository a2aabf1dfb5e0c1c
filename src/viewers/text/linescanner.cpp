#include "viewers/text/linescanner.h"

#include <emmintrin.h>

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

// The value a whole unit holds when loaded little-endian, as the SIMD compare sees it.
template <int W> quint32 unitPattern(quint32 value, bool littleEndian)
{
    if (W == 1 || littleEndian)
        return value;
    return W == 2 ? quint32(value << 8) : quint32(value << 24);
}

template <int W> __m128i splat(quint32 pattern)
{
    if constexpr (W == 1)
        return _mm_set1_epi8(char(pattern));
    else if constexpr (W == 2)
        return _mm_set1_epi16(short(pattern));
    else
        return _mm_set1_epi32(int(pattern));
}

template <int W> __m128i compare(__m128i v, __m128i pattern)
{
    if constexpr (W == 1)
        return _mm_cmpeq_epi8(v, pattern);
    else if constexpr (W == 2)
        return _mm_cmpeq_epi16(v, pattern);
    else
        return _mm_cmpeq_epi32(v, pattern);
}

template <int W> bool unitEquals(const uchar* p, quint32 pattern)
{
    quint32 v = 0;
    std::memcpy(&v, p, W); // the machine is little-endian, like the patterns
    return v == pattern;
}

} // namespace

LineScanner::LineScanner(CodeUnit unit) : unit_(unit)
{
    if (unit_.width != 2 && unit_.width != 4)
        unit_.width = 1;
}

qsizetype LineScanner::scan(const uchar* data, qint64 length, quint64 base, quint64* out)
{
    if (!data || length <= 0)
        return 0;
    switch (unit_.width) {
    case 2:
        return scanUnits<2>(data, length, base, out);
    case 4:
        return scanUnits<4>(data, length, base, out);
    default:
        return scanUnits<1>(data, length, base, out);
    }
}

void LineScanner::finish(quint64 fileSize, LineBreaker* index)
{
    if (!pendingCR_)
        return;
    pendingCR_ = false;
    flags_.cr = true;
    if (index)
        index->append(std::min(pendingBreak_ ? pendingBreak_ : fileSize, fileSize));
}

template <int W> qsizetype LineScanner::scanUnits(const uchar* data, qint64 length, quint64 base, quint64* out)
{
    const quint32 lfUnit = unitPattern<W>(0x0A, unit_.littleEndian);
    const quint32 crUnit = unitPattern<W>(0x0D, unit_.littleEndian);
    const __m128i lfVec = splat<W>(lfUnit);
    const __m128i crVec = splat<W>(crUnit);
    constexpr quint64 units = unitBits<W>();
    constexpr int lastUnitBit = 64 - W;

    const qint64 wholeLength = length / W * W;
    if (wholeLength == 0)
        return 0; // too short to decide a pending CR: it stays pending

    qsizetype found = 0;
    const uchar* p = data;
    const uchar* const end = data + wholeLength;

    // The unit before `p` was a CR: an LF there is part of a CR LF pair, not a bare LF.
    bool prevCR = false;
    if (pendingCR_) {
        pendingCR_ = false;
        if (unitEquals<W>(p, lfUnit)) {
            flags_.crlf = true;
            prevCR = true;
        } else {
            flags_.cr = true;
            if (out)
                out[found++] = pendingBreak_ ? pendingBreak_ : base; // the line ends just past that CR
        }
    }

    alignas(16) uchar tail[kStep];
    while (p < end) {
        const qint64 avail = end - p;
        const uchar* src = p;
        quint64 valid = units;
        if (avail < kStep) {
            std::memset(tail, 0, sizeof tail);
            std::memcpy(tail, p, size_t(avail));
            src = tail;
            valid &= (quint64(1) << avail) - 1; // avail is a whole number of units, below 64
        }

        quint64 lf = 0;
        quint64 cr = 0;
        for (int j = 0; j < 4; ++j) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * j));
            lf |= quint64(quint32(_mm_movemask_epi8(compare<W>(v, lfVec)))) << (16 * j);
            cr |= quint64(quint32(_mm_movemask_epi8(compare<W>(v, crVec)))) << (16 * j);
        }
        lf &= valid;
        cr &= valid;
        if ((lf | cr) == 0) {
            prevCR = false;
            p += kStep;
            continue;
        }

        // Bit b of nextLF: the unit after the one at b is an LF. A CR in the last unit of the range stays pending:
        // the next call, or the end of the file, decides what it was.
        quint64 nextLF = lf >> W;
        bool nextCarry = false;
        const int lastBit = avail >= kStep ? lastUnitBit : int(avail) - W;
        if (cr & (quint64(1) << lastBit)) {
            if (avail > kStep) {
                nextLF |= quint64(unitEquals<W>(p + kStep, lfUnit)) << lastUnitBit;
                nextCarry = true;
            } else {
                cr &= ~(quint64(1) << lastBit);
                pendingCR_ = true;
                pendingBreak_ = base + quint64(p - data) + quint64(lastBit + W);
            }
        }

        const quint64 crlf = cr & nextLF;
        const quint64 loneCR = cr & ~nextLF;
        const quint64 afterCR = (cr << W) | quint64(prevCR);
        const quint64 bareLF = lf & ~afterCR;
        flags_.crlf |= crlf != 0;
        flags_.cr |= loneCR != 0;
        flags_.lf |= bareLF != 0;
        prevCR = nextCarry;

        if (out) {
            quint64 breaks = lf | loneCR;
            const quint64 at = base + quint64(p - data) + W;
            while (breaks) {
                out[found++] = at + quint64(__builtin_ctzll(breaks));
                breaks &= breaks - 1;
            }
        }
        p += kStep;
    }
    return found;
}

} // namespace glim_text
