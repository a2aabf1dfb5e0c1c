/*
 * Carries the items of two older settings lists into registry references without dropping one. A
 * list is read whole or refused whole; both lists are then normalized together, and the resulting
 * records are matched back to their items by source and position, so that an item without a record
 * still yields a recovery reference. The other functions classify stored registry values and write
 * or roll back the registry and its schema marker in the main store. No state is kept between
 * calls.
 */
#include "plugins/legacysources.h"

#include "plugins/extensionreferencestore.h"
#include "plugins/legacyitems.h"

#include <QHash>
#include <QSettings>

namespace {

const QString kRegistryKey = QStringLiteral("Plugins/registry");
const QString kSchemaKey = QStringLiteral("Plugins/schema");

QString sourceLabel(LegacySource source)
{
    return source == LegacySource::PluginsLocal ? QStringLiteral("plugins_local") : QStringLiteral("controls_actions");
}

// Goes into the ids made up for items without one, so changing these strings changes those ids;
// sourceLabel only feeds messages.
QString kindLabel(LegacySource source)
{
    return source == LegacySource::PluginsLocal ? QStringLiteral("plugin") : QStringLiteral("control");
}

} // namespace

std::optional<MapInfoList> readLegacySource(QSettings* mainStore, QSettings* userStore, const QString& key,
                                            QStringList* errors)
{
    QVariant value;
    // Presence of the key decides, not its content: an empty list in the user store still hides a
    // filled one in the main store. A key found in neither store gives an empty list, which the
    // caller can tell from the nullopt of an unusable value.
    if (userStore && userStore->contains(key))
        value = userStore->value(key);
    else if (mainStore && mainStore->contains(key))
        value = mainStore->value(key);
    else
        return MapInfoList();
    if (!value.isValid())
        return MapInfoList();
    if (value.typeId() == QMetaType::QVariantList) {
        MapInfoList out;
        const QVariantList list = value.toList();
        for (int i = 0; i < list.size(); ++i) {
            // One item that is not a map refuses the whole list. Skipping it would shift the later
            // items, and their position is what identifies them from here on.
            if (list.at(i).typeId() != QMetaType::QVariantMap) {
                if (errors)
                    *errors << QStringLiteral("Legacy source '%1' has a non-map item at raw index %2.")
                                   .arg(key, QString::number(i));
                return std::nullopt;
            }
            out << list.at(i).toMap();
        }
        return out;
    }
    // A value stored directly as the typed list holds maps by its type, so it needs no check item
    // by item.
    if (value.typeId() == QMetaType::fromType<MapInfoList>().id())
        return value.value<MapInfoList>();
    if (errors)
        *errors << QStringLiteral("Legacy source '%1' has an unsupported stored type.").arg(key);
    return std::nullopt;
}

ExtensionRegistryReference legacyReferenceFromItem(LegacySource source, int sourceIndex, const QVariantMap& item,
                                                   const ExtensionRecord* record, QStringList* warnings)
{
    ExtensionRegistryReference ref;
    ref.executionContract = ExecutionContract::Legacy;
    // The untouched item travels with the reference in both branches below, so nothing of it is
    // lost even when normalizing failed.
    ref.legacyPayload = LegacyPayload{source, sourceIndex, item};
    if (record) {
        ref.id = record->id;
        ref.enabled = record->state.enabled;
        ref.addedAt = record->state.addedAt;
        ref.previewState = record->state.previewState;
        ref.displayName = record->name.isEmpty() ? record->id : record->name;
        ref.capabilityHints = record->capabilities;
        for (auto it = record->invocations.constBegin(); it != record->invocations.constEnd(); ++it)
            ref.capabilityOrdering.insert(it.key(), it->ordering);
        return ref;
    }
    // Without a record the fields are taken from the raw item as far as they go. A control at
    // index 3 with a blank "extension_id" gets the id "legacy.control.invalid.3".
    ref.id = item.value(QStringLiteral("extension_id")).toString().trimmed();
    if (ref.id.isEmpty())
        ref.id = QStringLiteral("legacy.%1.invalid.%2").arg(kindLabel(source), QString::number(sourceIndex));
    // A missing "enabled" counts as true, a missing "addedAt" becomes 0.
    ref.enabled = item.value(QStringLiteral("enabled"), true).toBool();
    ref.addedAt = item.value(QStringLiteral("addedAt")).toLongLong();
    ref.displayName = item.value(QStringLiteral("name")).toString().trimmed();
    if (ref.displayName.isEmpty())
        ref.displayName = ref.id;
    // With no record to ask, the capability is inferred from the list the item came from.
    ref.capabilityHints = {source == LegacySource::PluginsLocal ? ExtensionCapability::Preview
                                                                : ExtensionCapability::Control};
    ref.diagnostics << QStringLiteral("Legacy %1 record at index %2 could not be normalized; retained for recovery.")
                           .arg(sourceLabel(source), QString::number(sourceIndex));
    if (warnings)
        *warnings += ref.diagnostics;
    return ref;
}

