/*
 * Runs a worker that prepares the heap range in steps, up to the size last passed to want, until
 * the range is done, a step fails or the destructor stops it.
 */
#include "viewers/dirs/archive/archiveheapprefault.h"

#include <algorithm>

ArchiveHeapPrefault::ArchiveHeapPrefault(glim::platform::HeapRange range) : heap(range), worker([this] { work(); }) {}

ArchiveHeapPrefault::~ArchiveHeapPrefault()
{
    {
        const std::lock_guard lock(mutex);
        stopped = true;
    }
    wake.notify_one();
    worker.join();
}

void ArchiveHeapPrefault::work()
{
    std::size_t done = 0;
    std::unique_lock lock(mutex);
    while (done < heap.bytes) {
        wake.wait(lock, [&] { return stopped || wanted > done; });
        if (stopped)
            return;
        const std::size_t upTo = std::min(heap.bytes, wanted);
        // The slow work runs unlocked, so want doesn't hold up the parse.
        lock.unlock();
        bool ok = true;
        while (ok && done < upTo) {
            // A step is cut at the range's end, not at `upTo`: in a larger range, 5 MiB wanted
            // prepares 6 MiB.
            const std::size_t step = std::min(kStep, heap.bytes - done);
            ok = glim::platform::prepareLargeBlock(heap.start, heap.bytes, done, done + step, &cost);
            done += step;
        }
        lock.lock();
        if (!ok) // an older kernel, or a hole in the range: the parse faults its pages itself
            return;
    }
}
