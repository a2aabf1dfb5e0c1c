#pragma once
// The few package-path rules the package code needs: one comparison form, the managed-folder check (a package is a
// direct, link-free child of its install root), the containment check for paths inside a package, and the link
// tests. Paths compare case-folded only where the platform's paths ignore case.

#include "plugins/pluginpackagestore.h"

#include <QString>

struct ExtensionRegistryReference;

namespace glim_plugin {

class PackagePathRules {
public:
    static QString normalize(const QString& path);
    // False for a blank first path.
    static bool same(const QString& a, const QString& b);
    // The normalised `path` lies strictly below the normalised `root`.
    static bool isBelow(const QString& path, const QString& root);
    static bool isReservedDirName(const QString& name);
    static bool validateManagedDirectory(const QString& directory, const QString& installRoot, QString* error);
    static bool resolve(const QString& path, const QString& packageRoot, QString* error);
    static bool hasReparsePointBetween(const QString& path, const QString& root);
    static bool hasReparsePoint(const QString& path);
    static bool isProtectedLocation(const QString& path);
    static QString referenceRoot(const ExtensionRegistryReference& reference);
};

} // namespace glim_plugin
