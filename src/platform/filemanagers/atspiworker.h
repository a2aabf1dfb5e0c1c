#pragma once
// A thread running a GLib main context of its own: libatspi is not thread-safe, and the accessibility bus's signals
// must be dispatched somewhere. The reader's session lives there. Plain C++ in the interface.

#include <functional>
#include <memory>

namespace glim::platform::filemanagers {

// Made by the accessibility module (atspimodule.h).
class AtspiWorker {
public:
    virtual ~AtspiWorker() = default;

    virtual bool start() = 0;
    // Runs `last` on the worker after every job posted before it (one in flight included), then ends the loop and
    // joins the thread. Jobs posted from then on are dropped. From the worker itself (Xlib ending the process there)
    // `last` runs at once and the thread is left to end with the process.
    virtual void stop(std::function<void()> last = {}) = 0;
    // Runs fn on the worker, in posting order.
    virtual void post(std::function<void()> fn) = 0;
    // Runs fn on the worker once `ms` milliseconds have passed (or later, after the job running then). From the worker
    // only.
    virtual void postDelayed(int ms, std::function<void()> fn) = 0;
    // Calls onReadable on the worker whenever fd has data (an X connection), until it returns false.
    virtual void watchFd(int fd, std::function<bool()> onReadable) = 0;
    virtual bool isWorkerThread() const = 0;
};

} // namespace glim::platform::filemanagers
