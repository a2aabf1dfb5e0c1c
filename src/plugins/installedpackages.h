#pragma once
// The scan of the plug-in install root: one entry per package folder found directly under it, matched with the
// stored registry references.

#include "plugins/extensionregistryreference.h"
#include "plugins/pluginpackagestore.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct InventoryPackage {
    QString directory; // absolute
    QString manifestId;
    std::optional<ExtensionRegistryReference> reference;
    QStringList diagnostics;
};

struct InstallRootInventory {
    bool available = false;
    QList<InventoryPackage> packages;
};

// Folders under the install root with a "plugin.json"; pending deletions and unfinished candidates are left out.
InstallRootInventory scanInstalledPackages(const QString& installRoot,
                                           const QList<ExtensionRegistryReference>& references,
                                           const QList<PendingDeletion>& pendingDeletions,
                                           const QList<PackageCandidate>& candidates);
