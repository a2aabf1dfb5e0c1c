/*
 * Converts one stored registry item between its QVariantMap form and ExtensionRegistryReference.
 * Parsing fills the identity for one of three execution contracts and stops at the first problem.
 * The state reader then completes the same reference, falling back to defaults with warnings
 * instead of failing; it needs the id for its texts. Validation comes last because it also looks
 * at diagnostics and capability hints that the state reader filled. Serialization starts from the
 * unknown and malformed values kept while reading and lays the typed fields over them, so a load
 * followed by a save preserves them.
 */
#include "plugins/extensionregistryreference.h"

#include <QStringList>

namespace {

// Accepts a null error, so callers that want only the bool result can leave it out.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Compares the exact type instead of converting: toMap() turns a string or a number into an empty
// map, and a malformed value could then no longer be told from an empty one.
bool isMap(const QVariant& v)
{
    return v.typeId() == QMetaType::QVariantMap;
}

// Exact as well: a single QString or a QVariantList of strings, which toStringList() would
// convert, does not pass and counts as malformed for the override reader.
bool isStringList(const QVariant& v)
{
    return v.typeId() == QMetaType::QStringList;
}

// The top-level keys that parseRegistryReference does not copy to extraFields. A new typed key
// must be added here, or it would be read as a field and carried along as an unknown extra at the
// same time.
const QSet<QString>& knownKeys()
{
    // Built on first use; C++ makes the initialisation of a static local thread-safe, so
    // references can be parsed on several threads at once.
    static const QSet<QString> keys{QStringLiteral("schema_version"),
                                    QStringLiteral("execution_contract"),
                                    QStringLiteral("id"),
                                    QStringLiteral("package_root"),
                                    QStringLiteral("manifest_relative_path"),
                                    QStringLiteral("manifest_reference"),
                                    QStringLiteral("legacy_payload"),
                                    QStringLiteral("user_control_action"),
                                    QStringLiteral("executable"),
                                    QStringLiteral("source"),
                                    QStringLiteral("source_index"),
                                    QStringLiteral("data"),
                                    QStringLiteral("enabled"),
                                    QStringLiteral("status"),
                                    QStringLiteral("ordering"),
                                    QStringLiteral("capability_ordering"),
                                    QStringLiteral("addedAt"),
                                    QStringLiteral("added_at"),
                                    QStringLiteral("title_ctrl_visibility"),
                                    QStringLiteral("chrome_visibility"),
                                    QStringLiteral("window_size"),
                                    QStringLiteral("overrides"),
                                    QStringLiteral("control"),
                                    QStringLiteral("display_name"),
                                    QStringLiteral("capability_hints"),
                                    QStringLiteral("diagnostics")};
    return keys;
}

} // namespace

// The match is exact and case-sensitive: "Enabled" is not known and would be kept as an extra
// field.
bool isKnownRegistryKey(QStringView key)
{
    return knownKeys().contains(key.toString());
}

// The 0 lies outside the accepted range 1 to 3, so an unreadable version ends in
// parseRegistryReference's unsupported-schema error instead of passing for schema 1. A numeric
// string such as "2" converts and counts as 2.
int registryItemSchema(const QVariantMap& item)
{
    if (!item.contains(QStringLiteral("schema_version")))
        return 1;
    bool ok = false;
    const int schema = item.value(QStringLiteral("schema_version")).toInt(&ok);
    return ok ? schema : 0;
}

