/*
 * Turns ascending offsets into distances and back. append and appendLow make room, open a block
 * whenever size reaches a multiple of 64 and cut the rest into runs that stay within one block. A
 * run is stored in bytes if it fits; otherwise storeRun widens the open block and puts the entries
 * with oversized distances into the escape lists. Both measure the next run from lastValue, so it
 * moves on only once a run is stored. The readers start from a checkpoint or an escaped entry and
 * add distances.
 */
#include "viewers/text/linetablesegment.h"
#include "viewers/text/linescanner.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <immintrin.h>

namespace glim_text::line_table {

namespace {
// The bits of an entry's index that give its place in its block: 70 & 63 is 6.
constexpr qsizetype kCheckpointMask = kCheckpointEvery - 1;
} // namespace

void Segment::grow(size_t bytes)
{
    // Only the first `used` bytes survive a move, so `used` is raised after the call, not before.
    pool.resize(bytes, used);
}

void Segment::reserve(qsizetype entries)
{
    // Room for narrow blocks; a wide one takes more as it comes.
    const size_t bytes = size_t((entries + kCheckpointEvery - 1) >> kCheckpointShift) * kNarrowBytes;
    // At least doubled, so that many small appends don't each move the pool.
    if (bytes > pool.capacity)
        grow(std::max({bytes, pool.capacity * 2, kWideBytes}));
}

void Segment::squeeze()
{
    if (pool.capacity > used)
        pool.resize(used, used);
    blocks.squeeze();
}

void Segment::prepareFor(qsizetype n)
{
    // At most 2 bytes an entry, and a block's start.
    pool.prepare(used + size_t(n) * 2 + kWideBytes, &pageCost);
    // n entries can open one block more than n >> 6 says: 65 entries starting on a boundary open
    // two.
    blocks.prepare(blocks.size() + size_t(n >> kCheckpointShift) + 2, &pageCost);
}

// Needs size at a multiple of 64, so that the new block's number is size >> 6, as the readers
// compute it. All 64 bytes are taken at once, which lets later narrow runs be written without
// asking for room.
void Segment::openBlock(qulonglong first)
{
    if (used + kNarrowBytes > pool.capacity)
        grow(std::max({used + kNarrowBytes, pool.capacity * 2, kWideBytes}));
    // Blocks take 64 or 128 bytes, so `used` is even here and bit 0 is free for kWide.
    blocks.push_back({first, quint64(used)});
    pool.data[used] = 0;
    used += kNarrowBytes;
    ++size;
    lastValue = first;
}

void Segment::widenLastBlock()
{
    // The last block is the pool's end: its distances spread to 2 bytes in place, from the last one down.
    if (used + (kWideBytes - kNarrowBytes) > pool.capacity)
        grow(std::max(used + (kWideBytes - kNarrowBytes), pool.capacity * 2));
    // Looked up after grow, which may move the pool. The block is still narrow, so `where` has no
    // flag to mask off.
    const size_t at = size_t(blocks.back().where);
    const uchar* narrow = pool.data + at;
    quint16* wide = reinterpret_cast<quint16*>(pool.data + at);
    // Both arrays start at the same byte: wide[1] covers bytes 2 and 3, so going upwards would
    // destroy distances 2 and 3 before they were read. Only stored entries are spread; leftovers
    // of a failed narrow attempt lie past them.
    for (qsizetype j = (size - 1) & kCheckpointMask; j >= 0; --j)
        wide[j] = narrow[j];
    blocks.back().where |= kWide;
    used += kWideBytes - kNarrowBytes;
}

namespace {

// out[j] = d[j] for j in [0, n) when every one of them is below 255; false (and `out` scribbled on) when one is not.
bool narrowDistances(const quint16* d, qsizetype n, uchar* out)
{
    qsizetype j = 0;
    const __m128i top = _mm_set1_epi16(254);
    __m128i over = _mm_setzero_si128();
    for (; j + 16 <= n; j += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + j));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + j + 8));
        // The saturating subtraction leaves 0 for distances up to 254 and something else above:
        // 254 gives 0, 300 gives 46.
        over = _mm_or_si128(over, _mm_or_si128(_mm_subs_epu16(a, top), _mm_subs_epu16(b, top)));
        // A distance that doesn't fit is distorted by the packing, but then the result is false
        // and the bytes are not used.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(a, b));
    }
    bool fits = _mm_movemask_epi8(_mm_cmpeq_epi8(over, _mm_setzero_si128())) == 0xFFFF;
    for (; j < n; ++j) {
        fits &= d[j] < 255;
        out[j] = uchar(d[j]);
    }
    return fits;
}

} // namespace

