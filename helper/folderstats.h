#pragma once
// Command 3: the total size and the numbers of folders and files below a folder, or the capacity of the volume when
// the folder is the root, sent back as the property reply.

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace glim_helper {

// The body of command 3 for the arguments after the program name; the exit code is always 0.
int collectFolderStats(const QStringList& args);

// Fills the counters for the folder; folders, files and unreadable (subfolders that could not be listed) may be null.
// Untouched when the folder doesn't exist. The errno when the folder itself could not be listed, else 0.
int walkFolder(const QString& path, std::uint64_t* total, std::uint64_t* folders, std::uint64_t* files,
               std::uint64_t* unreadable = nullptr);

// True, with *total the volume's capacity, when path is the root and its capacity can be read.
bool volumeRootSize(const QString& path, std::uint64_t* total);

// The reply's entries: "Total Size", "Folder Count", "File Count", each followed by its "[ext]" plain number when
// that differs from the text for display.
// With unreadable subfolders an "Unreadable Folders" entry follows: the figures leave their contents out.
QJsonArray folderStatsEntries(std::uint64_t total, std::uint64_t folders, std::uint64_t files,
                              std::uint64_t unreadable = 0);
// The same labels when the folder itself could not be listed: each says so, with the system's reason.
QJsonArray unreadableFolderEntries(const QString& reason);

} // namespace glim_helper
