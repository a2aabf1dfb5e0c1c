#include "platform/processheap.h"

#include "platform/core/files.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace glim::platform {

namespace {

constexpr int kMmapThreshold = 8 << 20;
constexpr int kTopPad = 32 << 20;
constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t roundedToHugePages(std::size_t bytes)
{
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

} // namespace

void prepareProcessHeap()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    mallopt(M_TOP_PAD, kTopPad);
    // No huge-page advice on this heap: a start-up touches only a few MiB of it, and a first touch of a fresh 2 MiB
    // page (clearing all of it, at once) cost more than the 4 KiB faults it saved, most of all in virtual machines.
}

bool trimProcessHeap()
{
    return malloc_trim(0) != 0;
}

HeapRange prepareThreadHeap(std::size_t bytes)
{
    // Blocks just under the mapping threshold come from this thread's heap, which grows to hold them.
    constexpr std::size_t kBlock = std::size_t(kMmapThreshold) - (64 << 10);
    void* blocks[16] = {};
    std::size_t count = 0;
    std::uintptr_t low = UINTPTR_MAX;
    std::uintptr_t high = 0;
    for (std::size_t total = 0; total < bytes && count < std::size(blocks); total += kBlock) {
        void* b = std::malloc(kBlock);
        if (!b)
            break;
        blocks[count++] = b;
        low = std::min(low, reinterpret_cast<std::uintptr_t>(b));
        high = std::max(high, reinterpret_cast<std::uintptr_t>(b) + kBlock);
    }
    if (count > 0) {
        // Rounded outwards: the heap's own start (a thread heap is aligned far beyond 2 MiB) and its reserve, so the
        // part in use stays one mapping as it grows.
        const std::uintptr_t from = low & ~std::uintptr_t(kHugePage - 1);
        const std::uintptr_t to = (high + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
        if (to > from)
            madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE); // refused where huge pages are off
    }
    for (std::size_t i = 0; i < count; ++i)
        std::free(blocks[i]);
    if (count == 0)
        return {};
    // From a page boundary, so that its pages can be made present and advised as a block.
    const long page = sysconf(_SC_PAGESIZE);
    const std::uintptr_t mask = page > 0 ? std::uintptr_t(page - 1) : 4095;
    const std::uintptr_t start = (low + mask) & ~mask;
    if (start >= high)
        return {};
    return {reinterpret_cast<void*>(start), high - start};
}

void* allocateLargeBuffer(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    const std::size_t size = roundedToHugePages(bytes);
    // One huge page more than needed, so that an aligned start can be cut out of it.
    const std::size_t mapped = size + kHugePage;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::uintptr_t end = start + mapped;
    if (end > aligned + size)
        munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE); // refused where huge pages are off
    return reinterpret_cast<void*>(aligned);
}

bool prefaultLargeBuffer(void* start, std::size_t bytes)
{
    if (!start || bytes == 0)
        return true;
    const long page = sysconf(_SC_PAGESIZE);
    const auto mask = ~std::uintptr_t(page > 0 ? page - 1 : 4095);
    const auto from = reinterpret_cast<std::uintptr_t>(start) & mask;
    const auto to = reinterpret_cast<std::uintptr_t>(start) + bytes;
    // As a large block's, untimed: whatever pages the memory comes in stay.
    LargePageCost untimed{LargePages::Small};
    return prepareLargeBlock(reinterpret_cast<void*>(from), to - from, 0, to - from, &untimed);
}

void freeLargeBuffer(void* buffer, std::size_t bytes)
{
    if (buffer && bytes)
        munmap(buffer, roundedToHugePages(bytes));
}

} // namespace glim::platform
