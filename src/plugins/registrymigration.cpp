/*
 * Moves older plug-in and control settings into one stored registry list, in two steps guarded by
 * a marker. migrateToUnifiedRegistry takes a store with no marker, or marker 0, to 2: it carries
 * over the older keys, checks the stored list, appends references built from the two legacy lists
 * and reads the result back. migrateControlsToRegistry then takes 2 to 3, rewriting legacy control
 * items as raw maps, and refuses a store the first step has not finished. Both keep a Snapshot to
 * put back when a write or its check fails. The marker is written last, so an interrupted run is
 * taken up again by the next call.
 */
#include "plugins/registrymigration.h"

#include "plugins/extensionreferencestore.h"
#include "plugins/legacyitems.h"
#include "plugins/legacysources.h"

#include <QHash>
#include <QSet>
#include <QSettings>

namespace {

const QString kRegistryKey = QStringLiteral("Plugins/registry");
const QString kSchemaKey = QStringLiteral("Plugins/schema");
const QString kOldRegistryKey = QStringLiteral("Others/extensions_registry");
const QString kOldSchemaKey = QStringLiteral("Others/extensions_registry_schema");

// A key can exist and still hold a null value; both cases count as absent.
bool isPresent(const QVariant& v)
{
    return v.isValid() && !v.isNull();
}

// Registry and marker as they stood before a migration wrote anything. The flags are kept apart
// from the values so that a key that was missing can be told from one that held something.
struct Snapshot {
    bool registryPresent = false;
    QVariant registry;
    bool markerPresent = false;
    QVariant marker;
};

void restore(QSettings* store, const Snapshot& s)
{
    restoreRegistrySnapshot(store, s.registryPresent, s.registry, s.markerPresent, s.marker);
}

RegistryMigrationResult fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return RegistryMigrationResult::Failed;
}

// A migration's last step: the marker written (else everything taken back), then its warnings handed out.
RegistryMigrationResult finishMigration(QSettings* mainStore, const Snapshot& snap, int marker, QString* error,
                                        QStringList* warnings, const QStringList& collected)
{
    QString markerError;
    // The marker goes in after the registry, so a store that carries it already holds the list it
    // vouches for.
    if (!persistMigrationMarker(mainStore, marker, &markerError)) {
        restore(mainStore, snap);
        return fail(error, markerError);
    }
    // The caller's list is filled only here on success; a marker failure reports its error alone.
    if (warnings)
        *warnings = collected;
    return RegistryMigrationResult::Migrated;
}

// The marker when present; `valid` false when present but not an integer.
std::optional<int> readMarker(QSettings* store, bool* valid)
{
    *valid = true;
    if (!store->contains(kSchemaKey))
        return std::nullopt;
    const QVariant v = store->value(kSchemaKey);
    // A null marker is treated like a missing one, not as an invalid one.
    if (!isPresent(v))
        return std::nullopt;
    bool ok = false;
    // Settings backends may return numbers as text: "2" reads as 2, while "abc" leaves ok false
    // and makes the marker invalid.
    const int marker = v.toInt(&ok);
    if (!ok) {
        *valid = false;
        return std::nullopt;
    }
    return marker;
}

// Duplicates collapse in the set, so callers that must notice them compare list sizes as well.
QSet<QString> idsOf(const QList<ExtensionRegistryReference>& refs)
{
    QSet<QString> ids;
    for (const ExtensionRegistryReference& r : refs)
        ids.insert(r.id);
    return ids;
}

} // namespace

