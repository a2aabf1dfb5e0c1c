/*
 * Holds an editable in-memory copy of the stored plug-in references between the opening and
 * closing of staging. Opening loads the copy from the store; the stage, store and remove methods
 * change only that copy, while removed ids gather in a set beside it. Formulating merges the copy
 * and the removed ids with the raw stored items and returns the result for a caller to write.
 * Because closing drops both, the registry must be formulated before staging is committed.
 */
#include "settingsdialog/extensions/referencestorestaging.h"

ReferenceStoreStaging::ReferenceStoreStaging(QSettings* settings) : m_store(settings, 0) {}

void ReferenceStoreStaging::beginStaging()
{
    // A second call while staging is open keeps the edits made so far instead of loading over
    // them.
    if (m_open)
        return;
    m_open = true;
    m_staged = m_store.loadReferences();
    m_removed.clear();
}

void ReferenceStoreStaging::discardStaging()
{
    // Staging stays open after a discard, so new edits can follow without another begin.
    if (!m_open)
        return;
    // The saved state is the stored registry, which staging never wrote; read it again.
    m_staged = m_store.loadReferences();
    m_removed.clear();
}

void ReferenceStoreStaging::commitStaging()
{
    // Nothing is written here: once closed, reads go to the store again and show whatever was
    // written there.
    m_open = false;
    m_staged.clear();
    m_removed.clear();
}

QList<ExtensionRegistryReference> ReferenceStoreStaging::stagedRegistryItems() const
{
    return m_open ? m_staged : m_store.loadReferences();
}

std::optional<QVariantList> ReferenceStoreStaging::formulateRegistry(QString* error) const
{
    if (!m_store.checkWritable(error))
        return std::nullopt;
    // The removed ids go in separately, since an id absent from the staged list doesn't by itself
    // tell the merge that it was deleted.
    return ExtensionReferenceStore::mergeReferences(m_store.rawItems(), stagedRegistryItems(), m_removed, error);
}

qsizetype ReferenceStoreStaging::indexOf(const QString& id) const
{
    // Ids match whatever their letter case, so "Foo" finds a stored "foo"; -1 means absent.
    for (qsizetype i = 0; i < m_staged.size(); ++i) {
        if (m_staged.at(i).id.compare(id, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool ReferenceStoreStaging::stageCanonicalPackage(const ExtensionRegistryReference& reference,
                                                  const ExtensionRecord& record, QString* error)
{
    const qsizetype at = indexOf(reference.id);
    // A canonical package may replace a canonical entry of the same id, but never take over one
    // with another contract.
    if (at >= 0 && m_staged.at(at).executionContract != ExecutionContract::CanonicalV1) {
        if (error)
            *error = QStringLiteral("Canonical plugin ID conflicts with a non-canonical reference.");
        return false;
    }
    ExtensionRegistryReference staged = reference;
    staged.executionContract = ExecutionContract::CanonicalV1;
    // The manifest record only fills gaps: a name or hints already in the reference win.
    if (staged.displayName.isEmpty())
        staged.displayName = record.name;
    if (staged.capabilityHints.isEmpty())
        staged.capabilityHints = record.capabilities;
    return storeReference(staged, error);
}

bool ReferenceStoreStaging::stageLegacyReference(const ExtensionRegistryReference& reference, QString* error)
{
    if (!reference.legacyPayload || reference.id.isEmpty()) {
        if (error)
            *error = QStringLiteral("Invalid legacy package reference.");
        return false;
    }
    return storeReference(reference, error);
}

bool ReferenceStoreStaging::storeReference(const ExtensionRegistryReference& reference, QString* error)
{
    if (!m_open) {
        if (error)
            *error = QStringLiteral("Extension staging is not open.");
        return false;
    }
    if (!validateRegistryReference(reference, error))
        return false;
    const qsizetype at = indexOf(reference.id);
    if (at >= 0)
        m_staged[at] = reference;
    else
        m_staged.append(reference);
    // Storing an id again after its removal takes back the removal, or the merge would be told to
    // drop it.
    m_removed.remove(reference.id);
    return true;
}

bool ReferenceStoreStaging::removeReference(const QString& id, QString* error)
{
    if (!m_open) {
        if (error)
            *error = QStringLiteral("Extension staging is not open.");
        return false;
    }
    const qsizetype at = indexOf(id);
    if (at >= 0) {
        // The id is recorded as the staged entry spells it, which may differ in case from the
        // argument. An unknown id changes nothing and still counts as success.
        m_removed.insert(m_staged.at(at).id);
        m_staged.removeAt(at);
    }
    return true;
}
