/*
 * Keeps unsaved override edits in five containers keyed by extension id and later replays four of
 * them into the service. Edits arrive through the simple setters or through stage(), which finds
 * the record, validates both lists and then uses those same setters to record an override or a
 * reset. Setting an override drops the matching reset mark and the reverse, so the effective-value
 * getters can test for a reset first and need not settle conflicts. applyTo() hands the overrides
 * and resets on to applyCapabilityOverrides(); text still pending in an editor is not part of
 * that.
 */
#include "settingsdialog/extensions/capabilityoverridedraft.h"

#include "plugins/extensionstateservice.h"
#include "plugins/manifestvalidators.h"

void CapabilityOverrideDraft::setExtensionsOverride(const QString& id, const QStringList& extensions)
{
    m_extensionsOverrides.insert(id, extensions);
    // Without this removal an earlier reset would still win in effectiveExtensions() and hide the
    // new list.
    m_extensionsResets.remove(id);
}

void CapabilityOverrideDraft::resetExtensions(const QString& id)
{
    m_extensionsOverrides.remove(id);
    m_extensionsResets.insert(id);
}

QString CapabilityOverrideDraft::pendingInput(const QString& id, ExtensionCapability capability) const
{
    // value() yields a default for a missing key at both levels, so reading never creates an inner
    // hash.
    return m_pendingInputs.value(id).value(capability);
}

void CapabilityOverrideDraft::setPendingInput(const QString& id, ExtensionCapability capability, const QString& text)
{
    if (id.isEmpty())
        return;
    // Trimming serves only this blank test. Text such as " png" is stored with its leading space,
    // while "   " counts as blank and removes the entry.
    if (text.trimmed().isEmpty()) {
        auto it = m_pendingInputs.find(id);
        if (it == m_pendingInputs.end())
            return;
        it->remove(capability);
        // Dropping the emptied inner hash keeps the outer key meaning that the id really has
        // pending text.
        if (it->isEmpty())
            m_pendingInputs.erase(it);
        return;
    }
    m_pendingInputs[id].insert(capability, text);
}

QStringList CapabilityOverrideDraft::effectiveExtensions(const QString& id, const QStringList& manifest,
                                                         const QStringList& current) const
{
    if (m_extensionsResets.contains(id))
        return manifest;
    const auto it = m_extensionsOverrides.constFind(id);
    // Presence of the key decides, not the content: an override holding an empty list is returned
    // as an empty list and does not fall back to current.
    return it != m_extensionsOverrides.cend() ? *it : current;
}

void CapabilityOverrideDraft::setCapabilityOverride(const QString& id, ExtensionCapability capability,
                                                    const QStringList& arguments)
{
    // operator[] creates the inner hash on the first override for this id. Only the one capability
    // changes, so overrides and resets of the id's other capabilities stay as they are.
    m_capabilityOverrides[id].insert(capability, arguments);
    auto it = m_capabilityResets.find(id);
    if (it != m_capabilityResets.end()) {
        it->remove(capability);
        if (it->isEmpty())
            m_capabilityResets.erase(it);
    }
}

void CapabilityOverrideDraft::resetCapabilityOverride(const QString& id, ExtensionCapability capability)
{
    auto it = m_capabilityOverrides.find(id);
    if (it != m_capabilityOverrides.end()) {
        it->remove(capability);
        if (it->isEmpty())
            m_capabilityOverrides.erase(it);
    }
    // The mark is recorded even when no override existed, because it stands for a reset still to
    // be written to the service.
    m_capabilityResets[id].insert(capability);
}

bool CapabilityOverrideDraft::hasCapabilityOverride(const QString& id, ExtensionCapability capability) const
{
    const auto it = m_capabilityOverrides.constFind(id);
    return it != m_capabilityOverrides.cend() && it->contains(capability);
}

bool CapabilityOverrideDraft::isCapabilityReset(const QString& id, ExtensionCapability capability) const
{
    const auto it = m_capabilityResets.constFind(id);
    return it != m_capabilityResets.cend() && it->contains(capability);
}

