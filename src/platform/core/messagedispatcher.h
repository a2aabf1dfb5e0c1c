#pragma once
// The per-thread side of message windows (messagewindow.h): one pollable descriptor for all windows of a thread.

#include <functional>
#include <memory>
#include <string>

namespace glim::platform {

class MessageWindow;

// The per-thread side of message windows: one pollable descriptor for all windows of the calling thread.
class MessageDispatcher {
public:
    // The calling thread's dispatcher (created on first use, lives until the thread ends).
    static MessageDispatcher& current();

    ~MessageDispatcher();
    MessageDispatcher(const MessageDispatcher&) = delete;
    MessageDispatcher& operator=(const MessageDispatcher&) = delete;

    // Readable whenever processPending() has work. Watch it with poll() or a socket notifier.
    int fd() const;

    // Accepts and reads what has arrived and runs the handlers of complete requests. Never blocks on a peer.
    // Returns the number of messages handled.
    int processPending();

    // Waits up to timeoutMs (-1: forever) for work, then processes it. For plain host loops.
    int waitAndProcess(int timeoutMs);

    // How long a request may take to arrive completely before it is dropped unanswered (default 30 s; all threads).
    static void setRequestArrivalTimeout(int ms);

    // Where the message windows of all threads write their log lines (default: standard error).
    static void setLogSink(std::function<void(const std::string&)> sink);

private:
    friend class MessageWindow;
    friend struct SendOperation;
    MessageDispatcher();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace glim::platform
