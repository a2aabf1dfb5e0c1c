/*
 * Turns a stored registry reference into an ExtensionRecord or, when that fails, into a retained
 * copy of the reference with the reasons in its diagnostics, so that a failure doesn't lose the
 * stored entry. There is one resolver each for user controls, legacy payloads and packages with a
 * manifest. Each builds a record from its source and finishes with applyReferenceState, which lays
 * the stored state over it. The manifest resolver also applies the user's overrides and returns a
 * refreshed reference. Warnings for the caller go to an optional list, apart from the diagnostics.
 */
#include "plugins/referenceresolution.h"

#include "plugins/legacyitems.h"
#include "plugins/legacymanifest.h"
#include "plugins/manifestloader.h"
#include "plugins/manifestvalidators.h"
#include "plugins/packagepaths.h"

#include <QDir>
#include <QFileInfo>
#include <QVersionNumber>

namespace {

// Keeps the diagnostics already stored and adds the new lines after them. The caller's reference
// stays unchanged, as the work is done on a copy.
ReferenceResolution retainExtended(const ExtensionRegistryReference& ref, const QStringList& lines)
{
    ReferenceResolution out;
    ExtensionRegistryReference copy = ref;
    copy.diagnostics += lines;
    out.retainedReference = std::move(copy);
    return out;
}

// Unlike retainExtended, replaces the stored diagnostics, so only the current reason remains.
ReferenceResolution retainSet(const ExtensionRegistryReference& ref, const QStringList& lines)
{
    ReferenceResolution out;
    ExtensionRegistryReference copy = ref;
    copy.diagnostics = lines;
    out.retainedReference = std::move(copy);
    return out;
}

// A null list means the caller doesn't want warnings; both overloads accept it.
void warn(QStringList* warnings, const QString& line)
{
    if (warnings)
        warnings->append(line);
}

void warn(QStringList* warnings, const QStringList& lines)
{
    if (warnings)
        warnings->append(lines);
}

// The warning names the extension, as it lands in a list shared with others; the diagnostic leaves
// the name out because it is stored on the reference itself.
ReferenceResolution versionRefused(const ExtensionRegistryReference& ref, const QString& id, const QString& minimum,
                                   const QString& running, QStringList* warnings)
{
    warn(warnings, QStringLiteral("Extension '%1' requires Glim %2 or later (current: %3); retaining reference only.")
                       .arg(id, minimum, running));
    return retainSet(ref, {QStringLiteral("Requires Glim %1 or later (current: %2)").arg(minimum, running)});
}

} // namespace

// Builds the record from the reference alone, without reading a manifest or checking a version.
ReferenceResolution resolveUserControlReference(const ExtensionRegistryReference& ref, QStringList* warnings)
{
    if (!ref.userControlAction)
        return retainExtended(ref, {QStringLiteral("User control reference is missing its typed payload.")});
    const UserControlAction& action = *ref.userControlAction;
    // An executable of blanks only counts as missing. Whether the program exists isn't checked
    // here.
    if (action.executable.trimmed().isEmpty()) {
        warn(warnings, QStringLiteral("Retaining invalid user control reference '%1'.").arg(ref.id));
        return retainExtended(ref, {QStringLiteral("User control action is invalid; retained for recovery.")});
    }
    ExtensionRecord record;
    record.id = ref.id;
    record.name = ref.displayName.isEmpty() ? ref.id : ref.displayName;
    record.executionContract = ExecutionContract::UserControlV1;
    record.backend = ExtensionBackend::Process;
    record.capabilities = {ExtensionCapability::Control};
    record.extensions = action.extensions;
    record.description = action.note;
    ExtensionInvocation invocation;
    invocation.command = action.executable;
    invocation.arguments = action.arguments;
    record.invocations.insert(ExtensionCapability::Control, invocation);
    // Has to follow the extensions and the invocation set above: the enabled state depends on the
    // first, and a stored ordering is written into the second.
    applyReferenceState(record, ref);
    record.diagnostics = ref.diagnostics;
    ReferenceResolution out;
    out.record = std::move(record);
    return out;
}

