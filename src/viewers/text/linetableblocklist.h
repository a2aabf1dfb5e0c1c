#pragma once
// Not part of the interface: the line index's checkpoints, the full offset every 64 entries (linebreaker_p.h).
// Callers use linebreaker.h.

#include "viewers/text/linetablememory.h"

#include <QtGlobal>

#include <algorithm>
#include <cstddef>

namespace glim_text::line_table {
// Entries between two full offsets.
constexpr int kCheckpointShift = 6;
constexpr qsizetype kCheckpointEvery = qsizetype(1) << kCheckpointShift;

// Side by side, so that finding an entry misses the cache once for both.
struct Block {
    qulonglong first; // entry b * kCheckpointEvery
    quint64 where;    // where the block lies in the pool, and its width
};
class BlockList {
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

} // namespace glim_text::line_table
