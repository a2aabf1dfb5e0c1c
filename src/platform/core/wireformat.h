#pragma once
// The byte layout of one message-window exchange. Other programs speak it, so it never changes: a request of a fixed
// 28-byte header plus its payload, answered by a fixed 12-byte reply on the same connection. Little-endian.

#include <array>
#include <cstddef>
#include <cstdint>

namespace glim::platform::wire {

constexpr std::uint32_t kMagic = 0x574D4C47; // "GLMW" read as little-endian bytes
constexpr std::uint32_t kMaxPayload = 16u * 1024u * 1024u;
constexpr std::size_t kRequestHeaderSize = 4 + 4 + 8 + 8 + 4;
constexpr std::size_t kReplySize = 4 + 8;

struct RequestHeader {
    std::uint32_t msg = 0;
    std::uint64_t wParam = 0;
    std::uint64_t lParam = 0;
    std::uint32_t length = 0;
};

inline void putU32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void putU64(unsigned char* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline std::uint32_t getU32(const unsigned char* p)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

inline std::uint64_t getU64(const unsigned char* p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

inline std::array<unsigned char, kRequestHeaderSize> encodeRequestHeader(const RequestHeader& h)
{
    std::array<unsigned char, kRequestHeaderSize> out{};
    putU32(out.data(), kMagic);
    putU32(out.data() + 4, h.msg);
    putU64(out.data() + 8, h.wParam);
    putU64(out.data() + 16, h.lParam);
    putU32(out.data() + 24, h.length);
    return out;
}

enum class DecodeStatus { Ok, BadMagic, TooLarge };

// Decodes the first kRequestHeaderSize bytes of `p`.
inline DecodeStatus decodeRequestHeader(const unsigned char* p, RequestHeader* h)
{
    if (getU32(p) != kMagic)
        return DecodeStatus::BadMagic;
    h->msg = getU32(p + 4);
    h->wParam = getU64(p + 8);
    h->lParam = getU64(p + 16);
    h->length = getU32(p + 24);
    return h->length > kMaxPayload ? DecodeStatus::TooLarge : DecodeStatus::Ok;
}

inline std::array<unsigned char, kReplySize> encodeReply(std::int64_t result)
{
    std::array<unsigned char, kReplySize> out{};
    putU32(out.data(), kMagic);
    putU64(out.data() + 4, static_cast<std::uint64_t>(result));
    return out;
}

// False when the magic is wrong.
inline bool decodeReply(const unsigned char* p, std::int64_t* result)
{
    if (getU32(p) != kMagic)
        return false;
    *result = static_cast<std::int64_t>(getU64(p + 4));
    return true;
}

} // namespace glim::platform::wire
