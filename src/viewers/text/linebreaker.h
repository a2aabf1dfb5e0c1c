#pragma once
// The line index shared by every reader of a text file, and the kinds of line break a file uses.

#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QString>

#include <algorithm>
#include <initializer_list>
#include <iterator>

// Byte offset at which every line starts: entry 0 is the length of the byte-order mark, every further entry the
// file offset just past a line break (an LF, a CR LF pair, or a CR that no LF follows).
//
// Entries only ever grow, so they are kept as their low 32 bits (4 bytes a line instead of 8) plus, for files past
// 4 GiB, the index of the first entry of every further 4 GiB span. Copies share the data, as a QList does.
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
    LineBreaker(std::initializer_list<qulonglong> entries)
    {
        reserve(qsizetype(entries.size()));
        for (qulonglong e : entries)
            append(e);
    }

    qsizetype size() const { return low_.size(); }
    qsizetype count() const { return low_.size(); }
    bool isEmpty() const { return low_.isEmpty(); }

    qulonglong operator[](qsizetype i) const
    {
        const qulonglong low = low_.constData()[i];
        if (Q_LIKELY(spans_.isEmpty()))
            return low;
        return qulonglong(std::upper_bound(spans_.cbegin(), spans_.cend(), i) - spans_.cbegin()) << 32 | low;
    }
    qulonglong at(qsizetype i) const { return (*this)[i]; }
    qulonglong first() const { return (*this)[0]; }
    qulonglong last() const { return (*this)[size() - 1]; }

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    void reserve(qsizetype entries) { low_.reserve(entries); }
    void clear()
    {
        low_.clear();
        spans_.clear();
    }
    void squeeze() { low_.squeeze(); }

    // `offset` is not below the last entry.
    void append(qulonglong offset)
    {
        openSpansUpTo(offset >> 32);
        low_.append(quint32(offset));
    }
    // Ascending offsets, each not below the last entry.
    void append(const qulonglong* offsets, qsizetype n)
    {
        if (n <= 0)
            return;
        const qsizetype at = low_.size();
        if ((offsets[n - 1] >> 32) != qulonglong(spans_.size())) {
            for (qsizetype i = 0; i < n; ++i)
                append(offsets[i]);
            return;
        }
        low_.resize(at + n);
        quint32* out = low_.data() + at;
        for (qsizetype i = 0; i < n; ++i)
            out[i] = quint32(offsets[i]);
    }
    // The entries of `other`, all of them not below the last entry.
    void append(const LineBreaker& other)
    {
        const qsizetype at = low_.size();
        for (qsizetype s = spans_.size(); s < other.spans_.size(); ++s)
            spans_.append(at + other.spans_[s]);
        low_.append(other.low_);
    }

    // Bytes held, for the memory figures.
    qsizetype bytesUsed() const { return low_.capacity() * qsizetype(sizeof(quint32)) + spans_.capacity() * 8; }

    LineBreaker operator+(const LineBreaker& other) const
    {
        LineBreaker out = *this;
        out.append(other);
        return out;
    }
    friend bool operator==(const LineBreaker& a, const LineBreaker& b)
    {
        return a.low_ == b.low_ && a.spans_ == b.spans_;
    }
    friend bool operator!=(const LineBreaker& a, const LineBreaker& b) { return !(a == b); }

private:
    void openSpansUpTo(qulonglong span)
    {
        while (qulonglong(spans_.size()) < span)
            spans_.append(low_.size());
    }

    QList<quint32> low_;
    // spans_[k]: the first entry at or past (k + 1) * 4 GiB.
    QList<qsizetype> spans_;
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
