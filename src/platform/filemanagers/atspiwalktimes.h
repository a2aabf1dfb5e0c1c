// When and for how long the reader walks a window's accessibility tree again.
#pragma once

#include "platform/filemanagers/atspiview.h"

#include <algorithm>

namespace glim::platform::filemanagers {

// A window that showed no view yet is walked again this often, this many times.
inline constexpr int kRetryMs = 500;
// A program busy for a while after its window shows (a file manager loading its folder and its mounts) is tried
// again at growing intervals, for about half a minute.
inline constexpr int kMaxRetries = 10;
// A focus change is followed by a walk once the focus rests (a key held down moves it many times).
inline constexpr int kFocusSettleMs = 150;

inline int retryDelayMs(int retries)
{
    return kRetryMs << std::min(retries, 3);
}

// A walk made for no query gives way to any query, so a program too slow to be walked within the bound (Nautilus on a
// loaded machine) is given more time at each try: up to four times the bound.
inline Limits backgroundLimits(Limits limits, int retries)
{
    limits.walkMs <<= std::min(retries, 2);
    return limits;
}

} // namespace glim::platform::filemanagers
