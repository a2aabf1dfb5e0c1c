/*
 * Walks the scanned packages that have no reference and loads each manifest with the legacy or
 * canonical loader. A package that loads cleanly and whose minimum version is met becomes a
 * disabled record; the others become retained references with diagnostics that give the reason.
 * Results are appended to the caller's lists, and nothing is written to the settings.
 */
#include "plugins/unreferencedpackages.h"

#include "plugins/legacymanifest.h"
#include "plugins/manifestloader.h"

#include <QDir>
#include <QFileInfo>
#include <QVersionNumber>

namespace {

ExtensionRegistryReference retainedPackage(const QString& folder, bool legacy, const ExtensionRecord* record)
{
    ExtensionRegistryReference ref;
    // When the manifest gave no record, the folder name serves as the id.
    ref.id = record ? record->id : QFileInfo(folder).fileName();
    ref.packageRoot = folder;
    ref.manifestRelativePath = QStringLiteral("plugin.json");
    ref.executionContract = legacy ? ExecutionContract::Legacy : ExecutionContract::CanonicalV1;
    ref.enabled = false;
    if (record) {
        ref.displayName = record->name;
        ref.capabilityHints = record->capabilities;
    }
    if (legacy)
        ref.legacyPayload = LegacyPayload{LegacySource::PluginsLocal, 0, QVariantMap{{QStringLiteral("path"), folder}}};
    return ref;
}

// The canonical comparison is numeric by segment: minimum "1.10" against running "1.9" is too low,
// though plain text order would say otherwise.
bool versionTooLow(bool legacy, const QString& minimum, const QString& running)
{
    if (legacy)
        return !versionSatisfies(minimum, running);
    return QVersionNumber::compare(QVersionNumber::fromString(minimum), QVersionNumber::fromString(running)) > 0;
}

} // namespace

void addUnreferencedPackages(const ExtensionServiceContext& context, QList<ExtensionRecord>& records,
                             QList<ExtensionRegistryReference>& retained, QStringList& warnings)
{
    // Without a package selection there is no scan to go by, so nothing is added.
    if (!context.packageSelection)
        return;
    for (const InventoryPackage& package : context.packageSelection->packages) {
        if (package.reference)
            continue;
        const QString folder = package.directory;
        ManifestLoadContext load;
        load.manifestPath = QDir(folder).filePath(QStringLiteral("plugin.json"));
        load.packageRoot = folder;
        load.environment = context.environment;
        const bool legacy = isLegacyManifest(load.manifestPath, folder);
        const ManifestLoadResult loaded = legacy ? loadLegacyManifest(load) : loadCanonicalManifest(load);
        warnings += loaded.warnings;
        // Findings of the scan keep a package out of the records even when its manifest loads.
        if (!package.diagnostics.isEmpty() || !loaded.record) {
            ExtensionRegistryReference ref = retainedPackage(folder, legacy, loaded.record ? &*loaded.record : nullptr);
            ref.diagnostics = package.diagnostics;
            // Loader errors are used only when the scan had nothing to say about the package.
            if (ref.diagnostics.isEmpty() && !loaded.record)
                ref.diagnostics = loaded.errors;
            retained.append(ref);
            continue;
        }
        ExtensionRecord record = *loaded.record;
        if (!record.appMinVersion.isEmpty()) {
            const QString running = context.runningVersion();
            if (versionTooLow(legacy, record.appMinVersion, running)) {
                // The record did load, so the reference can carry its id, name and capabilities.
                ExtensionRegistryReference ref = retainedPackage(folder, legacy, &record);
                ref.diagnostics = {
                    QStringLiteral("Requires Glim %1 or later (current: %2)").arg(record.appMinVersion, running)};
                retained.append(ref);
                warnings << QStringLiteral("Extension '%1' requires Glim %2 or later (current: %3); retaining "
                                           "reference only.")
                                .arg(record.id, record.appMinVersion, running);
                continue;
            }
        }
        // No stored reference has enabled this package, so whatever state the loader set is
        // overridden.
        record.state.enabled = false;
        record.state.packageRoot = folder;
        records.append(record);
    }
}
