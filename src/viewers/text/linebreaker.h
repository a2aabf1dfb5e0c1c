#pragma once
// The line index shared by every reader of a text file, and the kinds of line break a file uses.

#include <QList>
#include <QMetaType>
#include <QString>

// Byte offset at which every line starts: entry 0 is the length of the byte-order mark, every further entry the
// file offset just past a line break (an LF, a CR LF pair, or a CR that no LF follows).
using LineBreaker = QList<qulonglong>;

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