// Both lists are normalized before the first write, and any error returns at this point, so the
// ids are stored for all items or for none.
QStringList migrateLegacyPluginItems(MapInfoList& plugins, MapInfoList& controls)
{
    const LegacyNormalizeResult result = normalizeLegacyItem(plugins, controls);
    if (!result.errors.isEmpty())
        return result.errors;
    for (const ExtensionRecord& r : result.records) {
        if (!r.legacyOrigin)
            continue;
        // The record's origin picks the list to write to. Other sources give a null pointer and
        // are skipped below.
        MapInfoList* list = r.legacyOrigin->source == LegacySource::PluginsLocal      ? &plugins
                            : r.legacyOrigin->source == LegacySource::ControlsActions ? &controls
                                                                                      : nullptr;
        // The index is a position in the list as it was passed in, so the lists must not be sorted
        // or shortened before this insert.
        const int index = r.legacyOrigin->sourceIndex;
        if (list && index >= 0 && index < list->size())
            (*list)[index].insert(QStringLiteral("extension_id"), r.id);
    }
    return {};
}

RegistryMigrationResult migrateToUnifiedRegistry(QSettings* mainStore, QSettings* userStore, QStringList* warnings,
                                                 QString* error)
{
    if (warnings)
        warnings->clear();
    if (error)
        error->clear();
    // The marker is settled first: an invalid or unsupported one ends the run before any key is
    // touched.
    bool valid = true;
    const std::optional<int> marker = readMarker(mainStore, &valid);
    if (!valid)
        return fail(error, QStringLiteral("Invalid unified registry migration marker."));
    // Marker 3 stops here too, so a store that has been through the controls step is not built
    // again.
    if (marker && *marker >= 2)
        return RegistryMigrationResult::NotNeeded;
    // What is left is no marker or 0. A marker of 1 or -1, for example, fails here.
    if (marker && *marker != 0)
        return fail(error, QStringLiteral("Unsupported unified registry migration marker %1.").arg(*marker));

    // The older registry fills in only when the current one is missing, null, not a list or empty;
    // a current list with a single item wins. The old key is removed either way, so the next run
    // does not weigh it again.
    if (mainStore->contains(kOldRegistryKey)) {
        const QVariant older = mainStore->value(kOldRegistryKey);
        const QVariant current = mainStore->value(kRegistryKey);
        const bool currentHasItems =
            isPresent(current) && current.typeId() == QMetaType::QVariantList && !current.toList().isEmpty();
        if (!currentHasItems && isPresent(older))
            mainStore->setValue(kRegistryKey, older);
        mainStore->remove(kOldRegistryKey);
    }
    if (mainStore->contains(kOldSchemaKey)) {
        const QVariant older = mainStore->value(kOldSchemaKey);
        const QVariant current = mainStore->value(kSchemaKey);
        bool ok = false;
        // toInt fills ok before the last operand reads it. A current marker of 0 counts as not
        // set, so an older value may replace it.
        const bool currentSet = isPresent(current) && current.toInt(&ok) != 0 && ok;
        if (!currentSet && isPresent(older))
            mainStore->setValue(kSchemaKey, older);
        mainStore->remove(kOldSchemaKey);
    }

    // Taken after the old keys were moved, so a restore returns to the moved values and does not
    // bring the old keys back.
    Snapshot snap;
    const QVariant registryValue = mainStore->value(kRegistryKey);
    snap.registryPresent = mainStore->contains(kRegistryKey) && isPresent(registryValue);
    snap.registry = snap.registryPresent ? registryValue : QVariant(QVariantList());
    snap.markerPresent = mainStore->contains(kSchemaKey);
    snap.marker = snap.markerPresent ? mainStore->value(kSchemaKey) : QVariant();

    // Without this stop, toList on a value of another type could yield an empty list, and the
    // merge would then overwrite what was stored.
    if (snap.registryPresent && registryValue.typeId() != QMetaType::QVariantList)
        return fail(error, QStringLiteral("Unified registry must be stored as a QVariantList."));

    QStringList collectedWarnings;
    QStringList errors;
    // Used only before the registry is written, so there is nothing to restore. Unlike the plain
    // failures it also hands out the warnings gathered so far, and it reports all errors together,
    // one per line.
    auto failCollected = [&]() {
        if (warnings)
            *warnings = collectedWarnings;
        return fail(error, errors.join(QLatin1Char('\n')));
    };

    const QVariantList raw = snap.registryPresent ? registryValue.toList() : QVariantList();
    ExtensionReferenceStore store(mainStore, 0);
    const QList<ExtensionRegistryReference> loaded = store.loadReferences(&collectedWarnings);
    // The merge writes back the loaded references, not the raw items, so an item the loader left
    // out would be lost from the store. Differing counts therefore stop the migration.
    if (snap.registryPresent && loaded.size() != raw.size())
        errors << QStringLiteral("Unified registry contains malformed or unsupported records.");
    bool anySchema2 = false;
    bool anyOther = false;
    // The raw items are walked because the loaded references no longer tell which position was
    // bad. The loop goes on after an error, so one run names every malformed item it finds.
    for (int i = 0; i < raw.size(); ++i) {
        const QVariant& element = raw.at(i);
        if (isSchema2Item(element))
            anySchema2 = true;
        else
            anyOther = true;
        if (element.typeId() != QMetaType::QVariantMap) {
            errors << QStringLiteral("Malformed unified registry item at raw index %1.").arg(i);
            continue;
        }
        const QVariantMap item = element.toMap();
        if (isMalformedSchema1Item(item))
            errors << QStringLiteral("Malformed schema-1 unified registry item at raw index %1 (id '%2').")
                          .arg(i)
                          .arg(item.value(QStringLiteral("id")).toString());
    }
    // The code below either resumes a schema-2 list or merges into an older one; a mixed list fits
    // neither path.
    if (anySchema2 && anyOther)
        errors << QStringLiteral("Unified registry must not mix schema-1 and schema-2 records.");
    if (!errors.isEmpty())
        return failCollected();

    // Both sources are read before either result is tested, so errors from both reach the caller
    // in one go.
    const std::optional<MapInfoList> plugins =
        readLegacySource(mainStore, userStore, QStringLiteral("Others/plugins_added"), &errors);
    const std::optional<MapInfoList> controls =
        readLegacySource(mainStore, userStore, QStringLiteral("Controls/actions"), &errors);
    if (!plugins || !controls)
        return failCollected();

    const QList<ExtensionRegistryReference> candidates =
        buildLegacyReferences(*plugins, *controls, &collectedWarnings, &errors);
    if (!errors.isEmpty())
        return failCollected();

    // With no usable marker, a schema-2 list is taken as a write whose marker never followed. It
    // is compared with freshly built candidates and never written again; only the marker is added.
    if (isSchema2Registry(raw)) {
        // A run that stopped after writing the registry: the older lists must still yield what it wrote.
        QHash<QString, const ExtensionRegistryReference*> table;
        // The table holds pointers into candidates, so that list must stay alive and unchanged
        // while the table is in use.
        for (const ExtensionRegistryReference& c : candidates)
            table.insert(legacyOccurrenceKey(*c.legacyPayload), &c);
        for (const ExtensionRegistryReference& ref : loaded) {
            if (ref.executionContract != ExecutionContract::Legacy || !ref.legacyPayload)
                continue;
            // Matching goes by source occurrence, not by id. A matched entry leaves the table, so
            // a second stored reference with the same key finds nothing: candidates A and B
            // against stored A and A report the second A here and the unused B after the loop.
            const QString key = legacyOccurrenceKey(*ref.legacyPayload);
            const auto it = table.constFind(key);
            if (it == table.constEnd())
                errors << QStringLiteral(
                              "Interrupted unified registry migration is missing Legacy source occurrence for '%1'.")
                              .arg(ref.id);
            else if (!legacyReferencesMatch(ref, **it))
                errors << QStringLiteral("Interrupted unified registry migration does not match Legacy occurrence "
                                         "'%1'.")
                              .arg(ref.id);
            else
                table.remove(key);
        }
        // Leftovers are older items the stored list does not account for. An entry that failed
        // legacyReferencesMatch is still in the table, so it leads to this error as well.
        if (!table.isEmpty())
            errors << QStringLiteral("Interrupted unified registry migration is missing a Legacy source occurrence.");
        if (!errors.isEmpty())
            return failCollected();
        return finishMigration(mainStore, snap, 2, error, warnings, collectedWarnings);
    }

    // Starting from the loaded ids and adding each candidate catches clashes with stored items and
    // between two candidates alike: for candidates x and x, the second is reported.
    QSet<QString> ids = idsOf(loaded);
    for (const ExtensionRegistryReference& c : candidates) {
        if (ids.contains(c.id))
            errors << QStringLiteral("Legacy extension id collides with an existing id '%1'.").arg(c.id);
        ids.insert(c.id);
    }
    if (!errors.isEmpty())
        return failCollected();

    // Stored references come first and keep their order; the migrated ones follow.
    const QList<ExtensionRegistryReference> merged = loaded + candidates;
    QString writeError;
    // The snapshot goes back whatever part of the write was done before the failure.
    if (!store.replaceAll(merged, &writeError)) {
        restore(mainStore, snap);
        return fail(error, writeError);
    }
    QStringList reloadWarnings;
    // The size is taken from the raw list and the ids from the loader, as each check sees what the
    // other can miss. With three merged items, a written list of three still fails if one of them
    // no longer loads, because its id is then absent.
    const QVariantList written = mainStore->value(kRegistryKey).toList();
    const QList<ExtensionRegistryReference> reloaded = store.loadReferences(&reloadWarnings);
    if (written.size() != merged.size() || idsOf(reloaded) != idsOf(merged)) {
        restore(mainStore, snap);
        return fail(error, QStringLiteral("Unified registry write verification failed."));
    }
    return finishMigration(mainStore, snap, 2, error, warnings, collectedWarnings + reloadWarnings);
}

