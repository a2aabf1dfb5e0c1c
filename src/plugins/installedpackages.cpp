/*
 * Walks the folders directly under an install root and turns each acceptable one into an inventory
 * entry in three stages: filter, load and match, then settle duplicate ids. A folder's single
 * manifest goes to the legacy or canonical loader, and the resulting record is compared with the
 * stored references to find the one that owns the folder. Path comparisons go through normalised
 * text, while the files that legacy plug-ins run are compared by canonical path. The duplicate
 * pass comes last because it needs the enabled flags of the whole list.
 */
#include "plugins/installedpackages.h"

#include "plugins/legacymanifest.h"
#include "plugins/manifestloader.h"
#include "plugins/manifestreloadcache.h"
#include "plugins/packagepaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

namespace {

// The one "plugin.json" of a folder, when there is exactly one and it lies at the top; empty otherwise.
QString singleTopManifest(const QString& dirPath)
{
    QDirIterator it(dirPath, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QString first;
    int count = 0;
    // Stops at the second match, since two manifests already rule the folder out and the rest of
    // the tree need not be read.
    while (it.hasNext() && count < 2) {
        const QFileInfo info = it.nextFileInfo();
        // Regular, readable files only: a FIFO or a link named so is never opened.
        if (info.isSymLink() || !info.isFile() || !info.isReadable() ||
            info.fileName().compare(QLatin1String("plugin.json"), Qt::CaseInsensitive))
            continue;
        if (++count == 1)
            first = info.absoluteFilePath();
    }
    // Tests the count first, so an empty path is not compared. A lone manifest in a subfolder such
    // as "sub/plugin.json" also gives an empty result.
    if (count != 1 || !normalizedPathsEqual(QFileInfo(first).absolutePath(), dirPath))
        return {};
    return first;
}

QString canonicalPath(const QString& path)
{
    return path.isEmpty() ? QString() : reloadCanonicalPath(path);
}

// The file a legacy record runs: the first invocation that names an existing command or entry.
QString legacyRecordTarget(const ExtensionRecord& record, const QString& dirPath)
{
    // The command is tried before the entry. An entry is resolved against the package folder, and
    // an invocation whose files do not exist gives way to the next one.
    for (const ExtensionInvocation& inv : record.invocations) {
        QString target = canonicalPath(inv.command);
        if (target.isEmpty() && !inv.entry.isEmpty())
            target = canonicalPath(QDir(dirPath).filePath(inv.entry));
        if (!target.isEmpty())
            return target;
    }
    return {};
}

// An older plug-in folder is claimed by an older local reference whose root lies at or below it and whose entry
// names the same file the folder's manifest runs.
bool legacyReferenceMatches(const ExtensionRegistryReference& ref, const ExtensionRecord& record,
                            const QString& dirPath)
{
    const QString root = glim_plugin::referencePackageRoot(ref);
    const QString k = glim_plugin::normalizePackagePath(root);
    const QString d = glim_plugin::normalizePackagePath(dirPath);
    // The added slash keeps sibling folders apart: with d = "/p/conv", the root "/p/conv/bin"
    // passes and "/p/conv2" does not.
    if (k != d && !k.startsWith(d + QLatin1Char('/')))
        return false;
    // Dereferences the payload without a check, so callers must have passed the reference through
    // isLegacyLocalReference first.
    const QString entry = ref.legacyPayload->data.value(QStringLiteral("entry")).toString();
    if (entry.isEmpty())
        return false;
    const QString refTarget = canonicalPath(QDir(canonicalPath(root)).filePath(entry));
    const QString recordTarget = legacyRecordTarget(record, dirPath);
    // Both targets must exist. Without the empty checks, two missing files would compare equal and
    // claim the folder.
    return !refTarget.isEmpty() && !recordTarget.isEmpty() && refTarget.compare(recordTarget, Qt::CaseInsensitive) == 0;
}

bool isLegacyLocalReference(const ExtensionRegistryReference& ref)
{
    return ref.executionContract == ExecutionContract::Legacy && ref.legacyPayload &&
           ref.legacyPayload->source == LegacySource::PluginsLocal;
}

} // namespace

bool normalizedPathsEqual(const QString& a, const QString& b)
{
    return glim_plugin::normalizePackagePath(a) == glim_plugin::normalizePackagePath(b);
}

bool isHeldByJournal(const QString& packageDirectory, const QString& installRoot,
                     const QList<PendingDeletion>& pendingDeletions, const QList<PackageCandidate>& candidates)
{
    // A pending deletion holds both the folder's original place and the place it is moved to, so
    // neither shows up as an installed package while the entry stands.
    for (const PendingDeletion& d : pendingDeletions)
        if (normalizedPathsEqual(d.original.root, installRoot) &&
            (normalizedPathsEqual(d.original.directory, packageDirectory) ||
             normalizedPathsEqual(d.isolationPath, packageDirectory)))
            return true;
    // A candidate at stage Complete no longer holds its folder; at any other stage it does.
    for (const PackageCandidate& c : candidates)
        if (normalizedPathsEqual(c.path.root, installRoot) &&
            normalizedPathsEqual(c.path.directory, packageDirectory) && c.stage != CandidateStage::Complete)
            return true;
    return false;
}

InstallRootInventory scanInstalledPackages(const QString& installRoot,
                                           const QList<ExtensionRegistryReference>& references,
                                           const QList<PendingDeletion>& pendingDeletions,
                                           const QList<PackageCandidate>& candidates)
{
    InstallRootInventory result;
    // Leaves available false, which lets a caller tell a missing root from one that exists but
    // holds no packages.
    if (installRoot.isEmpty() || !QFileInfo(installRoot).isDir())
        return result;
    result.available = true;
    // The manifests loaded here go on to the state's reload with the result, which then reads none of them again.
    result.manifests = std::make_shared<ManifestReloadCache>();
    // While this scope lives, the loaders called below find the cache through
    // ManifestReloadCache::active() and store their results in it.
    const ManifestReloadScope scope(result.manifests.get());
    const QString rootPath = QFileInfo(installRoot).absoluteFilePath();
    // Each reference's root normalised once, not once per folder.
    QStringList referenceRoots;
    // Kept parallel to references: referenceRoots.at(r) belongs to references.at(r), so neither
    // list may be filtered or sorted alone.
    referenceRoots.reserve(references.size());
    for (const ExtensionRegistryReference& ref : references)
        referenceRoots << glim_plugin::normalizePackagePath(glim_plugin::referencePackageRoot(ref));
    // Runs parallel to result.packages. Each path that appends a package must append one id too,
    // or the duplicate pass would disable the wrong entries.
    QStringList ids;
    // Sorting by name without regard to case fixes the order of the packages, and with it which
    // spelling of a duplicate id the messages quote.
    const QFileInfoList folders =
        QDir(rootPath).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& folder : folders) {
        const QString dirPath = folder.absoluteFilePath();
        if (folder.isSymLink() || glim_plugin::pathHasReparsePoint(dirPath) ||
            glim_plugin::isReservedPackageDirName(folder.fileName()))
            continue;
        if (!glim_plugin::validateManagedPluginDirectory(dirPath, rootPath, nullptr) ||
            isHeldByJournal(dirPath, rootPath, pendingDeletions, candidates))
            continue;
        const QString manifest = singleTopManifest(dirPath);
        if (manifest.isEmpty())
            continue;
        InventoryPackage package;
        package.path = glim_plugin::PackagePath::withFields(rootPath, dirPath);
        package.directory = dirPath;
        const bool legacy = isLegacyManifest(manifest, dirPath);
        const ManifestLoadContext context{manifest, dirPath, QProcessEnvironment::systemEnvironment()};
        const ManifestLoadResult loaded = legacy ? loadLegacyManifest(context) : loadCanonicalManifest(context);
        package.diagnostics = loaded.errors;
        // A package that failed to load stays in the list with its diagnostics. Its empty id holds
        // the place in ids and keeps it out of the duplicate groups.
        if (!loaded.record) {
            ids << QString();
            result.packages << package;
            continue;
        }
        ids << loaded.record->id;
        const QString normalizedDir = glim_plugin::normalizePackagePath(dirPath);
        for (qsizetype r = 0; r < references.size(); ++r) {
            const ExtensionRegistryReference& ref = references.at(r);
            // For a legacy folder, a legacy local reference is judged by the file it runs and by
            // nothing else. Its id is not compared with the record's, because the loader derives
            // that one from the manifest's content and path.
            if (legacy && isLegacyLocalReference(ref)) {
                if (!legacyReferenceMatches(ref, *loaded.record, dirPath))
                    continue;
                // The stored id replaces the derived one, so duplicates are judged by the id the
                // registry knows this plug-in by.
                ids.last() = ref.id;
                package.reference = ref;
                package.enabled = ref.enabled;
                break;
            }
            if (referenceRoots.at(r) != normalizedDir)
                continue;
            // The reference points at this folder but names another plug-in. It is reported and
            // not attached, and the search goes on, as a later reference may still fit.
            if (ref.id.compare(loaded.record->id, Qt::CaseInsensitive) != 0) {
                package.diagnostics << QStringLiteral("Committed reference ID does not match package manifest.");
                continue;
            }
            package.reference = ref;
            package.enabled = ref.enabled;
            break;
        }
        result.packages << package;
    }

