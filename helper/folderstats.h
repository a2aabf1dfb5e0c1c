#pragma once
// Command 3: the total size and the numbers of folders and files below a folder, or the capacity of the volume when
// the folder is the root, sent back as the property reply.

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace helper {

// The body of command 3 for the arguments after the program name; the exit code is always 0.
int collectFolderStats(const QStringList& args);

// Fills the counters for the folder; folders and files may be null. Untouched when the folder doesn't exist.
void walkFolder(const QString& path, std::uint64_t* total, std::uint64_t* folders, std::uint64_t* files);

// True, with *total the volume's capacity, when path is the root and its capacity can be read.
bool volumeRootSize(const QString& path, std::uint64_t* total);

// The reply's entries: "Total Size", "Folder Count", "File Count", each followed by its "[ext]" plain number when
// that differs from the text for display.
QJsonArray folderStatsEntries(std::uint64_t total, std::uint64_t folders, std::uint64_t files);

} // namespace helper
