#pragma once
// Guarded removal: Glim deletes only files and folders inside a folder it owns (the owned root). The guard refuses a
// target outside the root (as written or once links are resolved), a path that passes a symbolic link on the way
// from the root, and a folder that holds a link anywhere below it, so a deletion never follows a link out of the root.

#include <QString>

// The comparison form of a path: absolute, "/" separators, cleaned, no trailing separator; case-folded only where the
// platform's paths ignore case. Empty for a blank path.
QString normalizeRemovalPath(const QString& path);

// Whether the entry itself is a link (never follows it).
bool isReparsePoint(const QString& path);

// Whether a link lies on the way from the target up to the owned root (both tested).
bool pathTraversesReparsePoint(const QString& target, const QString& ownedRoot);

// True when the target may be removed; otherwise false with the refusal text in *error (cleared first).
bool checkRemovalTarget(const QString& target, const QString& ownedRoot, QString* error = nullptr);

bool removeOwnedFile(const QString& path, const QString& ownedRoot);
bool removeOwnedDir(const QString& path, const QString& ownedRoot);
// Deletes every entry of the folder (each guarded with the folder as its root); the folder stays. Stops at the first
// entry that can't be removed.
bool clearOwnedDirContents(const QString& folder, const QString& ownedRoot);
// Removes at once or answers false and keeps trying on the worker pool (attempts × delay).
bool removeOwnedDirWithRetry(const QString& path, const QString& ownedRoot, int attempts, int delayMs);
bool moveOwnedToTrash(const QString& path, const QString& ownedRoot);
