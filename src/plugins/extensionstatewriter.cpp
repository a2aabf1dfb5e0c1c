/*
 * Changes extension references either straight in the store or, while m_staging is set, in the
 * in-memory list m_staged. The setters pass a lambda to updateReference, which finds the
 * reference, runs the lambda on a copy and keeps that copy if it returns true; new references go
 * through storeReference. m_touched and m_removed hold the ids that differ from what beginStaging
 * read, and commitStaging merges those into the raw items. The execution contract decides where an
 * edit lands: in the overrides, in the legacy payload or in the user control action.
 */
#include "plugins/extensionstatewriter.h"

#include "plugins/legacyitems.h"
#include "plugins/viewerpresentation.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUuid>

namespace {

// Callers may pass a null error pointer, so messages go through here instead of dereferencing it
// themselves.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString notFound(QStringView id)
{
    return QStringLiteral("Extension '%1' was not found in the registry.").arg(id);
}

// The result points into the list that was passed in, so that list must outlive the pointer and
// stay unmodified meanwhile. The comparison is case-sensitive, and the first match wins.
const ExtensionRegistryReference* findExact(const QList<ExtensionRegistryReference>& list, QStringView id)
{
    for (const ExtensionRegistryReference& r : list) {
        if (r.id == id)
            return &r;
    }
    return nullptr;
}

// PluginsLocal payloads keep their file extensions under "formats"; any other source value falls
// through to "extensions". Reading and writing both take the key from here, so an override lands
// where hasEmptyExtensionList later looks.
QString payloadExtensionsKey(LegacySource source)
{
    return source == LegacySource::PluginsLocal ? QStringLiteral("formats") : QStringLiteral("extensions");
}

// A legacy payload that rebuilds into no record fails with the restore's errors, else a fixed line.
bool restoresToRecord(LegacySource source, const QVariantMap& data, QStringView id, int index, QString* error,
                      QString* restoredId = nullptr)
{
    const LegacyRestoreResult restored = restoreLegacyRecord(source, data, id, index);
    if (restored.records.isEmpty() || !restored.errors.isEmpty()) {
        setError(error, restored.errors.isEmpty() ? QStringLiteral("Invalid legacy extension payload.")
                                                  : restored.errors.join(QStringLiteral("; ")));
        return false;
    }
    if (restoredId)
        *restoredId = restored.records.first().id;
    return true;
}

// Seconds since the Unix epoch, hence independent of the local time zone.
qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

// The first source present decides: the user control action, then the override, then the legacy
// payload. An override that is set but empty therefore counts as empty, while an unset one passes
// the question on. A payload without the key also counts as empty, because a missing value
// converts to an empty string list.
bool hasEmptyExtensionList(const ExtensionRegistryReference& reference)
{
    if (reference.userControlAction)
        return reference.userControlAction->extensions.isEmpty();
    if (reference.overrides.extensions)
        return reference.overrides.extensions->isEmpty();
    if (reference.legacyPayload) {
        const LegacyPayload& p = *reference.legacyPayload;
        return p.data.value(payloadExtensionsKey(p.source)).toStringList().isEmpty();
    }
    return false;
}

// Works in one direction: it switches a reference off but never back on. After a list goes from
// empty to filled, the reference stays disabled until setEnabled is called. The flag and the
// status are changed together so that they can't disagree.
void disableIfNoExtensions(ExtensionRegistryReference& reference)
{
    if (!hasEmptyExtensionList(reference))
        return;
    reference.enabled = false;
    reference.status = ExtensionStatus::Disabled;
}

// Drops the whole diagnostic line when the text occurs anywhere in it, whatever the case. Setting
// or resetting an override uses this to clear messages about the previous value, so it depends on
// the wording of those messages.
void removeDiagnosticsContaining(ExtensionRegistryReference& reference, QStringView text)
{
    reference.diagnostics.removeIf([text](const QString& line) { return line.contains(text, Qt::CaseInsensitive); });
}

ExtensionStateWriter::ExtensionStateWriter(ExtensionReferenceStore* store) : m_store(store) {}

// Keeps m_touched and m_removed disjoint: an id that was removed and then stored again in the same
// session must count as changed, or the merge would be told both to write it and to drop it.
void ExtensionStateWriter::touch(const QString& id)
{
    m_touched.insert(id);
    m_removed.remove(id);
}

// Forgets the snapshot and both id sets together; ids left over from one session would otherwise
// leak into the next session's merge.
void ExtensionStateWriter::resetStaging()
{
    m_staging = false;
    m_staged.clear();
    m_baseItems.clear();
    m_touched.clear();
    m_removed.clear();
}

// A second call during staging does nothing, because reloading would throw away the pending edits.
// The parsed references serve for editing, while the raw items are kept as the base that the merge
// starts from.
void ExtensionStateWriter::beginStaging()
{
    if (m_staging)
        return;
    m_staging = true;
    m_staged = m_store->loadReferences();
    m_baseItems = m_store->rawItems();
}

// Without staging there is nothing to write, which counts as success. When the merge or the save
// fails, staging stays active with all its edits, so the caller can try again or discard them.
bool ExtensionStateWriter::commitStaging(QString* error)
{
    if (!m_staging) {
        if (error)
            error->clear();
        return true;
    }
    // Just the touched references are handed to the merge. With references A, B and C staged and B
    // edited, the list holds B alone, and A and C are represented by their raw base items.
    QList<ExtensionRegistryReference> changed;
    for (const ExtensionRegistryReference& r : std::as_const(m_staged)) {
        if (m_touched.contains(r.id))
            changed.append(r);
    }
    const std::optional<QVariantList> merged =
        ExtensionReferenceStore::mergeReferences(m_baseItems, changed, m_removed, error);
    // The order matters: the staged state is dropped after the save has succeeded, since it is the
    // sole copy of the unsaved edits.
    if (!merged || !m_store->saveRawItems(*merged, error))
        return false;
    resetStaging();
    return true;
}

void ExtensionStateWriter::discardStaging()
{
    resetStaging();
}

// Does not save: edits that haven't been committed are lost. Outside staging it has no effect, so
// it can be called whether or not a session is open.
void ExtensionStateWriter::endStaging()
{
    if (m_staging)
        resetStaging();
}

// Returns the list by value. During staging it includes unsaved edits, which lets
// addLegacyReference avoid ids that have been added but not yet committed.
QList<ExtensionRegistryReference> ExtensionStateWriter::references() const
{
    return m_staging ? m_staged : m_store->loadReferences();
}

// Runs the same selection and merge as commitStaging but saves nothing and leaves the session
// open. In direct mode it serializes a fresh load of the store instead. An empty result means
// failure; an empty registry would still come back as a list.
std::optional<QVariant> ExtensionStateWriter::stagedRegistryItems(QString* error) const
{
    if (!m_store->checkWritable(error))
        return std::nullopt;
    if (m_staging) {
        QList<ExtensionRegistryReference> changed;
        for (const ExtensionRegistryReference& r : m_staged) {
            if (m_touched.contains(r.id))
                changed.append(r);
        }
        const std::optional<QVariantList> merged =
            ExtensionReferenceStore::mergeReferences(m_baseItems, changed, m_removed, error);
        if (!merged)
            return std::nullopt;
        return QVariant(*merged);
    }
    const std::optional<QVariantList> items =
        ExtensionReferenceStore::serializeReferences(m_store->loadReferences(), error);
    if (!items)
        return std::nullopt;
    return QVariant(*items);
}

// Inserts or replaces by exact id. In direct mode the store does the whole job; in staging the
// checks are made here, so that a read-only store or a blank id is reported at the edit and not
// first at the commit.
bool ExtensionStateWriter::storeReference(const ExtensionRegistryReference& reference, QString* error)
{
    if (!m_staging)
        return m_store->upsertReference(reference, error);
    if (!m_store->checkWritable(error))
        return false;
    // Trimming is used for the test alone: an id of spaces is refused, but an accepted id is
    // stored with its spacing unchanged.
    if (reference.id.trimmed().isEmpty()) {
        setError(error, QStringLiteral("Registry reference must have an id."));
        return false;
    }
    // A replaced reference keeps its position in the list, and a new one goes to the end.
    bool replaced = false;
    for (ExtensionRegistryReference& r : m_staged) {
        if (r.id == reference.id) {
            r = reference;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        m_staged.append(reference);
    touch(reference.id);
    return true;
}

// Removing an id that doesn't exist succeeds in both modes, so callers needn't check first.
bool ExtensionStateWriter::removeReference(QStringView id, QString* error)
{
    if (m_staging) {
        if (!m_store->checkWritable(error))
            return false;
        m_staged.removeIf([id](const ExtensionRegistryReference& r) { return r.id == id; });
        const QString key = id.toString();
        // The id moves from one set to the other, the mirror image of touch. Left in m_touched, it
        // would be marked as both changed and removed.
        m_touched.remove(key);
        m_removed.insert(key);
        if (error)
            error->clear();
        return true;
    }
    // The list is a temporary that is gone after this condition, so the pointer found in it may be
    // tested but not kept.
    if (findExact(m_store->loadReferences(), id))
        return m_store->removeReference(id, error);
    if (error)
        error->clear();
    return true;
}

// The callback runs synchronously and at most once, which is why the setters' lambdas can capture
// arguments and the error pointer by reference. A callback that returns false should have filled
// in the error itself, as nothing is added here. An unknown id is an error, unlike in
// removeReference.
bool ExtensionStateWriter::updateReference(QStringView id, const Change& change, QString* error)
{
    if (m_staging) {
        if (!m_store->checkWritable(error))
            return false;
        for (ExtensionRegistryReference& r : m_staged) {
            if (r.id != id)
                continue;
            // The change works on a copy so that a refusal leaves the staged reference as it was.
            ExtensionRegistryReference changed = r;
            if (!change(changed))
                return false;
            r = std::move(changed);
            touch(r.id);
            return true;
        }
        setError(error, notFound(id));
        return false;
    }
    // The loaded list needs a name because the pointer found next refers into it.
    const QList<ExtensionRegistryReference> stored = m_store->loadReferences();
    const ExtensionRegistryReference* found = findExact(stored, id);
    if (!found) {
        setError(error, notFound(id));
        return false;
    }
    // Same rule as in staging: the callback gets a copy, and the store sees it after the callback
    // has agreed.
    ExtensionRegistryReference changed = *found;
    if (!change(changed))
        return false;
    return m_store->upsertReference(changed, error);
}

// Enabling a reference whose extension list is empty still returns true but leaves it disabled, so
// callers that need the outcome must read the reference back. The status is derived from the
// resulting flag, not from the argument, to keep the two in step.
bool ExtensionStateWriter::setEnabled(QStringView id, bool enabled, QString* error)
{
    return updateReference(
        id,
        [enabled](ExtensionRegistryReference& r) {
            r.enabled = enabled && !hasEmptyExtensionList(r);
            r.status = r.enabled ? ExtensionStatus::Enabled : ExtensionStatus::Disabled;
            return true;
        },
        error);
}

// Sets the order number for one capability, replacing an earlier number; numbers for other
// capabilities stay as they are.
bool ExtensionStateWriter::setOrdering(QStringView id, ExtensionCapability capability, int ordering, QString* error)
{
    return updateReference(
        id,
        [capability, ordering](ExtensionRegistryReference& r) {
            r.capabilityOrdering.insert(capability, ordering);
            return true;
        },
        error);
}

bool ExtensionStateWriter::setPreviewState(QStringView id, const ExtensionPreviewState& state, QString* error)
{
    return updateReference(
        id,
        [state](ExtensionRegistryReference& r) {
            r.previewState = state;
            return true;
        },
        error);
}

bool ExtensionStateWriter::setControlState(QStringView id, const ExtensionControlState& state, QString* error)
{
    return updateReference(
        id,
        [state](ExtensionRegistryReference& r) {
            r.controlState = state;
            // The old entries under these keys are dropped whenever a new control state is set, so
            // that no earlier value remains beside it. Other extra fields are kept.
            r.extraFields.remove(QStringLiteral("control"));
            r.controlExtra.remove(QStringLiteral("close_after_success"));
            return true;
        },
        error);
}

namespace {

// The payload of a non-canonical reference that an override may change, or a refusal.
bool legacyPayloadFor(ExtensionRegistryReference& r, QString* error)
{
    if (!r.legacyPayload) {
        setError(error, QStringLiteral("Legacy extension is missing its payload."));
        return false;
    }
    if (r.legacyPayload->source == LegacySource::None) {
        setError(error, QStringLiteral("Invalid legacy source."));
        return false;
    }
    return true;
}

// Returns true when the reset is refused, so callers stop on true. User control references are
// refused as well, since the test lets CanonicalV1 alone through.
bool refuseReset(const ExtensionRegistryReference& r, QString* error)
{
    if (r.executionContract == ExecutionContract::CanonicalV1)
        return false;
    setError(error, QStringLiteral("Legacy extensions do not support reset to Manifest defaults."));
    return true;
}

// Builds the phrase to look for in diagnostics, for example "Preview argument override" for
// Preview. Naming the capability keeps messages about the other capabilities' arguments.
QString argumentOverrideText(ExtensionCapability capability)
{
    return QStringLiteral("%1 argument override").arg(extensionCapabilityName(capability));
}

} // namespace

// An empty list is accepted as a real override and disables the reference. A user control
// reference made by addUserControlAction has no legacy payload and is refused here; its extensions
// change through replaceUserControlAction.
bool ExtensionStateWriter::setExtensionsOverride(QStringView id, const QStringList& extensions, QString* error)
{
    return updateReference(
        id,
        [&extensions, error](ExtensionRegistryReference& r) {
            if (r.executionContract == ExecutionContract::CanonicalV1) {
                // A key is either marked as cleared or overridden, so setting an override takes
                // back an earlier reset. resetExtensionsOverride does the reverse.
                r.clearedOverrideKeys.remove(QStringLiteral("extensions"));
                removeDiagnosticsContaining(r, u"extension override");
                r.overrides.extensions = extensions;
            } else {
                if (!legacyPayloadFor(r, error))
                    return false;
                r.legacyPayload->data.insert(payloadExtensionsKey(r.legacyPayload->source), QVariant(extensions));
            }
            // Must come after the new list is in place, because the check reads it from the
            // override or the payload.
            disableIfNoExtensions(r);
            return true;
        },
        error);
}

// Besides removing the override, it records the key as cleared, so the reference can tell a
// deliberate reset from an override that was never set. The enabled flag isn't touched: a
// reference disabled by an empty override stays disabled.
bool ExtensionStateWriter::resetExtensionsOverride(QStringView id, QString* error)
{
    return updateReference(
        id,
        [error](ExtensionRegistryReference& r) {
            if (refuseReset(r, error))
                return false;
            r.clearedOverrideKeys.insert(QStringLiteral("extensions"));
            removeDiagnosticsContaining(r, u"extension override");
            r.overrides.extensions.reset();
            return true;
        },
        error);
}

// Canonical references hold one argument list per capability. Legacy ones have room for a single
// list, whose capability and payload key depend on the source: Preview under "args" for
// PluginsLocal, Control under "arguments" for ControlsActions. Any other pairing is refused.
bool ExtensionStateWriter::setArgumentsOverride(QStringView id, ExtensionCapability capability,
                                                const QStringList& arguments, QString* error)
{
    return updateReference(
        id,
        [capability, &arguments, error](ExtensionRegistryReference& r) {
            if (r.executionContract == ExecutionContract::CanonicalV1) {
                r.clearedArgumentKeys.remove(capabilityKey(capability));
                // The phrase is a temporary passed as a view; it lives until the call returns,
                // which is long enough as the callee doesn't keep it.
                removeDiagnosticsContaining(r, argumentOverrideText(capability));
                r.overrides.arguments.insert(capability, arguments);
                return true;
            }
            if (!legacyPayloadFor(r, error))
                return false;
            if (r.legacyPayload->source == LegacySource::PluginsLocal) {
                if (capability != ExtensionCapability::Preview) {
                    setError(error, QStringLiteral("PluginsLocal only supports Preview arguments."));
                    return false;
                }
                r.legacyPayload->data.insert(QStringLiteral("args"), QVariant(arguments));
                return true;
            }
            // legacyPayloadFor has ruled out None and the branch above returns for PluginsLocal,
            // so the source here is ControlsActions.
            if (capability != ExtensionCapability::Control) {
                setError(error, QStringLiteral("ControlsActions only supports Control arguments."));
                return false;
            }
            r.legacyPayload->data.insert(QStringLiteral("arguments"), QVariant(arguments));
            return true;
        },
        error);
}

bool ExtensionStateWriter::resetArgumentsOverride(QStringView id, ExtensionCapability capability, QString* error)
{
    return updateReference(
        id,
        [capability, error](ExtensionRegistryReference& r) {
            if (refuseReset(r, error))
                return false;
            r.clearedArgumentKeys.insert(capabilityKey(capability));
            removeDiagnosticsContaining(r, argumentOverrideText(capability));
            r.overrides.arguments.remove(capability);
            return true;
        },
        error);
}

// No value means that there is no override, no such reference, or a capability that the legacy
// source can't hold. A legacy payload that merely lacks its key gives an empty list instead, so
// callers must tell the two results apart.
std::optional<QStringList> ExtensionStateWriter::argumentsOverride(QStringView id, ExtensionCapability capability) const
{
    const QList<ExtensionRegistryReference> refs = references();
    const ExtensionRegistryReference* r = findExact(refs, id);
    if (!r)
        return std::nullopt;
    if (r->executionContract == ExecutionContract::CanonicalV1) {
        const auto it = r->overrides.arguments.constFind(capability);
        if (it == r->overrides.arguments.constEnd())
            return std::nullopt;
        return *it;
    }
    if (!r->legacyPayload)
        return std::nullopt;
    const LegacyPayload& p = *r->legacyPayload;
    if (p.source == LegacySource::PluginsLocal && capability == ExtensionCapability::Preview)
        return p.data.value(QStringLiteral("args")).toStringList();
    if (p.source == LegacySource::ControlsActions && capability == ExtensionCapability::Control)
        return p.data.value(QStringLiteral("arguments")).toStringList();
    return std::nullopt;
}

// Validates the payload by a trial restore, which also supplies the base id, then builds a
// reference with a free id and stores it. newId is written after the store has accepted the
// reference, so it stays untouched on failure.
bool ExtensionStateWriter::addLegacyReference(LegacySource source, const QVariantMap& payload, QString* newId,
                                              QString* error)
{
    QString restoredId;
    if (!restoresToRecord(source, payload, QStringView(), 0, error, &restoredId))
        return false;
    const QList<ExtensionRegistryReference> current = references();
    QSet<QString> ids;
    // Starting at -1 gives the first entry of a source index 0. With PluginsLocal entries at 0 and
    // 3 the next one gets 4: gaps aren't reused, and entries of the other source don't count.
    int highest = -1;
    for (const ExtensionRegistryReference& r : current) {
        ids.insert(r.id);
        if (r.legacyPayload && r.legacyPayload->source == source)
            highest = qMax(highest, r.legacyPayload->sourceIndex);
    }
    QString id = restoredId;
    // Tries suffixes until one is free: with "foo" and "foo_1" taken, the result is "foo_2".
    // Passing both values in one arg call keeps a percent sign in the id from being read as a
    // placeholder.
    for (int n = 1; ids.contains(id); ++n)
        id = QStringLiteral("%1_%2").arg(restoredId, QString::number(n));

    ExtensionRegistryReference ref;
    ref.id = id;
    ref.executionContract = ExecutionContract::Legacy;
    ref.legacyPayload = LegacyPayload{source, highest + 1, payload};
    // A payload without "enabled" counts as enabled.
    ref.enabled = payload.value(QStringLiteral("enabled"), true).toBool();
    ref.addedAt = nowSeconds();
    const QString name = payload.value(QStringLiteral("name")).toString();
    ref.displayName = name.isEmpty() ? id : name;
    ref.capabilityHints = {source == LegacySource::PluginsLocal ? ExtensionCapability::Preview
                                                                : ExtensionCapability::Control};
    const bool hasChrome = payload.contains(QStringLiteral("title_ctrl_visibility"));
    // A preview state is created if at least one of the two keys exists; otherwise the reference
    // carries none, which differs from one with default values.
    if (hasChrome || payload.contains(QStringLiteral("window_size"))) {
        ExtensionPreviewState state;
        bool ok = false;
        const int chrome = payload.value(QStringLiteral("title_ctrl_visibility")).toInt(&ok);
        // Anything but a value that converts to exactly 1 becomes 0: "1" gives 1, while 2, "yes"
        // or a missing key gives 0.
        state.titleCtrlVisibility = ok && chrome == 1 ? 1 : 0;
        state.windowSize = windowSizeFromVariant(payload.value(QStringLiteral("window_size"))).value_or(WindowSize{});
        ref.previewState = state;
    }
    if (!storeReference(ref, error))
        return false;
    if (newId)
        *newId = id;
    return true;
}

// Lays the given keys over the stored payload, so keys that aren't mentioned survive: stored name
// "A" and args "x" with new args "y" gives name "A" and args "y". A key can thus be overwritten
// but not deleted. The id and source index stay the same.
bool ExtensionStateWriter::replaceLegacyPayload(QStringView id, const QVariantMap& payload, QString* error)
{
    return updateReference(
        id,
        [&payload, error](ExtensionRegistryReference& r) {
            if (r.executionContract != ExecutionContract::Legacy || !r.legacyPayload) {
                setError(error, QStringLiteral("Cannot replace legacy payload on canonical extension."));
                return false;
            }
            QVariantMap merged = r.legacyPayload->data;
            for (auto it = payload.constBegin(); it != payload.constEnd(); ++it)
                merged.insert(it.key(), it.value());
            // The merged map is tested, not the partial one, because the new keys may be valid
            // only together with the stored ones.
            if (!restoresToRecord(r.legacyPayload->source, merged, r.id, r.legacyPayload->sourceIndex, error))
                return false;
            r.legacyPayload->data = merged;
            disableIfNoExtensions(r);
            // Taken from the new keys alone: an update without a name, or with an empty one, keeps
            // the current display name.
            const QString name = payload.value(QStringLiteral("name")).toString();
            if (!name.isEmpty())
                r.displayName = name;
            return true;
        },
        error);
}

bool ExtensionStateWriter::addUserControlAction(const UserControlAction& action, QString* newId, QString* error)
{
    ExtensionRegistryReference ref;
    // A random UUID makes the id unique in practice, so there is no search for a free one as in
    // addLegacyReference.
    ref.id = QStringLiteral("user.control.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ref.executionContract = ExecutionContract::UserControlV1;
    ref.userControlAction = action;
    ref.enabled = !action.extensions.isEmpty();
    disableIfNoExtensions(ref);
    ref.addedAt = nowSeconds();
    // Drops the folder and the last suffix: "/opt/my.tool.exe" becomes "my.tool".
    ref.displayName = QFileInfo(action.executable).completeBaseName();
    ref.capabilityHints = {ExtensionCapability::Control};
    if (!storeReference(ref, error))
        return false;
    if (newId)
        *newId = ref.id;
    return true;
}

// Replaces the action as a whole, with no merging of old fields. An empty extension list disables
// the reference, but a filled one doesn't enable it again. The display name follows the new
// executable.
bool ExtensionStateWriter::replaceUserControlAction(QStringView id, const UserControlAction& action, QString* error)
{
    return updateReference(
        id,
        [&action, error](ExtensionRegistryReference& r) {
            if (r.executionContract != ExecutionContract::UserControlV1) {
                setError(error, QStringLiteral("Cannot replace user control action on non-user-control extension."));
                return false;
            }
            r.userControlAction = action;
            disableIfNoExtensions(r);
            r.displayName = QFileInfo(action.executable).completeBaseName();
            return true;
        },
        error);
}
