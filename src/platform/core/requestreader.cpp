/*
 * Collects one request from bytes that arrive in pieces of whatever size. A caller asks space()
 * where to put bytes and tells commit() how many it wrote, or hands them to feed(), which loops
 * over the two. Only commit() changes the state: Header until the header is full, then Payload,
 * Complete or a refusal, and after Complete or a refusal no more bytes are taken.
 */
#include "platform/core/requestreader.h"

#include <algorithm>
#include <cstring>

namespace glim::platform::wire {

std::size_t RequestReader::growthWanted() const
{
    // A 16 MiB payload is granted 1, 1, 2, 4 and 8 MiB in turn; min() stops the buffer at the
    // announced length.
    if (m_state != State::Payload || m_have < m_payload.size())
        return 0;
    // Doubling keeps the copies few; the buffer stays within twice what arrived (plus a step).
    return std::min<std::size_t>(m_header.length - m_have, std::max(kGrowStep, m_payload.size()));
}

RequestReader::Space RequestReader::space(std::size_t mayGrowBy)
{
    Space s;
    if (m_state == State::Header) {
        s.data = reinterpret_cast<char*>(m_head) + m_headHave;
        s.size = kRequestHeaderSize - m_headHave;
    } else if (m_state == State::Payload) {
        if (m_have == m_payload.size()) {
            const std::size_t grow = std::min(growthWanted(), mayGrowBy);
            if (grow == 0)
                return s;
            // Exact capacity, so what is held is what was granted.
            std::vector<char> bigger;
            bigger.reserve(m_payload.size() + grow);
            bigger.assign(m_payload.begin(), m_payload.end());
            bigger.resize(m_payload.size() + grow);
            // space() hands out pointers into m_payload, so growing here makes one from an earlier
            // call invalid.
            m_payload.swap(bigger);
        }
        s.data = m_payload.data() + m_have;
        s.size = m_payload.size() - m_have;
    }
    return s;
}

RequestReader::State RequestReader::commit(std::size_t n)
{
    if (m_state == State::Header) {
        // A count above the room left is cut, so the counter can't pass its buffer.
        m_headHave += std::min(n, kRequestHeaderSize - m_headHave);
        if (m_headHave < kRequestHeaderSize)
            return m_state;
        switch (decodeRequestHeader(m_head, &m_header)) {
        case DecodeStatus::BadMagic:
            return m_state = State::BadMagic;
        case DecodeStatus::TooLarge:
            return m_state = State::TooLarge;
        case DecodeStatus::Ok:
            break;
        }
        m_state = m_header.length == 0 ? State::Complete : State::Payload;
    } else if (m_state == State::Payload) {
        m_have += std::min(n, m_payload.size() - m_have);
        if (m_have == m_header.length)
            m_state = State::Complete;
    }
    return m_state;
}

std::size_t RequestReader::feed(const char* data, std::size_t n)
{
    std::size_t taken = 0;
    while (taken < n) {
        const Space s = space();
        if (s.size == 0)
            break;
        const std::size_t k = std::min(s.size, n - taken);
        std::memcpy(s.data, data + taken, k);
        taken += k;
        commit(k);
    }
    return taken;
}

std::size_t RequestReader::received() const
{
    return m_headHave + m_have;
}

std::string RequestReader::takePayload()
{
    std::string out(m_payload.data(), m_have);
    // Swapping with an empty vector gives the memory back, which clear() would not, so held()
    // drops to 0.
    std::vector<char>().swap(m_payload);
    m_have = 0;
    return out;
}

} // namespace glim::platform::wire
