// The 64-byte vector helpers the step loop of linescansteps.h needs, for AVX-512. Included by linescanner.cpp inside
// each namespace compiled for an AVX-512 set (no pragma once).

using Vec = __m512i;
// Steps in pairs (linescansteps.h).
constexpr bool kPairSteps = true;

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
