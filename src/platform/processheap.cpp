#include "platform/processheap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace glim::platform {

namespace {

constexpr int kMmapThreshold = 8 << 20;
constexpr int kTopPad = 32 << 20;

} // namespace

void prepareProcessHeap()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    mallopt(M_TOP_PAD, kTopPad);
    // One allocation the current top cannot hold makes the heap grow by the pad; the advice then covers the heap
    // from here to its end, and later growth extends the same mapping with the same advice.
    void* probe = std::malloc(512 << 10);
    if (!probe)
        return;
    const long page = sysconf(_SC_PAGESIZE);
    const auto pageMask = ~std::uintptr_t(page > 0 ? page - 1 : 4095);
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(probe) & pageMask;
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(sbrk(0)) & pageMask;
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE); // refused where huge pages are off
    std::free(probe);
}

} // namespace glim::platform
