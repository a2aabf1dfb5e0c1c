#pragma once
// The line arithmetic of the chunked view's layout pass: which line sits at a pixel offset, where the highlighting
// catch-up above the view starts, and which search hits belong to a line. 64-bit throughout.

#include "viewers/text/ChunkView/chunktextmatch.h"

#include <QList>
#include <QtGlobal>

namespace glim_text {

// Lines above the view whose highlighting is replayed to find the state at its first line.
constexpr qint64 kCatchUpLines = 32;
// Longer lines are neither highlighted nor allowed to change the highlighting state.
constexpr int kMaxHighlightChars = 2048;

struct FirstLine {
    qint64 line = 0; // the line at the top edge
    int top = 0;     // its y inside the view, 0 or negative
};
// The line at vertical pixel offset `offsetY` (distance of the view's top from the top of line 0).
FirstLine firstLineAt(qint64 offsetY, int lineHeight);

struct CatchUp {
    qint64 start = 0;       // first line to replay
    bool fromCache = false; // start from the cached state at `start` instead of a fresh one
};
// Where the replay before `firstLine` starts: at most 32 lines above it, or at the cached line when that lies
// within those lines (or is the first line itself). A cache line below 0 is empty.
CatchUp catchUpStart(qint64 firstLine, qint64 cacheLine);

// Index of the first hit on `line` or after it in a list ordered by line; the list's size when there is none.
qsizetype firstMatchAtOrAfter(const QList<ChunkTextMatch>& matches, qint64 line);

} // namespace glim_text
