/*
 * Derives its answers from one filtered list of Preview records, rebuilt from the registry on each
 * call, so nothing is kept between calls and a registry change shows at once. The format list and
 * the file lookup both build on that list.
 */
#include "plugins/legacyconverters.h"

#include "plugins/extensionrecordhelpers.h"
#include "plugins/extensionregistry.h"

#include <algorithm>

QList<QVariantMap> legacyConvertPluginMaps(bool includeDisabled, const ExtensionRegistry* registry)
{
    QList<QVariantMap> maps;
    if (!registry)
        return maps;
    const QList<ExtensionRecord> records =
        registry->recordsForCapability(ExtensionCapability::Preview, includeDisabled);
    for (const ExtensionRecord& r : records) {
        if (isLegacyConvertPreview(r) && (r.state.enabled || includeDisabled))
            maps << legacyViewerMapFromRecord(r);
    }
    return maps;
}

QStringList legacyPluginFormats(bool includeDisabled, const ExtensionRegistry* registry)
{
    QStringList formats;
    for (const QVariantMap& m : legacyConvertPluginMaps(includeDisabled, registry))
        formats << m.value(QStringLiteral("formats")).toStringList();
    // Duplicates go before sorting; the sort ignores case, so its order does not depend on how a
    // format is spelled.
    formats.removeDuplicates();
    std::sort(formats.begin(), formats.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return formats;
}

QVariantMap legacyPluginsForFile(const QFileInfo& file, bool includeDisabled, const ExtensionRegistry* registry)
{
    // QFileInfo::suffix() takes the text after the last dot, so "a.tar.gz" is looked up as "gz".
    const QString suffix = file.suffix().toLower();
    if (suffix.isEmpty() || file.isDir())
        return {};
    for (const QVariantMap& m : legacyConvertPluginMaps(includeDisabled, registry)) {
        if (m.value(QStringLiteral("formats")).toStringList().contains(suffix, Qt::CaseInsensitive))
            return m;
    }
    return {};
}
