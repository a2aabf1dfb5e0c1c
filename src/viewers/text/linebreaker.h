#pragma once
// The line index shared by every reader of a text file, and the kinds of line break a file uses.

#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QString>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

// Byte offset at which every line starts: entry 0 is the length of the byte-order mark, every further entry the
// file offset just past a line break (an LF, a CR LF pair, or a CR that no LF follows).
//
// Entries only ever grow, so they are kept as the distance to the entry before, in blocks of 64 entries that start
// with the entry's full offset, so that reading an entry adds at most 63 distances. A block whose lines are all
// shorter than 255 bytes keeps them in 1 byte each (most text), any other in 2 bytes: about 1.25 bytes a line instead
// of 8, which is also less fresh memory for the system to clear while a large file is indexed. A distance that does
// not fit in 2 bytes (a line of 65,535 bytes or more) is marked and its entry kept in full in a short list of its
// own. The table is made of segments, one per range of the file a thread indexed, which are joined without copying.
// Copies share the segments until one of them changes.
class LineBreaker {
public:
    using value_type = qulonglong;

    // Reads entries by position; enough for the standard searches over sorted ranges.
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = qulonglong;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = qulonglong;

        const_iterator() = default;
        const_iterator(const LineBreaker* owner, qsizetype at) : owner_(owner), at_(at) {}
        qulonglong operator*() const { return (*owner_)[at_]; }
        qulonglong operator[](qsizetype n) const { return (*owner_)[at_ + n]; }
        const_iterator& operator++() { return ++at_, *this; }
        const_iterator& operator--() { return --at_, *this; }
        const_iterator operator++(int) { return {owner_, at_++}; }
        const_iterator operator--(int) { return {owner_, at_--}; }
        const_iterator& operator+=(qsizetype n) { return at_ += n, *this; }
        const_iterator& operator-=(qsizetype n) { return at_ -= n, *this; }
        friend const_iterator operator+(const_iterator it, qsizetype n) { return it += n; }
        friend const_iterator operator+(qsizetype n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, qsizetype n) { return it -= n; }
        friend qsizetype operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

    private:
        const LineBreaker* owner_ = nullptr;
        qsizetype at_ = 0;
    };
    using iterator = const_iterator;

    // Entries between two full offsets.
    static constexpr int kCheckpointShift = 6;
    static constexpr qsizetype kCheckpointEvery = qsizetype(1) << kCheckpointShift;
    // The distance that marks an entry kept in full.
    static constexpr quint16 kEscape = 0xFFFF;

    LineBreaker() = default;
    LineBreaker(std::initializer_list<qulonglong> entries);

    qsizetype size() const { return table_ ? table_->size : 0; }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }

    qulonglong operator[](qsizetype i) const
    {
        const Table& t = *table_;
        if (Q_LIKELY(t.parts.size() == 1))
            return t.parts.front().segment->at(i);
        const Part& p = t.partOf(i);
        return p.segment->at(i - p.first);
    }
    qulonglong at(qsizetype i) const { return (*this)[i]; }
    qulonglong first() const { return (*this)[0]; }
    qulonglong last() const { return (*this)[size() - 1]; }

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // Entries [from, from + n) into `out`, faster than one at a time; both within the table.
    void read(qsizetype from, qsizetype n, qulonglong* out) const;
    // The first entry at or after `from` that lies beyond `value`, size() when there is none.
    qsizetype upperBound(qulonglong value, qsizetype from = 0) const;

    // Room for `entries` in all without moving the table.
    void reserve(qsizetype entries);
    void clear() { table_.reset(); }
    // Gives back the room beyond the entries.
    void squeeze();

    // `offset` is not below the last entry.
    void append(qulonglong offset) { append(&offset, 1); }
    // Ascending offsets, the first not below the last entry.
    void append(const qulonglong* offsets, qsizetype n);
    // Ascending offsets given by their low 32 bits, each `floor` + (low - floor) modulo 4 GiB: all lie less than
    // 4 GiB above `floor`, the first not below the last entry.
    void appendLow(const quint32* low, qsizetype n, qulonglong floor);
    // The entries of `other`, the first not below the last entry. Its larger segments are shared, not copied.
    void append(const LineBreaker& other);

    // Bytes the table takes.
    qsizetype bytesUsed() const;

    LineBreaker operator+(const LineBreaker& other) const
    {
        LineBreaker out = *this;
        out.append(other);
        return out;
    }
    friend bool operator==(const LineBreaker& a, const LineBreaker& b);
    friend bool operator!=(const LineBreaker& a, const LineBreaker& b) { return !(a == b); }

private:
    // Memory of a segment's part: from malloc while small, from the platform's large blocks from 1 MiB on, which
    // grow by moving their pages rather than copying them, so that no byte is cleared or copied twice.
    struct Memory {
        Memory() = default;
        Memory(const Memory&) = delete;
        Memory& operator=(const Memory&) = delete;
        ~Memory();
        // Room for `bytes`, keeping the first `keep`; throws std::bad_alloc.
        void resize(size_t bytes, size_t keep);

        uchar* data = nullptr;
        size_t capacity = 0;
        bool large = false; // from the platform's large blocks
    };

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
        void squeeze();
        void copyFrom(const BlockList& other);
        size_t capacityBytes() const { return memory.capacity; }

    private:
        Block* items() const { return reinterpret_cast<Block*>(memory.data); }
        Memory memory;
        size_t count = 0;
    };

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
    };
    struct Part {
        qsizetype first = 0; // index of the segment's first entry in the whole table
        std::shared_ptr<Segment> segment;
    };
    struct Table {
        std::vector<Part> parts; // none empty
        qsizetype size = 0;
        const Part& partOf(qsizetype i) const;
    };

    Table& writable();
    Segment& writableTail();

    std::shared_ptr<Table> table_;
};

inline QDebug operator<<(QDebug debug, const LineBreaker& index)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "LineBreaker(";
    for (qsizetype i = 0; i < index.size(); ++i)
        debug << (i ? ", " : "") << index[i];
    return debug << ')';
}

Q_DECLARE_METATYPE(LineBreaker)

namespace glim_text {

enum class LineEnding : int {
    Unknown = 0, // not determined (the file could not be opened)
    LF = 1,
    CRLF = 2,
    CR = 3,
    Mixed = 4, // two or three of the kinds above
    None = 5,  // no break at all
};

// The kinds of break seen so far while scanning a file.
struct LineEndingFlags {
    bool lf = false;   // a bare LF
    bool crlf = false; // a CR LF pair
    bool cr = false;   // a bare CR
};

// What the viewer's line-ending label shows: "LF", "CRLF", "CR", "Mixed", "None", or empty for Unknown.
QString lineEndingName(LineEnding ending);

} // namespace glim_text

Q_DECLARE_METATYPE(glim_text::LineEnding)
