#pragma once
// A thread running a GLib main context of its own: libatspi is not thread-safe, and the accessibility bus's signals
// must be dispatched somewhere. The reader's session lives there. Plain C++ in the interface.

#include <functional>
#include <memory>

namespace glim::platform::filemanagers {

class AtspiWorker {
public:
    AtspiWorker();
    ~AtspiWorker();
    AtspiWorker(const AtspiWorker&) = delete;
    AtspiWorker& operator=(const AtspiWorker&) = delete;

    bool start();
    void stop();
    // Runs fn on the worker, in posting order.
    void post(std::function<void()> fn);
    // Calls onReadable on the worker whenever fd has data (an X connection), until it returns false.
    void watchFd(int fd, std::function<bool()> onReadable);
    bool isWorkerThread() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace glim::platform::filemanagers
