/*
 * Reads and writes the reference list under one settings key. The writing operations first build a
 * complete new list (serialized afresh, merged into the stored items, or filtered) and then hand
 * it to saveRawItems, which alone sets the registry key. Loading skips unusable items with a
 * warning, while merging and removing work on the raw items, so what loading skipped survives
 * those writes. The flush function is shared by all stores in the process.
 */
#include "plugins/extensionreferencestore.h"

#include <QDataStream>
#include <QHash>

namespace {

const QString kRegistryKey = QStringLiteral("Plugins/registry");
const QString kTransactionKey = QStringLiteral("Plugins/package_transaction");

RegistryPersistFn& persistFn()
{
    // Returned by reference so that setRegistryPersistFn can exchange it in place. It starts
    // empty, which selects the plain sync. Nothing locks it, so it must not be exchanged while
    // another thread saves.
    static RegistryPersistFn fn;
    return fn;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString duplicateText(const QString& id)
{
    return QStringLiteral("Duplicate extension registry reference id '%1'.").arg(id);
}

// Every reference valid and each id once; the first problem's text otherwise.
bool checkReferences(const QList<ExtensionRegistryReference>& references, QString* error)
{
    QSet<QString> ids;
    for (const ExtensionRegistryReference& ref : references) {
        if (!validateRegistryReference(ref, error))
            return false;
        if (ids.contains(ref.id)) {
            setError(error, duplicateText(ref.id));
            return false;
        }
        ids.insert(ref.id);
    }
    return true;
}

// The stored form as the settings file keeps it, type for type: the form QVariant's == can't give, as it takes 1 for
// true and "" for a null text.
QByteArray storedForm(const QVariant& value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << value;
    return bytes;
}

} // namespace

QSettings::Status persistRegistrySettings(QSettings& settings)
{
    if (const RegistryPersistFn& fn = persistFn())
        return fn(settings);
    // setValue alone may only change the in-memory state; status() tells about the write once
    // sync() has tried it.
    settings.sync();
    return settings.status();
}

RegistryPersistFn setRegistryPersistFn(RegistryPersistFn fn)
{
    // The old function is moved out before the slot is overwritten, so a caller can put it back
    // later.
    RegistryPersistFn previous = std::move(persistFn());
    persistFn() = std::move(fn);
    return previous;
}

// Any mode other than 1 is writable. The settings pointer is stored as given and never deleted
// here, so the object must outlive the store unless the pointer is null.
ExtensionReferenceStore::ExtensionReferenceStore(QSettings* settings, int mode)
    : m_settings(settings), m_readOnly(mode == 1)
{
}

QVariantList ExtensionReferenceStore::rawItems() const
{
    if (!m_settings)
        return {};
    // A missing key or a value that can't become a list reads as an empty list, without a warning.
    const QVariant v = m_settings->value(kRegistryKey);
    return v.canConvert<QVariantList>() ? v.toList() : QVariantList();
}

QList<ExtensionRegistryReference> ExtensionReferenceStore::loadReferences(QStringList* warnings) const
{
    // Cleared first, so the list holds only this call's warnings.
    if (warnings)
        warnings->clear();
    auto warn = [warnings](const QString& text) {
        if (warnings)
            warnings->append(text);
    };
    const QVariantList items = rawItems();
    QList<ExtensionRegistryReference> result;
    result.reserve(items.size());
    QSet<QString> seen;
    for (const QVariant& element : items) {
        if (element.typeId() != QMetaType::QVariantMap) {
            warn(QStringLiteral("Malformed extension registry item; retaining it for incremental operations."));
            continue;
        }
        const QVariantMap item = element.toMap();
        ExtensionRegistryReference ref;
        QString error;
        if (!parseRegistryReference(item, ref, &error)) {
            warn(error);
            continue;
        }
        // The state keys go in before validation, so the check sees them too.
        readRegistryStateKeys(item, ref, warnings);
        if (!validateRegistryReference(ref, &error)) {
            warn(error);
            continue;
        }
        // Checked after validation, so an invalid item doesn't reserve its id: an invalid "a"
        // followed by a valid "a" loads the second.
        if (seen.contains(ref.id)) {
            warn(QStringLiteral("Duplicate extension registry reference id '%1'; keeping the first record.")
                     .arg(ref.id));
            continue;
        }
        seen.insert(ref.id);
        result.append(std::move(ref));
    }
    return result;
}

std::optional<QVariantList>
ExtensionReferenceStore::serializeReferences(const QList<ExtensionRegistryReference>& references, QString* error)
{
    QVariantList out;
    out.reserve(references.size());
    QSet<QString> ids;
    for (const ExtensionRegistryReference& ref : references) {
        // One invalid or repeated reference fails the whole call; no partial list is returned.
        if (!validateRegistryReference(ref, error))
            return std::nullopt;
        if (ids.contains(ref.id)) {
            setError(error, duplicateText(ref.id));
            return std::nullopt;
        }
        ids.insert(ref.id);
        out.append(serializeRegistryReference(ref));
    }
    return out;
}

std::optional<QVariantList>
ExtensionReferenceStore::mergeReferences(const QVariantList& raw, const QList<ExtensionRegistryReference>& references,
                                         const QSet<QString>& removedIds, QString* error)
{
    // Holds pointers into the caller's list, which stays unchanged for the length of the call.
    // Stored items keep their order, matched ones are updated in place, and new references follow
    // at the end in their given order.
    QHash<QString, const ExtensionRegistryReference*> byId;
    for (const ExtensionRegistryReference& ref : references) {
        if (!validateRegistryReference(ref, error))
            return std::nullopt;
        if (byId.contains(ref.id)) {
            setError(error, duplicateText(ref.id));
            return std::nullopt;
        }
        byId.insert(ref.id, &ref);
    }
    // Removed before the serialized keys go in, so a key the new form leaves out disappears
    // instead of keeping its stored value. Keys outside this list that the new form doesn't write
    // stay in the item.
    static const QStringList kReplacedKeys{QStringLiteral("display_name"),   QStringLiteral("capability_hints"),
                                           QStringLiteral("diagnostics"),    QStringLiteral("manifest_reference"),
                                           QStringLiteral("legacy_payload"), QStringLiteral("user_control_action")};
    QVariantList out;
    out.reserve(raw.size() + references.size());
    QSet<QString> written;
    for (const QVariant& element : raw) {
        if (element.typeId() != QMetaType::QVariantMap) {
            out.append(element);
            continue;
        }
        QVariantMap copy = element.toMap();
        const QString id = copy.value(QStringLiteral("id")).toString();
        // Removal comes before the lookup, so an id that is both removed and referenced ends up
        // absent.
        if (removedIds.contains(id))
            continue;
        const ExtensionRegistryReference* ref = byId.value(id);
        // Only the first stored item with an id is updated. Later duplicates are kept as they are,
        // as are items no reference names.
        if (!ref || written.contains(id)) {
            out.append(element);
            continue;
        }
        for (const QString& key : kReplacedKeys)
            copy.remove(key);
        const QVariantMap serialized = serializeRegistryReference(*ref);
        for (auto it = serialized.constBegin(); it != serialized.constEnd(); ++it)
            copy.insert(it.key(), it.value());
        // A serialized "overrides" has already replaced the stored map as a whole. Without one,
        // the stored overrides stay except for the keys marked as cleared. For example, {x: 5,
        // arguments: {a: 1}} with argument "a" cleared becomes {x: 5}, since an emptied arguments
        // map is dropped; clearing "x" as well removes "overrides" itself.
        if (!serialized.contains(QStringLiteral("overrides")) &&
            (!ref->clearedOverrideKeys.isEmpty() || !ref->clearedArgumentKeys.isEmpty())) {
            QVariantMap overrides = copy.value(QStringLiteral("overrides")).toMap();
            for (const QString& key : ref->clearedOverrideKeys)
                overrides.remove(key);
            QVariantMap arguments = overrides.value(QStringLiteral("arguments")).toMap();
            for (const QString& key : ref->clearedArgumentKeys)
                arguments.remove(key);
            if (arguments.isEmpty())
                overrides.remove(QStringLiteral("arguments"));
            else
                overrides.insert(QStringLiteral("arguments"), arguments);
            if (overrides.isEmpty())
                copy.remove(QStringLiteral("overrides"));
            else
                copy.insert(QStringLiteral("overrides"), overrides);
        }
        out.append(copy);
        written.insert(id);
    }
    for (const ExtensionRegistryReference& ref : references) {
        if (!removedIds.contains(ref.id) && !written.contains(ref.id))
            out.append(serializeRegistryReference(ref));
    }
    return out;
}

bool ExtensionReferenceStore::checkWritable(QString* error) const
{
    // The mere presence of the transaction key blocks, whatever its value. Null settings pass
    // here; saveRawItems refuses them itself.
    if (m_settings && m_settings->contains(kTransactionKey)) {
        setError(error, QStringLiteral("Plugin package writes are blocked pending recovery."));
        return false;
    }
    return true;
}

bool ExtensionReferenceStore::saveRawItems(const QVariantList& items, QString* error)
{
    // Comes before the gate, so a read-only store reports success even while a transaction is
    // pending.
    if (m_readOnly) {
        if (error)
            error->clear();
        return true;
    }
    if (!checkWritable(error))
        return false;
    if (!m_settings) {
        setError(error, QStringLiteral("Failed to save extension registry."));
        return false;
    }
    // Tells a missing key from a stored empty list, so the undo can remove the key rather than
    // leave a value that wasn't there.
    const bool existed = m_settings->contains(kRegistryKey);
    const QVariant previous = m_settings->value(kRegistryKey);
    // Most writes, every refresh's write-back among them, store what is already there: nothing to set and no flush
    // (its lock and temporary file) then.
    if (existed && storedForm(previous) == storedForm(QVariant(items))) {
        if (error)
            error->clear();
        return true;
    }
    m_settings->setValue(kRegistryKey, items);
    if (persistRegistrySettings(*m_settings) != QSettings::NoError) {
        // The settings object still holds the new list in memory, where later reads would find it,
        // so the old state is put back and flushed again. The status of this second flush is not
        // used: the call fails either way.
        if (existed)
            m_settings->setValue(kRegistryKey, previous);
        else
            m_settings->remove(kRegistryKey);
        persistRegistrySettings(*m_settings);
        setError(error, QStringLiteral("Failed to save extension registry."));
        return false;
    }
    if (error)
        error->clear();
    return true;
}

bool ExtensionReferenceStore::replaceAll(const QList<ExtensionRegistryReference>& references, QString* error)
{
    const std::optional<QVariantList> items = serializeReferences(references, error);
    if (!items)
        return false;
    return saveRawItems(*items, error);
}

bool ExtensionReferenceStore::upsertReferences(const QList<ExtensionRegistryReference>& references, QString* error)
{
    // Nothing to store counts as success before the gate is asked, even with a transaction
    // pending.
    if (references.isEmpty()) {
        if (error)
            error->clear();
        return true;
    }
    if (!checkReferences(references, error))
        return false;
    const std::optional<QVariantList> merged = mergeReferences(rawItems(), references, {}, error);
    if (!merged)
        return false;
    return saveRawItems(*merged, error);
}

bool ExtensionReferenceStore::upsertReference(const ExtensionRegistryReference& reference, QString* error)
{
    return upsertReferences({reference}, error);
}

bool ExtensionReferenceStore::removeReference(QStringView id, QString* error)
{
    QVariantList items = rawItems();
    const qsizetype before = items.size();
    // Drops every map item with this id, duplicates included; items that aren't maps stay.
    items.removeIf([id](const QVariant& element) {
        return element.typeId() == QMetaType::QVariantMap &&
               element.toMap().value(QStringLiteral("id")).toString() == id;
    });
    // An unchanged count means nothing matched. This comes before the write step, so an unknown id
    // is an error in read-only mode too.
    if (items.size() == before) {
        setError(error, QStringLiteral("Extension was not found in the canonical registry."));
        return false;
    }
    return saveRawItems(items, error);
}