QList<ExtensionRegistryReference> buildLegacyReferences(const MapInfoList& plugins, const MapInfoList& controls,
                                                        QStringList* warnings, QStringList* errors)
{
    const LegacyNormalizeResult normalized = normalizeLegacyItem(plugins, controls);
    if (warnings)
        *warnings += normalized.warnings;
    if (errors)
        *errors += normalized.errors;
    // The pointers lead into normalized.records, which must stay alive and unchanged until the
    // loop below has finished.
    QHash<QString, const ExtensionRecord*> byOccurrence;
    for (const ExtensionRecord& r : normalized.records) {
        if (r.legacyOrigin)
            byOccurrence.insert(legacyOccurrenceKey({r.legacyOrigin->source, r.legacyOrigin->sourceIndex, {}}), &r);
    }
    QList<ExtensionRegistryReference> out;
    out.reserve(plugins.size() + controls.size());
    // Plugins come first, then controls, each in stored order. Two plugins and one control always
    // give three references.
    for (LegacySource source : {LegacySource::PluginsLocal, LegacySource::ControlsActions}) {
        const MapInfoList& items = source == LegacySource::PluginsLocal ? plugins : controls;
        for (int i = 0; i < items.size(); ++i) {
            // The lookup yields a null pointer for an item that produced no record, which sends
            // legacyReferenceFromItem down its recovery branch.
            const ExtensionRecord* record = byOccurrence.value(legacyOccurrenceKey({source, i, {}}));
            out << legacyReferenceFromItem(source, i, items.at(i), record, warnings);
        }
    }
    return out;
}

bool isSchema2Item(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    bool ok = false;
    // A missing or non-numeric version leaves ok false; the text "2" converts and is accepted.
    const int v = value.toMap().value(QStringLiteral("schema_version")).toInt(&ok);
    return ok && v == 2;
}

bool isSchema2Registry(const QVariantList& items)
{
    // An empty list would pass the loop below without a single check, so it is ruled out first.
    if (items.isEmpty())
        return false;
    for (const QVariant& v : items)
        if (!isSchema2Item(v))
            return false;
    return true;
}

bool isMalformedSchema1Item(const QVariantMap& item)
{
    const int version = registryItemSchema(item);
    // False for any other schema means only that this check does not apply, not that the item is
    // well formed.
    if (version != 1)
        return false;
    for (const char* key : {"id", "package_root", "manifest_relative_path"})
        if (item.value(QLatin1String(key)).toString().trimmed().isEmpty())
            return true;
    return false;
}

// Only source and index enter the key, so lookups may pass an empty map as the data.
QString legacyOccurrenceKey(const LegacyPayload& payload)
{
    return QStringLiteral("%1:%2").arg(int(payload.source)).arg(payload.sourceIndex);
}

bool legacyReferencesMatch(const ExtensionRegistryReference& stored, const ExtensionRegistryReference& candidate)
{
    // Both payloads are tested before they are dereferenced. Comparing the data as well means an
    // item edited since at the same position no longer matches.
    return stored.executionContract == ExecutionContract::Legacy &&
           candidate.executionContract == ExecutionContract::Legacy && stored.id == candidate.id &&
           stored.legacyPayload && candidate.legacyPayload &&
           stored.legacyPayload->source == candidate.legacyPayload->source &&
           stored.legacyPayload->sourceIndex == candidate.legacyPayload->sourceIndex &&
           stored.legacyPayload->data == candidate.legacyPayload->data;
}

bool persistMigrationMarker(QSettings* mainStore, int marker, QString* error)
{
    bool ok = false;
    if (mainStore) {
        mainStore->setValue(kSchemaKey, marker);
        // Success needs a clean write and the same number read back afterwards; a null store
        // therefore reports failure.
        ok =
            persistRegistrySettings(*mainStore) == QSettings::NoError && mainStore->value(kSchemaKey).toInt() == marker;
    }
    if (!ok && error)
        *error = QStringLiteral("Failed to persist the unified registry migration marker.");
    return ok;
}

void restoreRegistrySnapshot(QSettings* mainStore, bool registryPresent, const QVariant& registry, bool markerPresent,
                             const QVariant& marker)
{
    if (!mainStore)
        return;
    // A key that was absent before is removed rather than set to an empty value, so that
    // contains() answers as it did at the time of the snapshot.
    if (registryPresent)
        mainStore->setValue(kRegistryKey, registry);
    else
        mainStore->remove(kRegistryKey);
    if (markerPresent)
        mainStore->setValue(kSchemaKey, marker);
    else
        mainStore->remove(kSchemaKey);
    persistRegistrySettings(*mainStore);
}
