#pragma once
// The line index shared by every reader of a text file, and the kinds of line break a file uses.

#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QString>

#include <initializer_list>
#include <iterator>
#include <memory>

namespace glim_text::line_table {
struct Block;
struct Segment;
} // namespace glim_text::line_table

// Byte offset at which every line starts: entry 0 is the length of the byte-order mark, every further entry the
// file offset just past a line break (an LF, a CR LF pair, or a CR that no LF follows). Entries only ever grow.
// An entry is read in constant time; the table takes about 1.25 bytes a line. Copies share the table until one of
// them changes, so an index travels by value between threads; one object is not written from two threads at once.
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

    LineBreaker() = default;
    LineBreaker(std::initializer_list<qulonglong> entries);

    qsizetype size() const;
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }

    // Entry i, 0 <= i < size().
    qulonglong operator[](qsizetype i) const;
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
    // How the entries are kept: linebreaker_p.h.
    using Block = glim_text::line_table::Block;
    using Segment = glim_text::line_table::Segment;
    struct Part;
    struct Table;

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

// The table's layout, which the inline reads above need.
#include "viewers/text/linebreaker_p.h"
