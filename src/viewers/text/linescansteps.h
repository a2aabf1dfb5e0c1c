// The 64-byte step loop of the line scanner. Included once per instruction set by linescanner.cpp, inside a
// namespace that provides `loadMasks<W>(const uchar* step, __m128i/__m256i lf, cr, quint64& lfBits, quint64& crBits)`
// and the vector type `Vec` with `splat<W>(unit)`; so each copy is compiled for its own set (no pragma once).

template <int W, class Out>
qsizetype scanSteps(ScanState& st, const uchar* data, qint64 length, quint64 base, Out* out, quint32 lfUnit,
                    quint32 crUnit)
{
    const Vec lfVec = splat<W>(lfUnit);
    const Vec crVec = splat<W>(crUnit);
    constexpr quint64 units = unitBits<W>();
    constexpr int lastUnitBit = 64 - W;

    const qint64 wholeLength = length / W * W;
    if (wholeLength == 0)
        return 0; // too short to decide a pending CR: it stays pending

    qsizetype found = 0;
    const uchar* p = data;
    const uchar* const end = data + wholeLength;
    quint64 seenLF = 0, seenCRLF = 0, seenCR = 0;

    // The unit before `p` was a CR: an LF there is part of a CR LF pair, not a bare LF.
    quint64 prevCR = 0;
    if (st.pendingCR) {
        st.pendingCR = false;
        if (unitEquals<W>(p, lfUnit)) {
            seenCRLF = 1;
            prevCR = 1;
        } else {
            seenCR = 1;
            if (out)
                out[found++] = Out(st.pendingBreak ? st.pendingBreak : base); // the line ends just past that CR
        }
    }

    alignas(32) uchar tail[kStep];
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

        quint64 lf, cr;
        loadMasks<W>(src, lfVec, crVec, lf, cr);
        lf &= valid;
        cr &= valid;
        const quint64 at = base + quint64(p - data) + W;
        if (cr == 0) {
            // The common case of LF text: every LF is a break, bare unless the step began right after a CR.
            seenLF |= lf & ~prevCR;
            seenCRLF |= lf & prevCR;
            prevCR = 0;
            if (out)
                found = writeBreaks(out, found, at, lf);
            p += kStep;
            continue;
        }

        // Bit b of nextLF: the unit after the one at b is an LF. A CR in the last unit of the range stays pending:
        // the next call, or the end of the file, decides what it was.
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
                st.pendingBreak = base + quint64(p - data) + quint64(lastBit + W);
            }
        }

        const quint64 loneCR = cr & ~nextLF;
        const quint64 afterCR = (cr << W) | prevCR;
        seenCRLF |= cr & nextLF;
        seenCR |= loneCR;
        seenLF |= lf & ~afterCR;
        prevCR = nextCarry;

        if (out)
            found = writeBreaks(out, found, at, lf | loneCR);
        p += kStep;
    }
    st.flags.lf |= seenLF != 0;
    st.flags.crlf |= seenCRLF != 0;
    st.flags.cr |= seenCR != 0;
    return found;
}
