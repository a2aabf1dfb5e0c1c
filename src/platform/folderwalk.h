#pragma once
// Walking a folder tree for its totals: the sizes and numbers of the files and folders below it, as a folder listing
// reports them (lstat sizes, nothing opened). Symbolic links are counted where they stand (a link to a folder as a
// folder, any other link as a file of size 0) but never followed, and a folder reached twice (a bind mount of an
// ancestor) is not entered again, so a walk always ends. Volume capacity for the roots of mounted file systems.

#include <QString>

#include <cstdint>

namespace glim::platform {

struct FolderTotals {
    std::uint64_t bytes = 0;
    std::uint64_t folders = 0;
    std::uint64_t files = 0;
    std::uint64_t unreadable = 0; // subfolders that could not be listed: the figures are short by their contents
    int error = 0;                // errno when the folder itself could not be listed
};

// Adds everything below `folder` (not the folder itself) to *totals. A subfolder that can't be listed counts as a
// folder, adds nothing else and counts as unreadable. False, with the errno in error, when `folder` itself can't be
// listed.
bool walkFolderTree(const QString& folder, FolderTotals* totals);

// The total capacity in bytes of the mounted volume that holds `path`; false when the query fails.
bool volumeCapacity(const QString& path, std::uint64_t* bytes);

} // namespace glim::platform