// Rebuilds the record from the persisted payload. Unlike the manifest resolver it applies no
// overrides and returns no refreshed reference.
ReferenceResolution resolveLegacyReference(const ExtensionRegistryReference& ref,
                                           const ExtensionServiceContext& context, QStringList* warnings)
{
    if (!ref.legacyPayload)
        return retainExtended(ref, {QStringLiteral("Legacy reference is missing its persisted payload.")});
    const LegacyPayload& payload = *ref.legacyPayload;
    const LegacyRestoreResult restored = restoreLegacyRecord(payload.source, payload.data, ref.id, payload.sourceIndex);
    warn(warnings, restored.warnings);
    // One reference stands for exactly one extension, so none or several restored records are a
    // failure even without an error.
    if (!restored.errors.isEmpty() || restored.records.size() != 1) {
        ReferenceResolution out = retainExtended(ref, restored.warnings + restored.errors);
        // Makes sure a retained reference says why, when neither the stored lines nor the restore
        // gave a reason.
        if (out.retainedReference->diagnostics.isEmpty())
            out.retainedReference->diagnostics << QStringLiteral("Legacy reference could not be restored.");
        return out;
    }
    ExtensionRecord record = restored.records.first();
    // The package root is replaced only if packageDirectoryOfPath finds a directory for it; on an
    // empty answer the restored root stays.
    if (!context.installRoot.isEmpty()) {
        const QString inside = glim_plugin::packageDirectoryOfPath(record.state.packageRoot, context.installRoot);
        if (!inside.isEmpty())
            record.state.packageRoot = inside;
    }
    if (!record.appMinVersion.isEmpty()) {
        const QString running = context.runningVersion();
        if (!versionSatisfies(record.appMinVersion, running))
            return versionRefused(ref, record.id, record.appMinVersion, running, warnings);
    }
    applyReferenceState(record, ref);
    record.diagnostics = ref.diagnostics + restored.warnings;
    ReferenceResolution out;
    out.record = std::move(record);
    return out;
}

// The order of the steps matters: check the location, load the manifest, compare the id, save the
// defaults, apply overrides, check the version, then apply the stored state. Each refusal returns
// a retained reference and no record.
ReferenceResolution resolveCanonicalReference(const ExtensionRegistryReference& ref,
                                              const ExtensionServiceContext& context, QStringList* warnings)
{
    // An empty install root skips the location checks altogether. Otherwise the root must be an
    // existing directory, and a package selection, if there is one, must be available.
    if (!context.installRoot.isEmpty()) {
        const QFileInfo root(context.installRoot);
        if (!root.exists() || !root.isDir() || (context.packageSelection && !context.packageSelection->available)) {
            warn(warnings,
                 QStringLiteral("Extension '%1' install root is unavailable; retaining reference.").arg(ref.id));
            return retainSet(ref, {QStringLiteral("Install root is unavailable.")});
        }
        QString error;
        if (!glim_plugin::validateManagedPluginDirectory(ref.packageRoot, root.absoluteFilePath(), &error)) {
            warn(warnings, QStringLiteral("Extension '%1' package root is outside active install root; retaining "
                                          "reference.")
                               .arg(ref.id));
            return retainSet(
                ref, {error.isEmpty() ? QStringLiteral("Package root is outside active install root.") : error});
        }
    }
    ManifestLoadContext load;
    // The manifest path is stored relative to the package root and is made absolute here.
    load.manifestPath = QDir(ref.packageRoot).absoluteFilePath(ref.manifestRelativePath);
    load.packageRoot = ref.packageRoot;
    load.environment = context.environment;
    const ManifestLoadResult loaded = loadCanonicalManifest(load);
    warn(warnings, loaded.warnings);
    if (!loaded.record) {
        warn(warnings, QStringLiteral("Retaining invalid extension reference '%1'.").arg(ref.id));
        warn(warnings, loaded.errors);
        // If the loader failed without an error, its warnings serve as the reason.
        return retainSet(ref, loaded.errors.isEmpty() ? loaded.warnings : loaded.errors);
    }
    ExtensionRecord record = *loaded.record;
    // Ids match without regard to case; the stored spelling wins.
    if (record.id.compare(ref.id, Qt::CaseInsensitive) != 0) {
        const QString line =
            QStringLiteral("Manifest ID '%1' does not match stored extension ID '%2'.").arg(record.id, ref.id);
        warn(warnings, line);
        return retainSet(ref, {line});
    }
    record.id = ref.id;

    // The defaults are copied before applyReferenceOverrides changes the record. Taken later, they
    // would hold the user's values instead of the manifest's.
    ReferenceResolution out;
    if (record.capabilities.contains(ExtensionCapability::Property) &&
        record.invocations.contains(ExtensionCapability::Property))
        out.propertyDefaults =
            PropertyDefaults{record.extensions, record.invocations.value(ExtensionCapability::Property).arguments};
    ManifestDefaults defaults{record.extensions, {}};
    for (auto it = record.invocations.constBegin(); it != record.invocations.constEnd(); ++it)
        defaults.arguments.insert(it.key(), it.value().arguments);
    out.manifestDefaults = defaults;

    // Starts from the override lines stored earlier and adds the new ones. An override that is
    // still invalid yields the same line again, so duplicates are removed and the list doesn't
    // grow with each resolve.
    QStringList ignored = overrideDiagnostics(ref);
    applyReferenceOverrides(record, ref, ignored);
    ignored.removeDuplicates();
    record.diagnostics = ignored;
    if (!ignored.isEmpty())
        warn(warnings, QStringLiteral("Extension '%1' has ignored user overrides.").arg(ref.id));

    // Compared number by number, not as text: 1.10 is later than 1.9. An equal version passes, and
    // an empty minimum sets no limit. A refusal returns a new resolution, so the defaults
    // collected in out are dropped.
    if (!record.appMinVersion.isEmpty()) {
        const QString running = context.runningVersion();
        if (QVersionNumber::compare(QVersionNumber::fromString(record.appMinVersion),
                                    QVersionNumber::fromString(running)) > 0)
            return versionRefused(ref, ref.id, record.appMinVersion, running, warnings);
    }
    // Follows the overrides because the enabled state depends on the final list of extensions.
    applyReferenceState(record, ref);
    record.state.packageRoot = ref.packageRoot;

    // Brings the stored name, capabilities and diagnostics up to date with the manifest; the
    // user's overrides and state are kept as they were. This must read record before it is moved
    // into out.
    ExtensionRegistryReference resolved = ref;
    resolved.displayName = record.name;
    resolved.capabilityHints = record.capabilities;
    resolved.diagnostics = ignored;
    out.resolvedReference = std::move(resolved);
    out.record = std::move(record);
    return out;
}

