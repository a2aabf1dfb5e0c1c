#pragma once
// The Windows error codes the platform layer reports, so that callers keep the error vocabulary of the programs they
// talk about (a declined elevation prompt is 1223 everywhere), and the system's English text for each. Plain C++.

#include <cstdint>
#include <string>

namespace glim::platform {

namespace win32 {
constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kFileNotFound = 2;
constexpr std::uint32_t kPathNotFound = 3;
constexpr std::uint32_t kAccessDenied = 5;
constexpr std::uint32_t kInvalidHandle = 6;
constexpr std::uint32_t kNotEnoughMemory = 8;
constexpr std::uint32_t kInvalidData = 13;
constexpr std::uint32_t kWriteFault = 29;
constexpr std::uint32_t kReadFault = 30;
constexpr std::uint32_t kLockViolation = 33;
constexpr std::uint32_t kInvalidParameter = 87;
constexpr std::uint32_t kInvalidName = 123;
constexpr std::uint32_t kAlreadyExists = 183;
constexpr std::uint32_t kBadExeFormat = 193;
constexpr std::uint32_t kFilenameTooLong = 206;
constexpr std::uint32_t kWaitTimeout = 258;
constexpr std::uint32_t kBadDatabase = 1009; // the hive file is corrupt
constexpr std::uint32_t kKeyDeleted = 1018;  // the key was removed while open
constexpr std::uint32_t kCancelled = 1223;   // the user declined the elevation prompt
constexpr std::uint32_t kTimeout = 1460;

// HRESULT_FROM_WIN32 for the task store, which answers in HRESULTs like the Task Scheduler.
constexpr std::uint32_t hresultFromWin32(std::uint32_t code)
{
    return code == 0 ? 0u : ((code & 0xFFFFu) | 0x80070000u);
}
constexpr std::uint32_t kEAccessDenied = 0x80070005u;
constexpr std::uint32_t kEFail = 0x80004005u;
} // namespace win32

// The system's message text for a code (as Windows words it, without a trailing line break); empty when the code is
// not one this layer knows. Callers that need a text for every code add their own "Unknown Error" form.
std::string win32ErrorText(std::uint32_t code);

} // namespace glim::platform