// Judges the raw map by its structure alone, so items can be sorted out before anything is loaded
// or rewritten.
bool isWellFormedRegistryItem(const QVariantMap& item)
{
    const int version = registryItemSchema(item);
    // Schema 1 items pass without a look at their fields.
    if (version == 1)
        return true;
    if (version != 2 && version != 3)
        return false;
    // The stored type is tested rather than the result of toMap, which turns a value of the wrong
    // type into an empty map and would hide the fault.
    auto holdsMap = [](const QVariant& v) { return v.typeId() == QMetaType::QVariantMap; };
    const QString contract = item.value(QStringLiteral("execution_contract")).toString();
    if (contract == QLatin1String("canonical_v1"))
        return holdsMap(item.value(QStringLiteral("manifest_reference")));
    if (contract == QLatin1String("user_control_v1"))
        return holdsMap(item.value(QStringLiteral("user_control_action")));
    if (contract == QLatin1String("legacy")) {
        const QVariant payload = item.value(QStringLiteral("legacy_payload"));
        if (!holdsMap(payload))
            return false;
        const QVariantMap m = payload.toMap();
        bool ok = false;
        // A missing or non-numeric index leaves ok false, so it is not mistaken for a valid index
        // 0.
        const int index = m.value(QStringLiteral("source_index")).toInt(&ok);
        return ok && index >= 0 && holdsMap(m.value(QStringLiteral("data")));
    }
    return false;
}