template <class Value>
void Segment::storeRun(const quint16* d, qsizetype run, bool escape, const Value& value)
{
    // The run has to end within the open block, and lastValue must still be the entry before it;
    // the caller moves it on afterwards.
    const qsizetype first = size & kCheckpointMask;
    if (!(blocks.back().where & kWide)) {
        // With `escape` the 16-bit distances can mislead: 65,541 arrives as 5 and would pass for a
        // byte. So the narrow attempt is skipped.
        if (!escape && narrowDistances(d, run, pool.data + blocks.back().where + size_t(first))) {
            size += run;
            return;
        }
        widenLastBlock();
    }
    // Computed afresh, since widening may have moved the pool and has set kWide.
    quint16* out = reinterpret_cast<quint16*>(pool.data + (blocks.back().where & ~kWide)) + first;
    std::memcpy(out, d, size_t(run) * sizeof(quint16));
    if (Q_UNLIKELY(escape)) {
        qulonglong before = lastValue;
        for (qsizetype j = 0; j < run; ++j) {
            const qulonglong v = value(j);
            // Measured again from the full offsets, as d may have lost the high bits. A distance
            // of exactly 65,535 is kept in full too, so that each marker has its entry in the
            // lists.
            if (v - before >= kEscape) {
                out[j] = kEscape;
                // size doesn't count the run yet, so size + j is the entry's index, and the list
                // stays ascending.
                escapeAt.push_back(size + j);
                escapeValue.push_back(v);
            }
            before = v;
        }
    }
    size += run;
}

std::shared_ptr<Segment> Segment::clone() const
{
    auto copy = std::make_shared<Segment>();
    // Never zero bytes, even for an empty segment: realloc may return null for those, which resize
    // takes for a failure.
    copy->grow(std::max(used, kWideBytes));
    if (used > 0)
        std::memcpy(copy->pool.data, pool.data, used);
    copy->used = used;
    copy->size = size;
    copy->blocks.copyFrom(blocks);
    copy->escapeAt = escapeAt;
    copy->escapeValue = escapeValue;
    copy->lastValue = lastValue;
    return copy;
}

qulonglong Segment::escapedAt(qsizetype k) const
{
    // The last entry kept in full at or before k; it lies past the block's start, in a wide block, and no distance
    // after it is marked.
    const size_t e = size_t(std::upper_bound(escapeAt.cbegin(), escapeAt.cend(), k) - escapeAt.cbegin()) - 1;
    const quint16* g =
        reinterpret_cast<const quint16*>(pool.data + (blocks[size_t(k >> kCheckpointShift)].where & ~kWide));
    qulonglong v = escapeValue[e];
    // If entry 70 is kept as 200,000 and the distances after it are 10 and 20, entry 72 is
    // 200,030; the block's checkpoint plays no part.
    for (qsizetype j = escapeAt[e] + 1; j <= k; ++j)
        v += g[j & kCheckpointMask];
    return v;
}

void Segment::read(qsizetype from, qsizetype n, qulonglong* out) const
{
    if (n <= 0)
        return;
    const qsizetype end = from + n;
    // The first escaped entry after `from`; one at `from` itself is already resolved by at().
    size_t e = size_t(std::upper_bound(escapeAt.cbegin(), escapeAt.cend(), from) - escapeAt.cbegin());
    qulonglong v = at(from);
    *out++ = v;
    for (qsizetype k = from + 1; k < end;) {
        const size_t b = size_t(k >> kCheckpointShift);
        if ((k & kCheckpointMask) == 0) {
            // A block's first entry comes from its checkpoint, so no sum is carried across blocks.
            v = blocks[b].first;
            *out++ = v;
            ++k;
            continue;
        }
        // Up to the next block: a plain running sum unless an entry kept in full lies there.
        const qsizetype stop = std::min(end, (k | kCheckpointMask) + 1);
        const quint64 where = blocks[b].where;
        // For k = 70 the block starts at 64, so its distance is in slot 6, and the loop stops at
        // 128 at the latest.
        const qsizetype base = k & ~kCheckpointMask;
        if (!(where & kWide)) {
            const uchar* g = pool.data + where;
            for (; k < stop; ++k) {
                v += g[k - base];
                *out++ = v;
            }
            continue;
        }
        const quint16* g = reinterpret_cast<const quint16*>(pool.data + (where & ~kWide));
        // e stays right across the blocks read without it, because those hold no escaped entry in
        // the range.
        if (Q_UNLIKELY(e < escapeAt.size() && escapeAt[e] < stop)) {
            for (; k < stop; ++k) {
                const quint16 d = g[k - base];
                // A marker replaces the running sum by the full offset. Each one uses up one list
                // entry, so both must advance together.
                v = d == kEscape ? escapeValue[e++] : v + d;
                *out++ = v;
            }
        } else {
            for (; k < stop; ++k) {
                v += g[k - base];
                *out++ = v;
            }
        }
    }
}

