/*
 * Halves round up, so 5 at ratio 1.5 becomes 8.
 */
#include "uikit/widgets/scalebydpr.h"

#include <algorithm>

int scaleByDpr(int px, double dpr)
{
    return std::max(1, int(px * dpr + 0.5));
}
