/*
 * Collects plug-in edits by id and replays them into the extension state service. The setters
 * change only the draft's own containers, and the lookups return an empty optional where there is
 * no edit, so a caller can tell that from an edit to false or 0. applyTo creates the added actions
 * first, then writes their orderings, control states and enabled flags under the ids the service
 * returned. Applying leaves the edits in place.
 */
#include "settingsdialog/extensions/extensionsettingsdraft.h"

#include "plugins/extensionstateservice.h"

namespace {
// The draft's edit for the id, if it holds one.
template <class T> std::optional<T> editFor(const QHash<QString, T>& edits, const QString& id)
{
    const auto it = edits.constFind(id);
    return it == edits.cend() ? std::nullopt : std::optional<T>(*it);
}
} // namespace

const QString ExtensionSettingsDraft::kNewActionKey = QStringLiteral("custom:new");

void ExtensionSettingsDraft::setEnabled(const QString& id, bool enabled)
{
    if (!guarded(id))
        m_enabled.insert(id, enabled);
}

std::optional<bool> ExtensionSettingsDraft::enabledOverride(const QString& id) const
{
    return editFor(m_enabled, id);
}

void ExtensionSettingsDraft::setExtensionsOverride(const QString& id, const QStringList& extensions)
{
    m_overrides.setExtensionsOverride(id, extensions);
}

void ExtensionSettingsDraft::overlayPresentation(const QString& id, ExtensionCapability capability, QVariantMap& map,
                                                 const QList<ExtensionRecord>* records,
                                                 const ExtensionStateService* service) const
{
    if (const std::optional<bool> enabled = enabledOverride(id))
        map.insert(QStringLiteral("enabled"), *enabled);
    if (const std::optional<int> ordering = orderingOverride(id, capability))
        map.insert(QStringLiteral("ordering"), *ordering);
    const QString key =
        capability == ExtensionCapability::Preview ? QStringLiteral("formats") : QStringLiteral("extensions");
    // Without an override or a reset the map's list stays untouched. Otherwise the manifest list
    // comes from the last source that answers: the map itself, then the record found in records,
    // then the service's manifest defaults.
    if (!m_overrides.hasExtensionsOverride(id) && !m_overrides.isExtensionsReset(id))
        return;
    const QStringList current = map.value(key).toStringList();
    QStringList manifest = current;
    if (const std::optional<ExtensionRecord> record = findRecordIn(records, id))
        manifest = record->extensions;
    if (service) {
        if (const std::optional<ManifestDefaults> defaults = service->manifestDefaults(id))
            manifest = defaults->extensions;
    }
    map.insert(key, m_overrides.effectiveExtensions(id, manifest, current));
}

void ExtensionSettingsDraft::setPendingDeletion(const QString& id, bool pending)
{
    // An empty id is turned away, since a marked id becomes a removeExtension call in applyTo.
    if (id.isEmpty())
        return;
    if (!pending) {
        m_pendingDeletions.remove(id);
        return;
    }
    m_pendingDeletions.insert(id);
    // removeEdits rather than dropPendingEdits: m_promotedId stays, so the action folded in from
    // the "(New Action)" record is still known as such if the mark is taken off again.
    removeEdits(id);
}

void ExtensionSettingsDraft::addPackageDeletion(const glim_plugin::PackagePath& path)
{
    if (!m_packageDeletions.contains(path))
        m_packageDeletions.append(path);
}

void ExtensionSettingsDraft::removePackageDeletion(const glim_plugin::PackagePath& path)
{
    m_packageDeletions.removeIf([&path](const glim_plugin::PackagePath& p) { return p == path; });
}

void ExtensionSettingsDraft::setOrdering(const QString& id, ExtensionCapability capability, int order)
{
    if (!guarded(id))
        m_orderings[capability].insert(id, order);
}

std::optional<int> ExtensionSettingsDraft::orderingOverride(const QString& id, ExtensionCapability capability) const
{
    return editFor(orderingOverrides(capability), id);
}

bool ExtensionSettingsDraft::hasOrderingOverride(const QString& id, ExtensionCapability capability) const
{
    return orderingOverrides(capability).contains(id);
}

const QHash<QString, int>& ExtensionSettingsDraft::orderingOverrides(ExtensionCapability capability) const
{
    // The static hash gives the returned reference something lasting to point at, and constFind
    // adds no entry on a mere read.
    static const QHash<QString, int> none;
    const auto it = m_orderings.constFind(capability);
    return it == m_orderings.cend() ? none : *it;
}

void ExtensionSettingsDraft::setPreviewState(const QString& id, const ExtensionPreviewState& state)
{
    if (!guarded(id))
        m_previewStates.insert(id, state);
}

std::optional<ExtensionPreviewState> ExtensionSettingsDraft::previewState(const QString& id) const
{
    return editFor(m_previewStates, id);
}

void ExtensionSettingsDraft::setControlBehaviourOverride(const QString& id, bool closeAfterSuccess)
{
    if (!guarded(id))
        m_controlStates.insert(id, closeAfterSuccess);
}

