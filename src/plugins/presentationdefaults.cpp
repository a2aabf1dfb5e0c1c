/*
 * Fills in presentation values of plug-in maps on copies, so neither function changes its
 * arguments.
 */
#include "plugins/presentationdefaults.h"

#include "plugins/viewerpresentation.h"

MapInfoList applyPresentationDefaults(const MapInfoList& records, int mode)
{
    MapInfoList out = records;
    if (mode != 1)
        return out;
    for (auto& record : out) {
        // Presence of the key counts, not its value: a stored false stays false.
        if (isLegacyViewerRecord(record) && !record.contains(QStringLiteral("title_ctrl_visibility")))
            setRecordTitleCtrlVisibility(record, true);
    }
    return out;
}

QVariantMap legacyPresentationRecord(const QVariantMap& installed, const QVariantMap& replacement)
{
    QVariantMap out = replacement;
    for (const char* key :
         {"formats", "enabled", "addedAt", "title_ctrl_visibility", "window_size", "extension_id", "ordering"}) {
        const QString k = QString::fromLatin1(key);
        const auto it = installed.constFind(k);
        // A key missing from the installed entry leaves the replacement's own value in place.
        if (it != installed.constEnd())
            out.insert(k, it.value());
    }
    return out;
}
