#pragma once
// The arithmetic between the chunked view's pixel offsets, which are 64-bit, and its scroll bars, which count in
// int. Above a billion pixels of overflow the bar switches to a coarse scale of 100 million steps.

#include <QtGlobal>

namespace glim_text {

class CoarseScroll {
public:
    static constexpr qint64 kLargeOffsetThreshold = 1000000000;
    static constexpr int kCoarseMaximum = 100000000;

    // `over` = content height - viewport height, in pixels.
    static bool isLarge(qint64 over) { return over > kLargeOffsetThreshold; }
    static int maximumFor(qint64 over);

    // The pixel offset a bar value stands for: the value itself, or in coarse mode over x value / maximum.
    static qint64 offsetForValue(qint64 over, int value, int maximum);
    // The bar value that stands for a pixel offset in coarse mode: offset x maximum / over.
    static int valueForOffset(qint64 offset, qint64 over, int maximum);

    // Moving by `delta` pixels (positive toward the start) from `currentOffset` in coarse mode: the new offset, and
    // the bar value for it. When that value equals the bar's, the caller lays out the new offset itself, since the
    // bar does not move although the text does.
    struct Step {
        qint64 offset = 0;
        int value = 0;
    };
    static Step scrollBy(qint64 currentOffset, qint64 delta, qint64 over, int maximum);

    // Height the view asks for: (lines + 4) x line height, at most a billion pixels.
    static qint64 preferredHeight(qint64 lineCount, int lineHeight);
    // Height of all lines in pixels, saturating instead of overflowing.
    static qint64 contentHeight(qint64 lineCount, int lineHeight);
};

} // namespace glim_text
