#pragma once
// Not part of the interface: how LineBreaker keeps its entries, for its own source and the inline reads of its
// header, which includes this file. Callers use linebreaker.h.
//
// Entries are kept as the distance to the entry before, in blocks of 64 entries that start with the entry's full
// offset, so that reading an entry adds at most 63 distances. A block whose lines are all shorter than 255 bytes
// keeps them in 1 byte each (most text), any other in 2 bytes: about 1.25 bytes a line instead of 8, which is also
// less fresh memory for the system to clear while a large file is indexed. A distance that does not fit in 2 bytes
// (a line of 65,535 bytes or more) is marked and its entry kept in full in a short list of its own. The table is
// made of segments, one per range of the file a thread indexed, which are joined without copying.

#include "platform/core/files.h"
#include "viewers/text/linebreaker.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace glim_text::line_table {
// Entries between two full offsets.
constexpr int kCheckpointShift = 6;
constexpr qsizetype kCheckpointEvery = qsizetype(1) << kCheckpointShift;
// The distance that marks an entry kept in full.
constexpr quint16 kEscape = 0xFFFF;
// out[j] = in[j] - in[j - 1] for j in [1, n), modulo 4 GiB, when every one of them is below 255; false (and `out`
// scribbled on) when one is not. 64-byte vectors where the line scan uses them, unless `vectorBytes` asks for 16.
bool narrowLowDistances(const quint32* in, qsizetype n, uchar* out, int vectorBytes = 64);
} // namespace glim_text::line_table

// Memory of a segment's part: from malloc while small, from the platform's large blocks from 1 MiB on, which
// grow by moving their pages rather than copying them, so that no byte is cleared or copied twice.
struct LineBreaker::Memory {
    Memory() = default;
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;
    ~Memory();
    // Room for `bytes`, keeping the first `keep`; throws std::bad_alloc.
    void resize(size_t bytes, size_t keep);
    // A large block's first `bytes` (as far as it holds) present ahead of their first write, in the pages `cost`
    // goes on in, which it shares with the blocks filled with this one.
    void prepare(size_t bytes, glim::platform::LargePageCost* cost)
    {
        if (large && bytes > present)
            prepareMore(bytes, cost);
    }
    void prepareMore(size_t bytes, glim::platform::LargePageCost* cost);

    uchar* data = nullptr;
    size_t capacity = 0;
    bool large = false;      // from the platform's large blocks
    bool smallPages = false; // a large block that comes in small pages
    size_t present = 0;      // bytes of a large block made present ahead of the writes
};

// Side by side, so that finding an entry misses the cache once for both.
struct LineBreaker::Block {
    qulonglong first; // entry b * kCheckpointEvery
    quint64 where;    // where the block lies in the pool, and its width
};
class LineBreaker::BlockList {
public:
    const Block& operator[](size_t b) const { return items()[b]; }
    Block& back() { return items()[count - 1]; }
    const Block* begin() const { return items(); }
    const Block* end() const { return items() + count; }
    size_t size() const { return count; }
    void push_back(const Block& block)
    {
        if ((count + 1) * sizeof(Block) > memory.capacity)
            reserve(std::max<size_t>(count * 2, 64));
        items()[count++] = block;
    }
    void reserve(size_t blocks);
    void prepare(size_t blocks, glim::platform::LargePageCost* cost)
    {
        memory.prepare(std::min(blocks * sizeof(Block), memory.capacity), cost);
    }
    void squeeze();
    void copyFrom(const BlockList& other);
    size_t capacityBytes() const { return memory.capacity; }

private:
    Block* items() const { return reinterpret_cast<Block*>(memory.data); }
    Memory memory;
    size_t count = 0;
};

struct LineBreaker::Segment {
    Segment() = default;
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;

    // Block b's distances start at byte blocks[b].where & ~1 of the pool; bit 0 set: they take 2 bytes each.
    static constexpr quint64 kWide = 1;
    static constexpr size_t kNarrowBytes = size_t(glim_text::line_table::kCheckpointEvery);
    static constexpr size_t kWideBytes = 2 * kNarrowBytes;

    qulonglong at(qsizetype k) const
    {
        const size_t b = size_t(k >> glim_text::line_table::kCheckpointShift);
        const int n = int(k & (glim_text::line_table::kCheckpointEvery - 1));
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
            escaped |= g[j] == glim_text::line_table::kEscape;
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
struct LineBreaker::Part {
    qsizetype first = 0; // index of the segment's first entry in the whole table
    std::shared_ptr<Segment> segment;
};
struct LineBreaker::Table {
    std::vector<Part> parts; // none empty
    qsizetype size = 0;
    const Part& partOf(qsizetype i) const;
};

inline qsizetype LineBreaker::size() const
{
    return table_ ? table_->size : 0;
}

inline qulonglong LineBreaker::operator[](qsizetype i) const
{
    const Table& t = *table_;
    if (Q_LIKELY(t.parts.size() == 1))
        return t.parts.front().segment->at(i);
    const Part& p = t.partOf(i);
    return p.segment->at(i - p.first);
}