// Offsets must not descend, from one call to the next either, since the distances are unsigned.
void Segment::append(const qulonglong* v, qsizetype n)
{
    if (n <= 0)
        return;
    reserve(size + n);
    prepareFor(n);
    std::array<quint16, kCheckpointEvery> d;
    for (qsizetype i = 0; i < n;) {
        // Decided by size, not i, because an earlier call may have left a block open. With size 60
        // and n 10, a run of 4 fills that block, v[4] opens the next and a run of 5 follows.
        if ((size & kCheckpointMask) == 0) {
            openBlock(v[i]);
            ++i;
            continue;
        }
        // Up to the next block; distances of 16 bits or more are rare enough to be fixed up afterwards.
        const qsizetype run = std::min(n - i, kCheckpointEvery - (size & kCheckpointMask));
        const qulonglong* in = v + i;
        // The 1 added makes the marker's own value count as too wide: 65,535 gives 1, 65,534 gives
        // 0.
        qulonglong wide = (in[0] - lastValue + 1) >> 16;
        d[0] = quint16(in[0] - lastValue);
        for (qsizetype j = 1; j < run; ++j) {
            const qulonglong gap = in[j] - in[j - 1];
            d[size_t(j)] = quint16(gap);
            wide |= (gap + 1) >> 16;
        }
        storeRun(d.data(), run, wide != 0, [in](qsizetype j) { return in[j]; });
        lastValue = in[run - 1];
        i += run;
    }
}

namespace {

// out[j] = low 16 bits of in[j] - in[j - 1] for j in [1, n), modulo 4 GiB; true when one of them does not fit below
// kEscape.
bool lowDistances(const quint32* in, quint16* out, qsizetype n)
{
    // out[0] is left to the caller, as the entry before in[0] is not to hand here.
    qsizetype j = 1;
    __m128i wide = _mm_setzero_si128();
    // Unsigned comparison through the signed one, both sides moved by 2^31.
    const __m128i flip = _mm_set1_epi32(int(0x80000000u));
    const __m128i limit = _mm_set1_epi32(int((kEscape - 1) ^ 0x80000000u));
    // Packed directly, 40,000 would saturate to 32,767. Less 32,768 it is 7,232, which fits, and
    // flipping the top bit afterwards gives 40,000 again.
    const __m128i bias = _mm_set1_epi32(0x8000);
    const __m128i unbias = _mm_set1_epi16(short(0x8000));
    const auto eight = [&](qsizetype at) {
        const __m128i d0 = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at - 1)));
        const __m128i d1 = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at + 4)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at + 3)));
        wide = _mm_or_si128(wide, _mm_or_si128(_mm_cmpgt_epi32(_mm_xor_si128(d0, flip), limit),
                                               _mm_cmpgt_epi32(_mm_xor_si128(d1, flip), limit)));
        // Signed packing keeps 0..0xFFFF intact once shifted into -0x8000..0x7FFF.
        const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(d0, bias), _mm_sub_epi32(d1, bias));
        // A distance that saturated has been noted in `wide`, and storeRun writes the marker over
        // it.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_xor_si128(packed, unbias));
    };
    for (; j + 8 <= n; j += 8)
        eight(j);
    // The last few again as eight that overlap the ones before, rather than one at a time.
    if (j < n && n > 8) {
        // With n = 12 the loop stops at 9, and this does 4 to 11. n > 8 keeps n - 8 at 1 or more,
        // so the entry before it can be read.
        eight(n - 8);
        j = n;
    }
    bool any = _mm_movemask_epi8(wide) != 0;
    for (; j < n; ++j) {
        const quint32 d = in[j] - in[j - 1];
        out[j] = quint16(d);
        any |= d >= kEscape;
    }
    return any;
}

