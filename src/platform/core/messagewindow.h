#pragma once
// Message windows: a named endpoint other processes of the same user find by class and title and send numbered
// messages to, answered with a 64-bit result (the wire format is in wireformat.h and docs/message-windows.md).
//
// A window belongs to the thread that created it. Its requests are served on that thread, in arrival order, whenever
// the thread calls MessageDispatcher::processPending() (a host loop watches MessageDispatcher::fd()) and while the
// thread waits in sendMessage(), so that a peer can answer with a message of its own during the send. Plain C++, no Qt.

#include "platform/core/messagedispatcher.h"
#include "platform/core/windowregistry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace glim::platform {

constexpr std::uint32_t WM_DESTROY = 0x0002;
constexpr std::uint32_t WM_CLOSE = 0x0010;
constexpr std::uint32_t WM_COPYDATA = 0x004A;
constexpr std::uint32_t WM_USER = 0x0400;

constexpr int kDefaultSendTimeoutMs = 5000;

struct WindowMessage {
    WindowHandle window = 0; // the receiving window
    std::uint32_t msg = 0;
    std::uint64_t wParam = 0; // WM_COPYDATA: the sender's window or 0, as the sender wrote it
    std::uint64_t lParam = 0; // WM_COPYDATA: dwData
    std::string data;         // WM_COPYDATA: the copied bytes
    pid_t senderPid = 0;      // from the connection's credentials, not from the sender's word
};

// Returns the message's LRESULT; 0 for messages the window does not handle.
using MessageHandler = std::function<std::int64_t(const WindowMessage&)>;

class MessageWindow {
public:
    struct Options {
        std::string className;
        std::string title;
        bool visible = false;
        int bits = int(sizeof(void*) * 8);
    };

    // Registers a window on the calling thread: its socket listens and its description is written before this
    // returns. Null on failure, with the reason in *error.
    static std::unique_ptr<MessageWindow> create(const Options& options, MessageHandler handler,
                                                 std::string* error = nullptr);
    ~MessageWindow(); // unregisters: both files are removed, pending requests of this window are dropped unanswered

    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    WindowHandle handle() const;
    WindowInfo info() const;
    std::string socketPath() const;

    void setHandler(MessageHandler handler);

    // Each rewrites the description when it changes. False when it could not be written (the window keeps working).
    bool setTitle(const std::string& title);
    bool setVisible(bool visible);
    bool markActivated(); // now is the last activation

private:
    MessageWindow();
    friend class MessageDispatcher;
    friend struct SendOperation;
    struct Private;
    std::unique_ptr<Private> d;
};

enum class SendError { None, Timeout, NoSuchWindow, Refused, TooLarge, Failed };

struct SendResult {
    SendError error = SendError::None;
    std::int64_t result = 0;
    std::string errorText;

    bool ok() const { return error == SendError::None; }
};

const char* sendErrorName(SendError e);

// Sends one message and waits for its result, serving the calling thread's own windows meanwhile (and nothing
// else). A reply that comes after the timeout is dropped; timeoutMs <= 0 means the default. A window of the calling
// thread is called directly. Windows must be destroyed on their thread, before it ends.
SendResult sendMessage(WindowHandle target, std::uint32_t msg, std::uint64_t wParam, std::uint64_t lParam,
                       std::string_view data = {}, int timeoutMs = kDefaultSendTimeoutMs);

// The same, to a socket given by path (a window of another runtime folder); the peer must still be the same user.
SendResult sendMessageToSocket(const std::string& socketPath, std::uint32_t msg, std::uint64_t wParam,
                               std::uint64_t lParam, std::string_view data = {}, int timeoutMs = kDefaultSendTimeoutMs);

} // namespace glim::platform
