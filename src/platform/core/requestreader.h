#pragma once
// Reads one message-window request (wireformat.h) as its bytes arrive, holding no more than has arrived: the header
// goes into a fixed 28-byte buffer and is checked before any payload buffer exists; the payload buffer then grows as
// bytes arrive (never past twice what arrived plus one step), so a sender announcing 16 MiB and stalling costs little.

#include "platform/core/wireformat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace glim::platform::wire {

class RequestReader {
public:
    enum class State { Header, Payload, Complete, BadMagic, TooLarge };

    static constexpr std::size_t kGrowStep = 1024 * 1024;

    // Where the next bytes go: at most `size` bytes at `data`. Empty when the request is complete or refused, or when
    // the payload buffer is full and `mayGrowBy` (bytes of new buffer the caller allows) is 0.
    struct Space {
        char* data = nullptr;
        std::size_t size = 0;
    };
    Space space(std::size_t mayGrowBy = SIZE_MAX);

    // How much new buffer the next space() would take if allowed (0 when it needs none).
    std::size_t growthWanted() const;

    // Takes n bytes written into the last space(); returns the state after them.
    State commit(std::size_t n);

    // Copies bytes into the request as they would arrive, growing as needed; returns how many were taken (the rest
    // belongs to no request: a connection carries one).
    std::size_t feed(const char* data, std::size_t n);

    State state() const { return m_state; }
    const RequestHeader& header() const { return m_header; }
    std::size_t received() const;                             // header and payload bytes so far
    std::size_t held() const { return m_payload.capacity(); } // payload buffer bytes owned
    std::string takePayload();                                // once Complete

private:
    State m_state = State::Header;
    unsigned char m_head[kRequestHeaderSize] = {};
    std::size_t m_headHave = 0;
    RequestHeader m_header;
    std::vector<char> m_payload; // capacity is exactly what was granted
    std::size_t m_have = 0;
};

} // namespace glim::platform::wire
