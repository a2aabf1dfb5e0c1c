#include "viewers/text/linetablememory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace glim_text::line_table {

namespace {
// Tables from this size on come from the platform's large blocks, which grow in place or by remapping, not copying.
constexpr size_t kLargeBytes = size_t(1) << 20;
} // namespace

Memory::~Memory()
{
    if (large)
        glim::platform::freeLargeBlock(data, capacity);
    else
        std::free(data);
}

void Memory::resize(size_t bytes, size_t keep)
{
    const bool toLarge = bytes >= kLargeBytes;
    // Grown in whole huge pages, so that all of it is backed by them; squeezed to the byte.
    if (toLarge && bytes > capacity)
        bytes = glim::platform::largeBlockLength(bytes);
    keep = std::min(keep, bytes);
    void* p = nullptr;
    const auto pages = smallPages ? glim::platform::LargePages::Small : glim::platform::LargePages::Huge;
    if (toLarge) {
        if (large) {
            p = glim::platform::resizeLargeBlock(data, capacity, bytes, pages);
        } else if ((p = glim::platform::allocateLargeBlock(bytes, pages))) {
            if (keep)
                std::memcpy(p, data, keep);
            std::free(data);
        }
    } else if (large) {
        if ((p = std::malloc(bytes))) {
            if (keep)
                std::memcpy(p, data, keep);
            glim::platform::freeLargeBlock(data, capacity);
        }
    } else {
        p = std::realloc(data, bytes);
    }
    if (!p)
        throw std::bad_alloc();
    data = static_cast<uchar*>(p);
    if (!toLarge || !large)
        present = 0;
    large = toLarge;
    capacity = bytes;
    present = std::min(present, capacity);
}

void Memory::prepareMore(size_t bytes, glim::platform::LargePageCost* cost)
{
    // Another block filled with this one found huge pages slow: the pages this one has stay, what comes and what it
    // grows by comes in small ones.
    if (cost->pages == glim::platform::LargePages::Small && !smallPages)
        glim::platform::adviseLargeBlock(data, capacity, glim::platform::LargePages::Small);
    const size_t to = std::min(glim::platform::largeBlockLength(bytes), capacity);
    // Where the system can't, the writes fault the pages in; asked again once the block grows.
    present = glim::platform::prepareLargeBlock(data, capacity, present, to, cost) ? to : capacity;
    smallPages = cost->pages == glim::platform::LargePages::Small;
}

} // namespace glim_text::line_table
