#pragma once
// The scan of the plug-in install root: one entry per package folder directly under it (a direct, link-free child
// with exactly one "plugin.json", at its top), matched with the stored registry references; folders the journal
// holds (pending deletions, unfinished candidates) are left out and duplicate plug-in ids are disabled. Only reads.

#include "plugins/extensionregistryreference.h"
#include "plugins/pluginpackagestore.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class ManifestReloadCache;

struct InventoryPackage {
    glim_plugin::PackagePath path; // root: the install root; directory: the package folder (absolute)
    QString directory;             // the same folder as path.directory
    std::optional<ExtensionRegistryReference> reference;
    QStringList diagnostics; // load errors, then the scan's own messages
    bool enabled = false;    // the matched reference's flag; false without one and for a losing duplicate
};

struct InstallRootInventory {
    bool available = false;
    QList<InventoryPackage> packages;
    // What the scan read, for the reload that follows it; that reload takes it, so no later one sees it.
    std::shared_ptr<ManifestReloadCache> manifests;
};

using PackageScanResult = InstallRootInventory;
using ScannedPackage = InventoryPackage;

InstallRootInventory scanInstalledPackages(const QString& installRoot,
                                           const QList<ExtensionRegistryReference>& references,
                                           const QList<PendingDeletion>& pendingDeletions,
                                           const QList<PackageCandidate>& candidates);

bool isHeldByJournal(const QString& packageDirectory, const QString& installRoot,
                     const QList<PendingDeletion>& pendingDeletions, const QList<PackageCandidate>& candidates);

// Equal after normalisation; two blank texts are equal.
bool normalizedPathsEqual(const QString& a, const QString& b);
