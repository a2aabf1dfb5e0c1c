#pragma once
// A worker thread's inbox: other threads post 64-bit commands, the worker waits for the next command or for another
// descriptor (its event source) to become readable, whichever comes first (a thread message queue plus
// MsgWaitForMultipleObjects on Windows). Commands arrive whole and in order. Plain C++/POSIX.

#include <cstdint>

namespace glim::platform {

class CommandChannel {
public:
    CommandChannel();
    ~CommandChannel();
    CommandChannel(const CommandChannel&) = delete;
    CommandChannel& operator=(const CommandChannel&) = delete;

    // False when the channel could not be made; error() tells the errno.
    bool isOpen() const { return m_readFd >= 0; }
    int error() const { return m_error; }

    // Safe from any thread while the channel lives.
    void post(std::uint64_t command);

    struct Wake {
        bool failed = false;     // the wait itself failed; the worker should stop
        bool hasCommand = false; // `command` holds the next command
        std::uint64_t command = 0;
        bool sourceReady = false; // `sourceFd` is readable, hung up or in error
    };
    // Blocks until a command or the source (-1 for none) is ready; an interruption by a signal is waited through.
    // Reads at most one command per call.
    Wake wait(int sourceFd);

private:
    int m_readFd = -1;
    int m_writeFd = -1;
    int m_error = 0;
};

} // namespace glim::platform
