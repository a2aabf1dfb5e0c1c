#include "plugins/extensionsourcecoordinator.h"

#include "plugins/legacymanifest.h"
#include "plugins/manifestloader.h"
#include "plugins/manifestvalidators.h"

#include <QDir>
#include <QFileInfo>

namespace {

void retain(ExtensionSourceRefreshResult& result, ExtensionRegistryReference ref, const QStringList& why)
{
    for (const QString& line : why)
        if (!ref.diagnostics.contains(line))
            ref.diagnostics << line;
    result.retainedReferences << ref;
}

} // namespace

void applyReferenceState(const ExtensionRegistryReference& ref, ExtensionRecord& record)
{
    record.state.enabled = ref.enabled && !record.extensions.isEmpty();
    record.state.addedAt = ref.addedAt;
    if (ref.previewState)
        record.state.previewState = ref.previewState;
    record.state.controlState = ref.controlState;
    if (!ref.capabilityOrdering.isEmpty()) {
        record.state.ordering = ref.capabilityOrdering;
        for (auto it = ref.capabilityOrdering.constBegin(); it != ref.capabilityOrdering.constEnd(); ++it) {
            auto inv = record.invocations.find(it.key());
            if (inv != record.invocations.end())
                inv->ordering = it.value();
        }
    }
}

ExtensionSourceCoordinator::ExtensionSourceCoordinator(const ExtensionReferenceStore* store,
                                                       ExtensionServiceContext context)
    : m_store(store), m_context(std::move(context))
{
}

ExtensionSourceRefreshResult ExtensionSourceCoordinator::resolveAll()
{
    ExtensionSourceRefreshResult result;
    if (!m_store)
        return result;
    QStringList loadWarnings;
    const QList<ExtensionRegistryReference> refs = m_store->loadReferences(&loadWarnings);
    result.warnings += loadWarnings;
    const QString running = m_context.appVersion.isEmpty() ? QStringLiteral("4.8.0") : m_context.appVersion;

    for (const ExtensionRegistryReference& ref : refs) {
        ExtensionRecord record;
        switch (ref.executionContract) {
        case ExecutionContract::UserControlV1: {
            if (!ref.userControlAction) {
                result.warnings << QStringLiteral("User control reference is missing its typed payload.");
                retain(result, ref, {QStringLiteral("User control reference is missing its typed payload.")});
                continue;
            }
            const UserControlAction& action = *ref.userControlAction;
            record.id = ref.id;
            record.name = ref.displayName.isEmpty() ? ref.id : ref.displayName;
            record.backend = ExtensionBackend::Process;
            record.executionContract = ExecutionContract::UserControlV1;
            record.capabilities = {ExtensionCapability::Control};
            record.extensions = action.extensions;
            record.description = action.note;
            ExtensionInvocation inv;
            inv.command = action.executable;
            inv.arguments = action.arguments;
            record.invocations.insert(ExtensionCapability::Control, inv);
            record.diagnostics = ref.diagnostics;
            break;
        }
        case ExecutionContract::Legacy: {
            const LegacyRestoreResult restored = restoreLegacyRecord(ref.legacyPayload->source, ref.legacyPayload->data,
                                                                     ref.id, ref.legacyPayload->sourceIndex);
            result.warnings += restored.warnings;
            if (restored.records.isEmpty()) {
                retain(result, ref, restored.errors + restored.warnings);
                continue;
            }
            record = restored.records.first();
            break;
        }
        default: {
            ManifestLoadContext ctx;
            ctx.packageRoot = ref.packageRoot;
            ctx.manifestPath = QDir(ref.packageRoot).filePath(ref.manifestRelativePath);
            ctx.environment = m_context.environment;
            const ManifestLoadResult loaded = loadCanonicalManifest(ctx);
            result.warnings += loaded.warnings;
            if (!loaded.record) {
                result.warnings += loaded.errors;
                retain(result, ref, loaded.errors);
                continue;
            }
            record = *loaded.record;
            if (record.id != ref.id) {
                const QString text = QStringLiteral("Committed reference ID does not match package manifest.");
                result.warnings << text;
                retain(result, ref, {text});
                continue;
            }
            if (!record.appMinVersion.isEmpty() && !versionSatisfies(record.appMinVersion, running)) {
                result.warnings << QStringLiteral("Extension '%1' requires Glim %2 or later (current: %3); retaining "
                                                  "reference only.")
                                       .arg(record.id, record.appMinVersion, running);
                retain(result, ref,
                       {QStringLiteral("Requires Glim %1 or later (current: %2)").arg(record.appMinVersion, running)});
                continue;
            }
            // An override that breaks the manifest's own rules is ignored; the manifest's value stays.
            if (ref.overrides.extensions) {
                QStringList normalized;
                QStringList why;
                if (validateExtensionsOverride(record.capabilities, *ref.overrides.extensions, &normalized, &why))
                    record.extensions = normalized;
                else
                    result.warnings << QStringLiteral("Ignoring the extensions override of '%1': %2")
                                           .arg(record.id, why.join(QLatin1Char(' ')));
            }
            for (auto it = ref.overrides.arguments.constBegin(); it != ref.overrides.arguments.constEnd(); ++it) {
                QStringList normalized;
                QStringList why;
                if (validateArgumentsOverride(record, it.key(), it.value(), &normalized, &why))
                    record.invocations[it.key()].arguments = normalized;
                else
                    result.warnings << QStringLiteral("Ignoring the %1 arguments override of '%2': %3")
                                           .arg(capabilityKey(it.key()), record.id, why.join(QLatin1Char(' ')));
            }
            break;
        }
        }
        applyReferenceState(ref, record);
        result.records << record;
    }
    return result;
}

ExtensionSourceRefreshResult ExtensionSourceCoordinator::refresh(ExtensionRegistry& runtime)
{
    ExtensionSourceRefreshResult result = resolveAll();
    QStringList errors;
    if (!runtime.setRecords(result.records, &errors)) {
        result.errors += errors;
        return result;
    }
    result.applied = true;
    return result;
}

ExtensionSourceRefreshResult ExtensionSourceCoordinator::buildSettingsSnapshot()
{
    ExtensionSourceRefreshResult result = resolveAll();
    result.applied = true;
    return result;
}
