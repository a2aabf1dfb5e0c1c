/*
 * Sizes the checkpoint array over raw Memory, keeping the live blocks whenever it moves, and
 * copies one list into another.
 */
#include "viewers/text/linetableblocklist.h"

#include <cstring>

namespace glim_text::line_table {

void BlockList::reserve(size_t blocks)
{
    if (blocks * sizeof(Block) > memory.capacity)
        memory.resize(blocks * sizeof(Block), count * sizeof(Block));
}

void BlockList::squeeze()
{
    if (count > 0 && memory.capacity > count * sizeof(Block))
        memory.resize(count * sizeof(Block), count * sizeof(Block));
}

void BlockList::copyFrom(const BlockList& other)
{
    // Emptied first, so that a resize in reserve carries over none of the old blocks.
    count = 0;
    reserve(std::max<size_t>(other.count, 1));
    if (other.count > 0)
        std::memcpy(memory.data, other.memory.data, other.count * sizeof(Block));
    count = other.count;
}

} // namespace glim_text::line_table