bool narrowLowDistances16(const quint32* in, qsizetype n, uchar* out)
{
    qsizetype j = 1;
    const __m128i flip = _mm_set1_epi32(int(0x80000000u));
    const __m128i limit = _mm_set1_epi32(int(254u ^ 0x80000000u));
    __m128i over = _mm_setzero_si128();
    const auto four = [&](qsizetype at) {
        const __m128i d = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at - 1)));
        over = _mm_or_si128(over, _mm_cmpgt_epi32(_mm_xor_si128(d, flip), limit));
        return d;
    };
    for (; j + 16 <= n; j += 16) {
        const __m128i a = _mm_packs_epi32(four(j), four(j + 4)); // below 255 where it counts: no saturation
        const __m128i b = _mm_packs_epi32(four(j + 8), four(j + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(a, b));
    }
    bool fits = _mm_movemask_epi8(over) == 0;
    for (; j < n; ++j) {
        const quint32 d = in[j] - in[j - 1];
        fits &= d < 255;
        out[j] = uchar(d);
    }
    return fits;
}

// The same 16 at a time, the end of the run through masks rather than one by one.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl")
#endif
// Built for AVX-512 whatever the rest is built for, so it may only run after the check in
// narrowLowDistances.
bool narrowLowDistances512(const quint32* in, qsizetype n, uchar* out)
{
    const __m512i top = _mm512_set1_epi32(254);
    __mmask16 over = 0;
    for (qsizetype j = 1; j < n; j += 16) {
        const qsizetype left = n - j;
        // Five entries left give the mask 0b11111, which keeps loads and stores within the run.
        // The full mask is a case of its own because shifting by 32 or more is undefined.
        const __mmask16 m = left >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1);
        const __m512i d = _mm512_sub_epi32(_mm512_maskz_loadu_epi32(m, in + j), _mm512_maskz_loadu_epi32(m, in + j - 1));
        over |= _mm512_mask_cmpgt_epu32_mask(m, d, top);
        _mm_mask_storeu_epi8(out + j, m, _mm512_maskz_cvtepi32_epi8(m, d));
    }
    return over == 0;
}
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

} // namespace

// `vectorBytes` can lower the width but not raise it above what LineScanner reports.
bool narrowLowDistances(const quint32* in, qsizetype n, uchar* out, int vectorBytes)
{
    // The scan's choice of vectors, GLIM_TEXT_SCAN included.
    return std::min(vectorBytes, LineScanner::widestVectors()) >= 64 ? narrowLowDistances512(in, n, out)
                                                                     : narrowLowDistances16(in, n, out);
}

void Segment::appendLow(const quint32* low, qsizetype n, qulonglong floor)
{
    if (n <= 0)
        return;
    reserve(size + n);
    prepareFor(n);
    const quint32 floorLow = quint32(floor);
    // Restores the high bits for entries less than 4 GiB above floor, even over a 4 GiB boundary:
    // floor 0x1FFFFFFF0 and low 0x10 differ by 0x20 modulo 2^32, giving 0x200000010.
    const auto full = [&](qsizetype i) { return floor + quint32(low[i] - floorLow); };
    std::array<quint16, kCheckpointEvery> d;
    for (qsizetype i = 0; i < n;) {
        if ((size & kCheckpointMask) == 0) {
            openBlock(full(i));
            ++i;
            continue;
        }
        const qsizetype run = std::min(n - i, kCheckpointEvery - (size & kCheckpointMask));
        const qulonglong first = full(i);
        // Most runs go straight into a narrow block.
        if (first - lastValue < 255 && !(blocks.back().where & kWide) &&
            glim_text::line_table::narrowLowDistances(low + i, run,
                                                      pool.data + blocks.back().where + size_t(size & kCheckpointMask))) {
            // narrowLowDistances fills the run from its second entry on; the first distance, from
            // lastValue, was checked apart and goes in here.
            pool.data[blocks.back().where + size_t(size & kCheckpointMask)] = uchar(first - lastValue);
            size += run;
            lastValue = full(i + run - 1);
            i += run;
            continue;
        }
        // A failed narrow attempt changed neither size nor lastValue, so the run is encoded again
        // from the same state.
        d[0] = quint16(first - lastValue);
        const bool wide = lowDistances(low + i, d.data(), run); // every distance written, even after a wide first one
        storeRun(d.data(), run, wide || first - lastValue >= kEscape, [&full, i](qsizetype j) { return full(i + j); });
        lastValue = full(i + run - 1);
        i += run;
    }
}

qsizetype Segment::bytesUsed() const
{
    // Capacities rather than sizes, so that room reserved but not filled counts too.
    return qsizetype(pool.capacity + blocks.capacityBytes() + escapeAt.capacity() * sizeof(qsizetype) +
                     escapeValue.capacity() * sizeof(qulonglong));
}

} // namespace glim_text::line_table
