#pragma once
// What the registry migrations share: reading the two older lists of the settings, turning their items into legacy
// references (one per item, recovery references for items that can't be converted), classifying stored registry
// items, and writing or taking back the migration marker "Plugins/schema".

#include "plugins/extensionrecord.h"
#include "plugins/extensionregistryreference.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QSettings;
using MapInfoList = QList<QMap<QString, QVariant>>;

// The list under `key`, from the user store when it holds the key, else from the main store; nothing (and a message
// in errors) when the stored value is not a list of maps.
std::optional<MapInfoList> readLegacySource(QSettings* mainStore, QSettings* userStore, const QString& key,
                                            QStringList* errors = nullptr);
QList<ExtensionRegistryReference> buildLegacyReferences(const MapInfoList& plugins, const MapInfoList& controls,
                                                        QStringList* warnings = nullptr, QStringList* errors = nullptr);
ExtensionRegistryReference legacyReferenceFromItem(LegacySource source, int sourceIndex, const QVariantMap& item,
                                                   const ExtensionRecord* record, QStringList* warnings = nullptr);

bool isSchema2Item(const QVariant& value);
bool isSchema2Registry(const QVariantList& items);
bool isMalformedSchema1Item(const QVariantMap& item);
QString legacyOccurrenceKey(const LegacyPayload& payload);
bool legacyReferencesMatch(const ExtensionRegistryReference& stored, const ExtensionRegistryReference& candidate);

bool persistMigrationMarker(QSettings* mainStore, int marker, QString* error = nullptr);
void restoreRegistrySnapshot(QSettings* mainStore, bool registryPresent, const QVariant& registry, bool markerPresent,
                             const QVariant& marker);
