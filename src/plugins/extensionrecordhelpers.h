#pragma once
// Questions several places ask about resolved records: which kind of older Preview plug-in a record is, the name
// its viewer registers under, which enabled Preview plug-ins would register under one name (one would hide the
// other), and the older plug-in map that describes a legacy viewer. Pure functions.

#include "plugins/extensionrecord.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>

struct ViewerNameConflict {
    QString firstId;
    QString secondId;
    QString firstName;  // untrimmed
    QString secondName; // untrimmed
    QString viewerName; // trimmed
};

bool isLegacyConvertPreview(const ExtensionRecord& record);
bool isLegacyDllPreview(const ExtensionRecord& record);
QString legacyConvertViewerName();
QString extensionRecordTrimmedName(const ExtensionRecord& record);
QString extensionRecordTrimmedId(const ExtensionRecord& record);
QString extensionRecordViewerName(const ExtensionRecord& record);
// The name a Preview plug-in's viewer registers under: a legacy library plug-in's trimmed name, a canonical
// record's trimmed id, nothing for every other record.
QString viewerRegistrationName(const ExtensionRecord& record);
QVariantMap legacyViewerMapFromRecord(const ExtensionRecord& record);

// Every clash of two enabled Preview records with extensions under one registration name, in discovery order.
QList<ViewerNameConflict> collectViewerNameConflicts(const QList<ExtensionRecord>& records);
std::optional<ViewerNameConflict> firstViewerNameConflict(const QList<ExtensionRecord>& records);
QSet<QString> viewerNameConflictIds(const QList<ExtensionRecord>& records);
