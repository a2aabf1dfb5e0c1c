/*
 * Converts between pixel offsets and bar values by one proportion, rounding down. It keeps no
 * state, so a caller must pass the same overflow and maximum to both directions for the results to
 * agree.
 */
#include "viewers/text/ChunkView/coarsescroll.h"

#include <algorithm>
#include <limits>

namespace glim_text {

namespace {
// a x b / c without overflow for a, b, c >= 0 and c > 0.
qint64 mulDiv(qint64 a, qint64 b, qint64 c)
{
    // An offset of 10^12 times a maximum of 10^8 is already past 64 bits, so the product is formed
    // in 128.
    const __int128 r = static_cast<__int128>(a) * b / c;
    return r > std::numeric_limits<qint64>::max() ? std::numeric_limits<qint64>::max() : qint64(r);
}
} // namespace

int CoarseScroll::maximumFor(qint64 over)
{
    if (over <= 0)
        return 0;
    return isLarge(over) ? kCoarseMaximum : int(over);
}

qint64 CoarseScroll::offsetForValue(qint64 over, int value, int maximum)
{
    if (!isLarge(over))
        return std::max(0, value);
    if (maximum <= 0)
        return 0;
    return mulDiv(over, std::clamp(value, 0, maximum), maximum);
}

int CoarseScroll::valueForOffset(qint64 offset, qint64 over, int maximum)
{
    if (maximum <= 0 || over <= 0)
        return 0;
    return int(mulDiv(std::clamp<qint64>(offset, 0, over), maximum, over));
}

// With over = 5,000,000,000 and maximum = 100,000,000 one bar step is 50 pixels, so moving from
// offset 90 to 60 leaves the value at 1.
CoarseScroll::Step CoarseScroll::scrollBy(qint64 currentOffset, qint64 delta, qint64 over, int maximum)
{
    Step step;
    // Where the subtraction would wrap below the smallest qint64, the target is the top.
    const qint64 target =
        delta > 0 && currentOffset < std::numeric_limits<qint64>::min() + delta ? 0 : currentOffset - delta;
    step.offset = std::clamp<qint64>(target, 0, std::max<qint64>(over, 0));
    step.value = valueForOffset(step.offset, over, maximum);
    return step;
}

qint64 CoarseScroll::contentHeight(qint64 lineCount, int lineHeight)
{
    if (lineCount <= 0 || lineHeight <= 0)
        return 0;
    // Dividing first detects the overflow without causing it.
    if (lineCount > std::numeric_limits<qint64>::max() / lineHeight)
        return std::numeric_limits<qint64>::max();
    return lineCount * lineHeight;
}

qint64 CoarseScroll::preferredHeight(qint64 lineCount, int lineHeight)
{
    return std::min<qint64>(kLargeOffsetThreshold, contentHeight(std::max<qint64>(lineCount, 0) + 4, lineHeight));
}

} // namespace glim_text