    QHash<QString, QList<int>> groups;
    QStringList order;
    for (int i = 0; i < ids.size(); ++i) {
        if (ids.at(i).isEmpty())
            continue;
        // Case folding puts "Acme.View" and "acme.view" into one group. The separate order list is
        // needed because a QHash has no stable iteration order.
        const QString key = ids.at(i).toCaseFolded();
        if (!groups.contains(key))
            order << key;
        groups[key] << i;
    }
    for (const QString& key : std::as_const(order)) {
        const QList<int>& group = groups.value(key);
        if (group.size() < 2)
            continue;
        const QString name = ids.at(group.first());
        // Holds the index of the one matched and enabled package, -1 when there is none, and -2
        // when there are several. Both negative values mean that the group has no winner.
        int selected = -1;
        for (int i : group) {
            const InventoryPackage& p = result.packages.at(i);
            if (p.reference && p.enabled) {
                if (selected >= 0) {
                    selected = -2;
                    break;
                }
                selected = i;
            }
        }
        // With indices 0 and 1 sharing an id, and 0 alone enabled by its reference, 0 stays as it
        // is and 1 is disabled as a conflict. If both are enabled, selected is -2, no index equals
        // it, and both are disabled.
        for (int i : group) {
            if (i == selected)
                continue;
            InventoryPackage& p = result.packages[i];
            // Clears the flag of the inventory entry and leaves the attached reference's own flag
            // as stored.
            p.enabled = false;
            p.diagnostics
                << (selected >= 0
                        ? QStringLiteral("Duplicate package ID '%1' conflicts with a selected package.").arg(name)
                        : QStringLiteral("Duplicate package ID '%1' detected.").arg(name));
        }
    }
    return result;
}
