// The message-window request reader: the first byte picks the size of the pieces the rest arrives in.
#include "platform/core/requestreader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using glim::platform::wire::RequestReader;

// Feeds one RequestReader until the input ends or it takes less than offered, then checks its byte
// counts and payload against the state it ended in.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Adding 1 gives 1 to 256 bytes; a piece of 0 would never advance the loop.
    const size_t piece = size_t(data[0]) + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;
    RequestReader r;
    size_t at = 0;
    while (at < n) {
        const size_t want = piece < n - at ? piece : n - at;
        const size_t taken = r.feed(bytes + at, want);
        // Memory held must follow the bytes received, so a header announcing a huge length cannot
        // reserve it up front.
        if (r.held() > 2 * r.received() + RequestReader::kGrowStep)
            std::abort();
        at += taken;
        // A short take means the reader has finished or refused; the bytes left over are not
        // offered again.
        if (taken < want)
            break;
    }
    const auto state = r.state();
    if (state == RequestReader::State::Complete) {
        const size_t length = r.header().length;
        if (r.received() != glim::platform::wire::kRequestHeaderSize + length)
            std::abort();
        const std::string payload = r.takePayload();
        if (payload.size() != length ||
            std::memcmp(payload.data(), bytes + glim::platform::wire::kRequestHeaderSize, length) != 0)
            std::abort();
    } else if (state == RequestReader::State::BadMagic || state == RequestReader::State::TooLarge) {
        // A refusal must come on the header alone, with nothing kept.
        if (r.held() != 0 || r.received() != glim::platform::wire::kRequestHeaderSize)
            std::abort();
    } else if (at != n) {
        std::abort(); // an unfinished request takes everything offered
    }
    return 0;
}
