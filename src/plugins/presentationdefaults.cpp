#include "plugins/presentationdefaults.h"

#include <QStringList>

namespace {

bool isViewerRecord(const QMap<QString, QVariant>& record)
{
    const QString type = record.value(QStringLiteral("type")).toString();
    if (type.compare(QLatin1String("dll"), Qt::CaseInsensitive) != 0 &&
        type.compare(QLatin1String("convert"), Qt::CaseInsensitive) != 0)
        return false;
    const QVariant roles = record.value(QStringLiteral("roles"));
    QStringList list;
    if (roles.typeId() == QMetaType::QStringList || roles.typeId() == QMetaType::QVariantList)
        list = roles.toStringList();
    else if (!roles.toString().isEmpty())
        list = roles.toString().split(QLatin1Char(','));
    if (list.isEmpty())
        return true;
    for (const QString& r : list) {
        if (r.trimmed().compare(QLatin1String("viewer"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

MapInfoList applyPresentationDefaults(const MapInfoList& records, int mode)
{
    MapInfoList out = records;
    if (mode != 1)
        return out;
    for (auto& record : out) {
        if (isViewerRecord(record) && !record.contains(QStringLiteral("title_ctrl_visibility")))
            record.insert(QStringLiteral("title_ctrl_visibility"), 1);
    }
    return out;
}
