#pragma once
// Not part of the interface: how LineBreaker keeps its entries, for its own source and the inline reads of its
// header, which includes this file. Callers use linebreaker.h.
//
// The table is made of segments (linetablesegment.h), one per range of the file a thread indexed, which are joined
// without copying.

#include "viewers/text/linebreaker.h"
#include "viewers/text/linetablesegment.h"

#include <memory>
#include <vector>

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
