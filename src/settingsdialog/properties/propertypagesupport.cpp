#include "settingsdialog/properties/propertypagesupport.h"

#include "settingsdialog/settingsstyle.h"

#include "plugins/manifestrules.h"
#include "uikit/widgets/zerowidthspaces.h"

#include <QFileInfo>

namespace glim_settings_plugin::property_page {

QList<const ExtensionRecord*> propertyRecords(const QList<ExtensionRecord>& records)
{
    QList<const ExtensionRecord*> out;
    for (const ExtensionRecord& record : records)
        if (record.capabilities.contains(ExtensionCapability::Property))
            out << &record;
    std::stable_sort(out.begin(), out.end(), [](const ExtensionRecord* a, const ExtensionRecord* b) {
        return a->orderingFor(ExtensionCapability::Property) < b->orderingFor(ExtensionCapability::Property);
    });
    return out;
}

QStringList shownArguments(const QString& entry, const QStringList& arguments)
{
    return entry.isEmpty() ? arguments : QStringList{entry} + arguments;
}

QStringList shownArguments(const QList<ExtensionRecord>* records, const QString& id, const QStringList& arguments)
{
    const std::optional<ExtensionRecord> record = findRecordIn(records, id);
    return shownArguments(record ? findInvocation(record->invocations, ExtensionCapability::Property).entry : QString(),
                          arguments);
}

CapabilityDetailData retainedDetail(const PropertyEntry& entry, int theme)
{
    CapabilityDetailData data;
    data.kind = 0;
    data.available = false;
    data.id = entry.id;
    data.capability = ExtensionCapability::Property;
    data.title = entry.detailData.value(QStringLiteral("name")).toString();
    const QString diagnostics = entry.diagnostics.join(QLatin1Char('\n'));
    const QString firstLine = diagnostics.section(QLatin1Char('\n'), 0, 0).trimmed();
    data.subtitle = firstLine.isEmpty() ? pluginTr("Unavailable") : firstLine;
    data.stateText = pluginTr("Unavailable");
    data.stateColor = warningTextColor(theme);
    data.infoRows = {{pluginTr("Plugin ID"), insertZeroWidthSpaces(entry.id)}, {pluginTr("Diagnostics"), diagnostics}};
    const QString path = entry.detailData.value(QStringLiteral("path")).toString();
    if (!path.isEmpty()) {
        // A retained entry's path is its package folder: nothing to stat here.
        data.packageDir = path;
        data.infoRows.append({pluginTr("Path"), insertZeroWidthSpaces(path)});
    }
    return data;
}

} // namespace glim_settings_plugin::property_page
