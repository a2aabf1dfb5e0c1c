#pragma once

// Large listings spread their per-entry work over a few threads.

#include <cstddef>
#include <functional>

namespace glim::platform {

// How many parts a job of `items` items is split into: one per `itemsPerPart` begun, at most `maxParts` and the
// processors this process may run on; at least 1.
size_t partsFor(size_t items, size_t itemsPerPart, size_t maxParts);

// Runs work(part) for every part in [0, parts) at once and returns when all are done: part 0 on the calling thread,
// each other on a thread of its own, or on the calling thread as well when its thread can't be started.
void runParts(size_t parts, const std::function<void(size_t part)>& work);

} // namespace glim::platform
