#pragma once
// The trigger grab's holder: the grab lives in a small process of Glim's own (glimkeygrab), not in Glim, so that a
// stopped Glim (SIGSTOP, Ctrl+Z in its terminal, a debugger) keeps no key from anybody, Space included. The holder
// grabs Space on the window Glim names, asks Glim about each press, and gives the press back to the window when no
// answer comes within kAnswerMs. It has a process group of its own (a terminal's Ctrl+Z stops Glim's group, not it),
// dies with the thread that started it, and leaves when Glim closes its end of the socket.
//
// The two talk in fixed-size packets over a socketpair (SOCK_SEQPACKET); neither ever blocks on sending.

#include "platform/keysource_x11.h"

#include <QString>

#include <cstdint>

namespace glim::platform {

struct GrabPacket {
    enum Type : std::uint8_t {
        // Glim to the holder
        Set = 1,    // window, chords (bits 0-2: ctrl, shift, alt), flag: presses may be taken
        Answer = 2, // seq, flag: taken
        // the holder to Glim
        Press = 10,   // seq, time, flag: injected; Glim answers with Answer
        Verdict = 11, // seq, time, verdict: what became of the press
        Typing = 12,  // keycode, flag: down, time: the last key event's before it; a key about to be typed (XTest)
        HandedOn = 13, // a press (of any key) given back to the window
        Grabbed = 14   // window: Space is grabbed there now (0: nowhere)
    };
    enum VerdictKind : std::uint8_t {
        Taken = 1,
        GivenBack = 2, // Glim said no, or the grab can't hold it
        Missed = 3     // no answer in time: the window got it, Glim must not act on it
    };
    std::uint8_t type = 0;
    std::uint8_t flag = 0;
    std::uint8_t keycode = 0;
    std::uint8_t chordCount = 0;
    std::uint32_t seq = 0;
    std::uint32_t time = 0; // the server's time of the press
    std::uint8_t chords[8] = {};
    std::uint8_t verdict = 0;
    std::uint8_t pad[3] = {};
    std::uint64_t window = 0;
};
static_assert(sizeof(GrabPacket) == 32);

// How long the holder waits for Glim's answer to a press before it gives the press back.
constexpr int kGrabAnswerMs = 40;

// Glim's side: the holder process and its socket. Used on the key source's thread only.
class TriggerGrabHolder {
public:
    TriggerGrabHolder() = default;
    ~TriggerGrabHolder() { stop(); }
    TriggerGrabHolder(const TriggerGrabHolder&) = delete;
    TriggerGrabHolder& operator=(const TriggerGrabHolder&) = delete;

    // Starts the holder from the program's folder; false with the reason.
    bool start(QString* why);
    // Closes the socket; the holder ungrabs and leaves. Waits a little for it, then kills it, and reaps it.
    void stop();
    bool running() const { return m_fd >= 0; }
    // The socket, readable when the holder said something or went away; -1 when none runs.
    int fd() const { return m_fd; }
    bool send(const GrabPacket& packet);
    // The next packet, without waiting up to `waitMs` (0: not at all). False when none came; *gone when the holder
    // has left (the socket is then closed and the holder reaped).
    bool receive(GrabPacket* packet, int waitMs, bool* gone);

private:
    int m_fd = -1;
    int m_pid = 0;
};

// The holder process's own loop, on `socketFd`: returns the process's exit code.
int runTriggerGrabHolder(int socketFd);

} // namespace glim::platform
