#pragma once
// Folder listing for the folder views: the entries of one folder with their type, size and times, read with
// readdir and statx. A link counts as what it points to (a dangling one as itself), as a folder search shows a
// junction as a folder.

#include <QString>

#include <functional>

namespace glim::platform {

struct DirEntryInfo {
    QString name;
    bool isDir = false;
    bool dotHidden = false; // the name starts with "."
    quint64 size = 0;
    qint64 modifiedMs = 0; // milliseconds since 1970-01-01 UTC
    qint64 createdMs = 0;  // birth time where the file system keeps one, else the modification time
};

// Calls `onEntry` for every entry except "." and ".." until it returns false. False with `error` set when the folder
// cannot be opened; entries whose status cannot be read are reported with what the folder record says.
bool listFolder(const QString& path, const std::function<bool(const DirEntryInfo&)>& onEntry, QString* error);

// Whether the folder holds any entry besides "." and ".."; false when it cannot be opened.
bool folderHasAnyEntry(const QString& path);

// What tells whether a folder's entries may have changed between two looks: the folder's identity and the time its
// entries last changed (links followed). Not ok when its status cannot be read.
struct FolderStamp {
    bool ok = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 modifiedNs = 0; // nanoseconds since 1970-01-01 UTC
    bool operator==(const FolderStamp&) const = default;
};
FolderStamp folderStamp(const QString& path);

struct FileAttributes {
    bool ok = false; // the path exists and its status was read (links followed)
    bool isDir = false;
    bool readOnly = false; // nobody may write it (no write bit set)
    bool pinned = false;   // marked to stay on the device: the extended attribute "user.glim.pinned"
};
FileAttributes fileAttributes(const QString& path);

extern const char* const kPinnedAttribute;

} // namespace glim::platform
