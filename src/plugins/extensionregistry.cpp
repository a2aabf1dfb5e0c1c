#include "plugins/extensionregistry.h"

#include <QSet>
#include <QSettings>

#include <algorithm>

namespace {

const QLatin1String kRegistryKey("Plugins/registry");
const QLatin1String kTransactionKey("Plugins/package_transaction");

} // namespace

ExtensionRegistry::ExtensionRegistry(QSettings* settings, int mode) : m_settings(settings), m_readOnly(mode == 1) {}

QVariantList ExtensionRegistry::rawItems() const
{
    if (!m_settings)
        return {};
    const QVariant v = m_settings->value(kRegistryKey);
    return v.canConvert<QVariantList>() ? v.toList() : QVariantList();
}

QList<ExtensionRegistryReference> ExtensionRegistry::loadReferences(QStringList* warnings) const
{
    if (warnings)
        warnings->clear();
    auto warn = [warnings](const QString& text) {
        if (warnings)
            warnings->append(text);
    };
    QList<ExtensionRegistryReference> result;
    QSet<QString> seen;
    for (const QVariant& element : rawItems()) {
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
        readRegistryStateKeys(item, ref, warnings);
        if (!validateRegistryReference(ref, &error)) {
            warn(error);
            continue;
        }
        if (seen.contains(ref.id)) {
            warn(QStringLiteral("Duplicate extension registry reference id '%1'; keeping the first record.")
                     .arg(ref.id));
            continue;
        }
        seen.insert(ref.id);
        result.append(ref);
    }
    return result;
}

bool ExtensionRegistry::checkWritable(QString* error) const
{
    if (m_settings && m_settings->contains(kTransactionKey)) {
        if (error)
            *error = QStringLiteral("Plugin package writes are blocked pending recovery.");
        return false;
    }
    return true;
}

bool ExtensionRegistry::validateExtensionRecords(const QList<ExtensionRecord>& records, QStringList* errors)
{
    QStringList messages;
    QSet<QString> seen;
    for (const ExtensionRecord& r : records) {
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

QList<ExtensionRecord> ExtensionRegistry::recordsForCapability(ExtensionCapability capability,
                                                               bool includeDisabled) const
{
    QList<ExtensionRecord> out;
    for (const ExtensionRecord& r : m_records) {
        if (r.capabilities.contains(capability) && (includeDisabled || r.state.enabled))
            out.append(r);
    }
    std::stable_sort(out.begin(), out.end(), [capability](const ExtensionRecord& a, const ExtensionRecord& b) {
        return a.orderingFor(capability) < b.orderingFor(capability);
    });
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

QStringList enabledPackageRoots(const ExtensionRegistry* registry)
{
    if (!registry)
        return {};
    QList<ExtensionRecord> sorted = registry->records();
    std::sort(sorted.begin(), sorted.end(),
              [](const ExtensionRecord& a, const ExtensionRecord& b) { return a.id < b.id; });
    QStringList roots;
    for (const ExtensionRecord& r : std::as_const(sorted)) {
        if (r.state.enabled && !r.state.packageRoot.isEmpty() && !roots.contains(r.state.packageRoot))
            roots << r.state.packageRoot;
    }
    return roots;
}