QStringList CapabilityOverrideDraft::effectiveCapabilityValue(const QString& id, ExtensionCapability capability,
                                                              const QStringList& manifest,
                                                              const QStringList& current) const
{
    if (isCapabilityReset(id, capability))
        return manifest;
    return hasCapabilityOverride(id, capability) ? capabilityOverride(id, capability) : current;
}

QStringList CapabilityOverrideDraft::capabilityOverride(const QString& id, ExtensionCapability capability) const
{
    // Gives an empty list both for a missing override and for one stored as empty. Ask
    // hasCapabilityOverride() first where the difference matters, as effectiveCapabilityValue()
    // and stage() do.
    return m_capabilityOverrides.value(id).value(capability);
}

// Pending text, overrides and resets must go together; a container left out here would keep a
// stale entry for the id, so a newly added one belongs both here and in clear().
void CapabilityOverrideDraft::removeId(const QString& id)
{
    m_pendingInputs.remove(id);
    m_extensionsOverrides.remove(id);
    m_extensionsResets.remove(id);
    m_capabilityOverrides.remove(id);
    m_capabilityResets.remove(id);
}

void CapabilityOverrideDraft::clear()
{
    m_pendingInputs.clear();
    m_extensionsOverrides.clear();
    m_extensionsResets.clear();
    m_capabilityOverrides.clear();
    m_capabilityResets.clear();
}

// Runs in two phases: look up and validate, then compare with the defaults. An unaccepted result
// does not mean an unchanged draft, since a validation refusal still stores the edit, whereas a
// record that cannot be found leaves the draft untouched. The changed and reset flags report only
// what this call altered, so staging the same accepted edit twice sets none the second time.
OverrideStageResult CapabilityOverrideDraft::stage(const QList<ExtensionRecord>* records,
                                                   const ExtensionStateService* service, const QString& id,
                                                   ExtensionCapability capability, const QStringList& extensions,
                                                   const QStringList& arguments, bool compareRawArguments,
                                                   QStringList* errorsOut, const ExtensionRecordLookup& recordLookup)
{
    if (errorsOut)
        errorsOut->clear();
    if (!recordLookup && (!records || !service))
        return {};
    // The lookup has priority, and the list is searched only when it is absent or finds nothing.
    // findRecordIn() accepts a null list, so a lookup alone is enough.
    std::optional<ExtensionRecord> record = recordLookup ? recordLookup(id) : std::nullopt;
    if (!record)
        record = findRecordIn(records, id);
    if (!record)
        return {};

    QStringList validExtensions;
    QStringList errors;
    // The extensions are checked first. On refusal the arguments are stored as well, although they
    // have not been validated yet, so neither half of the edit is lost.
    if (!validateExtensionsOverride(record->capabilities, extensions, &validExtensions, &errors)) {
        setExtensionsOverride(id, extensions);
        setCapabilityOverride(id, capability, arguments);
        if (errorsOut)
            *errorsOut = errors;
        return {};
    }
    QStringList validArguments;
    if (!validateArgumentsOverride(*record, capability, arguments, &validArguments, &errors)) {
        // The extensions have passed by now, so their validated form is kept; only the refused
        // arguments stay as given.
        setExtensionsOverride(id, validExtensions);
        setCapabilityOverride(id, capability, arguments);
        if (errorsOut)
            *errorsOut = errors;
        return {};
    }

    OverrideStageResult result;
    QStringList defaultExtensions = record->extensions;
    QStringList defaultArguments;
    const auto invocation = record->invocations.constFind(capability);
    if (invocation != record->invocations.cend()) {
        defaultArguments = invocation->arguments;
        result.entry = invocation->entry;
    }
    if (service) {
        // Manifest defaults from the service replace the record's values completely. If they hold
        // no arguments for this capability, the default becomes an empty list even when the
        // record's invocation has some.
        if (const std::optional<ManifestDefaults> defaults = service->manifestDefaults(id)) {
            defaultExtensions = defaults->extensions;
            defaultArguments = defaults->arguments.value(capability);
        }
    }
    result.accepted = true;
    result.extensions = validExtensions;
    result.arguments = validArguments;

    // List comparison is order-sensitive, so the same entries in another order count as a
    // difference.
    if (validExtensions != defaultExtensions) {
        if (!hasExtensionsOverride(id) || extensionsOverride(id) != validExtensions) {
            setExtensionsOverride(id, validExtensions);
            result.extensionsChanged = true;
        }
    } else if (hasExtensionsOverride(id) || !isExtensionsReset(id)) {
        // Also reached when the id has neither an override nor a reset. With defaults {png},
        // staging {png} on an untouched id adds a reset mark and sets extensionsReset; staging it
        // again does nothing.
        resetExtensions(id);
        result.extensionsReset = true;
    }

    // The flag selects which form is tested against the defaults. Whichever is chosen, an override
    // stores the raw arguments, while result.arguments carries the validated ones.
    const QStringList& compared = compareRawArguments ? arguments : validArguments;
    if (compared == defaultArguments) {
        if (hasCapabilityOverride(id, capability) || !isCapabilityReset(id, capability)) {
            resetCapabilityOverride(id, capability);
            result.argumentsReset = true;
        }
    } else if (!hasCapabilityOverride(id, capability) || capabilityOverride(id, capability) != arguments) {
        setCapabilityOverride(id, capability, arguments);
        result.argumentsChanged = true;
    }
    return result;
}

