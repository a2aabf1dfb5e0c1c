#pragma once
// The heap set up for start-up, worker heaps grown at once, and large picture buffers without a fault per 4 KiB.

#include <cstddef>

namespace glim::platform {

// Called first thing in main, before the allocations it is meant for. Requests of up to 8 MiB (window buffers, the
// log's queue, text pieces) are served from the heap, and the heap grows in 32 MiB steps and is not trimmed back:
// a system call per step instead of an mmap and munmap for every large buffer. Later calls change nothing.
void prepareProcessHeap();

// Gives the free pages of every heap back to the system, the pad's too: for a process whose start-up has settled,
// which freed much of what it built and will not soon ask for as much again. True when pages went back.
bool trimProcessHeap();

// The free part of a thread's heap that prepareThreadHeap grew, from a page boundary on: the thread's next
// allocations come from it, from its start on. It is advised for huge pages, so prepareLargeBlock can make it present.
struct HeapRange {
    void* start = nullptr;
    std::size_t bytes = 0;
};

// Called on a worker thread about to build a large structure (a listing of 100,000 entries): its thread's heap is
// grown by about `bytes` at once and advised for 2 MiB pages, instead of growing by a system call and a fault per
// 4 KiB. Pays off only after prepareProcessHeap, whose pad keeps the grown heap from being trimmed back. The range
// grown, still unfaulted (empty when nothing grew).
HeapRange prepareThreadHeap(std::size_t bytes = std::size_t(32) << 20);

// A zero-filled buffer of `bytes` (a decoded picture), aligned to and advised for 2 MiB pages where the kernel allows:
// filling 100 MB then costs 50 faults instead of 25,000. Null when the system refuses. Free with freeLargeBuffer and
// the same size.
void* allocateLargeBuffer(std::size_t bytes);
void freeLargeBuffer(void* buffer, std::size_t bytes);

// Makes the pages of [start, start + bytes) of such a buffer, or of any writable memory (a window buffer), present and
// writable without changing what they hold, so that a thread filling them meets no fault; safe while another thread
// writes there. False where the kernel cannot (before Linux 5.14): nothing happens then.
bool prefaultLargeBuffer(void* start, std::size_t bytes);

} // namespace glim::platform