// Expects a freshly constructed out: payloads and extra fields already in it are not cleared.
// After a failure out can be partly filled, with the id and perhaps the contract set, so the
// result must be checked before it is used.
bool parseRegistryReference(const QVariantMap& item, ExtensionRegistryReference& out, QString* error)
{
    // Read first because each error text below names it. A missing id gives an empty string and is
    // no error yet; validateRegistryReference refuses it.
    out.id = item.value(QStringLiteral("id")).toString();
    const int schema = registryItemSchema(item);
    // Versions 2 and 3 are read alike, since the contract name and not the number selects the
    // payload. A version of 4 is refused, as is the 0 of an unreadable one.
    if (schema < 1 || schema > 3) {
        setError(error, QStringLiteral("Unsupported extension registry schema at id '%1'.").arg(out.id));
        return false;
    }
    // Schema 1 has no contract name and keeps the two package paths at the top level, so it is
    // canonical by definition. Saving such a reference moves the paths into "manifest_reference"
    // under schema 2.
    if (schema == 1) {
        out.executionContract = ExecutionContract::CanonicalV1;
        out.packageRoot = item.value(QStringLiteral("package_root")).toString();
        out.manifestRelativePath = item.value(QStringLiteral("manifest_relative_path")).toString();
    } else {
        const auto contract = executionContractFromName(item.value(QStringLiteral("execution_contract")).toString());
        // An unknown name is an error rather than a default, because the contract decides which
        // payload is read next.
        if (!contract) {
            setError(error, QStringLiteral("Unknown extension execution contract at id '%1'.").arg(out.id));
            return false;
        }
        out.executionContract = *contract;
        switch (*contract) {
        case ExecutionContract::CanonicalV1: {
            const QVariant ref = item.value(QStringLiteral("manifest_reference"));
            // Only the presence of the map is checked here. A path missing inside it reads as an
            // empty string, which validateRegistryReference refuses.
            if (!isMap(ref)) {
                setError(error,
                         QStringLiteral("Canonical extension '%1' is missing its manifest reference.").arg(out.id));
                return false;
            }
            const QVariantMap m = ref.toMap();
            out.packageRoot = m.value(QStringLiteral("package_root")).toString();
            out.manifestRelativePath = m.value(QStringLiteral("manifest_relative_path")).toString();
            break;
        }
        case ExecutionContract::UserControlV1: {
            const QVariant action = item.value(QStringLiteral("user_control_action"));
            if (!isMap(action)) {
                setError(error,
                         QStringLiteral("User control extension '%1' is missing its user control action.").arg(out.id));
                return false;
            }
            const QVariantMap m = action.toMap();
            UserControlAction a;
            a.executable = m.value(QStringLiteral("executable")).toString();
            // Converted leniently, unlike the user's overrides: a single string becomes a list
            // with one entry.
            if (m.contains(QStringLiteral("arguments")))
                a.arguments = m.value(QStringLiteral("arguments")).toStringList();
            if (m.contains(QStringLiteral("extensions")))
                a.extensions = m.value(QStringLiteral("extensions")).toStringList();
            if (m.contains(QStringLiteral("note")))
                a.note = m.value(QStringLiteral("note")).toString();
            out.userControlAction = a;
            break;
        }
        case ExecutionContract::Legacy: {
            const QVariant payload = item.value(QStringLiteral("legacy_payload"));
            if (!isMap(payload)) {
                setError(error, QStringLiteral("Legacy extension '%1' is missing its legacy payload.").arg(out.id));
                return false;
            }
            const QVariantMap m = payload.toMap();
            const auto source = legacySourceFromName(m.value(QStringLiteral("source")).toString());
            const QVariant data = m.value(QStringLiteral("data"));
            bool indexOk = false;
            // Without indexOk a missing or non-numeric index would read as 0, which validation
            // accepts as an index.
            const int index = m.value(QStringLiteral("source_index")).toInt(&indexOk);
            // One unusable part spoils the whole payload. A negative index such as -1 still passes
            // here and is refused by validateRegistryReference.
            if (!source || !indexOk || !isMap(data)) {
                setError(error, QStringLiteral("Legacy extension '%1' has an invalid legacy payload.").arg(out.id));
                return false;
            }
            out.legacyPayload = LegacyPayload{*source, index, data.toMap()};
            break;
        }
        }
    }
    // Runs for each schema and contract. Known keys are left out, so "overrides" and "control"
    // reach extraFields only when readRegistryStateKeys finds them malformed; the serializer
    // relies on that to recognise a set-aside value.
    for (auto it = item.constBegin(); it != item.constEnd(); ++it) {
        if (!isKnownRegistryKey(it.key()))
            out.extraFields.insert(it.key(), it.value());
    }
    return true;
}

