#pragma once
// The byte-level core of the line index: finds line breaks and classifies them, 64 bytes per step with AVX-512 or
// AVX2 where the processor has them (else SSE2), over ranges of a file that arrive one view at a time.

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

// Asked between two pieces of a scan; returning true stops the scan part-way.
using StopCheck = std::function<bool()>;

// What one scan call hands to the next.
struct ScanState {
    LineEndingFlags flags;
    bool pendingCR = false;
    quint64 pendingBreak = 0; // file offset just past the pending CR
};

// Whether this processor runs AVX2 instructions; asked of it once.
bool processorHasAvx2();

// The vector width the scanner uses on this processor: "avx512 vbmi2", "avx512", "avx2" or "sse2" (the environment
// variable GLIM_TEXT_SCAN=sse2, =avx2 or =avx512 asks for a narrower one, to compare them).
const char* lineScanInstructionSet();

class LineScanner {
public:
    explicit LineScanner(CodeUnit unit) : LineScanner(unit, widestVectors()) {}
    // Vectors of `vectorBytes` (16, 32 or 64), or the widest below that the processor has.
    LineScanner(CodeUnit unit, int vectorBytes);

    static int widestVectors();
    static constexpr int kOutSlack = 16;

    // Bytes per code unit. A call finds at most length / unitWidth() + 1 breaks: size `out` for that many and
    // kOutSlack more, which the scan may overwrite (it writes a few entries ahead rather than test for each).
    int unitWidth() const { return unit_.width; }

    // Scans [data, data + length), whose first byte sits at file offset `base`, writing the offset just past every
    // break into `out` (when given) and answering how many it wrote. Consecutive calls continue one another: a call
    // must start where the previous one ended. Whole units only are examined, aligned to `data`. It neither allocates,
    // locks nor owns anything, so it can run under the guard for mapped reads.
    qsizetype scan(const uchar* data, qint64 length, quint64 base, quint64* out);
    // The same, writing the low 32 bits of every offset: less to write, for a reader that knows the range.
    qsizetype scan(const uchar* data, qint64 length, quint64 base, quint32* out);

    // The file ended at `fileSize`: a CR still pending there is a bare CR, and a break of its own.
    void finish(quint64 fileSize, LineBreaker* index);

    const LineEndingFlags& flags() const { return state_.flags; }
    void setFlags(const LineEndingFlags& flags) { state_.flags = flags; }
    // A CR was the last whole unit of the previous range; the next range's first unit decides what it was.
    bool pendingCR() const { return state_.pendingCR; }
    void setPendingCR(bool pending) { state_.pendingCR = pending; }
    // As above, with the offset just past that CR: where its line ends when no LF follows.
    void setPendingCR(quint64 breakAt)
    {
        state_.pendingCR = true;
        state_.pendingBreak = breakAt;
    }

private:
    template <class Out> qsizetype scanAll(const uchar* data, qint64 length, quint64 base, Out* out);

    CodeUnit unit_;
    ScanState state_;
    int vectorBytes_ = 16;
};

// Summary of the flags: two or more kinds give Mixed, none gives None, else the one kind seen.
LineEnding classifyLineEnding(const LineEndingFlags& flags);

} // namespace glim_text
