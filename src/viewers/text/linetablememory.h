#pragma once
// Not part of the interface: the memory the line index keeps its entries in (linebreaker_p.h). Callers use
// linebreaker.h.

#include "platform/core/files.h"

#include <QtGlobal>

#include <cstddef>

namespace glim_text::line_table {

// Memory of a segment's part: from malloc while small, from the platform's large blocks from 1 MiB on, which
// grow by moving their pages rather than copying them, so that no byte is cleared or copied twice.
struct Memory {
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

} // namespace glim_text::line_table