// There is no failure result: an unusable override, window size or control value leaves the
// default in place and adds a text. Override texts also join ref.diagnostics and are therefore
// saved with the reference, while the texts about window size and control go to the warnings only.
void readRegistryStateKeys(const QVariantMap& item, ExtensionRegistryReference& ref, QStringList* warnings)
{
    QStringList own; // texts that also become the reference's diagnostics
    auto warn = [warnings](const QString& text) {
        if (warnings)
            warnings->append(text);
    };

    ref.enabled = item.contains(QStringLiteral("enabled")) ? item.value(QStringLiteral("enabled")).toBool() : true;
    // A stored status outranks the enabled flag: with "enabled" true and any status but Enabled,
    // ref.enabled ends up false. The serializer applies the same rule, so both keys agree in a
    // saved item.
    if (item.contains(QStringLiteral("status"))) {
        ref.status = extensionStatusFromVariant(item.value(QStringLiteral("status")));
        ref.enabled = *ref.status == ExtensionStatus::Enabled;
    }
    // When both spellings are present "addedAt" wins, and it is the one the serializer writes. An
    // item with neither gets 0.
    ref.addedAt = item.contains(QStringLiteral("addedAt")) ? item.value(QStringLiteral("addedAt")).toLongLong()
                                                           : item.value(QStringLiteral("added_at")).toLongLong();
    // The map per capability hides the single "ordering" value, even when the map is empty. With
    // only "ordering" 5, Preview, Control and Property each get 5, and the next save writes them
    // as "capability_ordering".
    if (item.contains(QStringLiteral("capability_ordering"))) {
        const QVariantMap orders = item.value(QStringLiteral("capability_ordering")).toMap();
        for (auto it = orders.constBegin(); it != orders.constEnd(); ++it) {
            bool ok = false;
            // The keys are capability numbers in decimal, as the serializer writes them. A key
            // that is not a number is skipped without a warning.
            const int n = it.key().toInt(&ok, 10);
            if (ok)
                ref.capabilityOrdering.insert(ExtensionCapability(n), it.value().toInt());
        }
    } else if (item.contains(QStringLiteral("ordering"))) {
        const int order = item.value(QStringLiteral("ordering")).toInt();
        for (ExtensionCapability c :
             {ExtensionCapability::Preview, ExtensionCapability::Control, ExtensionCapability::Property})
            ref.capabilityOrdering.insert(c, order);
    }
    if (item.contains(QStringLiteral("overrides"))) {
        const QVariant value = item.value(QStringLiteral("overrides"));
        if (isMap(value)) {
            const QVariantMap m = value.toMap();
            // Keeps the whole map, understood keys included, as the base the serializer builds on.
            // An entry reported as malformed below thus stays in the saved item until it is
            // replaced or cleared.
            ref.overridesExtra = m;
            if (m.contains(QStringLiteral("extensions"))) {
                const QVariant ext = m.value(QStringLiteral("extensions"));
                // An empty list is a real override, distinct from the unset optional that stands
                // for the Manifest default.
                if (isStringList(ext))
                    ref.overrides.extensions = ext.toStringList();
                else
                    own << QStringLiteral("Malformed extension override; using Manifest default.");
            }
            if (m.contains(QStringLiteral("arguments"))) {
                const QVariant args = m.value(QStringLiteral("arguments"));
                if (isMap(args)) {
                    const QVariantMap am = args.toMap();
                    // Each entry is judged alone: with a string list for one capability and a
                    // plain string for another, the first is taken and only the second is
                    // reported.
                    for (auto it = am.constBegin(); it != am.constEnd(); ++it) {
                        const auto cap = capabilityFromKey(it.key());
                        if (!cap)
                            own << QStringLiteral("Unknown capability '%1' argument override; using Manifest default.")
                                       .arg(it.key());
                        else if (isStringList(it.value()))
                            ref.overrides.arguments.insert(*cap, it.value().toStringList());
                        else
                            own << QStringLiteral("Malformed %1 argument override; using Manifest default.")
                                       .arg(it.key());
                    }
                } else {
                    own << QStringLiteral("Malformed argument overrides; using Manifest defaults.");
                }
            }
        } else {
            // A value that is not a map cannot go into overridesExtra, so it is set aside under
            // its own key. The serializer writes it back as long as no override has been set or
            // cleared.
            ref.extraFields.insert(QStringLiteral("overrides"), value);
            own << QStringLiteral("Malformed extension overrides; using Manifest defaults.");
        }
    }
    ref.displayName = item.value(QStringLiteral("display_name")).toString();
    // Duplicate numbers collapse in the set, which validateRegistryReference compares as a whole
    // for user control references.
    for (const QVariant& v : item.value(QStringLiteral("capability_hints")).toList())
        ref.capabilityHints.insert(ExtensionCapability(v.toInt()));
    // Must come before the new texts are joined, since the assignment would discard them.
    ref.diagnostics = item.value(QStringLiteral("diagnostics")).toStringList();
    // A stored reference already carries the texts of earlier loads; each joins once, or every load would grow it.
    for (const QString& text : std::as_const(own)) {
        if (!ref.diagnostics.contains(text))
            ref.diagnostics << text;
    }
    // Unlike the diagnostics, the warnings are given on each load, also for a text that was
    // already stored.
    for (const QString& text : std::as_const(own))
        warn(text);

    // One of the three keys is enough to create a preview state. With none, the optional stays
    // empty and the serializer writes neither visibility nor window size.
    if (item.contains(QStringLiteral("title_ctrl_visibility")) || item.contains(QStringLiteral("chrome_visibility")) ||
        item.contains(QStringLiteral("window_size"))) {
        ExtensionPreviewState state;
        // "title_ctrl_visibility" wins over "chrome_visibility", which is read only in its absence
        // and is not written again.
        const int v = item.contains(QStringLiteral("title_ctrl_visibility"))
                          ? item.value(QStringLiteral("title_ctrl_visibility")).toInt()
                          : item.value(QStringLiteral("chrome_visibility")).toInt();
        // Only 1 stays 1; other numbers such as 2, and text that is no number, become 0.
        state.titleCtrlVisibility = v == 1 ? 1 : 0;
        // An unreadable size costs only the size: the state keeps its default windowSize together
        // with the visibility read above.
        if (const auto size = windowSizeFromVariant(item.value(QStringLiteral("window_size"))))
            state.windowSize = *size;
        else
            warn(QStringLiteral("Invalid window size for extension %1; using Auto.").arg(ref.id));
        ref.previewState = state;
    }
    if (item.contains(QStringLiteral("control"))) {
        const QVariant value = item.value(QStringLiteral("control"));
        if (isMap(value)) {
            QVariantMap m = value.toMap();
            // take() removes the key, so controlExtra holds just the keys that are not understood
            // here. For a missing key it returns an invalid QVariant, which separates "not stored"
            // from "stored with a wrong type".
            const QVariant close = m.take(QStringLiteral("close_after_success"));
            ref.controlExtra = m;
            if (close.isValid()) {
                // Only a real bool counts; a number 1 or the text "true" would convert but is not
                // accepted. Such a value goes back into controlExtra, so a save keeps it, and
                // controlState stays unset.
                if (close.typeId() == QMetaType::Bool) {
                    ref.controlState = ExtensionControlState{close.toBool()};
                } else {
                    ref.controlExtra.insert(QStringLiteral("close_after_success"), close);
                    warn(QStringLiteral("Invalid close_after_success for extension %1; using default true.")
                             .arg(ref.id));
                }
            }
        } else {
            // Set aside like malformed overrides; the serializer restores it while there is
            // neither a control state nor any other control key.
            ref.extraFields.insert(QStringLiteral("control"), value);
            warn(QStringLiteral("Malformed control state for extension %1; using defaults.").arg(ref.id));
        }
    }
}

