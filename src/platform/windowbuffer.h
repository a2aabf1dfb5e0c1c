#pragma once
// A top-level window's buffer made ready for its first paint while the window still waits for the X server's expose:
// sized as that paint would size it, its pages faulted in on a thread of its own meanwhile. A fresh buffer of 828x1024
// otherwise meets a fault every 4 KiB in its first paint, about 3.5 ms on the interface thread between the expose and
// the paint. X11 only: elsewhere the buffer comes with the paint and nothing happens here.

#include <QSize>

#include <thread>

class QBackingStore;

namespace glim::platform {

class WindowBufferWarmup {
public:
    WindowBufferWarmup() = default;
    WindowBufferWarmup(const WindowBufferWarmup&) = delete;
    WindowBufferWarmup& operator=(const WindowBufferWarmup&) = delete;
    ~WindowBufferWarmup() { wait(); }

    // For a window just mapped at `size` (device-independent pixels), before its expose: gives `store` that size and
    // starts faulting its pages in. Nothing when the buffer already has that size: its pages came with an earlier paint.
    // Answers whether the pages are being faulted in.
    bool start(QBackingStore* store, const QSize& size);
    // Returns once the pages started on are in; call it before anything may replace or free the buffer (a resize,
    // the window's end). At once when nothing runs.
    void wait();

private:
    std::thread thread_;
};

} // namespace glim::platform
