#pragma once
// Removal that never leaves the folder it was given and never follows a link out of it.

#include <QString>
#include <QStringList>

namespace glim_setup::removal {

// Empties `path` (which must lie under `root`); links are removed, never followed; failures are ignored. The folder
// itself stays. An empty path or the file-system root is never touched.
void deleteFilesRecursively(const QString& root, const QString& path);

// Deletes one file even when it is read-only: clears its attributes; when the deletion still fails, moves it to
// "<path>.old_<pid>_<ms>" and deletes that, or schedules it when it lies inside the installation folder
// `installFolder`. True when nothing stands under the path any more.
bool forceRemoveFile(const QString& path, const QString& installFolder = {});

// Checks one entry of an installation's file list: relative, no "." or ".." parts, no empty parts, at most 64 parts
// and 4096 characters.
bool isCleanRelativePath(const QString& relative);

// True when no component from `root` (exclusive) down to `path` is a link, and `path` lies under `root`.
bool isInsideWithoutLinks(const QString& root, const QString& path);

// Removes the listed files (relative to `root`, the installation folder), then the folders they leave empty, then
// `root` itself when it is empty. Files that cannot be removed are scheduled for deletion at restart and counted in
// rebootCount. False when an entry could neither be removed nor scheduled, or an entry is refused (outside the
// root, through a link).
bool removeListedFiles(const QString& root, const QStringList& relativeFiles, int& rebootCount);

} // namespace glim_setup::removal
