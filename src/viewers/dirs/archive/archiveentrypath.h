#pragma once
// Where an archive entry may be unpacked for opening. Entries named with ".." segments or absolute paths are shown
// like any other, but opening one must never write outside the temporary folder.

#include <QString>

// Whether the entry's path (as the listing gave it, "/" or "\" separated) stays inside the folder it is unpacked
// into: not absolute (no leading separator, no drive), and no ".." segment climbs above its start.
bool isContainedArchiveEntryPath(const QString& entryPath);

// The file inside `tempDir` that opening the entry writes (the entry's own name, as unpacking without folders
// does); empty when the name cannot be written there safely ("", ".", "..", or a name that leaves the folder).
QString archiveEntryTarget(const QString& tempDir, const QString& nodePath);
