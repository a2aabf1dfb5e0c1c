#pragma once
// The rules every package operation shares: when two paths name the same package (one normalisation), which folders
// may be managed as packages, whether a path stays inside its package once links are followed, and where a
// registry reference's package lives. A "reparse point" here is a symbolic link. Letter case is folded only where the
// file system ignores it.

#include "plugins/extensionregistryreference.h"

#include <QString>

namespace glim_plugin {

QString normalizePackagePath(const QString& path);
bool samePackagePath(const QString& a, const QString& b);
bool isReservedPackageDirName(const QString& name);
bool validateManagedPluginDirectory(const QString& directory, const QString& installRoot, QString* error = nullptr);
QString managedInstallRoot(const QString& directory, const QString& installRoot);
QString packageDirectoryOfPath(const QString& path, const QString& installRoot);
bool resolvePackagePath(const QString& path, const QString& packageRoot, QString* error = nullptr);
bool hasReparsePointBetween(const QString& path, const QString& root);
bool pathHasReparsePoint(const QString& path);
bool isProtectedPackageLocation(const QString& path);
QString referencePackageRoot(const ExtensionRegistryReference& reference);
QString packageRootForSettings(const ExtensionRegistryReference& reference, const QString& installRoot);

} // namespace glim_plugin
