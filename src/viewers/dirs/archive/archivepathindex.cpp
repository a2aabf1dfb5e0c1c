/*
 * Rebuilds the open-addressed table at a larger power-of-two size from the stored hashes alone,
 * without reading any node's path.
 */
#include "viewers/dirs/archive/archivepathindex.h"

ArchivePathIndex::ArchivePathIndex()
{
    grow(1024);
}

void ArchivePathIndex::grow(size_t size)
{
    std::vector<Slot> old(size);
    old.swap(table);
    mask = size - 1;
    for (const Slot& slot : old) {
        if (!slot.node)
            continue;
        // The paths are distinct, so the first free slot will do.
        size_t i = slot.hash & mask;
        while (table[i].node)
            i = (i + 1) & mask;
        table[i] = slot;
    }
}
