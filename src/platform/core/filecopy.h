#pragma once
// Copying file contents between two open descriptors in the kernel where the file system allows it
// (copy_file_range: no trip through user memory, shared extents on file systems that share them), through a buffer
// otherwise. Plain C++.

namespace glim::platform {

// Copies up to `maxBytes` from `inFd` to `outFd`, both at their current offsets. Returns the bytes copied, 0 at the
// end of the input, -1 on an error (errno kept).
long long copyFileChunk(int inFd, int outFd, long long maxBytes);

} // namespace glim::platform
