#pragma once
// Message ids agreed on by name between processes: the first process to register a name gets the next free id from
// 0xC000 up, every later one gets the same id. The table is per user (R/windowmessages, under a lock), names compare
// without regard to ASCII case. Plain C++.

#include <cstdint>
#include <string>

namespace glim::platform {

constexpr std::uint32_t kFirstRegisteredMessage = 0xC000;
constexpr std::uint32_t kLastRegisteredMessage = 0xFFFF;

// The id for `name`, or 0 on failure (empty or over-long name, a name with control characters, table full or not
// writable).
std::uint32_t registerWindowMessage(const std::string& name, std::string* error = nullptr);

} // namespace glim::platform
