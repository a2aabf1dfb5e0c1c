#pragma once
// The byte-level core of the line index: finds line breaks and classifies them, 64 bytes per step with SSE2,
// over ranges of a file that arrive one mapped view at a time.

#include "viewers/text/linebreaker.h"

#include <QString>
#include <functional>

namespace glim_text {

// How wide a code unit of the file is and in which byte order, taken from the encoding name: a name containing
// "UTF-16" has 2-byte units, else one containing "UTF-32" 4-byte units, else 1 byte. Only "UTF-16LE" and
// "UTF-32LE" are little-endian; every other wide name is read big-endian.
struct CodeUnit {
    int width = 1;
    bool littleEndian = false;
};
CodeUnit codeUnitForCharset(const QString& charset);

// Asked now and then during a scan (every 64 KiB); returning true stops the scan part-way.
using StopCheck = std::function<bool()>;

class LineScanner {
public:
    explicit LineScanner(CodeUnit unit);

    // Scans [data, data + length), whose first byte sits at file offset `base`; ranges must follow each other
    // without gaps. Breaks are appended to `index` (when given) as the offset just past the break. Whole units only
    // are examined, aligned to `data`. Returns false when `stop` ended the scan before the end of the range.
    bool scan(const uchar* data, qint64 length, quint64 base, LineBreaker* index, const StopCheck& stop = {});

    // The file ended at `fileSize`: a CR still pending there is a bare CR, and a break of its own.
    void finish(quint64 fileSize, LineBreaker* index);

    const LineEndingFlags& flags() const { return flags_; }
    void setFlags(const LineEndingFlags& flags) { flags_ = flags; }
    // A CR was the last whole unit of the previous range; the next range's first unit decides what it was.
    bool pendingCR() const { return pendingCR_; }
    void setPendingCR(bool pending) { pendingCR_ = pending; }

private:
    template <int W>
    bool scanUnits(const uchar* data, qint64 length, quint64 base, LineBreaker* index, const StopCheck& stop);

    CodeUnit unit_;
    LineEndingFlags flags_;
    bool pendingCR_ = false;
    quint64 pendingBreak_ = 0; // file offset just past the pending CR
};

// Summary of the flags: two or more kinds give Mixed, none gives None, else the one kind seen.
LineEnding classifyLineEnding(const LineEndingFlags& flags);

} // namespace glim_text
