#pragma once
// Reading mapped file bytes safely. When another program truncates a mapped file, touching a page past the new end
// raises SIGBUS; a read run through runMappedRead turns that into a false result instead of a crash. Plain C++.
//
// The guarded function must only read mapped memory and write plain memory: a fault jumps straight out of it, so it
// must not own objects with destructors, take locks or allocate.

#include <cstddef>
#include <cstdint>

namespace glim::platform {

// Runs fn(ctx); false when a SIGBUS hit inside. Installs the handler once per process; faults outside any guarded
// read go to the handler that was installed before (or the default action).
bool runMappedRead(void (*fn)(void*), void* ctx);

template <class F> bool guardedMappedRead(F& f)
{
    return runMappedRead([](void* c) { (*static_cast<F*>(c))(); }, &f);
}

// memcpy from or into a mapping; false when either side faulted (the destination then holds a partial copy).
bool mappedCopy(void* dst, const void* src, std::size_t n);

// The current size of an open file descriptor (fstat), or -1.
std::int64_t currentFileSize(int fd);

} // namespace glim::platform
