#pragma once
// Start-up allocations without a page fault for every 4 KiB.

namespace glim::platform {

// Called first thing in main, before the allocations it is meant for. Requests of up to 8 MiB (window buffers, the
// log's queue, text pieces) are served from the heap, the heap grows in 32 MiB steps, and the kernel may back it with
// 2 MiB pages: a first touch then costs one fault per 2 MiB instead of one per 4 KiB, which is most of a cold start's
// time on machines where faults are dear (virtual machines). Later calls change nothing.
void prepareProcessHeap();

} // namespace glim::platform