// Conversion raises the schema to 3 and changes the contract, so an item already converted no
// longer matches here. A missing payload reads as an empty map and gives false.
bool isLegacyControlsItem(const QVariantMap& item)
{
    return item.value(QStringLiteral("schema_version")).toInt() == 2 &&
           item.value(QStringLiteral("execution_contract")).toString() == QLatin1String("legacy") &&
           item.value(QStringLiteral("legacy_payload")).toMap().value(QStringLiteral("source")).toString() ==
               QLatin1String("controls_actions");
}

// Expects an item with a non-blank path and at least one extension, which
// migrateControlsToRegistry checks first.
QVariantMap convertLegacyControlsItem(const QVariantMap& item)
{
    const QVariantMap data = item.value(QStringLiteral("legacy_payload")).toMap().value(QStringLiteral("data")).toMap();
    // Working on a copy of the whole item keeps its id, enabled state and any other keys that are
    // not replaced below.
    QVariantMap out = item;
    out.remove(QStringLiteral("legacy_payload"));
    out.insert(QStringLiteral("schema_version"), 3);
    out.insert(QStringLiteral("execution_contract"), QStringLiteral("user_control_v1"));
    out.insert(QStringLiteral("user_control_action"),
               QVariantMap{{QStringLiteral("executable"), data.value(QStringLiteral("path")).toString().trimmed()},
                           {QStringLiteral("arguments"), data.value(QStringLiteral("arguments")).toStringList()},
                           {QStringLiteral("extensions"), data.value(QStringLiteral("extensions")).toStringList()}});
    out.insert(QStringLiteral("capability_hints"), QVariantList{int(ExtensionCapability::Control)});
    return out;
}