std::optional<bool> ExtensionSettingsDraft::controlBehaviourOverride(const QString& id) const
{
    return editFor(m_controlStates, id);
}

void ExtensionSettingsDraft::setLegacyDraft(const QString& id, const QVariantMap& payload)
{
    if (guarded(id))
        return;
    QVariantMap copy = payload;
    // A payload without "enabled" gives true in both the edit and the stored map; a value of 0
    // gives false in both. A later setEnabled changes only m_enabled, which applyTo writes after
    // the payload.
    setEnabled(id, copy.value(QStringLiteral("enabled"), true).toBool());
    copy.insert(QStringLiteral("enabled"), m_enabled.value(id));
    m_legacy.insert(id, copy);
}

std::optional<QVariantMap> ExtensionSettingsDraft::legacyDraft(const QString& id) const
{
    return editFor(m_legacy, id);
}

bool ExtensionSettingsDraft::isEmpty() const
{
    // m_createdIds is left out, being a result of applyTo and not an edit. The two optional flags
    // count once chosen, so even a chosen false makes the draft non-empty.
    return m_enabled.isEmpty() && m_pendingDeletions.isEmpty() && m_packageDeletions.isEmpty() && m_legacy.isEmpty() &&
           m_userActions.isEmpty() && m_newActions.isEmpty() && m_orderings.isEmpty() && m_previewStates.isEmpty() &&
           m_controlStates.isEmpty() && m_overrides.pendingInputs().isEmpty() &&
           m_overrides.extensionsOverrides().isEmpty() && m_overrides.extensionsResets().isEmpty() &&
           m_overrides.capabilityOverrides().isEmpty() && m_overrides.capabilityResets().isEmpty() &&
           m_newAction.executable.isEmpty() && m_newAction.arguments.isEmpty() && m_newAction.extensions.isEmpty() &&
           m_newAction.note.isEmpty() && !m_newActionEnabled && !m_newActionClose && m_newActionSource.isEmpty() &&
           m_promotedId.isEmpty();
}

// Stops at the first refusal and undoes nothing, so the writes made before it remain in the
// service. Running it again asks for the added actions again, since the draft keeps them.
bool ExtensionSettingsDraft::applyTo(ExtensionStateService* service, QString* error)
{
    if (!service)
        return true;
    m_createdIds.clear();
    // Edits keyed by an action added in this dialog reach the reference the service made for it.
    auto resolved = [this](const QString& id) { return m_createdIds.value(id, id); };

    // The removal mark is tested at each write although the guarded setters turn marked ids away:
    // accessors such as pendingDeletions() and enabledEdits() hand out the containers themselves,
    // and custom actions keep their entries when marked.
    for (auto it = m_userActions.cbegin(); it != m_userActions.cend(); ++it)
        if (!isPendingDeletion(it.key()) && !service->replaceUserControlAction(it.key(), it.value(), error))
            return false;
    // Has to come before the loops that call resolved: until an entry is in m_createdIds, the
    // provisional key would go to the service unchanged.
    for (const auto& [key, action] : std::as_const(m_newActions)) {
        if (isPendingDeletion(key))
            continue;
        QString id;
        if (!service->addUserControlAction(action, &id, error))
            return false;
        m_createdIds.insert(key, id);
    }
    for (const QString& id : std::as_const(m_pendingDeletions))
        if (!service->removeExtension(id, error))
            return false;
    // Orderings are held per capability, so one id can be written several times: order 2 as a
    // Control and 5 as a Property are two calls.
    for (auto cap = m_orderings.cbegin(); cap != m_orderings.cend(); ++cap)
        for (auto it = cap->cbegin(); it != cap->cend(); ++it)
            if (!isPendingDeletion(it.key()) && !service->setOrdering(resolved(it.key()), cap.key(), it.value(), error))
                return false;
    for (auto it = m_previewStates.cbegin(); it != m_previewStates.cend(); ++it)
        if (!isPendingDeletion(it.key()) && !service->setPreviewState(it.key(), it.value(), error))
            return false;
    for (auto it = m_controlStates.cbegin(); it != m_controlStates.cend(); ++it)
        if (!isPendingDeletion(it.key()) &&
            !service->setControlState(resolved(it.key()), ExtensionControlState{it.value()}, error))
            return false;
    if (!m_overrides.applyTo(service, m_pendingDeletions, error))
        return false;
    for (auto it = m_legacy.cbegin(); it != m_legacy.cend(); ++it)
        if (!isPendingDeletion(it.key()) && !service->replaceLegacyPayload(it.key(), it.value(), error))
            return false;
    // Last: the service derives the effective flag from the extension lists written above.
    for (auto it = m_enabled.cbegin(); it != m_enabled.cend(); ++it)
        if (!isPendingDeletion(it.key()) && !service->setEnabled(resolved(it.key()), it.value(), error))
            return false;
    return true;
}

// Assigning a new draft resets every member, m_createdIds and m_promotedId included, so a field
// added later needs no line here.
void ExtensionSettingsDraft::clear()
{
    *this = ExtensionSettingsDraft();
}
