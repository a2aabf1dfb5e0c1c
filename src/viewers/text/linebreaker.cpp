/*
 * Stores the offsets as a row of parts, where a part pairs a shared segment with the index of its
 * first entry. Lookups find the part by binary search over those indexes and then read inside its
 * segment. Changes first detach the table, then the tail segment, from other holders, so copies of
 * an index never see them. Code that grows the tail must also raise the table's size, from which
 * the next part takes its index.
 */
#include "viewers/text/linebreaker.h"
#include "viewers/text/linebreaker_p.h"

#include <algorithm>
#include <array>

using glim_text::line_table::kCheckpointEvery;
using glim_text::line_table::kCheckpointShift;

namespace {
// Segments of fewer entries are copied into the table they are appended to rather than shared.
constexpr qsizetype kShareEntries = 4096;
} // namespace

const LineBreaker::Part& LineBreaker::Table::partOf(qsizetype i) const
{
    // Finds the first part starting after i and steps back one: with parts at 0 and 5000, entry
    // 4999 falls in the first and 5000 in the second. An empty table has no part to step back to.
    const auto it =
        std::upper_bound(parts.cbegin(), parts.cend(), i, [](qsizetype v, const Part& p) { return v < p.first; });
    return *(it - 1);
}

LineBreaker::LineBreaker(std::initializer_list<qulonglong> entries)
{
    append(entries.begin(), qsizetype(entries.size()));
}

LineBreaker::Table& LineBreaker::writable()
{
    if (!table_)
        table_ = std::make_shared<Table>();
    else if (table_.use_count() > 1)
        table_ = std::make_shared<Table>(*table_); // the segments stay shared
    return *table_;
}

LineBreaker::Segment& LineBreaker::writableTail()
{
    // The table must be detached first: copying it adds a holder to the tail segment, and the use
    // count tested below then forces the clone.
    Table& t = writable();
    if (t.parts.empty())
        t.parts.push_back({t.size, std::make_shared<Segment>()});
    else if (t.parts.back().segment.use_count() > 1)
        t.parts.back().segment = t.parts.back().segment->clone();
    return *t.parts.back().segment;
}

void LineBreaker::reserve(qsizetype entries)
{
    if (entries <= size())
        return;
    const qsizetype more = entries - size();
    Segment& s = writableTail();
    s.reserve(s.size + more);
    // One block covers a checkpoint stretch; the extra one is for a last stretch that is only
    // partly filled.
    s.blocks.reserve(size_t((s.size + more) >> kCheckpointShift) + 1);
}

void LineBreaker::squeeze()
{
    if (!table_)
        return;
    Table& t = writable();
    for (Part& p : t.parts) {
        Segment& s = *p.segment;
        // A segment that another table also holds is left alone, since shrinking it would change
        // it under that holder.
        if (p.segment.use_count() > 1 || s.size == 0)
            continue;
        s.squeeze();
    }
}

void LineBreaker::append(const qulonglong* offsets, qsizetype n)
{
    if (n <= 0)
        return;
    writableTail().append(offsets, n);
    table_->size += n;
}

// With a floor of 0xFFFFFFF0, a low value of 0x10 lies 0x20 above it and stands for 0x100000010.
void LineBreaker::appendLow(const quint32* low, qsizetype n, qulonglong floor)
{
    if (n <= 0)
        return;
    writableTail().appendLow(low, n, floor);
    table_->size += n;
}

void LineBreaker::append(const LineBreaker& other)
{
    if (other.isEmpty())
        return;
    // The copy also adds a holder to the table, so the first write detaches this index and the
    // loop keeps walking an unchanged list of parts.
    const LineBreaker keep = other; // `other` may be this very index
    std::array<qulonglong, 1024> buffer;
    for (const Part& part : keep.table_->parts) {
        const Segment& s = *part.segment;
        if (s.size >= kShareEntries) {
            Table& t = writable();
            // An empty tail, as reserve() can leave, would start at the same index as the part
            // pushed next, so it is dropped.
            if (!t.parts.empty() && t.parts.back().segment->size == 0)
                t.parts.pop_back();
            // The part takes the old size as its first index, so the size grows only afterwards. A
            // later append clones this segment if it is still shared.
            t.parts.push_back({t.size, part.segment});
            t.size += s.size;
            continue;
        }
        // Small segments are copied in runs: 2500 entries go as 1024, 1024 and 452.
        for (qsizetype at = 0; at < s.size; at += qsizetype(buffer.size())) {
            const qsizetype n = std::min(qsizetype(buffer.size()), s.size - at);
            s.read(at, n, buffer.data());
            append(buffer.data(), n);
        }
    }
}

