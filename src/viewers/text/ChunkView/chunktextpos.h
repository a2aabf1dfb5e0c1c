#pragma once
// Positions in the chunked view's text and what a selection between two of them covers. Lines are counted over the
// whole file in 64 bits, so a selection works in a file of any number of lines.

#include <QString>
#include <QtGlobal>

#include <compare>
#include <functional>
#include <optional>

struct ChunkTextPos {
    qint64 line = -1;
    int column = -1; // in UTF-16 code units of the line's shown text

    bool isValid() const { return line >= 0 && column >= 0; }
    friend bool operator==(const ChunkTextPos&, const ChunkTextPos&) = default;
    friend auto operator<=>(const ChunkTextPos&, const ChunkTextPos&) = default; // line first, then column
};

namespace glim_text {

struct ColumnRange {
    int from = 0;
    int length = 0;
    friend bool operator==(const ColumnRange&, const ColumnRange&) = default;
};

// The columns of a line of `length` units that the selection [start, end) covers, if any.
std::optional<ColumnRange> selectedColumnsInLine(qint64 line, int length, ChunkTextPos start, ChunkTextPos end);

// Reads one line's shown text (cut at the line limit, terminator included); false when it cannot be read.
using ShownLineReader = std::function<bool(qint64 line, QString& text)>;

// The text between start and end, lines joined by "\n", at most maxBytes bytes of UTF-8; a surrogate pair is never
// split. Reading stops at the first line that cannot be read. Empty unless start < end, both valid.
QString gatherSelectedText(ChunkTextPos start, ChunkTextPos end, qint64 maxBytes, const ShownLineReader& readLine);

} // namespace glim_text
