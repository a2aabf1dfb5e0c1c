// The 64-byte step loop of the line scanner. Included once per instruction set by linescanner.cpp, inside a
// namespace that provides `loadMasks<W>(const uchar* step, __m128i/__m256i lf, cr, quint64& lfBits, quint64& crBits)`,
// `loadLf<W>(step, lf, cr, bool& anyCr)`, the vector type `Vec` with `splat<W>(unit)`, and `kPairSteps`, whether
// steps go two at a time; so each copy is compiled for its own set (no pragma once).

// Writes the offsets of the set bits of `bits` (bit b: offset at + b) from `o` on and answers the end of them. Three
// entries are written whatever the count, so that the loop's end is not mispredicted at nearly every step of
// short-lined text (a 64-byte step of real text holds more than three breaks a few times in a hundred); the caller
// leaves room for them (LineScanner::kOutSlack).
template <class Out> inline Out* writeBreaks(Out* o, quint64 at, quint64 bits)
{
    static_assert(LineScanner::kOutSlack >= 3);
    const int count = __builtin_popcountll(bits);
    o[0] = Out(at + lowestBit(bits));
    bits &= bits - 1;
    o[1] = Out(at + lowestBit(bits));
    bits &= bits - 1;
    o[2] = Out(at + lowestBit(bits));
    bits &= bits - 1;
    for (Out* more = o + 3; bits; bits &= bits - 1)
        *more++ = Out(at + lowestBit(bits));
    return o + count;
}

// What the steps of one call have seen so far, kept in registers.
struct StepState {
    quint64 lf = 0, crlf = 0, cr = 0; // any bit set: a bare LF, a CR LF pair, a bare CR was seen
    quint64 prevCR = 0;               // 1: the unit before the step was a CR, so an LF first in it is part of a pair
};

// A step that holds a CR (`avail` units' bytes remain from `p`, whose first break lies at `at`): a break at every LF
// and at every CR that no LF follows. A CR in the last unit of the call's bytes stays pending: the next call, or the
// end of the file, decides what it was.
template <int W, bool Write, class Out>
inline Out* crStep(ScanState& st, StepState& s, quint64 lf, quint64 cr, const uchar* p, qint64 avail, quint64 at,
                   quint32 lfUnit, Out* o)
{
    constexpr int lastUnitBit = 64 - W;
    // Bit b of nextLF: the unit after the one at b is an LF.
    quint64 nextLF = lf >> W;
    quint64 nextCarry = 0;
    const int lastBit = avail >= kStep ? lastUnitBit : int(avail) - W;
    if (cr & (quint64(1) << lastBit)) {
        if (avail > kStep) {
            nextLF |= quint64(unitEquals<W>(p + kStep, lfUnit)) << lastUnitBit;
            nextCarry = 1;
        } else {
            cr &= ~(quint64(1) << lastBit);
            st.pendingCR = true;
            st.pendingBreak = at + quint64(lastBit);
        }
    }
    const quint64 loneCR = cr & ~nextLF;
    const quint64 afterCR = (cr << W) | s.prevCR;
    s.crlf |= cr & nextLF;
    s.cr |= loneCR;
    s.lf |= lf & ~afterCR;
    s.prevCR = nextCarry;
    if constexpr (Write)
        o = writeBreaks(o, at, lf | loneCR);
    return o;
}