// Keeps an item that can't be converted as a control action with nothing to run, so the entry and
// its other keys stay in the registry instead of being dropped.
QVariantMap makeControlsRecoveryItem(const QVariantMap& item, int position, QStringList* warnings)
{
    QVariantMap out = item;
    out.remove(QStringLiteral("legacy_payload"));
    out.insert(QStringLiteral("schema_version"), 3);
    out.insert(QStringLiteral("execution_contract"), QStringLiteral("user_control_v1"));
    out.insert(QStringLiteral("user_control_action"), QVariantMap{{QStringLiteral("executable"), QString()},
                                                                  {QStringLiteral("arguments"), QStringList()},
                                                                  {QStringLiteral("extensions"), QStringList()}});
    out.insert(QStringLiteral("capability_hints"), QVariantList{int(ExtensionCapability::Control)});
    // An existing id is kept, trimmed. Without one the position supplies it: position 4 gives
    // "legacy.control.recovery.4", which differs from the ids generated for other positions.
    QString id = item.value(QStringLiteral("id")).toString().trimmed();
    if (id.isEmpty())
        id = QStringLiteral("legacy.control.recovery.%1").arg(position);
    out.insert(QStringLiteral("id"), id);
    const QString text =
        QStringLiteral("Controls action record at index %1 could not be migrated; retained for recovery.")
            .arg(position);
    // This replaces any diagnostics the item carried before.
    out.insert(QStringLiteral("diagnostics"), QStringList{text});
    if (warnings)
        warnings->append(text);
    return out;
}

