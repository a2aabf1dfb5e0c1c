#pragma once
// Why a path can't be reached or read, in the system's words: what an existence check alone can't tell (a file in a
// folder the user may not enter looks missing to it). Plain C++/POSIX.

#include <string>

namespace glim::platform {

// The errno why `path` can't be looked at (contents false) or, with contents true, why a regular file doesn't open
// for reading or give its first byte (one whose reading may wait or take what it gives is not read), or a folder
// doesn't list; 0 when it can.
int accessError(const std::string& path, bool contents);
// The system's text for an errno value, e.g. "Permission denied".
std::string systemErrorText(int error);

} // namespace glim::platform