template <int W, bool Write, class Out>
qsizetype scanStepsTo(ScanState& st, const uchar* data, qint64 length, quint64 base, Out* out, quint32 lfUnit,
                      quint32 crUnit)
{
    const Vec lfVec = splat<W>(lfUnit);
    const Vec crVec = splat<W>(crUnit);
    constexpr quint64 units = unitBits<W>();

    const qint64 wholeLength = length / W * W;
    if (wholeLength == 0)
        return 0; // too short to decide a pending CR: it stays pending

    Out* o = out;
    const uchar* p = data;
    const uchar* const end = data + wholeLength;
    StepState s;

    // The unit before `p` was a CR: an LF there is part of a CR LF pair, not a bare LF.
    if (st.pendingCR) {
        st.pendingCR = false;
        if (unitEquals<W>(p, lfUnit)) {
            s.crlf = 1;
            s.prevCR = 1;
        } else {
            s.cr = 1;
            if constexpr (Write)
                *o++ = Out(st.pendingBreak ? st.pendingBreak : base); // the line ends just past that CR
        }
    }

    // Whole steps. In the common case of LF text every LF is a break and a bare LF; a step that holds a CR, or
    // follows one that ended in a CR, takes the longer way.
    quint64 at = base + W; // the offset just past the step's first unit
    // Two pages ahead: the processor's own prefetch stops at page ends, and mapped bytes come from memory, not from
    // the cache. A page ahead was too close: a 4 KiB page of a long-cached file lies anywhere in memory, and its first
    // bytes came later than one page's scan. A prefetch never faults, also not past the end of the bytes.
    // Non-temporal: the bytes are read once, and what the system keeps for the mapping (its page tables and page
    // records) stays in the cache.
    const auto prefetch = [](const uchar* q) {
        _mm_prefetch(reinterpret_cast<const char*>(quintptr(q) + 8192), _MM_HINT_NTA);
    };
    const uchar* const stepsEnd = p + wholeLength / kStep * kStep;
    // Two steps at a time while neither holds a CR: one test for both, and the two steps' work overlaps (with
    // AVX-512 and VBMI2, a third less time for bytes in the cache than one step at a time).
    if constexpr (kPairSteps) {
        for (; stepsEnd - p >= 2 * kStep; p += 2 * kStep, at += 2 * kStep) {
            prefetch(p);
            prefetch(p + kStep);
            bool anyCr0, anyCr1;
            const quint64 lf0 = loadLf<W>(p, lfVec, crVec, anyCr0) & units;
            const quint64 lf1 = loadLf<W>(p + kStep, lfVec, crVec, anyCr1) & units;
            if (Q_UNLIKELY((anyCr0 | anyCr1) || s.prevCR != 0))
                break; // the pair again, one step at a time
            s.lf |= lf0 | lf1;
            if constexpr (Write) {
                o = writeBreaks(o, at, lf0);
                o = writeBreaks(o, at + kStep, lf1);
            }
        }
    }
    for (; p != stepsEnd; p += kStep, at += kStep) {
        prefetch(p);
        bool anyCr;
        quint64 lf = loadLf<W>(p, lfVec, crVec, anyCr) & units;
        if (Q_LIKELY(!anyCr && s.prevCR == 0)) {
            s.lf |= lf;
            if constexpr (Write)
                o = writeBreaks(o, at, lf);
        } else {
            quint64 cr;
            loadMasks<W>(p, lfVec, crVec, lf, cr);
            o = crStep<W, Write>(st, s, lf & units, cr & units, p, end - p, at, lfUnit, o);
        }
    }
    // The last, shorter step, through a copy padded with zeros.
    if (p < end) {
        const qint64 avail = end - p;
        alignas(32) uchar tail[kStep] = {};
        std::memcpy(tail, p, size_t(avail));
        const quint64 valid = units & ((quint64(1) << avail) - 1); // avail is a whole number of units, below 64
        quint64 lf, cr;
        loadMasks<W>(tail, lfVec, crVec, lf, cr);
        lf &= valid;
        cr &= valid;
        o = crStep<W, Write>(st, s, lf, cr, p, avail, at, lfUnit, o);
    }
    st.flags.lf |= s.lf != 0;
    st.flags.crlf |= s.crlf != 0;
    st.flags.cr |= s.cr != 0;
    return Write ? qsizetype(o - out) : 0;
}

template <int W, class Out>
qsizetype scanSteps(ScanState& st, const uchar* data, qint64 length, quint64 base, Out* out, quint32 lfUnit,
                    quint32 crUnit)
{
    return out ? scanStepsTo<W, true>(st, data, length, base, out, lfUnit, crUnit)
               : scanStepsTo<W, false>(st, data, length, base, out, lfUnit, crUnit);
}