void applyReferenceState(ExtensionRecord& record, const ExtensionRegistryReference& ref)
{
    // An extension that takes no file types can't be enabled, whatever the reference says.
    record.state.enabled = ref.enabled && !record.extensions.isEmpty();
    record.state.addedAt = ref.addedAt;
    // An unset preview state leaves the record's own in place, while the control state is always
    // taken over.
    if (ref.previewState)
        record.state.previewState = ref.previewState;
    record.state.controlState = ref.controlState;
    // An empty stored ordering keeps the record's. Otherwise it replaces the whole ordering, and
    // each value is also copied into the invocation of its capability; a capability without an
    // invocation appears only in the state.
    if (!ref.capabilityOrdering.isEmpty()) {
        record.state.ordering = ref.capabilityOrdering;
        for (auto it = ref.capabilityOrdering.constBegin(); it != ref.capabilityOrdering.constEnd(); ++it) {
            auto inv = record.invocations.find(it.key());
            if (inv != record.invocations.end())
                inv->ordering = it.value();
        }
    }
}

// An override that can't be used leaves the record's value in place and adds a line to ignored.
// The reference is constant here, so the override itself is kept.
void applyReferenceOverrides(ExtensionRecord& record, const ExtensionRegistryReference& ref, QStringList& ignored)
{
    // Extensions go first, so the argument checks below see the record with its new extensions. An
    // override that is present but empty still goes to the validator.
    if (ref.overrides.extensions) {
        QStringList normalized;
        QStringList errors;
        if (validateExtensionsOverride(record.capabilities, *ref.overrides.extensions, &normalized, &errors))
            record.extensions = normalized;
        else
            ignored << QStringLiteral("Invalid extension override ignored: %1").arg(errors.join(QLatin1Char(' ')));
    }
    // In capability order, so the lines come out the same on every run.
    for (ExtensionCapability c :
         {ExtensionCapability::Preview, ExtensionCapability::Property, ExtensionCapability::Control}) {
        const auto it = ref.overrides.arguments.constFind(c);
        if (it == ref.overrides.arguments.constEnd())
            continue;
        const QString name = extensionCapabilityName(c);
        // Besides giving the reason, this keeps the subscript below from inserting an empty
        // invocation for a capability the record doesn't have.
        if (!record.capabilities.contains(c) || !record.invocations.contains(c)) {
            ignored << QStringLiteral("%1 argument override retained because the capability is no longer available.")
                           .arg(name);
            continue;
        }
        QStringList normalized;
        QStringList errors;
        if (validateArgumentsOverride(record, c, it.value(), &normalized, &errors))
            record.invocations[c].arguments = normalized;
        else
            ignored
                << QStringLiteral("Invalid %1 argument override ignored: %2").arg(name, errors.join(QLatin1Char(' ')));
    }
}

// Picks lines by the word "override" in any case. The messages of applyReferenceOverrides must
// therefore contain that word, or they would not be carried over to the next resolve.
QStringList overrideDiagnostics(const ExtensionRegistryReference& ref)
{
    QStringList out;
    for (const QString& line : ref.diagnostics) {
        if (line.contains(QLatin1String("override"), Qt::CaseInsensitive))
            out << line;
    }
    return out;
}
