/*
 * Works out which Preview records a commit would leave enabled, without changing its inputs.
 * effectivePreviewRecords starts from the current records, lays the prepared candidates over them,
 * then the stored references the draft switches on, and last applies the draft's own edits and
 * drops whatever ends up disabled. referencesWithManifests selects canonical references by the
 * same conditions, so a caller can fetch their manifests beforehand and hand them in through
 * manifestOf. The reading from disk is done separately, by loadReferencedManifest.
 */
#include "settingsdialog/extensions/effectivepreviewrecords.h"

#include "plugins/extensionstateservice.h"
#include "plugins/legacyitems.h"
#include "plugins/manifestloader.h"

#include <QDir>
#include <QProcessEnvironment>

#include <algorithm>

namespace {

bool declaresPreview(const ExtensionRecord& record)
{
    return record.capabilities.contains(ExtensionCapability::Preview);
}

void replaceOrAppend(QList<ExtensionRecord>& list, const ExtensionRecord& record)
{
    // A replaced record keeps its place and a new one goes to the end: with ids a, b, c, another b
    // leaves the order a, b, c, while d gives a, b, c, d. The last record merged under an id wins.
    for (ExtensionRecord& r : list) {
        if (r.id == record.id) {
            r = record;
            return;
        }
    }
    list.append(record);
}

// The Preview records of a plain list, disabled ones too, in their Preview order (stable for equal orders).
QList<ExtensionRecord> previewRecordsOf(const QList<ExtensionRecord>& records)
{
    QList<ExtensionRecord> out;
    for (const ExtensionRecord& r : records)
        if (declaresPreview(r))
            out.append(r);
    std::stable_sort(out.begin(), out.end(), [](const ExtensionRecord& a, const ExtensionRecord& b) {
        return a.orderingFor(ExtensionCapability::Preview) < b.orderingFor(ExtensionCapability::Preview);
    });
    return out;
}

void addCanonical(QList<ExtensionRecord>& list, const ExtensionRegistryReference& ref,
                  const ReferencedManifest& manifestOf)
{
    // An empty manifestOf counts as "no manifest", since calling an empty std::function would
    // throw. Without a manifest, or with one that doesn't declare Preview, the list stays as it
    // is, including a record already there under the same id.
    std::optional<ExtensionRecord> record = manifestOf ? manifestOf(ref) : std::nullopt;
    if (!record || !declaresPreview(*record))
        return;
    // The switch is taken from the reference, not from the manifest; a draft override can still
    // outrank it later.
    record->state.enabled = ref.enabled;
    replaceOrAppend(list, *record);
}

void addLegacy(QList<ExtensionRecord>& list, const ExtensionRegistryReference& ref)
{
    // The payload is dereferenced without a test, so callers must check legacyPayload first. One
    // payload can give several records, and each is merged under its own id.
    const LegacyPayload& payload = *ref.legacyPayload;
    for (const ExtensionRecord& record :
         restoreLegacyRecord(payload.source, payload.data, ref.id, payload.sourceIndex).records)
        if (declaresPreview(record))
            replaceOrAppend(list, record);
}

// The stored references the draft switches on, in their order.
QList<ExtensionRegistryReference> switchedOn(const ExtensionStateService* service,
                                             const QList<ExtensionRegistryReference>* references,
                                             const ExtensionSettingsDraft& draft)
{
    // The service outranks the plain list; with neither there are no references.
    const QList<ExtensionRegistryReference> refs = service      ? service->references()
                                                   : references ? *references
                                                                : QList<ExtensionRegistryReference>();
    QList<ExtensionRegistryReference> out;
    // Only an explicit override to true counts. A reference without one is left out even when it
    // is stored as enabled, because the draft doesn't touch its switch.
    for (const ExtensionRegistryReference& ref : refs)
        if (draft.enabledOverride(ref.id) == std::optional<bool>(true) && !draft.isPendingDeletion(ref.id))
            out.append(ref);
    return out;
}

} // namespace

std::optional<ExtensionRecord> loadReferencedManifest(const ExtensionRegistryReference& ref)
{
    ManifestLoadContext context;
    context.manifestPath = QDir(ref.packageRoot).filePath(ref.manifestRelativePath);
    context.packageRoot = ref.packageRoot;
    context.environment = QProcessEnvironment::systemEnvironment();
    return loadCanonicalManifest(context).record;
}

