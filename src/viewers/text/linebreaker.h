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
// Entries only ever grow, so they are kept as their low 32 bits (4 bytes a line instead of 8) plus, for files past
// 4 GiB, the index of the first entry of every further 4 GiB span. Copies share the table until one of them changes.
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

    qsizetype size() const { return table_ ? table_->size : 0; }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }

    qulonglong operator[](qsizetype i) const
    {
        const Table& t = *table_;
        const qulonglong low = t.low[i];
        if (Q_LIKELY(t.spans.empty()))
            return low;
        return qulonglong(std::upper_bound(t.spans.cbegin(), t.spans.cend(), i) - t.spans.cbegin()) << 32 | low;
    }
    qulonglong at(qsizetype i) const { return (*this)[i]; }
    qulonglong first() const { return (*this)[0]; }
    qulonglong last() const { return (*this)[size() - 1]; }

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // Room for `entries` in all without moving the table.
    void reserve(qsizetype entries);
    void clear() { table_.reset(); }
    // Gives back the room beyond the entries.
    void squeeze();

    // `offset` is not below the last entry.
    void append(qulonglong offset);
    // Ascending offsets, the first not below the last entry.
    void append(const qulonglong* offsets, qsizetype n);
    // The entries of `other`, the first not below the last entry.
    void append(const LineBreaker& other);

    // For writers that produce the low 32 bits themselves: room for `n` more entries, all in the span of the last
    // entry (the caller makes sure), made part of the index by commitAppend.
    quint32* prepareAppend(qsizetype n) { return writable(n).low + table_->size; }
    void commitAppend(qsizetype n) { table_->size += n; }
    // The 4 GiB span the next entry may lie in without a slower append: that of the last entry.
    qulonglong lastSpan() const { return table_ ? qulonglong(table_->spans.size()) : 0; }

    // Copies the low 32 bits of every entry to `out`, which has room for size() of them.
    void copyLowTo(quint32* out) const;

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
    struct Table {
        Table() = default;
        Table(const Table&) = delete;
        Table& operator=(const Table&) = delete;
        ~Table();
        quint32* low = nullptr;
        qsizetype size = 0;
        qsizetype capacity = 0;
        bool large = false;           // from the platform's large blocks, else from malloc
        std::vector<qsizetype> spans; // spans[k]: the first entry at or past (k + 1) * 4 GiB
    };

    Table& writable(qsizetype room);
    void resizeTable(Table& t, qsizetype capacity);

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