// Each contract requires its own payload and forbids those of the others. Run it after
// readRegistryStateKeys, because the user control case depends on the diagnostics and hints read
// there.
bool validateRegistryReference(const ExtensionRegistryReference& ref, QString* error)
{
    if (ref.id.trimmed().isEmpty()) {
        setError(error, QStringLiteral("Extension registry references require an id."));
        return false;
    }
    // True only when both paths are empty: a single leftover path already invalidates a legacy or
    // user control reference, whereas a canonical one needs both.
    const bool noManifest = ref.packageRoot.isEmpty() && ref.manifestRelativePath.isEmpty();
    switch (ref.executionContract) {
    case ExecutionContract::CanonicalV1:
        if (ref.packageRoot.isEmpty() || ref.manifestRelativePath.isEmpty() || ref.legacyPayload ||
            ref.userControlAction) {
            setError(error, QStringLiteral("Canonical references require a manifest reference and must not contain a "
                                           "legacy or user control payload."));
            return false;
        }
        return true;
    case ExecutionContract::Legacy:
        // None is the default source of a LegacyPayload, so a payload that was created but not
        // filled in fails here.
        if (!noManifest || !ref.legacyPayload || ref.legacyPayload->source == LegacySource::None ||
            ref.legacyPayload->sourceIndex < 0 || ref.userControlAction) {
            setError(error, QStringLiteral("Legacy references require a valid legacy payload and must not contain a "
                                           "manifest or user control reference."));
            return false;
        }
        return true;
    default:
        // An empty executable passes only if the reference carries at least one diagnostic. The
        // hints must be exactly the set with Control: no hints at all is refused, and so is
        // Preview together with Control. The test for a missing action stands first because the
        // next one dereferences it.
        if (!ref.userControlAction ||
            (ref.userControlAction->executable.trimmed().isEmpty() && ref.diagnostics.isEmpty()) || !noManifest ||
            ref.legacyPayload || ref.capabilityHints != QSet<ExtensionCapability>{ExtensionCapability::Control}) {
            setError(error, QStringLiteral("User control references require a nonempty executable and only the "
                                           "Control capability, and must not contain a manifest or legacy payload."));
            return false;
        }
        return true;
    }
}

