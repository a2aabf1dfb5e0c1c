#pragma once
// Turning a plug-in's description into a resolved record: the canonical "plugin.json" of an installed package, and
// the older plug-in and control-action entries that legacy registry references carry.

#include "plugins/extensionrecord.h"
#include "plugins/legacyitems.h"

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
