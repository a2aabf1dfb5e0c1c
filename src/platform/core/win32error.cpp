/*
 * Turns the Windows error codes this layer knows into fixed English texts with one switch that
 * keeps no state.
 */
#include "platform/core/win32error.h"

namespace glim::platform {

std::string win32ErrorText(std::uint32_t code)
{
    using namespace win32;
    // Only plain codes match, not HRESULTs: 5 gives the access text, while 0x80070005, the same
    // error wrapped by hresultFromWin32(), falls to the default and gives an empty string. A
    // constant added to the header needs its own case here to have a text.
    switch (code) {
    case kSuccess:
        return "The operation completed successfully.";
    case kFileNotFound:
        return "The system cannot find the file specified.";
    case kPathNotFound:
        return "The system cannot find the path specified.";
    case kAccessDenied:
        return "Access is denied.";
    case kInvalidHandle:
        return "The handle is invalid.";
    case kNotEnoughMemory:
        return "Not enough memory resources are available to process this command.";
    case kInvalidData:
        return "The data is invalid.";
    case kWriteFault:
        return "The system cannot write to the specified device.";
    case kReadFault:
        return "The system cannot read from the specified device.";
    case kLockViolation:
        return "The process cannot access the file because another process has locked a portion of the file.";
    case kInvalidParameter:
        return "The parameter is incorrect.";
    case kInvalidName:
        return "The filename, directory name, or volume label syntax is incorrect.";
    case kAlreadyExists:
        return "Cannot create a file when that file already exists.";
    // %1 is the insert mark of the Windows message and is returned as it stands; a caller that
    // wants a file name there must put it in itself.
    case kBadExeFormat:
        return "%1 is not a valid Win32 application.";
    case kFilenameTooLong:
        return "The filename or extension is too long.";
    case kWaitTimeout:
        return "The wait operation timed out.";
    case kBadDatabase:
        return "The configuration registry database is corrupt.";
    case kKeyDeleted:
        return "Illegal operation attempted on a registry key that has been marked for deletion.";
    case kCancelled:
        return "The operation was canceled by the user.";
    case kTimeout:
        return "This operation returned because the timeout period expired.";
    default:
        return {};
    }
}

} // namespace glim::platform
