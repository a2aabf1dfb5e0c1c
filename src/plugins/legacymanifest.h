#pragma once
// The older "plugin.json" forms (no "schema_version"): the typed form ("type" dll or convert) and the exec form (one
// command line in "exec", formats in "suffix"). Recognised, checked and turned into the payload of an older plug-in
// item, then loaded into a record like a stored item. Also the version gate for "appMinVersion".

#include "plugins/manifestloader.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

struct LegacyManifestNormalizeResult {
    bool ok = false;
    QString error;
    QStringList warnings;
    QVariantMap payload;
};

bool isLegacyManifest(const QString& manifestPath, const QString& packageRoot);
LegacyManifestNormalizeResult normalizeLegacyManifest(const QJsonObject& manifest, const QString& packageRoot);
ManifestLoadResult loadLegacyManifest(const ManifestLoadContext& context);
bool versionSatisfies(const QString& minimum, const QString& current);
