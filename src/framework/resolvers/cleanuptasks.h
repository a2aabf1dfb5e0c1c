#pragma once
// Removal tasks for the temporary copies that resolvers leave in the auto-delete folder. A task removes its target
// only when it lies inside the allowed root, the allowed root is the auto-delete folder or inside it, and neither
// the auto-delete folder nor (for folders) the allowed root itself would go. The removal itself goes through the
// guarded removal, which never follows a link out of the root.

#include <QString>

#include <functional>

using CleanupTask = std::function<void()>;

CleanupTask makeFileCleanupTask(const QString& path, const QString& allowedRoot);
CleanupTask makeDirectoryCleanupTask(const QString& path, const QString& allowedRoot);

bool isCleanupTargetAllowed(const QString& path, const QString& allowedRoot);
bool isSameOrInsidePath(const QString& path, const QString& root);
bool isStrictChildPath(const QString& path, const QString& root);
