#pragma once
// Older plug-in items ("Others/plugins_added") and control actions ("Controls/actions") as resolved records, with
// ids that stay the same from run to run: the item's own "extension_id", or one derived from a SHA-256 digest of a
// fixed, length-prefixed identity text. Pure functions: no files, no settings.

#include "plugins/extensionrecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

struct LegacyNormalizeResult {
    QList<ExtensionRecord> records; // plug-in items first, then control actions, in item order
    QStringList warnings;
    QStringList errors;
};
using LegacyRestoreResult = LegacyNormalizeResult;

LegacyNormalizeResult normalizeLegacyItem(const QList<QVariantMap>& plugins, const QList<QVariantMap>& controls);
// One stored item rebuilt as a record; a non-empty id replaces whatever id the item yields.
LegacyNormalizeResult restoreLegacyRecord(LegacySource source, const QVariantMap& data, QStringView id,
                                          int sourceIndex);

// Entries trimmed, lower-cased, one leading "." dropped, empty and repeated ones left out.
QStringList normalizeLegacyExtensionList(const QStringList& list);
// A folder or file text as Windows would clean it ("\" and "/" alike, "." and ".." resolved), lower-cased. Done by
// hand: on this system the path functions keep backslashes, which would change every derived id.
QString normalizeLegacyPathKey(const QString& path);
QByteArray legacyCanonicalList(const QStringList& list);
QByteArray legacyCanonicalField(const QByteArray& key, const QByteArray& value);
QByteArray legacyIdentityBytes(const QString& sourceKind, const QString& legacyType, const QString& name,
                               const QString& entryKey, const QString& pathKey, const QByteArray& extensions,
                               const QByteArray& arguments);
QString legacyIdDigest(const QByteArray& identity);