// Writes the current layout whatever schema the reference was read from. It does not validate, so
// callers that need a readable item run validateRegistryReference first.
QVariantMap serializeRegistryReference(const ExtensionRegistryReference& ref)
{
    // The keys written below, plus the forms they replace: "ordering", "added_at",
    // "chrome_visibility" and the top-level package paths. They are removed from the extras first;
    // a key missing here could survive from extraFields although its field is now empty.
    static const QStringList kOwnKeys{QStringLiteral("schema_version"),
                                      QStringLiteral("execution_contract"),
                                      QStringLiteral("id"),
                                      QStringLiteral("package_root"),
                                      QStringLiteral("manifest_relative_path"),
                                      QStringLiteral("manifest_reference"),
                                      QStringLiteral("legacy_payload"),
                                      QStringLiteral("user_control_action"),
                                      QStringLiteral("enabled"),
                                      QStringLiteral("status"),
                                      QStringLiteral("ordering"),
                                      QStringLiteral("capability_ordering"),
                                      QStringLiteral("addedAt"),
                                      QStringLiteral("added_at"),
                                      QStringLiteral("title_ctrl_visibility"),
                                      QStringLiteral("chrome_visibility"),
                                      QStringLiteral("window_size"),
                                      QStringLiteral("overrides"),
                                      QStringLiteral("control"),
                                      QStringLiteral("display_name"),
                                      QStringLiteral("capability_hints"),
                                      QStringLiteral("diagnostics")};
    QVariantMap item = ref.extraFields;
    for (const QString& key : kOwnKeys)
        item.remove(key);
    // Asked of ref.extraFields because item has just lost both keys.
    const bool extraOverrides = ref.extraFields.contains(QStringLiteral("overrides"));
    const bool extraControl = ref.extraFields.contains(QStringLiteral("control"));

    item.insert(QStringLiteral("schema_version"), ref.executionContract == ExecutionContract::UserControlV1 ? 3 : 2);
    item.insert(QStringLiteral("execution_contract"), executionContractName(ref.executionContract));
    item.insert(QStringLiteral("id"), ref.id);
    if (ref.executionContract == ExecutionContract::CanonicalV1) {
        item.insert(QStringLiteral("manifest_reference"),
                    QVariantMap{{QStringLiteral("package_root"), ref.packageRoot},
                                {QStringLiteral("manifest_relative_path"), ref.manifestRelativePath}});
    } else if (ref.executionContract == ExecutionContract::UserControlV1) {
        // A missing action is written as an empty one, which avoids reading an empty optional.
        const UserControlAction action = ref.userControlAction.value_or(UserControlAction{});
        QVariantMap m{{QStringLiteral("executable"), action.executable},
                      {QStringLiteral("arguments"), action.arguments},
                      {QStringLiteral("extensions"), action.extensions}};
        if (!action.note.isEmpty())
            m.insert(QStringLiteral("note"), action.note);
        item.insert(QStringLiteral("user_control_action"), m);
    } else if (ref.legacyPayload) {
        item.insert(QStringLiteral("legacy_payload"),
                    QVariantMap{{QStringLiteral("source"), legacySourceName(ref.legacyPayload->source)},
                                {QStringLiteral("source_index"), ref.legacyPayload->sourceIndex},
                                {QStringLiteral("data"), ref.legacyPayload->data}});
    }
    // The status decides when it is set, so changing ref.enabled alone has no effect on the saved
    // item while a status is present.
    bool enabled = ref.enabled;
    if (ref.status) {
        item.insert(QStringLiteral("status"), extensionStatusName(*ref.status));
        enabled = *ref.status == ExtensionStatus::Enabled;
    }
    item.insert(QStringLiteral("enabled"), enabled);
    item.insert(QStringLiteral("addedAt"), qlonglong(ref.addedAt));
    // Map keys are strings, so an order of 5 for the capability with number 2 is stored as "2"
    // with the value 5.
    if (!ref.capabilityOrdering.isEmpty()) {
        QVariantMap orders;
        for (auto it = ref.capabilityOrdering.constBegin(); it != ref.capabilityOrdering.constEnd(); ++it)
            orders.insert(QString::number(int(it.key())), it.value());
        item.insert(QStringLiteral("capability_ordering"), orders);
    }
    if (ref.previewState) {
        item.insert(QStringLiteral("title_ctrl_visibility"), int(ref.previewState->titleCtrlVisibility));
        item.insert(QStringLiteral("window_size"), windowSizeToVariant(ref.previewState->windowSize));
    }

    QVariantMap overrides = ref.overridesExtra;
    if (ref.overrides.extensions)
        overrides.insert(QStringLiteral("extensions"), *ref.overrides.extensions);
    // Clearing follows the insert above, so a cleared "extensions" disappears even if a typed list
    // is set. Clearing "arguments" drops the stored map here, but typed arguments are still
    // written below.
    for (const QString& key : ref.clearedOverrideKeys)
        overrides.remove(key);
    // Skipped when nothing is typed or cleared, which leaves the stored "arguments" as read, even
    // a malformed one. Otherwise the stored map is the base, so entries for unknown capabilities
    // survive, and a value that is no map is replaced.
    if (!ref.overrides.arguments.isEmpty() || !ref.clearedArgumentKeys.isEmpty()) {
        const QVariant stored = overrides.value(QStringLiteral("arguments"));
        QVariantMap args = stored.typeId() == QMetaType::QVariantMap ? stored.toMap() : QVariantMap();
        // The order is the reverse of the one for "extensions": stored entries are cleared first
        // and typed ones inserted after, so a new list for a cleared capability is saved.
        for (const QString& key : ref.clearedArgumentKeys)
            args.remove(key);
        for (ExtensionCapability c :
             {ExtensionCapability::Preview, ExtensionCapability::Control, ExtensionCapability::Property}) {
            const auto it = ref.overrides.arguments.constFind(c);
            if (it != ref.overrides.arguments.constEnd())
                args.insert(capabilityKey(c), *it);
        }
        // Clearing the last argument entry removes the key too; if nothing else is left in
        // overrides, the item gets no "overrides" at all.
        if (args.isEmpty())
            overrides.remove(QStringLiteral("arguments"));
        else
            overrides.insert(QStringLiteral("arguments"), args);
    }
    // The set-aside malformed value returns only if there is nothing better to write and no key
    // was cleared; clearing any key lets it go.
    if (!overrides.isEmpty())
        item.insert(QStringLiteral("overrides"), overrides);
    else if (extraOverrides && ref.clearedOverrideKeys.isEmpty() && ref.clearedArgumentKeys.isEmpty())
        item.insert(QStringLiteral("overrides"), ref.extraFields.value(QStringLiteral("overrides")));

    if (!ref.displayName.isEmpty())
        item.insert(QStringLiteral("display_name"), ref.displayName);
    if (!ref.capabilityHints.isEmpty()) {
        // QSet has no fixed order, so the same hints may be listed differently from one save to
        // the next.
        QVariantList hints;
        for (ExtensionCapability c : ref.capabilityHints)
            hints << int(c);
        item.insert(QStringLiteral("capability_hints"), hints);
    }
    if (!ref.diagnostics.isEmpty())
        item.insert(QStringLiteral("diagnostics"), ref.diagnostics);

    // Starts from controlExtra so that other control keys survive; the typed value replaces a
    // malformed "close_after_success" kept there.
    if (ref.controlState) {
        QVariantMap control = ref.controlExtra;
        control.insert(QStringLiteral("close_after_success"), ref.controlState->closeAfterSuccess);
        item.insert(QStringLiteral("control"), control);
    } else if (!ref.controlExtra.isEmpty()) {
        item.insert(QStringLiteral("control"), ref.controlExtra);
    } else if (extraControl) {
        item.insert(QStringLiteral("control"), ref.extraFields.value(QStringLiteral("control")));
    }
    return item;
}