QList<ExtensionRegistryReference> referencesWithManifests(const ExtensionStateService* service,
                                                          const QList<ExtensionRegistryReference>* references,
                                                          const QList<glim_plugin::PreparedPackage>& candidates,
                                                          const ExtensionSettingsDraft& draft)
{
    QList<ExtensionRegistryReference> out;
    // Keep these conditions in step with the two loops of effectivePreviewRecords: a manifest
    // asked for there but not listed here would not be requested in advance.
    for (const glim_plugin::PreparedPackage& candidate : candidates)
        if (!draft.isPendingDeletion(candidate.reference.id) &&
            candidate.reference.executionContract == ExecutionContract::CanonicalV1)
            out.append(candidate.reference);
    for (const ExtensionRegistryReference& ref : switchedOn(service, references, draft))
        if (ref.executionContract == ExecutionContract::CanonicalV1 && !ref.packageRoot.isEmpty())
            out.append(ref);
    return out;
}

QList<ExtensionRecord> effectivePreviewRecords(const ExtensionStateService* service,
                                               const QList<ExtensionRecord>* records,
                                               const QList<ExtensionRegistryReference>* references,
                                               const QList<glim_plugin::PreparedPackage>& candidates,
                                               const ExtensionSettingsDraft& draft,
                                               const ReferencedManifest& manifestOf)
{
    QList<ExtensionRecord> working;
    if (service)
        working = service->currentSnapshot()->recordsForCapability(ExtensionCapability::Preview, true);
    else if (records)
        working = previewRecordsOf(*records);

    for (const glim_plugin::PreparedPackage& candidate : candidates) {
        const ExtensionRegistryReference& ref = candidate.reference;
        if (draft.isPendingDeletion(ref.id))
            continue;
        if (ref.executionContract == ExecutionContract::CanonicalV1)
            addCanonical(working, ref, manifestOf);
        else if (ref.executionContract == ExecutionContract::Legacy && ref.legacyPayload)
            addLegacy(working, ref);
    }

    // Runs after the candidates, so when both give a record for one id, the stored reference's
    // record is the one kept.
    for (const ExtensionRegistryReference& ref : switchedOn(service, references, draft)) {
        if (ref.executionContract == ExecutionContract::Legacy && ref.legacyPayload)
            addLegacy(working, ref);
        else if (ref.executionContract == ExecutionContract::CanonicalV1 && !ref.packageRoot.isEmpty())
            addCanonical(working, ref, manifestOf);
    }

    QList<ExtensionRecord> result;
    // Copied by value, because the draft's edits are written into the record.
    for (ExtensionRecord record : std::as_const(working)) {
        if (draft.isPendingDeletion(record.id))
            continue;
        // A disabled record with an override of true stays in; without an override the record's
        // own state decides.
        bool enabled = draft.enabledOverride(record.id).value_or(record.state.enabled);
        // If both keys are present, "formats" is used and "extensions" ignored. A key with an
        // empty list clears the formats, while an empty name leaves the record's name alone.
        if (const std::optional<QVariantMap> legacy = draft.legacyDraft(record.id)) {
            if (legacy->contains(QStringLiteral("formats")))
                record.extensions = legacy->value(QStringLiteral("formats")).toStringList();
            else if (legacy->contains(QStringLiteral("extensions")))
                record.extensions = legacy->value(QStringLiteral("extensions")).toStringList();
            const QVariant name = legacy->value(QStringLiteral("name"));
            if (name.typeId() == QMetaType::QString && !name.toString().isEmpty())
                record.name = name.toString();
        }
        // Comes after the legacy draft so that it wins: manifest png, legacy draft jpg and
        // override webp give webp.
        if (draft.overrides().hasExtensionsOverride(record.id))
            record.extensions = draft.overrides().extensionsOverride(record.id);
        // A viewer without formats is dropped even if the user switched it on, so this test must
        // follow every edit of the list.
        if (record.extensions.isEmpty())
            enabled = false;
        if (!enabled)
            continue;
        record.state.enabled = true;
        result.append(record);
    }
    return result;
}