bool CapabilityOverrideDraft::applyTo(ExtensionStateService* service, const QSet<QString>& pendingDeletions,
                                      QString* error) const
{
    return applyCapabilityOverrides(service, m_extensionsResets, m_extensionsOverrides, m_capabilityResets,
                                    m_capabilityOverrides, pendingDeletions, error);
}

bool applyCapabilityOverrides(ExtensionStateService* service, const QSet<QString>& extensionsResets,
                              const QHash<QString, QStringList>& extensionsOverrides,
                              const QHash<QString, QSet<ExtensionCapability>>& argumentsResets,
                              const QHash<QString, QHash<ExtensionCapability, QStringList>>& argumentsOverrides,
                              const QSet<QString>& pendingDeletions, QString* error)
{
    if (!service)
        return true;
    QString local;
    // Captures by reference, so it reads the message the service has just put into local. The
    // caller's error string is written only on failure.
    auto failed = [&]() {
        if (error)
            *error = local;
        return false;
    };
    // Stops at the first refusal, leaving later entries and groups unattempted. Hash and set
    // iteration order is unspecified, so which of several refusals gets reported may vary.
    for (const QString& id : extensionsResets)
        if (!pendingDeletions.contains(id) && !service->resetExtensionsOverride(id, &local))
            return failed();
    for (auto it = extensionsOverrides.cbegin(); it != extensionsOverrides.cend(); ++it)
        if (!pendingDeletions.contains(it.key()) && !service->setExtensionsOverride(it.key(), it.value(), &local))
            return failed();
    for (auto it = argumentsResets.cbegin(); it != argumentsResets.cend(); ++it) {
        if (pendingDeletions.contains(it.key()))
            continue;
        for (ExtensionCapability capability : it.value())
            if (!service->resetArgumentsOverride(it.key(), capability, &local))
                return failed();
    }
    for (auto it = argumentsOverrides.cbegin(); it != argumentsOverrides.cend(); ++it) {
        if (pendingDeletions.contains(it.key()))
            continue;
        for (auto list = it->cbegin(); list != it->cend(); ++list)
            if (!service->setArgumentsOverride(it.key(), list.key(), list.value(), &local))
                return failed();
    }
    return true;
}

// Returns a copy, so later changes to the list do not affect the result. If an id occurs twice,
// the first record wins.
std::optional<ExtensionRecord> findRecordIn(const QList<ExtensionRecord>* records, const QString& id)
{
    if (!records)
        return std::nullopt;
    for (const ExtensionRecord& record : *records)
        if (record.id == id)
            return record;
    return std::nullopt;
}