void LineBreaker::read(qsizetype from, qsizetype n, qulonglong* out) const
{
    if (n <= 0)
        return;
    const Table& t = *table_;
    auto it = std::upper_bound(t.parts.cbegin(), t.parts.cend(), from,
                               [](qsizetype v, const Part& p) { return v < p.first; }) -
              1;
    // A range may span parts: with parts of 5000 and 3000 entries, reading 300 from 4900 takes 100
    // from the first and 200 from the start of the second.
    while (n > 0) {
        const qsizetype local = from - it->first;
        const qsizetype take = std::min(n, it->segment->size - local);
        it->segment->read(local, take, out);
        out += take;
        from += take;
        n -= take;
        ++it;
    }
}

qsizetype LineBreaker::upperBound(qulonglong value, qsizetype from) const
{
    const qsizetype total = size();
    // This also covers an index without a table, which must not be dereferenced below.
    if (from >= total)
        return total;
    from = std::max<qsizetype>(from, 0);
    const Table& t = *table_;
    for (auto it = std::upper_bound(t.parts.cbegin(), t.parts.cend(), from,
                                    [](qsizetype v, const Part&p) { return v < p.first; }) -
                   1;
         it != t.parts.cend(); ++it) {
        const Segment& s = *it->segment;
        const qsizetype local = std::max<qsizetype>(from - it->first, 0);
        // Entries ascend, so a segment whose last value is not beyond the value can be skipped
        // whole.
        if (s.size == 0 || s.lastValue <= value)
            continue;
        // The first checkpoint beyond the value; the answer lies in the stretch before it, or is that checkpoint.
        const qsizetype c = std::upper_bound(s.blocks.begin(), s.blocks.end(), value,
                                             [](qulonglong v, const Block& b) { return v < b.first; }) -
                            s.blocks.begin();
        // When no checkpoint is beyond the value, c is the block count and the stretch ends at the
        // segment's end.
        const qsizetype stop = std::min(s.size, c << kCheckpointShift);
        // The search starts at or past a checkpoint already beyond the value, so its very first
        // entry is the answer.
        if (stop <= local)
            return it->first + local;
        // For c = 3 only the third stretch is read, or what is left of it after the start, so the
        // buffer of one stretch suffices.
        const qsizetype lo = std::max(local, c == 0 ? 0 : (c - 1) << kCheckpointShift);
        std::array<qulonglong, kCheckpointEvery> entries;
        s.read(lo, stop - lo, entries.data());
        for (qsizetype k = 0; k < stop - lo; ++k)
            if (entries[size_t(k)] > value)
                return it->first + lo + k;
        return it->first + stop; // the checkpoint itself; it exists, as the segment ends beyond the value
    }
    return total;
}

qsizetype LineBreaker::bytesUsed() const
{
    qsizetype bytes = 0;
    // A segment shared between indexes is counted in full by each of them.
    if (table_)
        for (const Part& p : table_->parts)
            bytes += p.segment->bytesUsed();
    return bytes;
}

bool operator==(const LineBreaker& a, const LineBreaker& b)
{
    if (a.size() != b.size())
        return false;
    // Values are compared in runs through read(), so two indexes split into different segments can
    // still be equal.
    std::array<qulonglong, 512> x, y;
    for (qsizetype at = 0; at < a.size(); at += qsizetype(x.size())) {
        const qsizetype n = std::min(qsizetype(x.size()), a.size() - at);
        a.read(at, n, x.data());
        b.read(at, n, y.data());
        if (!std::equal(x.begin(), x.begin() + n, y.begin()))
            return false;
    }
    return true;
}
