/*
 * Keeps the extension records in memory and answers lookups by capability and id. Both ways of
 * changing the list, setRecords and upsertRecord, validate first and leave it untouched on
 * failure. The capability queries share one sorted pointer list, and enabledPackageRoots derives
 * its own order from a copy.
 */
#include "plugins/extensionregistry.h"

#include <QSet>

#include <algorithm>
#include <vector>

bool ExtensionRegistry::validateExtensionRecords(const QList<ExtensionRecord>& records, QStringList* errors)
{
    QStringList messages;
    QSet<QString> seen;
    for (const ExtensionRecord& r : records) {
        // Trimming serves only the emptiness test; ids are compared as they are, so "a" and " a"
        // are distinct. The ids "a", "", "a" give two messages, as checking goes on after a
        // problem.
        if (r.id.trimmed().isEmpty()) {
            messages << QStringLiteral("Extension ID must not be empty.");
            continue;
        }
        if (seen.contains(r.id))
            messages << QStringLiteral("Duplicate extension ID: %1").arg(r.id);
        else
            seen.insert(r.id);
    }
    if (errors)
        *errors = messages;
    return messages.isEmpty();
}

bool ExtensionRegistry::setRecords(const QList<ExtensionRecord>& records, QStringList* errors)
{
    QStringList messages;
    if (!validateExtensionRecords(records, &messages)) {
        if (errors)
            *errors = messages;
        return false;
    }
    if (errors)
        errors->clear();
    m_records = records;
    return true;
}

QList<const ExtensionRecord*> ExtensionRegistry::recordPointersForCapability(ExtensionCapability capability,
                                                                             bool includeDisabled) const
{
    // Sorted as (ordering, position) pairs: records are large, and the control bar asks at every file.
    std::vector<std::pair<int, qsizetype>> keys;
    keys.reserve(size_t(m_records.size()));
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        const ExtensionRecord& r = m_records.at(i);
        if (r.capabilities.contains(capability) && (includeDisabled || r.state.enabled))
            keys.emplace_back(r.orderingFor(capability), i);
    }
    // Only the ordering is compared, and stability keeps ties in list order: orderings 5, 0, 5
    // give positions 1, 0, 2.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<const ExtensionRecord*> out;
    out.reserve(qsizetype(keys.size()));
    // The pointers lead into m_records, so they must not be used after setRecords or upsertRecord
    // has changed it.
    for (const auto& k : keys)
        out.append(&m_records.at(k.second));
    return out;
}

QList<ExtensionRecord> ExtensionRegistry::recordsForCapability(ExtensionCapability capability,
                                                               bool includeDisabled) const
{
    QList<ExtensionRecord> out;
    // Copies the records, so this result outlives later changes to the registry.
    for (const ExtensionRecord* r : recordPointersForCapability(capability, includeDisabled))
        out.append(*r);
    return out;
}

std::optional<ExtensionRecord> ExtensionRegistry::findExtensionRecord(QStringView id) const
{
    for (const ExtensionRecord& r : m_records) {
        if (r.id == id)
            return r;
    }
    return std::nullopt;
}

bool ExtensionRegistry::upsertRecord(const ExtensionRecord& record, QString* error)
{
    QStringList messages;
    // With a single record only a blank id can fail; an id already present means replacement.
    if (!validateExtensionRecords({record}, &messages)) {
        if (error)
            *error = messages.join(QLatin1Char(' '));
        return false;
    }
    if (error)
        error->clear();
    for (ExtensionRecord& r : m_records) {
        if (r.id == record.id) {
            // Replaced in place, so the record keeps its position and with it its rank among equal
            // orderings.
            r = record;
            return true;
        }
    }
    m_records.append(record);
    return true;
}

QStringList enabledPackageRoots(const ExtensionRegistry* registry)
{
    if (!registry)
        return {};
    QList<ExtensionRecord> sorted = registry->records();
    // Sorting by id makes the result independent of the order in which records were added.
    std::sort(sorted.begin(), sorted.end(),
              [](const ExtensionRecord& a, const ExtensionRecord& b) { return a.id < b.id; });
    QStringList roots;
    for (const ExtensionRecord& r : std::as_const(sorted)) {
        // A root shared by several enabled records appears once, at the place of the lowest id.
        if (r.state.enabled && !r.state.packageRoot.isEmpty() && !roots.contains(r.state.packageRoot))
            roots << r.state.packageRoot;
    }
    return roots;
}
