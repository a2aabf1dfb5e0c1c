#pragma once
// The kernel clears each fresh page of the tree's heap on its first touch, 2 MiB at a time, which took the parse as
// long as its own work at 100,000 entries while 7-Zip waited for it to read on. Done here on another thread, a step
// ahead of the parse, as far as the output read so far says the tree will reach; in small pages once huge ones come
// slowly.

#include "platform/core/files.h"
#include "platform/processheap.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

class ArchiveHeapPrefault {
public:
    explicit ArchiveHeapPrefault(glim::platform::HeapRange range);
    ~ArchiveHeapPrefault();

    // The tree is about to reach `bytes` into the range.
    void want(std::size_t bytes)
    {
        // Woken a step at a time, not for every piece of output.
        if (bytes < asked + kStep)
            return;
        asked = bytes;
        {
            const std::lock_guard lock(mutex);
            wanted = bytes;
        }
        wake.notify_one();
    }

private:
    static constexpr std::size_t kStep = std::size_t(2) << 20;

    void work();

    const glim::platform::HeapRange heap;
    glim::platform::LargePageCost cost; // the worker's own: small pages from when huge ones come slowly
    std::mutex mutex;
    std::condition_variable wake;
    std::size_t wanted = 0;
    bool stopped = false;
    std::size_t asked = 0; // the parse's own copy of `wanted`
    std::thread worker; // last: started once the rest is made
};