RegistryMigrationResult migrateControlsToRegistry(QSettings* mainStore, QStringList* warnings, QString* error)
{
    if (warnings)
        warnings->clear();
    if (error)
        error->clear();
    bool valid = true;
    // An invalid marker also comes out as 0 here, so valid must be tested before the number is
    // used.
    const int marker = readMarker(mainStore, &valid).value_or(0);
    if (!valid)
        return fail(error, QStringLiteral("Invalid unified registry migration marker."));
    if (marker == 3)
        return RegistryMigrationResult::NotNeeded;
    if (marker > 3)
        return fail(error, QStringLiteral("Future unified registry schema markers are unsupported."));
    // A missing marker, 0 or 1 ends here: the registry has to be built by migrateToUnifiedRegistry
    // first.
    if (marker != 2)
        return fail(error, QStringLiteral("Controls migration requires a Schema 2 registry (marker 2)."));

    Snapshot snap;
    const QVariant registryValue = mainStore->value(kRegistryKey);
    snap.registryPresent = mainStore->contains(kRegistryKey) && isPresent(registryValue);
    snap.registry = registryValue;
    // Marker 2 was read just above, so its presence needs no second check.
    snap.markerPresent = true;
    snap.marker = mainStore->value(kSchemaKey);
    if (snap.registryPresent && registryValue.typeId() != QMetaType::QVariantList)
        return fail(error, QStringLiteral("Unified registry must be stored as a QVariantList."));

    const QVariantList stored = snap.registryPresent ? registryValue.toList() : QVariantList();
    QVariantList rewritten;
    rewritten.reserve(stored.size());
    bool changed = false;
    QStringList conversionWarnings;
    // Each stored element yields exactly one output element in the same place. The size check
    // after the write relies on that, and untouched items keep keys a trip through the loader
    // might not preserve.
    for (int i = 0; i < stored.size(); ++i) {
        const QVariant& element = stored.at(i);
        if (element.typeId() != QMetaType::QVariantMap) {
            rewritten << element;
            continue;
        }
        const QVariantMap item = element.toMap();
        const bool wellFormed = isWellFormedRegistryItem(item);
        if (wellFormed && isLegacyControlsItem(item)) {
            changed = true;
            const QVariantMap data =
                item.value(QStringLiteral("legacy_payload")).toMap().value(QStringLiteral("data")).toMap();
            // A control action needs both a program and extensions. A path of "a.exe" with no
            // extensions, or a path of blanks only, goes to recovery.
            const QString path = data.value(QStringLiteral("path")).toString().trimmed();
            const QStringList extensions = data.value(QStringLiteral("extensions")).toStringList();
            rewritten << (!path.isEmpty() && !extensions.isEmpty()
                              ? convertLegacyControlsItem(item)
                              : makeControlsRecoveryItem(item, i, &conversionWarnings));
        } else if (!wellFormed && item.contains(QStringLiteral("legacy_payload"))) {
            // For malformed items with a payload only the source decides. Local plug-in entries
            // stay as they are; every other source, a missing one included, becomes a recovery
            // item.
            const QString source =
                item.value(QStringLiteral("legacy_payload")).toMap().value(QStringLiteral("source")).toString();
            if (source == QLatin1String("plugins_local")) {
                rewritten << element;
            } else {
                changed = true;
                rewritten << makeControlsRecoveryItem(item, i, &conversionWarnings);
            }
        } else {
            rewritten << element;
        }
    }

    // With nothing to convert, the registry is not rewritten and the store's write gate is not
    // consulted; only the marker moves to 3.
    if (!changed) {
        QString markerError;
        if (!persistMigrationMarker(mainStore, 3, &markerError)) {
            restore(mainStore, snap);
            return fail(error, markerError);
        }
        return RegistryMigrationResult::Migrated;
    }

    // The registry is rewritten directly, but not behind a pending package transaction: its recovery may still
    // rewrite the list, and this step runs again at the next start.
    ExtensionReferenceStore store(mainStore, 0);
    QString gateError;
    // Nothing has been written yet, so this failure needs no restore and leaves marker 2 in place.
    if (!store.checkWritable(&gateError))
        return fail(error, gateError);
    mainStore->setValue(kRegistryKey, rewritten);
    // setValue reports no failure of its own; a write error shows only in the status returned
    // here.
    if (persistRegistrySettings(*mainStore) != QSettings::NoError) {
        restore(mainStore, snap);
        return fail(error, QStringLiteral("Failed to save extension registry."));
    }

    const QVariantList readBack = mainStore->value(kRegistryKey).toList();
    QStringList loadWarnings;
    const QList<ExtensionRegistryReference> loaded = store.loadReferences(&loadWarnings);
    QSet<QString> expectedIds;
    // as_const keeps the loop from detaching the list. Elements that are not maps have no id and
    // add nothing to the expected set.
    for (const QVariant& v : std::as_const(rewritten))
        if (v.typeId() == QMetaType::QVariantMap)
            expectedIds.insert(v.toMap().value(QStringLiteral("id")).toString());
    bool legacyControlLeft = false;
    for (const ExtensionRegistryReference& r : loaded)
        if (r.executionContract == ExecutionContract::Legacy && r.legacyPayload &&
            r.legacyPayload->source == LegacySource::ControlsActions)
            legacyControlLeft = true;
    // Three things must hold: no element was lost, the loader accepts exactly the ids that were
    // written, and no legacy control action remains. An item the loader drops therefore takes the
    // whole step back.
    if (readBack.size() != rewritten.size() || idsOf(loaded) != expectedIds || legacyControlLeft) {
        restore(mainStore, snap);
        return fail(error, QStringLiteral("Unified registry write verification failed."));
    }
    return finishMigration(mainStore, snap, 3, error, warnings, conversionWarnings + loadWarnings);
}
