#pragma once
// The indexed nodes by path, each with its node's path as the key: a table of the paths' hashes and their nodes, open
// addressed, where a node's path is read only for an entry whose hash matches. A hash table of texts compared every
// text it probed, a read of memory elsewhere for each, and hashed every one again as it grew.

#include "viewers/dirs/nodes.h"

#include <QHash>

#include <vector>

class ArchivePathIndex {
public:
    struct Slot {
        size_t hash = 0;
        Node* node = nullptr; // null: free
    };

    ArchivePathIndex();

    qsizetype size() const { return count; }

    static size_t hashOf(QStringView path) { return qHash(path, QHashSeed::globalSeed()); }

    Node* find(QStringView path) const { return placeOf(path, hashOf(path)).node; }

    // The slot where a search for the hash starts is fetched from memory, while other work goes on.
    void prefetch(size_t hash) const { __builtin_prefetch(&table[hash & mask]); }

    // The slot of `path`: its node's, or the free one it is to take (with fill), which no other insertion may come
    // before.
    Slot& place(QStringView path, size_t hash)
    {
        // Kept at most half full: a free slot ends every search soon.
        if (2 * (count + 1) > qsizetype(table.size()))
            grow(table.size() * 4);
        return const_cast<Slot&>(placeOf(path, hash));
    }

    void fill(Slot& slot, size_t hash, Node* node)
    {
        slot.hash = hash;
        slot.node = node;
        ++count;
    }

    void insert(QStringView path, Node* node)
    {
        const size_t hash = hashOf(path);
        Slot& slot = place(path, hash);
        if (slot.node)
            slot.node = node;
        else
            fill(slot, hash, node);
    }

private:
    const Slot& placeOf(QStringView path, size_t hash) const
    {
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = table[i];
            if (!slot.node || (slot.hash == hash && slot.node->path == path))
                return slot;
        }
    }

    void grow(size_t size);

    std::vector<Slot> table;
    size_t mask = 0;
    qsizetype count = 0;
};
