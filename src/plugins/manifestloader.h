#pragma once
// Turning a plug-in's description into a resolved record: the canonical "plugin.json" of an installed package, and
// the older plug-in and control-action entries that legacy registry references carry.

#include "plugins/extensionrecord.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

struct ManifestLoadContext {
    QString manifestPath;
    QString packageRoot;
    QProcessEnvironment environment;
};

struct ManifestLoadResult {
    std::optional<ExtensionRecord> record;
    QStringList warnings;
    QStringList errors;
};

ManifestLoadResult loadCanonicalManifest(const ManifestLoadContext& context);

struct LegacyRestoreResult {
    QList<ExtensionRecord> records;
    QStringList warnings;
    QStringList errors;
};

// One older entry (a locally added plug-in, or a control action) as a record with the given id.
LegacyRestoreResult restoreLegacyRecord(LegacySource source, const QVariantMap& data, QStringView id, int sourceIndex);

// Entries trimmed, lower-cased, one leading "." dropped, empty and repeated ones left out.
QStringList normalizeLegacyExtensionList(const QStringList& list);
