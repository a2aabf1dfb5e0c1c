#pragma once
// glimhelper's commands for a preview window: the digests of a file (2) and the statistics of a folder (3), sent back
// to the window as WM_COPYDATA 6600.

#include <QJsonArray>
#include <QString>
#include <QStringList>

namespace helper {

enum HashCommand {
    FileDigests = 2,
    FolderStatistics = 3,
};

// Reads the file once in 64 KiB blocks: [{"MD5": …}, {"SHA1": …}]; empty when the file cannot be read.
QJsonArray fileDigestEntries(const QString& path);
// Walks the folder: "Total Size", "Folder Count", "File Count", each with its "[ext]" plain number when that differs.
QJsonArray folderStatisticsEntries(const QString& path);

// Runs command 2 or 3 for args (window index, command, path[, reply window]); the exit code of glimhelper.
int runHashCommand(const QStringList& args);

} // namespace helper
