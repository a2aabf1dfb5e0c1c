#pragma once
// Not part of the interface: the encoding of one run of the line index's entries, whose reads the inline ones of
// linebreaker.h need. Callers use linebreaker.h.
//
// Entries are kept as the distance to the entry before, in blocks of 64 entries that start with the entry's full
// offset, so that reading an entry adds at most 63 distances. A block whose lines are all shorter than 255 bytes
// keeps them in 1 byte each (most text), any other in 2 bytes: about 1.25 bytes a line instead of 8, which is also
// less fresh memory for the system to clear while a large file is indexed. A distance that does not fit in 2 bytes
// (a line of 65,535 bytes or more) is marked and its entry kept in full in a short list of its own.

#include "platform/core/files.h"
#include "viewers/text/linetableblocklist.h"
#include "viewers/text/linetablememory.h"

#include <QtGlobal>

#include <memory>
#include <vector>

namespace glim_text::line_table {
// The distance that marks an entry kept in full.
constexpr quint16 kEscape = 0xFFFF;
// out[j] = in[j] - in[j - 1] for j in [1, n), modulo 4 GiB, when every one of them is below 255; false (and `out`
// scribbled on) when one is not. 64-byte vectors where the line scan uses them, unless `vectorBytes` asks for 16.
bool narrowLowDistances(const quint32* in, qsizetype n, uchar* out, int vectorBytes = 64);

struct Segment {
    Segment() = default;
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;

    // Block b's distances start at byte blocks[b].where & ~1 of the pool; bit 0 set: they take 2 bytes each.
    static constexpr quint64 kWide = 1;
    static constexpr size_t kNarrowBytes = size_t(kCheckpointEvery);
    static constexpr size_t kWideBytes = 2 * kNarrowBytes;

    qulonglong at(qsizetype k) const
    {
        const size_t b = size_t(k >> kCheckpointShift);
        const int n = int(k & (kCheckpointEvery - 1));
        const Block& block = blocks[b];
        const quint64 where = block.where;
        const uchar* base = pool.data + (where & ~kWide);
        quint32 sum = 0;
        if (Q_LIKELY(!(where & kWide))) {
            for (int j = 1; j <= n; ++j)
                sum += base[j];
            return block.first + sum;
        }
        const quint16* g = reinterpret_cast<const quint16*>(base);
        bool escaped = false;
        for (int j = 1; j <= n; ++j) {
            sum += g[j];
            escaped |= g[j] == kEscape;
        }
        if (Q_LIKELY(!escaped))
            return block.first + sum;
        return escapedAt(k);
    }
    qulonglong escapedAt(qsizetype k) const;
    void read(qsizetype from, qsizetype n, qulonglong* out) const;
    void append(const qulonglong* v, qsizetype n);
    void appendLow(const quint32* low, qsizetype n, qulonglong floor);
    // Stores the distances `d` of entries [size, size + run) of the open block (past its first entry), whose
    // offsets `value` gives; `escape`: one of them does not fit below kEscape.
    template <class Value> void storeRun(const quint16* d, qsizetype run, bool escape, const Value& value);
    void openBlock(qulonglong first);
    void widenLastBlock();
    void reserve(qsizetype entries);
    // The memory that `n` entries more may take made present ahead of their writes.
    void prepareFor(qsizetype n);
    void grow(size_t bytes);
    // Gives back the room beyond the entries.
    void squeeze();
    std::shared_ptr<Segment> clone() const;
    qsizetype bytesUsed() const;

    Memory pool;     // the blocks' distances; 0 at every block's start
    size_t used = 0; // bytes of the pool the blocks take, the last one in full
    qsizetype size = 0;
    BlockList blocks;
    std::vector<qsizetype> escapeAt;     // entries marked kEscape, ascending
    std::vector<qulonglong> escapeValue; // and their offsets
    qulonglong lastValue = 0;
    glim::platform::LargePageCost pageCost; // of the pool's and the block list's fresh pages
};

} // namespace glim_text::line_table
